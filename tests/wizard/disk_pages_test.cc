// The disk pages of the real wizard (3 to 7) on an Xvfb display: probing,
// the disk list, the partitioning choice, the partition editor through a
// fake sudo, the mount points, and whole walks over real loop devices that
// end in the install file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QRadioButton>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <functional>

#include "common/run_program.h"
#include "common/temp_dir.h"
#include "disk_walk.h"
#include "fixture.h"
#include "keyboardlayouts.h"
#include "mountdialog.h"
#include "pages.h"
#include "qt_support.h"
#include "varnelwizard.h"

using namespace spindletest;
using wizardtest::app;
using wizardtest::continueTo;
using wizardtest::DiskRoot;
using wizardtest::onNextModal;

namespace {

// Being a global, this runs before main and so before any Qt application exists. setlocale reads
// the variable just set, which keeps the machine's own locale out of the compared texts.
struct LcAll {
  LcAll() {
    setenv("LC_ALL", "C", 1);
    setlocale(LC_ALL, "");
  }
} lcAll;

// A small icon theme of our own with every icon the disk pages name, so the
// items' icons can be told apart by name (and are visible in screenshots).
void testIconTheme() {
  // Both are static because the theme is built once per process and its directory must outlast
  // every wizard: Qt may load a theme icon from its file long after the name was looked up.
  // QPixmap needs a QGuiApplication, so app() has to come before the first call.
  static bool done = false;
  static testkit::TempDir dir;
  if (done)
    return;
  done = true;
  const std::string theme = dir / "pelmora-test";
  mkdir(theme.c_str(), 0755);
  mkdir((theme + "/128").c_str(), 0755);
  // A single 128 pixel directory marked Scalable from 8 to 512 answers requests for any size in
  // that range, so one picture per icon is enough.
  testkit::write_file(
      theme + "/index.theme",
      "[Icon Theme]\nName=pelmora-test\nDirectories=128\n\n[128]\n"
      "Size=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
  const struct {
    const char *name;
    Qt::GlobalColor colour;
  } icons[] = {
      {"drive-removable-media-usb", Qt::darkGreen},
      {"drive-harddisk-ieee1394", Qt::darkYellow},
      {"media-flash-sd-mmc", Qt::darkMagenta},
      {"drive-multidisk", Qt::darkCyan},
      {"gnome-dev-memory", Qt::darkBlue},
      {"drive-harddisk", Qt::darkGray},
      {"dialog-warning", Qt::darkRed},
      {"list-add", Qt::green},
      {"list-remove", Qt::red},
  };
  for (const auto &icon : icons) {
    QPixmap picture(128, 128);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setBrush(icon.colour);
    painter.setPen(Qt::black);
    painter.drawRoundedRect(8, 16, 112, 96, 16, 16);
    painter.end();
    picture.save(QString::fromStdString(theme + "/128/" + icon.name + ".png"));
  }
  // The search path is replaced, not extended, so the themes installed on the machine are not
  // searched for these names.
  QIcon::setThemeSearchPaths({QString::fromStdString(dir.path())});
  QIcon::setThemeName("pelmora-test");
}

// The theme is in place before the wizard builds its pages.
struct IconThemeFirst {
  IconThemeFirst() { testIconTheme(); }
};

// The base class is constructed before the wizard member, which is what puts the icon theme in
// place first; a call in the constructor body would come too late.
struct Shown : IconThemeFirst {
  VarnelWizard wizard;
  Shown() {
    wizard.show();
    wizard.activateWindow();
    // The tests drive the wizard with key presses, which need an active window. EXPECT is used
    // because ASSERT cannot return from a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&wizard));
  }
};

const QString kWaitText =
    "Please wait while System Installation collects information on your "
    "computer's disk drives.";
const QString kDoneText =
    "System Installation has finished scanning your computer for disk "
    "drives.\n\nIf you've changed your computer's disk drive layout, choose "
    "Rescan Devices to run another scan.";

// Fills a disk description from the fields a test cares about. A size of 0 leaves the choice to
// the fixture; the probe test sees such a disk as 16.00 MB.
FakeDisk fake(Kind kind, int index, const std::string &model, uint64_t size = 0,
              const std::string &table = "",
              std::vector<FakePartition> parts = {},
              const std::string &wholeFs = "") {
  FakeDisk d;
  d.kind = kind;
  d.index = index;
  d.model = model;
  d.sizeMiB = size;
  d.table = table;
  d.partitions = parts;
  d.wholeFs = wholeFs;
  return d;
}

// Compares the whole text, mnemonic ampersand included, so "&Manual" matches and "Manual" does
// not. With no match the result is null; callers that use it directly rely on the label being
// exact.
template <typename T>
T *child(QWidget *page, const QString &text) {
  for (T *w : page->findChildren<T *>())
    if (w->text() == text)
      return w;
  return nullptr;
}

// Looked up afresh on every call, because a rescan puts a new page 4 in place of the old one.
QListWidget *diskList(VarnelWizard &w) {
  return w.page(VarnelWizard::Page_PartitionDisk)->findChild<QListWidget *>();
}

// QWizard enables Next when the current page reports itself complete, so this reads the page's own
// verdict through the button.
bool nextEnabled(VarnelWizard &w) {
  return w.button(QWizard::NextButton)->isEnabled();
}

// Picks the disk with node on page 4 and goes on to page 5.
void chooseDisk(VarnelWizard &w, const QString &node) {
  // A failed ASSERT returns from this helper alone; the calling test goes on.
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionDisk));
  QListWidget *list = diskList(w);
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->data(Qt::UserRole).toString() == node)
      list->setCurrentRow(i);
  ASSERT_TRUE(nextEnabled(w));
  // F8 goes forward in these tests, F6 goes back and F10 confirms the last page.
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionChoose));
}

// Shows the wizard with the disk library on root, up to page 4.
void toDiskList(VarnelWizard &w) {
  w.setField("keymap", 0);
  ASSERT_TRUE(continueTo(w, VarnelWizard::Page_PartitionDisk));
}

