// The firmware, software, start-up, root passphrase and accounts pages and
// the package tree model, in the real window on an Xvfb display.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <clocale>
#include <cstdlib>
#include <sys/stat.h>

#include "accountpage.h"
#include "disk_walk.h"
#include "pages.h"
#include "pkgmodel.h"
#include "qt_support.h"
#include "varnelwizard.h"

using wizardtest::app;

namespace {

// The object below has static storage, so this constructor runs ahead of the tests in this file.
// The variable has to be set before setlocale, because an empty locale name makes setlocale read
// the environment, where LC_ALL outranks LANG and the other LC_ variables.
struct LcAll {
  LcAll() {
    setenv("LC_ALL", "C", 1);
    setlocale(LC_ALL, "");
  }
} lcAll;

// A test calls app() before it builds one of these, since a QWidget may not exist without a
// QApplication. The constructor returns once the window is active or the wait has run out; a
// timeout is recorded as a failure, but the test goes on.
struct Shown {
  VarnelWizard wizard;
  Shown() {
    wizard.show();
    wizard.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&wizard));
  }
};

// The comparison takes in the mnemonic's ampersand, so "&Standard" finds the button and "Standard"
// does not. A miss is recorded as a failure before null is returned.
QRadioButton *choice(QWidget *page, const QString &text) {
  for (QRadioButton *b : page->findChildren<QRadioButton *>())
    if (b->text() == text) return b;
  ADD_FAILURE() << "no choice " << text.toStdString();
  return nullptr;
}

// Searches depth first and in row order: an item is compared before its children, and its children
// before its next sibling. The first match wins, and an invalid index means that no item has the
// name.
QModelIndex find(const QAbstractItemModel &m, const QString &name,
                 const QModelIndex &parent = QModelIndex()) {
  for (int r = 0; r < m.rowCount(parent); ++r) {
    const QModelIndex i = m.index(r, 0, parent);
    if (i.data().toString() == name) return i;
    const QModelIndex below = find(m, name, i);
    if (below.isValid()) return below;
  }
  return {};
}

// An invalid index gives an empty variant, which toInt turns into 0, the value of Qt::Unchecked. A
// lookup that failed therefore reads as an unchecked item.
int state(const QModelIndex &i) { return i.data(Qt::CheckStateRole).toInt(); }

