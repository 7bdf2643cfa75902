// Walking the real wizard through its disk pages (3 to 7) over a disk
// tree the test lays out, and through the pages after them.
#pragma once

#include <QString>
#include <string>

class VarnelWizard;

namespace wizardtest {

// Points the disk library at root for the life of the object.
struct DiskRoot {
  explicit DiskRoot(const std::string &root);
  ~DiskRoot();
};

// A tree with one blank disk, /dev/sda (made once per process).
const std::string &oneBlankDiskRoot();

// Presses Continue until the wizard shows page id (at most 40 times, and
// waiting for the disk probe to move on by itself; the networking page is
// passed without a choice, keeping the network answers already set); false
// if it did not get there.
bool continueTo(VarnelWizard &wizard, int id);

// From page 3: waits for the disk page, picks the disk with node, and on
// page 5 chooses to erase it and confirms; ends on page 8.
bool eraseDisk(VarnelWizard &wizard, const QString &node);

// On page 15: makes the zone with identifier id the current row of the
// zone list, as a click would; false if the list has no such zone.
bool chooseTimeZone(VarnelWizard &wizard, const QString &id);

// From any page before 15: as walkToCommit, up to the accounts page
// (page 22), where it stops with the rows untouched.
bool walkToAccounts(VarnelWizard &wizard, const QString &zone,
                    const QString &hostname,
                    const QString &softwareSet = "&Text-Only",
                    const QString &rootPassphrase = "rootsecret");

// From any page before 15: continues to page 15 and chooses the zone,
// types hostname over the default on page 16, clicks the software set
// (its button text) on page 17, types the root passphrase twice on page 21,
// on page 22 types personalName and userPassphrase into the first row (the
// username is the page's suggestion), or unticks its Admin box when
// personalName is empty (no accounts), and continues to the commit page.
bool walkToCommit(VarnelWizard &wizard, const QString &zone,
                  const QString &hostname,
                  const QString &softwareSet = "&Text-Only",
                  const QString &rootPassphrase = "rootsecret",
                  const QString &personalName = QString(),
                  const QString &userPassphrase = QString());

}  // namespace wizardtest