// A value moves to the next unit only when it is above 2048: 2048 stays "2048.00 MB", while 2049 /
// 1024 becomes "2.00 GB". The same limit holds one unit up, at 2048 * 1024 = 2097152. The last row
// is the largest 32-bit value, 2^32 / 2^30 = 4 after rounding.
TEST(DiskSizeText, ScalesMiBToTheLargestFittingUnit) {
  const struct {
    uint32_t mib;
    const char *text;
  } cases[] = {
      {0, "0.00 MB"},       {1, "1.00 MB"},         {2048, "2048.00 MB"},
      {2049, "2.00 GB"},    {3000, "2.93 GB"},      {2097152, "2048.00 GB"},
      {2097153, "2.00 TB"}, {10485760, "10.00 TB"}, {4294967295u, "4.00 PB"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(diskSizeText(c.mib), c.text) << c.mib;
}

// The rows pin the order of the rules: the second has both usb and mmc in its path and gets the
// USB icon. A virtual path decides nothing by itself, as md0 and loop0 share it and differ. What
// no rule matches is a plain hard disk.
TEST(DiskIcon, FirstMatchingRuleOfPathAndNode) {
  const struct {
    const char *node, *path, *icon;
  } cases[] = {
      {"/dev/sda", "/sys/devices/pci0000:00/usb1/1-1/host6/block/sda",
       "drive-removable-media-usb"},
      {"/dev/mmcblk0", "/sys/devices/usb1/mmc0/block/mmcblk0",
       "drive-removable-media-usb"},
      {"/dev/sdb", "/sys/devices/firewire/fw0/block/sdb",
       "drive-harddisk-ieee1394"},
      {"/dev/mmcblk0", "/sys/devices/platform/mmc0/block/mmcblk0",
       "media-flash-sd-mmc"},
      {"/dev/md0", "/sys/devices/virtual/block/md0", "drive-multidisk"},
      {"/dev/nvme0n1", "/sys/devices/pci0000:00/nvme/nvme0/nvme0n1",
       "gnome-dev-memory"},
      {"/dev/sdc", "/sys/devices/pci0000:00/ata1/host0/block/sdc",
       "drive-harddisk"},
      {"/dev/loop0", "/sys/devices/virtual/block/loop0", "drive-harddisk"},
  };
  for (const auto &c : cases) {
    Varnel::Spindle::Disk disk;
    disk.node = c.node;
    disk.dev_path = c.path;
    EXPECT_EQ(diskIconName(disk), c.icon) << c.node << " " << c.path;
  }
}

TEST(DiskPages, ProbeShowsItsStateAndMovesOnToTheListOfDisks) {
  FixtureRoot root;
  ASSERT_EQ(
      root.add(fake(Kind::Usb, 0, "Flash Drive", 3000, "gpt", {{8, "", ""}})),
      "");
  ASSERT_EQ(root.add(fake(Kind::Nvme, 0, "Fast SSD", 10485760)), "");
  ASSERT_EQ(root.add(fake(Kind::Mmc, 0, "SD32G", 0, "", {}, "vfat")), "");
  ASSERT_EQ(root.add(fake(Kind::Md, 0, "", 2048)), "");
  ASSERT_EQ(root.add(fake(Kind::Other, 0, "Samsung SSD", 1)), "");
  DiskRoot at(root.path());
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  w.setField("keymap", 0);
  ASSERT_TRUE(continueTo(w, VarnelWizard::Page_Firmware));
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionDiskDetect));
  QWizardPage *page3 = w.currentPage();
  EXPECT_EQ(page3->title(), "Detecting Disks");
  EXPECT_EQ(page3->findChild<QLabel *>()->text(), kWaitText);
  EXPECT_TRUE(page3->findChild<QProgressBar *>()->isVisible());
  // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator, which suits a
  // probe of unknown length.
  EXPECT_EQ(page3->findChild<QProgressBar *>()->maximum(), 0);
  auto *rescan = child<QPushButton>(page3, "Rescan Devices");
  ASSERT_NE(rescan, nullptr);
  EXPECT_FALSE(rescan->isVisible());
  EXPECT_FALSE(nextEnabled(w));

  // One second after the library answers, page 4 comes by itself.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return w.currentId() == VarnelWizard::Page_PartitionDisk; }, 5000));
  EXPECT_EQ(w.currentPage()->title(), "Select Installation Disk");
  ASSERT_EQ(w.disks.size(), 5u);
  QListWidget *list = diskList(w);
  // The rows follow the node names, not the order of adding. Free space is what the partitions
  // leave: 3000 MiB is 2.93 GB, and without the 8 MiB partition at most 2992 MiB, or 2.92 GB, is
  // free. A file system on the whole disk leaves 0.
  const struct {
    const char *text, *icon, *node;
  } rows[] = {
      {"Unknown (md0)\n2048.00 MB available of 2048.00 MB", "drive-multidisk",
       "/dev/md0"},
      {"SD32G (mmcblk0)\n0.00 MB available of 16.00 MB", "media-flash-sd-mmc",
       "/dev/mmcblk0"},
      {"Fast SSD (nvme0n1)\n10.00 TB available of 10.00 TB", "gnome-dev-memory",
       "/dev/nvme0n1"},
      {"Flash Drive (sda)\n2.92 GB available of 2.93 GB",
       "drive-removable-media-usb", "/dev/sda"},
      {"Samsung SSD (sdq)\n1.00 MB available of 1.00 MB", "drive-harddisk",
       "/dev/sdq"},
  };
  ASSERT_EQ(list->count(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(rows[i].node);
    QListWidgetItem *item = list->item(i);
    EXPECT_EQ(item->text(), rows[i].text);
    EXPECT_EQ(item->icon().name(), rows[i].icon);
    EXPECT_EQ(item->data(Qt::UserRole).toString(), rows[i].node);
    // List rows and w.disks share one order, so the row number also indexes the vector.
    EXPECT_EQ(item->toolTip().toStdString(), w.disks[size_t(i)].dev_path);
  }
  EXPECT_EQ(list->currentItem(), nullptr);
  EXPECT_FALSE(nextEnabled(w));
  EXPECT_TRUE(
      list->whatsThis().startsWith("This is a list of hard disk drives"));
  wizardtest::saveScreenshot(&w, "wizard-page4-disks");

  // Row 3 is /dev/sda. The choice is stored when the row changes, not when the page is left.
  list->setCurrentRow(3);
  EXPECT_EQ(w.chosen_disk, "/dev/sda");
  EXPECT_TRUE(nextEnabled(w));

  // Back on page 3 the scan is over and may be run again.
  QTest::keyClick(&w, Qt::Key_F6);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionDiskDetect));
  // page3 is still the page on show: its widgets were kept while page 4 was open.
  EXPECT_EQ(page3->findChild<QLabel *>()->text(), kDoneText);
  EXPECT_TRUE(rescan->isVisible());
  EXPECT_TRUE(rescan->isEnabled());
  EXPECT_FALSE(page3->findChild<QProgressBar *>()->isVisible());
  EXPECT_TRUE(nextEnabled(w));
}