TEST(PkgItemModel, TreeFromTheResource) {
  app();
  QStringList selection;
  PkgItemModel model(&selection);
  // The tester checks the model's indexes, parents and row counts now and again whenever the model
  // signals a change. In Fatal mode a broken rule ends the program instead of failing one
  // expectation.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(model.rowCount(), 11);
  int children = 0;
  // Counts the direct children of the top-level items; the 11 categories themselves are not part
  // of the 50.
  for (int r = 0; r < 11; ++r) children += model.rowCount(model.index(r, 0));
  EXPECT_EQ(children, 50);
  EXPECT_EQ(model.index(0, 0).data().toString(), "Desktop Environments");
  EXPECT_EQ(model.index(10, 0).data().toString(), "Window Managers");
  EXPECT_EQ(model.index(1, 0).data(Qt::UserRole).toString(), "docs");
  EXPECT_EQ(model.index(1, 0).data(Qt::StatusTipRole).toString(),
            "Install documentation for the software you select.");
  // The shown name and the package name differ here, which proves that UserRole carries the
  // package and DisplayRole the label.
  const QModelIndex qmail = find(model, "Qmail");
  EXPECT_EQ(qmail.data(Qt::UserRole).toString(), "netqmail");
  EXPECT_EQ(qmail.data(Qt::WhatsThisRole).toString(), "Server for transmitting email.");
  EXPECT_EQ(model.parent(qmail).data().toString(), "Server Software");
  // The root item is not exposed: the parent of a top-level item is the invalid index.
  EXPECT_FALSE(model.parent(model.index(0, 0)).isValid());
  // With 11 rows the last valid row is 10, and the single column is 0, so both of these lie one
  // past the end.
  EXPECT_FALSE(model.index(11, 0).isValid());
  EXPECT_FALSE(model.index(0, 1).isValid());
  EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
  EXPECT_EQ(model.flags(model.index(0, 0)),
            Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled |
                Qt::ItemIsAutoTristate);
  EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

TEST(PkgItemModel, CheckStatesFollowTheSelectionList) {
  app();
  QStringList selection;
  PkgItemModel model(&selection);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const QModelIndex kde = find(model, "KDE Applications");
  const QModelIndex games = find(model, "Games");
  const QModelIndex openttd = find(model, "OpenTTD");
  const QModelIndex desktops = find(model, "Desktop Environments");

  // Must exist before the first setData, as a spy records just the signals sent after it was made.
  // An entry is indexed by emission and then by argument: [1][0] is the first changed index of the
  // second signal, [1][1] the last.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  ASSERT_TRUE(model.setData(kde, Qt::Checked, Qt::CheckStateRole));
  // The category's own package comes first, then those of its eight children in row order, which
  // makes nine names.
  EXPECT_EQ(selection, QStringList({"kde", "pelmora-kde-theme", "kde-education",
                                    "kde-games", "kde-graphics", "kde-multimedia",
                                    "kde-system", "user-manager", "kde-utilities"}));
  EXPECT_EQ(state(kde), int(Qt::Checked));
  for (int r = 0; r < model.rowCount(kde); ++r)
    EXPECT_EQ(state(model.index(r, 0, kde)), int(Qt::Checked));
  // The item itself, then its children; a top-level item has no ancestor
  // to report.
  ASSERT_EQ(changed.size(), 2);
  EXPECT_EQ(changed[0][0].toModelIndex(), kde);
  EXPECT_EQ(changed[1][0].toModelIndex(), model.index(0, 0, kde));
  EXPECT_EQ(changed[1][1].toModelIndex(), model.index(7, 0, kde));
  // The model works on the caller's list through the pointer it was given, so emptying the list
  // here resets the choice. Otherwise the next setData would append openttd behind the nine KDE
  // names.
  selection.clear();

  // One game: the category partly checked, the others unchecked.
  changed.clear();
  ASSERT_TRUE(model.setData(openttd, Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(selection, QStringList({"openttd"}));
  ASSERT_EQ(changed.size(), 2);  // the game, then its category
  EXPECT_EQ(changed[1][0].toModelIndex(), games);
  EXPECT_EQ(state(games), int(Qt::PartiallyChecked));
  EXPECT_EQ(state(openttd), int(Qt::Checked));
  EXPECT_EQ(state(find(model, "TORCS")), int(Qt::Unchecked));
  // The category on top lists openttd twice; unchecking it removes both.
  ASSERT_TRUE(model.setData(games, Qt::Checked, Qt::CheckStateRole));
  // Checking the category appends all its packages without looking for ones already there: openttd
  // came once from its own check box and once from the category.
  EXPECT_EQ(selection.count("openttd"), 2);
  EXPECT_EQ(state(games), int(Qt::Checked));
  ASSERT_TRUE(model.setData(games, Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_TRUE(selection.isEmpty()) << selection.join(' ').toStdString();
  EXPECT_EQ(state(games), int(Qt::Unchecked));

  // A category without a package of its own adds only its children's.
  ASSERT_TRUE(model.setData(desktops, Qt::PartiallyChecked, Qt::CheckStateRole));
  EXPECT_EQ(selection, QStringList({"plasma-desktop", "lxqt-desktop",
                                    "mate-complete", "xfce-desktop"}));
  EXPECT_FALSE(model.setData(desktops, "x", Qt::DisplayRole));

  // Without a selection list nothing is checked and nothing changes.
  PkgItemModel bare;
  EXPECT_EQ(state(find(bare, "KDE Applications")), int(Qt::Unchecked));
  EXPECT_FALSE(bare.setData(find(bare, "KDE Applications"), Qt::Checked, Qt::CheckStateRole));
}

TEST(PkgItem, PackagesAndRows) {
  // An item's parent argument and its place in the parent's child list are two separate things:
  // the constructor stores the pointer, and appendChild makes the parent list the item.
  PkgItem root("Root Item", "root", "The root.", QString());
  auto *a = new PkgItem("A", "", "d", "icon-a", &root);
  auto *b = new PkgItem("B", "b", "d", "", a);
  auto *c = new PkgItem("C", "c", "d", "", a);
  root.appendChild(a);
  a->appendChild(b);
  a->appendChild(c);
  // An item's own package precedes those of its children, and an empty package name is left out: A
  // has none, so the list goes from "root" straight to "b".
  EXPECT_EQ(root.allPackages(), QStringList({"root", "b", "c"}));
  EXPECT_EQ(a->allPackages(), QStringList({"b", "c"}));
  EXPECT_EQ(c->row(), 1);
  // An item without a parent reports row 0, whereas one that its parent does not list reports -1.
  EXPECT_EQ(root.row(), 0);
  EXPECT_EQ(a->child(2), nullptr);
  EXPECT_EQ(a->child(-1), nullptr);
  // With an empty icon name the package name stands in, so B gives "b", while A keeps its own
  // "icon-a".
  EXPECT_EQ(b->iconName(), "b");
  EXPECT_EQ(a->iconName(), "icon-a");
  PkgItem stray("S", "s", "d", "", a);  // its parent does not list it
  EXPECT_EQ(stray.row(), -1);
}

// The tree as "name(children...)" for comparing shapes.
QString shape(const PkgItem *item) {
  QString text = item->displayName();
  // A leaf is written without brackets, so a childless Next appears as "Next" and not as "Next()".
  if (item->childCount() == 0) return text;
  QStringList parts;
  for (int r = 0; r < item->childCount(); ++r) parts << shape(item->child(r));
  return text + "(" + parts.join(",") + ")";
}

TEST(PkgItem, ReadsTheListByIndentation) {
  struct Case {
    const char *what;
    QByteArray text;
    QString tree;
  };
  // The leading spaces of a line give its depth and tabs part its fields. In the fourth case A, B,
  // C and D have 0, 1, 2 and 0 spaces, so C hangs under B and D returns to the root. Depth is
  // relative to the lines above: two spaces right after a top-level line still go down one level.
  const Case cases[] = {
      {"children and a sibling",
       "Top\ttop\tTop level.\n Kid\tkid\tA child.\n Kid2\tkid2\tAnother.\nNext\tnext\tSecond.\n",
       "R(Top(Kid,Kid2),Next)"},
      {"two spaces directly after a top-level line make a child",
       "Top\ttop\tTop level.\n  Deep\tdeep\tTwo in.\n", "R(Top(Deep))"},
      {"back up two levels",
       "A\ta\tFirst.\n B\tb\tSecond.\n  C\tc\tThird.\nD\td\tFourth.\n",
       "R(A(B(C)),D)"},
      {"indented lines before the first top-level line are lost",
       " Lost\tlost\tGone.\n  Lost2\tl2\tGone.\nTop\ttop\tKept.\n", "R(Top)"},
      {"short lines and lines of fewer than three fields are skipped",
       "Top\ttop\tKept.\n a\tb\n\nTwo\tfields\n   x\nLast\tlast\tKept.\n",
       "R(Top,Last)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new root for each case, since the reader appends to the root it is given and would
    // otherwise mix the trees.
    PkgItem root("R", "root", "", "");
    readPackageTree(c.text, &root);
    EXPECT_EQ(shape(&root).toStdString(), c.tree.toStdString());
  }
  // Fields: the icon only from a fourth field, text up to a NUL.
  PkgItem root("R", "root", "", "");
  // The length is passed explicitly because a QByteArray made from a bare pointer would stop at
  // the embedded NUL. sizeof also counts the terminator that the compiler adds, hence the minus
  // one.
  const char nul[] = "Four\tpkg\tDesc.\ticon\nThree\tpk3\tDesc\0junk\n";
  readPackageTree(QByteArray(nul, sizeof nul - 1), &root);
  ASSERT_EQ(root.childCount(), 2);
  EXPECT_EQ(root.child(0)->iconName(), "icon");
  EXPECT_EQ(root.child(1)->iconName(), "pk3");
  EXPECT_EQ(root.child(1)->description(), "Desc");
}

// Walks a fresh wizard to the software page (page 17).
bool toSoftware(VarnelWizard &w) {
  w.setField("keymap", 3);
  // This local lives until the whole return expression has been evaluated, so the disk root is
  // there for all the steps below and is gone when the caller continues from the software page.
  wizardtest::DiskRoot disks(wizardtest::oneBlankDiskRoot());
  // The steps depend on one another, and && stops at the first that fails, so a false result
  // leaves the wizard on the page where the walk got stuck.
  return wizardtest::continueTo(w, VarnelWizard::Page_PartitionDiskDetect) &&
         wizardtest::eraseDisk(w, "/dev/sda") &&
         wizardtest::continueTo(w, VarnelWizard::Page_DateTime) &&
         wizardtest::chooseTimeZone(w, "UTC") &&
         wizardtest::continueTo(w, VarnelWizard::Page_PackageSimple);
}

TEST(PkgSimplePage, DesktopFromTheSession) {
  struct Case {
    const char *value;  // null: unset
    VarnelAnswers::Desktop desktop;
  };
  // The whole value is compared, and case counts: "lxqt" and "LXQt:KDE" are not "LXQt" and fall
  // back to KDE, as do an unset and an empty variable.
  const Case cases[] = {{nullptr, VarnelAnswers::KDE},  {"", VarnelAnswers::KDE},
                        {"MATE", VarnelAnswers::MATE},  {"LXQt", VarnelAnswers::LXQt},
                        {"XFCE", VarnelAnswers::XFCE},  {"lxqt", VarnelAnswers::KDE},
                        {"LXQt:KDE", VarnelAnswers::KDE}, {"KDE", VarnelAnswers::KDE}};
  app();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      setenv("XDG_CURRENT_DESKTOP", c.value, 1);
    else
      unsetenv("XDG_CURRENT_DESKTOP");
    VarnelWizard w;
    // Both answers start away from the defaults, so that the expectations show initializePage
    // writing them. For the XFCE case the desktop already matches, and there the package type
    // alone shows it.
    w.desktop = VarnelAnswers::XFCE;
    w.pkgtype = VarnelAnswers::Custom;
    QWizardPage *page = w.page(VarnelWizard::Page_PackageSimple);
    page->initializePage();
    EXPECT_EQ(w.pkgtype, VarnelAnswers::Standard);
    EXPECT_EQ(w.desktop, c.desktop);
    EXPECT_TRUE(choice(page, "&Standard")->isChecked());
  }
  // The environment belongs to the process, so the last case's value would otherwise reach the
  // tests that run after this one.
  unsetenv("XDG_CURRENT_DESKTOP");
}

TEST(PkgSimplePage, StandardCustomAndBackCompact) {
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  ASSERT_TRUE(toSoftware(w));
  QWizardPage *simple = w.currentPage();
  // A desktop, then Text-Only: the desktop answer stays.
  choice(simple, "MATE")->click();
  choice(simple, "&Text-Only")->click();
  EXPECT_EQ(w.desktop, VarnelAnswers::MATE);
  EXPECT_EQ(w.pkgtype, VarnelAnswers::TextOnly);

  choice(simple, "C&ustom")->click();
  // F8 stands for Continue and F6 for Back. The keys go to the window, and the page id is asserted
  // after a move so that a blocked page shows up at once.
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PackageCustom));
  auto *tree = w.currentPage()->findChild<QTreeView *>();
  const QModelIndex servers = find(*tree->model(), "Server Software");
  // Making the row current is what brings up its description; ticking it is a separate step
  // through the model.
  tree->setCurrentIndex(servers);
  ASSERT_TRUE(tree->model()->setData(servers, Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(w.selected_packages.size(), 7);
  bool described = false;
  // The description is searched for by its text among all labels of the page.
  for (QLabel *l : w.currentPage()->findChildren<QLabel *>())
    if (l->text() == "Software for sharing computer resources with others over a network.")
      described = true;
  EXPECT_TRUE(described);
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PackageCustomDefault));
  // Dash, s6-linux-init and eudev are the starting choices; they correspond to binsh 0, init 0 and
  // eudev true, the values that Compact brings back at the end.
  EXPECT_TRUE(choice(w.currentPage(), "Dash")->isChecked());
  EXPECT_TRUE(choice(w.currentPage(), "s6-linux-init")->isChecked());
  EXPECT_TRUE(choice(w.currentPage(), "eudev")->isChecked());
  choice(w.currentPage(), "Bash")->click();
  choice(w.currentPage(), "SysV Init")->click();
  choice(w.currentPage(), "mdevd")->click();
  EXPECT_EQ(w.binsh, 1);
  EXPECT_EQ(w.init, 1);
  EXPECT_FALSE(w.eudev);

  // Back to the set and Custom again: page 19 is rebuilt from the answers.
  QTest::keyClick(&w, Qt::Key_F6);
  // Two steps back: from the defaults page to the package tree, then to the set. Custom is still
  // chosen there, so F8 leads into the tree again without another click.
  QTest::keyClick(&w, Qt::Key_F6);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PackageSimple));
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PackageCustom));
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PackageCustomDefault));
  EXPECT_TRUE(choice(w.currentPage(), "Bash")->isChecked());
  EXPECT_TRUE(choice(w.currentPage(), "SysV Init")->isChecked());
  EXPECT_TRUE(choice(w.currentPage(), "mdevd")->isChecked());

  // Compact skips both pages and restores the fixed defaults; the list of
  // packages is kept.
  QTest::keyClick(&w, Qt::Key_F6);
  QTest::keyClick(&w, Qt::Key_F6);
  choice(w.currentPage(), "&Compact")->click();
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(w.currentId(), int(VarnelWizard::Page_Boot));
  EXPECT_EQ(w.binsh, 0);
  EXPECT_EQ(w.init, 0);
  EXPECT_TRUE(w.eudev);
  EXPECT_EQ(w.selected_packages.size(), 7);
}

