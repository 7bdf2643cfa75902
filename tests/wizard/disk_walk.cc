#include "disk_walk.h"

#include <stdlib.h>

#include <QAbstractButton>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>

#include "fixture.h"
#include "qt_support.h"
#include "varnelwizard.h"

namespace wizardtest {

DiskRoot::DiskRoot(const std::string &root) {
  setenv("SPINDLE_ROOT", root.c_str(), 1);
}

DiskRoot::~DiskRoot() {
  unsetenv("SPINDLE_ROOT");
}

const std::string &oneBlankDiskRoot() {
  static spindletest::FixtureRoot *root = [] {
    auto *r = new spindletest::FixtureRoot;
    spindletest::FakeDisk disk;
    disk.kind = spindletest::Kind::Usb;  // sda
    disk.model = "Test Disk";
    disk.sizeMiB = 20480;
    r->add(disk);
    return r;
  }();
  return root->path();
}

bool continueTo(VarnelWizard &wizard, int id) {
  // The keys reach the wizard only while it is the active window again
  // after a message box.
  // Without a window manager nobody gives it back, so the test does.
  wizard.activateWindow();
  if (!QTest::qWaitForWindowActive(&wizard))
    return false;
  for (int i = 0; i < 40 && wizard.currentId() != id; ++i) {
    if (wizard.currentId() == VarnelWizard::Page_PartitionDiskDetect) {
      // The probe takes a second and then moves on by itself.
      if (!QTest::qWaitFor(
              [&] {
                return wizard.currentId() !=
                       VarnelWizard::Page_PartitionDiskDetect;
              },
              10000))
        return false;
      continue;
    }
    if (wizard.currentId() == VarnelWizard::Page_Networking &&
        !wizard.button(QWizard::NextButton)->isEnabled()) {
      // Walks past the network pages keep the network answers the test
      // set; the network pages have walks of their own.  With no choice
      // made the page leads to the date and time page.
      wizard.next();
      continue;
    }
    QTest::keyClick(&wizard, Qt::Key_F8);
  }
  return wizard.currentId() == id;
}

bool eraseDisk(VarnelWizard &wizard, const QString &node) {
  if (!continueTo(wizard, VarnelWizard::Page_PartitionDisk))
    return false;
  auto *list = wizard.currentPage()->findChild<QListWidget *>();
  if (!list)
    return false;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->data(Qt::UserRole).toString() == node)
      list->setCurrentRow(i);
  QTest::keyClick(&wizard, Qt::Key_F8);
  if (wizard.currentId() != VarnelWizard::Page_PartitionChoose)
    return false;
  for (QRadioButton *choice :
       wizard.currentPage()->findChildren<QRadioButton *>())
    if (choice->text() == "&Erase and Use Whole Disk")
      choice->click();
  onNextModal([](QWidget *w) {
    if (auto *box = qobject_cast<QMessageBox *>(w))
      box->button(QMessageBox::Yes)->click();
  });
  QTest::keyClick(&wizard, Qt::Key_F8);
  return wizard.currentId() == VarnelWizard::Page_Networking;
}

}  // namespace wizardtest