// Two disks of one long model are told apart by their names: the model is
// cut short, never the name and the sizes, and every item fits the list.
TEST(DiskPages, ALongModelNameIsCutButTheNameAndSizesStay) {
  const std::string model =
      "WD Black SN770 with a rather long model name that goes on and on";
  FixtureRoot root;
  ASSERT_EQ(root.add(fake(Kind::Nvme, 0, model, 953869)), "");
  ASSERT_EQ(root.add(fake(Kind::Nvme, 1, model, 476940)), "");
  ASSERT_EQ(root.add(fake(Kind::Other, 0, "Samsung SSD", 1)), "");
  DiskRoot at(root.path());
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  toDiskList(w);
  QListWidget *list = diskList(w);
  ASSERT_EQ(list->count(), 3);
  // The part that must survive uncut. 953869 MiB / 1024 is 931.51 GB, and 476940 / 1024 is 465.76
  // GB.
  const QString rest[] = {" (nvme0n1)\n931.51 GB available of 931.51 GB",
                          " (nvme1n1)\n465.76 GB available of 465.76 GB",
                          " (sdq)\n1.00 MB available of 1.00 MB"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QListWidgetItem *item = list->item(i);
    const QString text = item->text();
    EXPECT_TRUE(text.endsWith(rest[i])) << text.toStdString();
    const QString shownModel = text.left(text.size() - rest[i].size());
    if (i < 2) {
      // U+2026 is the ellipsis. With it chopped off, the rest must be a true prefix of the model,
      // so a text cut in the middle would fail.
      EXPECT_TRUE(shownModel.endsWith(QChar(0x2026))) << text.toStdString();
      EXPECT_TRUE(QString::fromStdString(model).startsWith(shownModel.chopped(1)))
          << text.toStdString();
      // More than 8 characters with the ellipsis means that at least 8 of the model are left to
      // read.
      EXPECT_GT(shownModel.size(), 8) << text.toStdString();
    } else {
      EXPECT_EQ(shownModel, "Samsung SSD");
    }
    // visualItemRect is in viewport coordinates, so 0 and the viewport width are the edges to
    // compare with.
    const QRect r = list->visualItemRect(item);
    EXPECT_LE(r.right(), list->viewport()->width()) << text.toStdString();
    EXPECT_GE(r.left(), 0);
  }
  // Scroll bars are shown or hidden when pending layout events run, so these are processed before
  // the check.
  QApplication::processEvents();
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  wizardtest::saveScreenshot(&w, "wizard-page4-long-model");
}

TEST(DiskPages, RescanReplacesTheListAndBlocksContinueUntilItsResult) {
  FixtureRoot root;
  ASSERT_EQ(root.add(fake(Kind::Other, 0, "First", 4096)), "");
  DiskRoot at(root.path());
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  toDiskList(w);
  // Kept for its address alone, to show after the rescan that page 4 is another object.
  QWizardPage *firstList = w.currentPage();
  diskList(w)->setCurrentRow(0);
  EXPECT_EQ(w.chosen_disk, "/dev/sdq");
  QTest::keyClick(&w, Qt::Key_F6);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionDiskDetect));

  // Added after the first probe has finished, so it can turn up only if the devices are read
  // again.
  ASSERT_EQ(root.add(fake(Kind::Nvme, 0, "Second", 8192)), "");
  QWizardPage *page3 = w.currentPage();
  child<QPushButton>(page3, "Rescan Devices")->click();
  // While the new probe runs, the old list cannot be reached.
  EXPECT_FALSE(nextEnabled(w));
  EXPECT_FALSE(child<QPushButton>(page3, "Rescan Devices")->isVisible());
  EXPECT_EQ(page3->findChild<QLabel *>()->text(), kWaitText);
  // The key must respect the disabled button; otherwise it would lead to the list of the old scan.
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionDiskDetect));

  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return w.currentId() == VarnelWizard::Page_PartitionDisk; }, 5000));
  EXPECT_NE(w.currentPage(), firstList);
  QListWidget *list = diskList(w);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentItem(), nullptr);
  EXPECT_EQ(w.chosen_disk, "/dev/sdq");  // kept until a disk is picked again
  EXPECT_FALSE(nextEnabled(w));
}

TEST(DiskPages, AResultAfterGoingBackLeavesTheUserWhereTheyAre) {
  FixtureRoot root;
  ASSERT_EQ(root.add(fake(Kind::Other, 0, "Only", 4096)), "");
  DiskRoot at(root.path());
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  w.setField("keymap", 0);
  ASSERT_TRUE(continueTo(w, VarnelWizard::Page_Firmware));
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionDiskDetect));
  QTest::keyClick(&w, Qt::Key_F6);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_Firmware));
  // The probe goes on without its page; w.disks filling up shows that its result was still
  // delivered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.disks.size() == 1; }, 5000));
  QTest::qWait(200);
  EXPECT_EQ(w.currentId(), int(VarnelWizard::Page_Firmware));
  // Forward again: the finished page lets the user on.
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionDiskDetect));
  // The result that arrived in the meantime completes the page, so no second scan is needed.
  EXPECT_TRUE(nextEnabled(w));
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionDisk));
  EXPECT_EQ(diskList(w)->count(), 1);
}

TEST(DiskPages, NoDiskShowsTheWarningAndNeverCompletes) {
  FixtureRoot root;
  DiskRoot at(root.path());
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  // Page 4 is reached even with an empty fixture, so an empty result counts as a finished probe.
  toDiskList(w);
  QWizardPage *page = w.currentPage();
  EXPECT_FALSE(diskList(w)->isVisible());
  auto *text = page->findChild<QLabel *>("noDiskText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(),
            "<p><strong>No disks have been found on your computer.</strong></p>"
            "<p>Consult the Installation Handbook for more information.</p>");
  EXPECT_TRUE(text->isVisible());
  auto *picture = page->findChild<QLabel *>("noDiskPicture");
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->isVisible());
  EXPECT_FALSE(nextEnabled(w));
  wizardtest::saveScreenshot(&w, "wizard-page4-no-disk");
}