TEST(ChoicePages, FirmwareAndStartUp) {
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  QWizardPage *firmware = w.page(VarnelWizard::Page_Firmware);
  EXPECT_TRUE(w.firmware);
  EXPECT_TRUE(choice(firmware, "&Yes, load firmware on this computer.")->isChecked());
  // Clicking the choice that is already checked must leave the answer as it is.
  choice(firmware, "&Yes, load firmware on this computer.")->click();
  EXPECT_TRUE(w.firmware);
  choice(firmware, "&No, do not load firmware on this computer.")->click();
  EXPECT_FALSE(w.firmware);
  choice(firmware, "&Yes, load firmware on this computer.")->click();
  EXPECT_TRUE(w.firmware);

  // The boot page as the user meets it; the kernel choices sit in a
  // collapsed "Kernel options" section.
  w.setField("keymap", 3);
  {
    // The block bounds the life of the fake disk root, which is needed up to the boot page and not
    // for the clicks after it.
    wizardtest::DiskRoot disks(wizardtest::oneBlankDiskRoot());
    ASSERT_TRUE(wizardtest::continueTo(w, VarnelWizard::Page_PartitionDiskDetect));
    ASSERT_TRUE(wizardtest::eraseDisk(w, "/dev/sda"));
    ASSERT_TRUE(wizardtest::continueTo(w, VarnelWizard::Page_DateTime));
    ASSERT_TRUE(wizardtest::chooseTimeZone(w, "UTC"));
    // Set to false before the page is entered, so that finding it true afterwards proves that
    // entering the page sets it.
    w.bootloader = false;
    ASSERT_TRUE(wizardtest::continueTo(w, VarnelWizard::Page_Boot));
  }
  QWizardPage *boot = w.currentPage();
  QToolButton *section = nullptr;
  for (QToolButton *b : boot->findChildren<QToolButton *>())
    if (b->text() == "Kernel options") section = b;
  ASSERT_NE(section, nullptr);
  QRadioButton *stableButton = choice(boot, "Use the &stable kernel.");
  // visibleRegion takes clipping by the parent widgets into account. isVisible could be true for a
  // button inside a section folded to no height.
  EXPECT_TRUE(stableButton->visibleRegion().isEmpty());
  section->click();
  // Returns as soon as any part of the button shows, or fails after three seconds. The fixed wait
  // that follows lets the rest of the section unfold for the picture.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !stableButton->visibleRegion().isEmpty(); }, 3000));
  QTest::qWait(400);  // the section opens over 100 ms
  wizardtest::saveScreenshot(&w, "page-20-kernel-options");
  EXPECT_TRUE(w.bootloader);
  EXPECT_EQ(w.kernel, "dravo-kernel");
  EXPECT_TRUE(choice(boot, "Use the &stable kernel.")->isChecked());
  choice(boot, "&Do not install a boot loader.")->click();
  EXPECT_FALSE(w.bootloader);
  // The boot loader and the kernel are two independent groups of choices: a click in one must
  // leave the other's answer alone, which is checked in both directions.
  choice(boot, "Use the &mainline kernel. (Potentially unstable)")->click();
  EXPECT_EQ(w.kernel, "mainline-kernel");
  EXPECT_FALSE(w.bootloader);
  choice(boot, "&Install a boot loader.")->click();
  EXPECT_TRUE(w.bootloader);
  EXPECT_EQ(w.kernel, "mainline-kernel");
  choice(boot, "Use the &stable kernel.")->click();
  EXPECT_EQ(w.kernel, "dravo-kernel");
}

