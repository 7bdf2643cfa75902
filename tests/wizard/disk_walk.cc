/*
 * Drives the real wizard through synthetic key presses and widget clicks, as far as the commit
 * page. The walks stack: walkToCommit runs walkToAccounts, and that, like eraseDisk, moves between
 * pages through continueTo, which presses F8 until the wanted page id shows. Each walk returns
 * false when an expected page is not reached, so a test can assert on one result. A DiskRoot has
 * to be alive while the disk pages run, because it holds the environment variable that names the
 * disk tree.
 */
#include "disk_walk.h"

#include <stdlib.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>

#include "fixture.h"
#include "qt_support.h"
#include "accountpage.h"
#include "varnelwizard.h"

namespace wizardtest {

DiskRoot::DiskRoot(const std::string &root) {
  // The variable belongs to the whole process, and the destructor unsets it without restoring an
  // earlier value, so two of these must not overlap.
  setenv("SPINDLE_ROOT", root.c_str(), 1);
}

DiskRoot::~DiskRoot() {
  unsetenv("SPINDLE_ROOT");
}

const std::string &oneBlankDiskRoot() {
  // Built on the first call and never deleted, so the returned reference stays valid until the
  // process ends.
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
  // No key is pressed when the wizard already shows id. A page that refuses to move uses up the 40
  // rounds, which is why the id is compared again after the loop.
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
      // The loop condition has to be tested again before another F8, or the key would leave a
      // target page that the probe has just reached.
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
  // Registered before the key press, because a modal box can hold that call in its own event loop
  // until it is answered.
  onNextModal([](QWidget *w) {
    if (auto *box = qobject_cast<QMessageBox *>(w))
      box->button(QMessageBox::Yes)->click();
  });
  QTest::keyClick(&wizard, Qt::Key_F8);
  return wizard.currentId() == VarnelWizard::Page_Networking;
}

bool chooseTimeZone(VarnelWizard &wizard, const QString &id) {
  QWizardPage *page = wizard.page(VarnelWizard::Page_DateTime);
  // The page is looked up by id, so it need not be the current one. The identifier is compared
  // with the row's tooltip, not with its label.
  auto *view = page ? page->findChild<QListView *>() : nullptr;
  if (!view)
    return false;
  QAbstractItemModel *model = view->model();
  for (int r = 0; r < model->rowCount(); ++r) {
    const QModelIndex index = model->index(r, 0);
    if (model->data(index, Qt::ToolTipRole).toString() == id) {
      view->setCurrentIndex(index);
      return true;
    }
  }
  return false;
}

bool walkToAccounts(VarnelWizard &wizard, const QString &zone,
                    const QString &hostname, const QString &softwareSet,
                    const QString &rootPassphrase) {
  if (!continueTo(wizard, VarnelWizard::Page_DateTime) ||
      !chooseTimeZone(wizard, zone) ||
      !continueTo(wizard, VarnelWizard::Page_Hostname))
    return false;
  auto *edit = wizard.currentPage()->findChild<QLineEdit *>();
  if (!edit)
    return false;
  // Without this the typed name would be added to the default one.
  edit->clear();
  QTest::keyClicks(edit, hostname);
  if (!continueTo(wizard, VarnelWizard::Page_PackageSimple))
    return false;
  // Keeps the walk from going on with the page's default set when no button has the requested
  // text.
  bool clicked = false;
  for (QRadioButton *b : wizard.currentPage()->findChildren<QRadioButton *>())
    if (b->text() == softwareSet) {
      b->click();
      clicked = true;
    }
  if (!clicked || !continueTo(wizard, VarnelWizard::Page_Root))
    return false;
  const QList<QLineEdit *> edits = wizard.currentPage()->findChildren<QLineEdit *>();
  // The passphrase and its repetition; the same text must go into both for the page to let the
  // walk on.
  if (edits.size() != 2)
    return false;
  for (QLineEdit *e : edits) {
    e->clear();
    QTest::keyClicks(e, rootPassphrase);
  }
  return continueTo(wizard, VarnelWizard::Page_Accounts);
}

bool walkToCommit(VarnelWizard &wizard, const QString &zone,
                  const QString &hostname, const QString &softwareSet,
                  const QString &rootPassphrase,
                  const QString &personalName,
                  const QString &userPassphrase) {
  if (!walkToAccounts(wizard, zone, hostname, softwareSet, rootPassphrase))
    return false;
  auto *page = dynamic_cast<AccountPage *>(wizard.currentPage());
  if (!page)
    return false;
  UserAccountWidget *row = page->rows().first();
  if (personalName.isEmpty()) {
    // A click toggles, so this relies on the row's first check box starting out ticked.
    row->findChild<QCheckBox *>()->click();
  } else {
    for (QLineEdit *e : row->findChildren<QLineEdit *>()) {
      if (e->placeholderText() == "Personal Name")
        QTest::keyClicks(e, personalName);
      if (e->placeholderText() == "Passphrase")
        QTest::keyClicks(e, userPassphrase);
    }
  }
  return continueTo(wizard, VarnelWizard::Page_Commit);
}

}  // namespace wizardtest