TEST(DiskPages, ClosingTheWizardDuringAProbeWaitsForIt) {
  FixtureRoot root;
  ASSERT_EQ(root.add(fake(Kind::Other, 0, "Only", 4096)), "");
  DiskRoot at(root.path());
  app();
  {
    // The DiskRoot is declared outside this block, so the fake device tree outlives the wizard and
    // the probe it still has running.
    Shown s;
    s.wizard.setField("keymap", 0);
    ASSERT_TRUE(continueTo(s.wizard, VarnelWizard::Page_Firmware));
    QTest::keyClick(&s.wizard, Qt::Key_F8);
    ASSERT_EQ(s.wizard.currentId(),
              int(VarnelWizard::Page_PartitionDiskDetect));
  }  // the wizard goes while its probe still runs
  // Gives leftover events a chance to run; a result delivered to the destroyed wizard could bring
  // the test down here. Reaching the next line is the whole check.
  QTest::qWait(100);
  SUCCEED();
}

TEST(PartitionChoice, ADiskThatIsNoLongerListedOffersNoChoice) {
  FixtureRoot root;
  ASSERT_EQ(root.add(fake(Kind::Other, 0, "Only", 4096, "gpt", {{8, "", ""}})),
            "");
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  {
    // The library is asked directly, so the disk list is filled without walking through the
    // earlier pages.
    DiskRoot at(root.path());
    w.disks = Varnel::Spindle::Spindle().find_disks(true, true, false);
  }
  ASSERT_EQ(w.disks.size(), 1u);
  // The fixture's one disk is not sdz (Kind::Other with index 0 appears as /dev/sdq), so the
  // choice points at nothing in the list.
  w.chosen_disk = "/dev/sdz";
  // Starting at page 5 shows it without passing page 4, where picking a row would overwrite
  // chosen_disk.
  w.setStartId(VarnelWizard::Page_PartitionChoose);
  w.restart();
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionChoose));
  QWizardPage *page = w.currentPage();
  EXPECT_EQ(
      page->findChildren<QLabel *>().first()->text(),
      "The disk at /dev/sdz is not among the disks found on your computer.  "
      "Go back and select a disk.");
  for (QRadioButton *b : page->findChildren<QRadioButton *>())
    EXPECT_FALSE(b->isVisible());
  EXPECT_FALSE(nextEnabled(w));
}

// The disks of the choice and mount tests: a labelled disk with three
// partitions, one with a file system on the whole disk, one blank.
struct ThreeDisks {
  FixtureRoot root;
  // USB indexes 0, 1 and 2 become /dev/sda, /dev/sdb and /dev/sdc, the names the tests pass to
  // chooseDisk.
  ThreeDisks() {
    EXPECT_EQ(
        root.add(fake(Kind::Usb, 0, "Labelled", 0, "gpt",
                      {{8, "ext4", "root"}, {4, "", ""}, {4, "vfat", ""}})),
        "");
    EXPECT_EQ(root.add(fake(Kind::Usb, 1, "Whole", 0, "", {}, "ext4")), "");
    EXPECT_EQ(root.add(fake(Kind::Usb, 2, "Blank", 4096)), "");
  }
};

TEST(PartitionChoice, ChoicesAndHeadingFollowWhatTheDiskCarries) {
  ThreeDisks disks;
  DiskRoot at(disks.root.path());
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  toDiskList(w);
  const struct {
    const char *node;
    bool existing;
    QString heading;
  } cases[] = {
      {"/dev/sda", true,
       "Select the method you wish to use for partitioning /dev/sda:"},
      {"/dev/sdb", true,
       "Select the method you wish to use for partitioning /dev/sdb:"},
      {"/dev/sdc", false,
       "The disk at /dev/sdc does not contain a recognised disklabel or file "
       "system.  "
       "It may be empty, or it may contain data that isn't readable by System "
       "Installation.\n\nContinuing will erase any data present on the disk, "
       "if any."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.node);
    chooseDisk(w, c.node);
    QWizardPage *page = w.currentPage();
    EXPECT_EQ(page->title(), "Select Partitioning Type");
    EXPECT_EQ(page->findChildren<QLabel *>().first()->text(), c.heading);
    auto *erase = child<QRadioButton>(page, "&Erase and Use Whole Disk");
    auto *manual = child<QRadioButton>(page, "&Manual");
    auto *existing = child<QRadioButton>(page, "Use Existing &Partition");
    ASSERT_TRUE(erase && manual && existing);
    EXPECT_TRUE(erase->isVisible());
    EXPECT_TRUE(manual->isVisible());
    // The button exists on the page of the blank disk too and is merely hidden, since there is no
    // partition or file system to reuse.
    EXPECT_EQ(existing->isVisible(), c.existing);
    EXPECT_TRUE(
        erase->whatsThis().startsWith("This option will erase all data"));
    EXPECT_FALSE(erase->isChecked() || manual->isChecked() ||
                 existing->isChecked());
    EXPECT_FALSE(nextEnabled(w));
    if (QString(c.node) == "/dev/sda")
      wizardtest::saveScreenshot(&w, "wizard-page5-choice");
    QTest::keyClick(&w, Qt::Key_F6);
  }
}