TEST(RootPassphrasePage, LengthConfirmationAndShowHide) {
  struct Case {
    QString passphrase, confirm;
    bool complete;
  };
  const QString astral = QString::fromUtf8("\xF0\x9F\x98\x80");  // two text units
  // The minimum is 8 UTF-16 units and the maximum 256 bytes of UTF-8, so the two limits count
  // differently. The letter 0xe9 takes two bytes: 128 of them make 256 and pass, 129 make 258 and
  // fail. Both edits must also agree.
  const Case cases[] = {
      {"", "", false},
      {"1234567", "1234567", false},
      {"12345678", "12345678", true},
      {"12345678", "12345679", false},
      {"ab" + astral + "def", "ab" + astral + "def", false},  // 7 units
      {"abc" + astral + "def", "abc" + astral + "def", true},  // 8 units
      {QString(256, 'x'), QString(256, 'x'), true},
      {QString(257, 'x'), QString(257, 'x'), false},  // more than the hashing takes
      {QString(128, QChar(0xe9)), QString(128, QChar(0xe9)), true},  // 256 bytes
      {QString(129, QChar(0xe9)), QString(129, QChar(0xe9)), false},
  };
  app();
  Shown s;
  QWizardPage *page = s.wizard.page(VarnelWizard::Page_Root);
  QList<QLineEdit *> edits = page->findChildren<QLineEdit *>();
  ASSERT_EQ(edits.size(), 2);
  QSignalSpy completeChanged(page, &QWizardPage::completeChanged);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.passphrase.left(12).toStdString());
    edits[0]->setText(c.passphrase);
    edits[1]->setText(c.confirm);
    EXPECT_EQ(page->isComplete(), c.complete);
    // The field follows the first edit alone, even while the page is incomplete or the
    // confirmation differs. This also confirms that edits[0] is the passphrase and edits[1] its
    // confirmation.
    EXPECT_EQ(s.wizard.field("rootpw").toString(), c.passphrase);
  }
  // Every keystroke in either edit asks the wizard to look again.
  for (QLineEdit *e : edits) {
    // The spy already holds the signals from the cases above and from the edit before, so it is
    // emptied to count a single key.
    completeChanged.clear();
    QTest::keyClick(e, Qt::Key_A);
    EXPECT_EQ(completeChanged.size(), 1);
  }

  // Each edit's own action shows and hides only that edit.
  for (QLineEdit *e : edits) EXPECT_EQ(e->echoMode(), QLineEdit::Password);
  QAction *show = edits[0]->actions().first();
  EXPECT_EQ(show->toolTip(), "Show the passphrase");
  show->trigger();
  EXPECT_EQ(edits[0]->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(edits[1]->echoMode(), QLineEdit::Password);
  EXPECT_EQ(show->toolTip(), "Hide the passphrase");
  show->trigger();
  EXPECT_EQ(edits[0]->echoMode(), QLineEdit::Password);
  EXPECT_EQ(show->toolTip(), "Show the passphrase");
}

