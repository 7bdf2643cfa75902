// Walking the real wizard through its disk pages (3 to 7) over a disk
// tree the test lays out.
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

}  // namespace wizardtest