TEST(PartitionChoice, EachChoiceSetsTheAnswersAndLeadsToItsPage) {
  ThreeDisks disks;
  DiskRoot at(disks.root.path());
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  toDiskList(w);
  chooseDisk(w, "/dev/sda");
  QWizardPage *page = w.currentPage();

  // Erase answered No: the page stays, the clicked answers stand.
  QString seenTitle, seenText;
  // Must be called before the key press: the press does not return while the message box is open,
  // so the handler has to be waiting. b is captured by value because the handler runs after this
  // lambda has returned.
  auto answer = [&](QMessageBox::StandardButton b) {
    onNextModal([&, b](QWidget *m) {
      auto *box = qobject_cast<QMessageBox *>(m);
      ASSERT_NE(box, nullptr);
      seenTitle = box->windowTitle();
      seenText = box->text();
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      box->button(b)->click();
    });
  };
  // After a message box the keys reach the wizard once it is active again.
  // Without a window manager nobody gives it back, so the test does.
  auto active = [&] {
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  };
  child<QRadioButton>(page, "&Erase and Use Whole Disk")->click();
  // The click itself stores the answers, before the confirmation is asked.
  EXPECT_TRUE(w.erase);
  EXPECT_TRUE(w.new_disklabel);
  EXPECT_TRUE(nextEnabled(w));
  answer(QMessageBox::No);
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(seenTitle, "Erase Disk");
  EXPECT_EQ(seenText,
            "You have chosen to ERASE /dev/sda.  All data on /dev/sda will be "
            "permanently erased.\n\nDo you wish to continue?");
  EXPECT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionChoose));
  active();

  child<QRadioButton>(page, "Use Existing &Partition")->click();
  // Both flags are cleared again, so the declined erase leaves nothing behind in the answers.
  EXPECT_FALSE(w.erase);
  EXPECT_FALSE(w.new_disklabel);
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionMount));
  QTest::keyClick(&w, Qt::Key_F6);

  child<QRadioButton>(page, "&Manual")->click();
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionManual));
  EXPECT_EQ(w.currentPage()->title(), "Launch Manual Partitioner");
  EXPECT_TRUE(nextEnabled(w));
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionMount));
  // Two steps back, from the mount points over the manual page to the choice.
  QTest::keyClick(&w, Qt::Key_F6);
  QTest::keyClick(&w, Qt::Key_F6);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionChoose));

  child<QRadioButton>(page, "&Erase and Use Whole Disk")->click();
  answer(QMessageBox::Yes);
  QTest::keyClick(&w, Qt::Key_F8);
  // The erase choice takes no mount points from the user, so page 7 is skipped.
  EXPECT_EQ(w.currentId(), int(VarnelWizard::Page_Networking));
  EXPECT_TRUE(w.erase);
  active();

  // Another disk gets a fresh, unchecked page 5.
  QTest::keyClick(&w, Qt::Key_F6);
  QTest::keyClick(&w, Qt::Key_F6);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionDisk));
  chooseDisk(w, "/dev/sdb");
  EXPECT_NE(w.currentPage(), page);
  // Exactly three buttons: the new page carries one set, not the old set as well.
  EXPECT_EQ(w.currentPage()->findChildren<QRadioButton *>().size(), 3);
  for (QRadioButton *b : w.currentPage()->findChildren<QRadioButton *>())
    EXPECT_FALSE(b->isChecked());
  EXPECT_FALSE(nextEnabled(w));
}

// A fake sudo and partition editor first in PATH, recording their
// arguments.  The editor runs until release() (or ten seconds).
struct FakeEditor {
  testkit::TempDir dir;
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  // With status 0 the sudo script logs its arguments and then executes partitionmanager by name,
  // without passing them on, so PATH leads to the fake editor and not to an installed one. Any
  // other status ends the script right after logging.
  explicit FakeEditor(int sudoStatus, bool withSudo = true) {
    if (withSudo)
      testkit::write_file(
          dir / "sudo",
          "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + dir / "sudo.calls" + "'\n" +
              (sudoStatus != 0 ? "exit " + std::to_string(sudoStatus) + "\n"
                               : "exec partitionmanager\n"),
          0755);
    // Polls for the release file 100 times, 0.1 s apart. printf without arguments still prints
    // once, so a plain start is logged as "ran:|".
    testkit::write_file(
        dir / "partitionmanager",
        "#!/bin/sh\nprintf 'ran:%s|' \"$@\" >> '" + dir / "editor.calls" +
            "'\nfor i in $(seq 100); do [ -e '" + dir / "release" +
            "' ] && exit 0; sleep 0.1; done\nexit 0\n",
        0755);
    // The fakes come first, while the system directories stay for tools such as seq and sleep.
    // PATH belongs to the whole process, hence the restore in the destructor.
    setenv("PATH", (dir.path() + ":/usr/bin:/bin").c_str(), 1);
  }
  ~FakeEditor() { setenv("PATH", oldPath.c_str(), 1); }
  void release() { testkit::write_file(dir / "release", ""); }
  // The scripts create their log when they first run, so an empty string means that the program
  // was not started.
  std::string calls(const char *name) const {
    return testkit::file_exists(dir / name) ? testkit::read_file(dir / name)
                                            : "";
  }
};

TEST(PartitionManual, RunsTheEditorThroughSudoAndShowsThatItRuns) {
  ThreeDisks disks;
  DiskRoot at(disks.root.path());
  FakeEditor fakes(0);
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  toDiskList(w);
  chooseDisk(w, "/dev/sda");
  child<QRadioButton>(w.currentPage(), "&Manual")->click();
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionManual));
  QWizardPage *page = w.currentPage();
  EXPECT_EQ(
      page->findChildren<QLabel *>().first()->text(),
      "Choose 'Launch Partitioner' to launch the manual partitioning "
      "utility.\n\n"
      "When you have finished partitioning the disk, quit the partitioning "
      "utility and choose Next.");
  auto *launch = child<QPushButton>(page, "Launch Partitioner");
  ASSERT_NE(launch, nullptr);
  EXPECT_EQ(launch->whatsThis(), "Opens the partition editor.");
  launch->click();
  // The window keeps working and says the editor runs; the page waits for it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !fakes.calls("editor.calls").empty(); }, 5000));
  // One bar per argument: sudo got a single one, the full path of the editor.
  EXPECT_EQ(fakes.calls("sudo.calls"), "/usr/bin/partitionmanager|");
  EXPECT_EQ(fakes.calls("editor.calls"), "ran:|");
  auto *status = page->findChild<QLabel *>("editorStatus");
  EXPECT_EQ(status->text(),
            "The partition editor is running.  Quit it to continue.");
  EXPECT_FALSE(launch->isEnabled());
  EXPECT_FALSE(nextEnabled(w));
  fakes.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return nextEnabled(w); }, 5000));
  EXPECT_TRUE(launch->isEnabled());
  EXPECT_EQ(status->text(), "");
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionMount));
}