TEST(Accounts, UsernameSuggestion) {
  struct Case {
    QString personalName, username;
  };
  // The suggestion is the initial of each word before the last, followed by the whole last word,
  // in lower case: "Jane Q Public" gives j, q and public. Extra blanks do not count as words,
  // full-width letters become plain ones, and the result is cut to 32 characters.
  const Case cases[] = {
      {"Jane Q Public", "jqpublic"},
      {"Jane Public", "jpublic"},
      {"Cher", "cher"},
      {"  Jane   Doe ", "jdoe"},
      {QString::fromUtf8("\xEF\xBD\x8A\xEF\xBD\x81\xEF\xBD\x8E\xEF\xBD\x85"), "jane"},  // full width
      {QString(40, 'a'), QString(32, 'a')},
      {"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(suggestedUsername(c.personalName), c.username) << c.personalName.toStdString();

  app();
  UserAccountWidget row;
  QLineEdit *name = nullptr, *user = nullptr;
  for (QLineEdit *e : row.findChildren<QLineEdit *>()) {
    if (e->placeholderText() == "Personal Name") name = e;
    if (e->placeholderText() == "Username") user = e;
  }
  ASSERT_TRUE(name && user);
  EXPECT_EQ(user->maxLength(), 32);
  // The suggestion is renewed as the name grows: "Jane Q" gives "jq", and once " Public" is added
  // the Q is no longer the last word and shrinks to an initial.
  QTest::keyClicks(name, "Jane Q");
  EXPECT_EQ(row.userName(), "jq");
  QTest::keyClicks(name, " Public");
  EXPECT_EQ(row.userName(), "jqpublic");
  // Once typed in, the username is the user's, even after clearing it.
  QTest::keyClick(user, Qt::Key_Backspace);
  user->clear();
  QTest::keyClicks(name, "x");
  EXPECT_EQ(row.userName(), "");
}

// One account row as a test fills it in.
struct AccountRow {
  QString user, name, pass;
  bool admin;
};

// Fills the page's four rows from ROWS, the rows past them left blank.  The
// texts are set at once or, when TYPED, cleared and typed as the user types,
// so that the page hears of every change.
void fillRows(AccountPage *page, const QVector<AccountRow> &rows, bool typed) {
  // Goes over all four rows, not just those given, so that nothing from an earlier case remains in
  // a later row.
  for (int i = 0; i < 4; ++i) {
    UserAccountWidget *row = page->rows()[i];
    const AccountRow r = i < rows.size() ? rows[i] : AccountRow{"", "", "", false};
    for (QLineEdit *e : row->findChildren<QLineEdit *>()) {
      const QString place = e->placeholderText();
      // The placeholder tells the edits apart. An edit with any other placeholder gets no text,
      // though the typed variant still clears it.
      const QString *text = place == "Username"        ? &r.user
                            : place == "Personal Name" ? &r.name
                            : place == "Passphrase"    ? &r.pass
                                                       : nullptr;
      if (typed) {
        e->clear();
        if (text) QTest::keyClicks(e, *text);
      } else if (text) {
        e->setText(*text);
      }
    }
    row->setAdmin(r.admin);
  }
}

TEST(Accounts, RowsAndPageRefuseWhatCannotBeAnAccount) {
  app();
  Shown s;
  auto *page = static_cast<AccountPage *>(s.wizard.page(VarnelWizard::Page_Accounts));
  ASSERT_EQ(page->rows().size(), 4);
  // Row 1 starts blank with Admin ticked: incomplete until filled or
  // unticked.
  EXPECT_TRUE(page->rows()[0]->isAdmin());
  EXPECT_FALSE(page->isComplete());
  page->rows()[0]->setAdmin(false);
  EXPECT_TRUE(page->isComplete());
  {
    // Validation of a page without accounts should open no dialog. The watch closes one that
    // appears all the same, so that the test fails instead of hanging in it.
    wizardtest::ModalWatch watch([](QWidget *w) { w->close(); });
    EXPECT_TRUE(page->validatePage());
    EXPECT_FALSE(watch.seen());
  }

  struct Case {
    const char *what;
    QVector<AccountRow> rows;
    bool complete;
    QString refusal;  // the message's start, empty when accepted
  };
  const QString reserved = "The username you have chosen (%1) is reserved";
  // Two checks are kept apart: isComplete asks whether the rows are filled in, and validatePage
  // judges the names and refuses with a message. "Root" gets the reserved message and not the
  // invalid one, so the reserved names are compared without regard to case and ahead of the check
  // for allowed characters.
  const Case cases[] = {
      {"one full row", {{"jane", "Jane", "secret", true}}, true, ""},
      {"no passphrase", {{"jane", "Jane", "", true}}, false, ""},
      {"only a passphrase", {{"", "", "secret", false}}, false, ""},
      {"only admin", {{"", "", "", true}}, false, ""},
      {"too long a passphrase", {{"jane", "Jane", QString(257, 'p'), false}}, false, ""},
      {"root", {{"root", "Root", "secret", true}}, true, reserved.arg("root")},
      {"Root in capitals", {{"Root", "Root", "secret", true}}, true, reserved.arg("Root")},
      {"a group", {{"wheel", "W", "secret", false}}, true, reserved.arg("wheel")},
      {"second row reserved", {{"jane", "J", "s", false}, {"nobody", "N", "s", false}},
       true, reserved.arg("nobody")},
      {"upper case", {{"Jane", "J", "s", false}}, true,
       "The username you have chosen (Jane) is not valid."},
      {"digit first", {{"9lives", "C", "s", false}}, true,
       "The username you have chosen (9lives) is not valid."},
      {"a blank", {{"jane doe", "J", "s", false}}, true,
       "The username you have chosen (jane doe) is not valid."},
      {"twice", {{"jane", "J", "s", false}, {"bob", "B", "s", false}, {"jane", "J2", "s", false}},
       true, "The username you have chosen (jane) is given to more than one account."},
      {"allowed characters", {{"_j-q_1", "J", "s", false}}, true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fillRows(page, c.rows, false);
    EXPECT_EQ(page->isComplete(), c.complete);
    if (!c.complete) continue;
    QString title, text;
    // Set up before validatePage is called, because the message box blocks that call until its Ok
    // button is clicked. The texts are copied out while the box still exists.
    wizardtest::ModalWatch watch([&](QWidget *w) {
      title = w->windowTitle();
      if (auto *box = qobject_cast<QMessageBox *>(w)) {
        text = box->text();
        box->button(QMessageBox::Ok)->click();
      }
    });
    const bool accepted = page->validatePage();
    if (c.refusal.isEmpty()) {
      EXPECT_TRUE(accepted);
      EXPECT_FALSE(watch.seen());
    } else {
      EXPECT_FALSE(accepted);
      EXPECT_EQ(title, "Invalid Username");
      EXPECT_TRUE(text.startsWith(c.refusal)) << text.toStdString();
    }
  }
  // The generator reads the rows in order.
  const QVector<AccountEntry> entries = page->accounts();
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries[0].userName, "_j-q_1");
  EXPECT_EQ(entries[1].userName, "");
}

// While Continue is disabled the page says why, for the first row that
// holds it back; a complete page says nothing.
TEST(Accounts, AnIncompletePageSaysWhy) {
  struct Case {
    const char *what;
    QVector<AccountRow> rows;
    QString said;  // empty when nothing is shown
  };
  // Rows are numbered from 1 in the messages, so the second row is "Account 2". A missing name and
  // a missing username share one message, while passphrase problems have their own.
  const Case cases[] = {
      {"row 1 as it starts", {{"", "", "", true}},
       "Account 1 needs a personal name and a username.  To leave it out, "
       "clear it and untick Admin."},
      {"no accounts", {{"", "", "", false}}, ""},
      {"no passphrase", {{"jane", "Jane", "", true}},
       "Account 1 needs a passphrase to log in with."},
      {"the second row without a passphrase",
       {{"jane", "Jane", "secret", true}, {"bob", "Bob", "", false}},
       "Account 2 needs a passphrase to log in with."},
      {"a name missing", {{"jane", "Jane", "secret", true}, {"", "Bob", "s", false}},
       "Account 2 needs a personal name and a username.  To leave it out, "
       "clear it and untick Admin."},
      {"too long a passphrase", {{"jane", "Jane", QString(257, 'p'), false}},
       "The passphrase of account 1 is too long: it may take at most 256 bytes."},
      {"complete", {{"jane", "Jane", "secret", true}}, ""},
  };
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  auto *page = static_cast<AccountPage *>(w.page(VarnelWizard::Page_Accounts));
  auto *said = page->findChild<QLabel *>("accountProblem");
  ASSERT_NE(said, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Typed as the user types, so the page hears of every change.
    fillRows(page, c.rows, true);
    EXPECT_EQ(page->isComplete(), c.said.isEmpty());
    // The accounts page is not the wizard's current page here, so isVisible would be false for any
    // label on it. isVisibleTo asks whether the label would show if the page did.
    EXPECT_EQ(said->isVisibleTo(page), !c.said.isEmpty());
    EXPECT_EQ(said->text(), c.said);
  }
}

TEST(Accounts, AvatarDialogWithoutTheDirectoryChoosesNothing) {
  struct stat st;
  // An existing directory could put pictures in the list, and the expectation of an empty one
  // would not hold, so the test is skipped there.
  if (stat(kAvatarDirectory, &st) == 0) GTEST_SKIP() << kAvatarDirectory << " exists here";
  app();
  UserAccountWidget row;
  wizardtest::ModalWatch watch([&](QWidget *w) {
    EXPECT_EQ(w->windowTitle(), "Choose Avatar");
    auto *list = w->findChild<QListWidget *>();
    // The -1 makes a missing list fail differently from a list that has entries.
    EXPECT_EQ(list ? list->count() : -1, 0);
    // Presses Choose with nothing to select, which must close the dialog and leave the avatar path
    // empty.
    for (QPushButton *b : w->findChildren<QPushButton *>())
      if (b->text() == "Choose") b->click();
  });
  // The click opens the dialog, so the watch has to be in place before it.
  for (QPushButton *b : row.findChildren<QPushButton *>())
    if (b->toolTip() == "Change this user's avatar") b->click();
  EXPECT_TRUE(watch.seen());
  EXPECT_EQ(row.avatarPath(), "");
}

}  // namespace