TEST(PartitionManual,
     FailingOrMissingSudoIsShownAndTheEditorNeverRunsUnprivileged) {
  const struct {
    const char *what;
    int sudoStatus;
    bool withSudo;
    const char *statusPart;
  } cases[] = {
      {"sudo refuses", 1, true, "ended with status 1"},
      {"no sudo at all", 0, false, "sudo could not be started"},
  };
  ThreeDisks disks;
  DiskRoot at(disks.root.path());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh pair of fakes per case, so the logs start empty; the destructor restores PATH before
    // the next case.
    FakeEditor fakes(c.sudoStatus, c.withSudo);
    app();
    Shown s;
    VarnelWizard &w = s.wizard;
    toDiskList(w);
    chooseDisk(w, "/dev/sda");
    child<QRadioButton>(w.currentPage(), "&Manual")->click();
    QTest::keyClick(&w, Qt::Key_F8);
    ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionManual));
    QString title, text;
    // The title is stored for any modal window, even one that is no message box, so the wait below
    // ends and the title check reports what came up.
    onNextModal([&](QWidget *m) {
      title = m->windowTitle();
      if (auto *box = qobject_cast<QMessageBox *>(m)) {
        text = box->text();
        box->button(QMessageBox::Ok)->click();
      }
    });
    child<QPushButton>(w.currentPage(), "Launch Partitioner")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, 5000));
    EXPECT_EQ(title, "Partition Editor Failed");
    EXPECT_TRUE(text.contains(c.statusPart)) << text.toStdString();
    EXPECT_TRUE(w.currentPage()
                    ->findChild<QLabel *>("editorStatus")
                    ->text()
                    .contains(c.statusPart));
    // Empty means that the page did not fall back to starting the editor directly when sudo
    // failed.
    EXPECT_EQ(fakes.calls("editor.calls"), "");
    EXPECT_EQ(fakes.calls("sudo.calls"),
              c.withSudo ? "/usr/bin/partitionmanager|" : "");
    // A failed launch does not hold the user on this page.
    EXPECT_TRUE(nextEnabled(w));
  }
}

// "//" fails for its trailing slash although "/" alone passes, and a tab is refused like a space.
// Blanks at either end are refused too, not trimmed.
TEST(MountPoint, MustBeAbsoluteWithoutBlanksOrTrailingSlash) {
  const struct {
    const char *point;
    bool valid;
  } cases[] = {
      {"/", true},         {"/home", true},   {"/srv/data", true},
      {"/var/db", true},   {"", false},       {"home", false},
      {"./home", false},   {"/home/", false}, {"//", false},
      {"/my data", false}, {"/a\tb", false},  {" /home", false},
      {"/home ", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(validMountPoint(c.point), c.valid) << c.point;
}

struct DialogView {
  QStringList partitions, points, types;
  QString title, fsCurrent;
  // Both start as true, the opposite of what the mount test expects of a new dialog, so a dialog
  // that never opened cannot pass.
  bool confirmEnabled = true, format = true;
};

// Finds the widgets by object name and copies their state into plain values, since the dialog has
// closed by the time the test compares them.
DialogView look(QDialog *d) {
  DialogView v;
  v.title = d->windowTitle();
  auto *parts = d->findChild<QListWidget *>("partList");
  for (int i = 0; i < parts->count(); ++i)
    v.partitions << parts->item(i)->text();
  auto *points = d->findChild<QComboBox *>("mountPointBox");
  for (int i = 0; i < points->count(); ++i)
    v.points << points->itemText(i);
  auto *types = d->findChild<QComboBox *>("fsBox");
  for (int i = 0; i < types->count(); ++i)
    v.types << types->itemText(i);
  v.fsCurrent = types->currentText();
  v.confirmEnabled = d->findChild<QPushButton *>("confirmButton")->isEnabled();
  v.format = d->findChild<QCheckBox *>("formatBox")->isChecked();
  return v;
}

// Fills the next mount dialog and confirms it (or cancels when node is
// empty); records what it offered first.
void fillDialog(DialogView *seen, const QString &node, const QString &point,
                bool format, const QString &type) {
  // Everything is captured by value because the handler runs after fillDialog has returned; seen
  // is a pointer and must stay valid until the dialog has closed. Call this before the click on
  // Add, which does not return while the dialog is open.
  onNextModal([=](QWidget *m) {
    auto *d = qobject_cast<QDialog *>(m);
    ASSERT_NE(d, nullptr);
    *seen = look(d);
    if (node.isEmpty()) {
      d->findChild<QPushButton *>("cancelButton")->click();
      return;
    }
    auto *parts = d->findChild<QListWidget *>("partList");
    // value(0) yields null when no item matches, which leaves no item selected instead of reading
    // past an empty list.
    parts->setCurrentItem(parts->findItems(node, Qt::MatchExactly).value(0));
    // The box takes free text, so a point that is not offered, such as /srv/www, can be set.
    d->findChild<QComboBox *>("mountPointBox")->setCurrentText(point);
    d->findChild<QCheckBox *>("formatBox")->setChecked(format);
    auto *types = d->findChild<QComboBox *>("fsBox");
    types->setCurrentIndex(types->findText(type));
    if (node == "/dev/sda3")
      wizardtest::saveScreenshot(d, "wizard-mount-dialog");
    d->findChild<QPushButton *>("confirmButton")->click();
  });
}

TEST(MountPage, EntriesFromTheDialogMakeTheMountLines) {
  ThreeDisks disks;
  DiskRoot at(disks.root.path());
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  toDiskList(w);
  chooseDisk(w, "/dev/sda");
  child<QRadioButton>(w.currentPage(), "Use Existing &Partition")->click();
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionMount));
  auto *page = static_cast<PartitionMountPage *>(w.currentPage());
  EXPECT_EQ(page->title(), "Set Mount Points");
  auto *add = page->findChild<QPushButton *>("addMountButton");
  auto *remove = page->findChild<QPushButton *>("removeMountButton");
  auto *list = page->findChild<QListWidget *>("mountList");
  EXPECT_EQ(add->text(), "&Add Mount...");
  EXPECT_EQ(add->icon().name(), "list-add");
  EXPECT_EQ(remove->icon().name(), "list-remove");
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_FALSE(nextEnabled(w));

  const QStringList defaults = {"/",    "/home",   "/opt",
                                "/srv", "/usr",    "/usr/local",
                                "/var", "/var/db", "/var/log"};
  DialogView seen;
  fillDialog(&seen, "", "", false, "");  // Cancel adds nothing
  add->click();
  EXPECT_EQ(seen.title, "Choose Partition and Mount Point");
  // The whole-disk file system is one entry; the blank disk gives none.
  EXPECT_EQ(seen.partitions,
            QStringList({"/dev/sda1", "/dev/sda2", "/dev/sda3", "/dev/sdb"}));
  EXPECT_EQ(seen.points, defaults);
  EXPECT_EQ(seen.types,
            QStringList({"ext4", "xfs", "jfs", "hfs+", "vfat", "ext3"}));
  EXPECT_EQ(seen.fsCurrent, "ext4");
  EXPECT_FALSE(seen.confirmEnabled);
  EXPECT_FALSE(seen.format);
  EXPECT_EQ(list->count(), 0);

  fillDialog(&seen, "/dev/sda1", "/home", false, "ext4");
  add->click();
  // /home alone is not enough: the page is complete once something is mounted on "/".
  EXPECT_FALSE(nextEnabled(w));
  fillDialog(&seen, "/dev/sdb", "/", true, "xfs");
  add->click();
  EXPECT_TRUE(nextEnabled(w));
  // Used partitions and mount points are no longer offered.
  fillDialog(&seen, "/dev/sda3", "/srv/www", true, "vfat");
  add->click();
  // seen holds what the third dialog offered: sda1 and sdb were taken by then, sda3 was not yet.
  EXPECT_EQ(seen.partitions, QStringList({"/dev/sda2", "/dev/sda3"}));
  QStringList rest = defaults;
  rest.removeAll("/");
  rest.removeAll("/home");
  EXPECT_EQ(seen.points, rest);

  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), "/dev/sda1 on /home");
  EXPECT_EQ(list->item(1)->text(), "/dev/sdb on /");
  EXPECT_EQ(list->item(1)->icon().name(), "drive-harddisk");
  EXPECT_EQ(list->item(1)->data(PartitionMountPage::NodeRole).toString(),
            "/dev/sdb");
  EXPECT_EQ(list->item(1)->data(PartitionMountPage::MountPointRole).toString(),
            "/");
  EXPECT_TRUE(list->item(1)->data(PartitionMountPage::FormatRole).toBool());
  EXPECT_EQ(list->item(1)->data(PartitionMountPage::FsTypeRole).toString(),
            "xfs");
  // Lines follow the order of the list. An fs line comes before its mount line and only where
  // formatting was ticked, so sda1 has none although a type was selected for it.
  EXPECT_EQ(page->mountLines(),
            QStringList({"mount /dev/sda1 /home", "fs /dev/sdb xfs",
                         "mount /dev/sdb /", "fs /dev/sda3 vfat",
                         "mount /dev/sda3 /srv/www"}));
  wizardtest::saveScreenshot(&w, "wizard-page7-mounts");

  // Removing the entry on "/" makes the page incomplete again.
  list->setCurrentRow(1);
  EXPECT_TRUE(remove->isEnabled());
  remove->click();
  EXPECT_EQ(list->count(), 2);
  EXPECT_FALSE(nextEnabled(w));
}

TEST(MountPage, AnInvalidMountPointIsRefusedUntilCorrected) {
  ThreeDisks disks;
  DiskRoot at(disks.root.path());
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  toDiskList(w);
  chooseDisk(w, "/dev/sda");
  child<QRadioButton>(w.currentPage(), "Use Existing &Partition")->click();
  QTest::keyClick(&w, Qt::Key_F8);
  auto *page = w.currentPage();
  QString warning;
  bool stayedOpen = false;
  // The handlers are nested in the order of the windows. The inner one is set before Confirm is
  // clicked, as that click opens the message box and does not return until it is answered.
  onNextModal([&](QWidget *m) {
    auto *d = qobject_cast<QDialog *>(m);
    auto *parts = d->findChild<QListWidget *>("partList");
    parts->setCurrentRow(0);
    // Breaks all three rules at once: no leading slash, a blank, and a slash at the end.
    d->findChild<QComboBox *>("mountPointBox")->setCurrentText("home dir/");
    // d is a local of the outer handler, so it is copied; the timer below may fire after that
    // handler has returned.
    onNextModal([&, d](QWidget *box) {
      warning =
          box->windowTitle() + ": " + qobject_cast<QMessageBox *>(box)->text();
      qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
      // The correction waits until the box has closed and the dialog's own event loop runs again.
      // With d as context, the timer is dropped if the dialog goes first.
      QTimer::singleShot(50, d, [&, d] {
        stayedOpen = d->isVisible();
        d->findChild<QComboBox *>("mountPointBox")->setCurrentText("/");
        d->findChild<QPushButton *>("confirmButton")->click();
      });
    });
    d->findChild<QPushButton *>("confirmButton")->click();
  });
  page->findChild<QPushButton *>("addMountButton")->click();
  EXPECT_EQ(
      warning.toStdString(),
      "Invalid Mount Point: \"home dir/\" is not a valid mount point.  A mount "
      "point begins with \"/\", holds no blanks and does not end with \"/\".");
  EXPECT_TRUE(stayedOpen);
  auto *list = page->findChild<QListWidget *>("mountList");
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), "/dev/sda1 on /");
}

// Whole walks over real loop devices: pages 3 to 7 as a user goes through
// them, then Install; the install file holds the disk lines of the choice.
enum class Way { Erase, Existing, Manual };

// Shared body of the three walks: sets up two loop disks, takes the route given by way, and
// collects in diskLines what that route should write; the end compares it with the install file.
void walkAndInstall(Way way) {
  wizardtest::ensureXvfb();
  // The private namespace comes before any thread of Qt.
  ASSERT_EQ(wizardtest::privateEtcVarnel(), "");
  // The skip returns from this function, which is the whole body of each test below.
  if (const std::string why = loopDevicesUnavailable(); !why.empty())
    GTEST_SKIP() << "loop devices unavailable: " << why;
  testkit::TempDir dir;
  // 64 MiB with a GPT label and two partitions of 16 and 24 MiB; the second disk stays blank.
  LoopDisk target(dir / "target.img", 64, "label: gpt\n,16M\n,24M\n");
  ASSERT_EQ(target.error(), "");
  LoopDisk other(dir / "other.img", 3000, "");
  ASSERT_EQ(other.error(), "");
  ASSERT_EQ(
      run({"mkfs.ext4", "-q", "-F", "-L", "pelroot", target.partition(1)}), "");
  const std::string root = dir / "root";
  // The disk library is pointed at a tree with these two devices alone, so the machine's own disks
  // do not enter the list.
  ASSERT_EQ(linkLoopRoot(root, {&target, &other}), "");
  DiskRoot at(root);
  FakeEditor fakes(0);
  fakes.release();  // the editor ends at once

  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  // The keymap field takes a row number, so the row of "us" is found by counting along the map in
  // its own order.
  int layoutRow = 0;
  for (auto it = keyboardLayouts.constBegin(); it != keyboardLayouts.constEnd();
       ++it, ++layoutRow)
    if (it.key() == "us")
      break;
  w.setField("keymap", layoutRow);
  w.setField("rootpw", "rootsecret");
  w.network = false;
  w.arch = VarnelWizard::x86_64;
  w.pkgtype = VarnelWizard::TextOnly;
  ASSERT_TRUE(continueTo(w, VarnelWizard::Page_PartitionDisk));

  const QString disk = QString::fromStdString(target.node());
  // Drops "/dev/", five characters, as the list shows bare names.
  const QString name = disk.mid(5);
  const QString p1 = QString::fromStdString(target.partition(1));
  const QString p2 = QString::fromStdString(target.partition(2));
  QListWidget *list = diskList(w);
  QStringList texts;
  for (int i = 0; i < list->count(); ++i)
    texts << list->item(i)->text();
  // Which loop numbers the system hands out is not known, so both lists are sorted before
  // comparing; for the same reason the target is looked up by node instead of being taken as the
  // first disk.
  texts.sort();
  QStringList expected = {"Unknown (" + name + ")\n" +
                              diskSizeText(w.disks[0].node == target.node()
                                               ? w.disks[0].free_space
                                               : w.disks[1].free_space) +
                              " available of 64.00 MB",
                          "Unknown (" +
                              QString::fromStdString(other.node()).mid(5) +
                              ")\n2.93 GB available of 2.93 GB"};
  expected.sort();
  EXPECT_EQ(texts, expected);
  if (way == Way::Erase)
    wizardtest::saveScreenshot(&w, "walk-page4-loop-disks");
  chooseDisk(w, disk);
  if (way == Way::Erase)
    wizardtest::saveScreenshot(&w, "walk-page5-loop-choice");

  QStringList diskLines;
  if (way == Way::Erase) {
    child<QRadioButton>(w.currentPage(), "&Erase and Use Whole Disk")->click();
    onNextModal([](QWidget *m) {
      qobject_cast<QMessageBox *>(m)->button(QMessageBox::Yes)->click();
    });
    QTest::keyClick(&w, Qt::Key_F8);
    ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_Networking));
    const QString d = disk;
    // The layout that Erase asks for: a 1M bios partition, a 256M esp and the rest for "/".
    // Partition names get a "p" before the number because loop names end in a digit. The text
    // alone is checked, so the 64 MiB image need not hold 256M.
    diskLines = QStringList{"disklabel " + d + " gpt",
                            "partition " + d + " 1 1M bios",
                            "partition " + d + " 2 256M esp",
                            "fs " + d + "p2 vfat",
                            "mount " + d + "p2 /boot/efi",
                            "partition " + d + " 3 fill",
                            "fs " + d + "p3 ext4",
                            "mount " + d + "p3 /"};
  } else {
    child<QRadioButton>(w.currentPage(), way == Way::Manual
                                             ? "&Manual"
                                             : "Use Existing &Partition")
        ->click();
    QTest::keyClick(&w, Qt::Key_F8);
    if (way == Way::Manual) {
      ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionManual));
      child<QPushButton>(w.currentPage(), "Launch Partitioner")->click();
      // Next is open before the launch as well, so the log entry is needed to know that the editor
      // really ran.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            return nextEnabled(w) && !fakes.calls("editor.calls").empty();
          },
          5000));
      EXPECT_EQ(fakes.calls("sudo.calls"), "/usr/bin/partitionmanager|");
      QTest::keyClick(&w, Qt::Key_F8);
    }
    ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_PartitionMount));
    auto *add = w.currentPage()->findChild<QPushButton *>("addMountButton");
    DialogView seen;
    if (way == Way::Existing) {
      // Formatting p1 gives an fs line; p2 is kept as it is and gets a mount line only.
      fillDialog(&seen, p1, "/", true, "ext4");
      add->click();
      EXPECT_EQ(seen.partitions, QStringList({p1, p2}));
      fillDialog(&seen, p2, "/home", false, "ext4");
      add->click();
      diskLines = QStringList{"fs " + p1 + " ext4", "mount " + p1 + " /",
                              "mount " + p2 + " /home"};
      wizardtest::saveScreenshot(&w, "walk-page7-loop-mounts");
    } else {
      // The content of p2 is kept, so one mount line is the whole disk part.
      fillDialog(&seen, p2, "/", false, "ext4");
      add->click();
      diskLines = QStringList{"mount " + p2 + " /"};
    }
    ASSERT_TRUE(nextEnabled(w));
    // After the dialog the keys reach the wizard once it is active again.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_F8);
    ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_Networking));
  }

  ASSERT_TRUE(wizardtest::walkToCommit(w, "UTC", "box1"));
  QTest::keyClick(&w, Qt::Key_F10);
  ASSERT_EQ(w.result(), int(QDialog::Accepted));
  const QStringList lines =
      QString::fromStdString(testkit::read_file(kInstallFile)).split('\n');
  // The disk lines stand between these two lines of the install file. Comparing the whole stretch
  // finds extra and misplaced lines as well as missing ones.
  const int from = lines.indexOf("arch x86_64");
  const int to = lines.indexOf("version stable");
  // indexOf gives -1 for a missing line; without these checks mid() would compare the wrong
  // stretch.
  ASSERT_GE(from, 0);
  ASSERT_GT(to, from);
  EXPECT_EQ(lines.mid(from + 1, to - from - 1), diskLines);
  // The boot loader line names the whole disk, whichever partition holds "/".
  EXPECT_TRUE(lines.contains("bootloader " + disk));
}

TEST(DiskWalk, EraseOnALoopDeviceWritesLabelPartitionsFileSystemsAndMounts) {
  walkAndInstall(Way::Erase);
}

TEST(DiskWalk, ExistingPartitionsOfALoopDeviceBecomeFsAndMountLines) {
  walkAndInstall(Way::Existing);
}

TEST(DiskWalk, ManualPartitioningThenMountPointsOnALoopDevice) {
  walkAndInstall(Way::Manual);
}

}  // namespace
