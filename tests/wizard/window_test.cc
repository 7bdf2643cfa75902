// The real wizard window on an Xvfb display, driven with Qt Test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <clocale>
#include <cstdlib>

#include "common/run_program.h"
#include "common/temp_dir.h"
#include "disk_walk.h"
#include "keyboardlayouts.h"
#include "pages.h"
#include "passphrase.h"
#include "qt_support.h"
#include "varnelhelpwindow.h"
#include "varnelwizard.h"

using wizardtest::app;
using wizardtest::onNextModal;

namespace {

// Built during static initialisation, before main() and so before a test can start Qt. The C
// library and Qt then use the C locale whatever the caller's environment says. That matters for
// texts compared below: "Read-only file system" is a C library message that another locale could
// translate.
struct LcAll {
  LcAll() {
    // LC_ALL outranks the other locale variables, and the last argument replaces a value already
    // present. It has to be in the environment before setlocale() and before Qt, which reads the
    // locale again when its application object is made.
    setenv("LC_ALL", "C", 1);
    setlocale(LC_ALL, "");
  }
} lcAll;

// The wizard shown and active, as a user meets it.
struct Shown {
  VarnelWizard wizard;
  Shown() {
    wizard.show();
    wizard.activateWindow();
    // Keyboard shortcuts are matched against the active window, so a key sent before this wait
    // ends could be lost. EXPECT is used because an ASSERT returns from its function, which
    // GoogleTest does not support in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&wizard));
  }
};

// What a modal dialog showed before the test closed it.
struct Seen {
  QString className, title, text;
  QWidget *dialog = nullptr;
};

// Answers the next message box with the given button, noting what it said.
void answerMessageBox(Seen *seen, QMessageBox::StandardButton answer) {
  // Has to be set up before the action that opens the box: a modal dialog runs its own event loop,
  // so the test's next line is reached only after it closes. The handler writes through the
  // pointer, so the Seen object must outlive the dialog.
  onNextModal([seen, answer](QWidget *w) {
    seen->className = w->metaObject()->className();
    seen->title = w->windowTitle();
    // A window of another class is closed instead, so the test goes on rather than waiting in the
    // dialog; text then stays empty. A message box must carry the requested button, because
    // button() returns null for one it lacks.
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
      seen->text = box->text();
      box->button(answer)->click();
    } else {
      w->close();
    }
  });
}

// Turns a layout code into its position in the map's iteration order, which is the form the keymap
// field takes: prepare() stores row("us") and the install file then says "keymap us". An unknown
// code gives -1.
int row(const char *code) {
  int r = 0;
  for (auto it = keyboardLayouts.constBegin(); it != keyboardLayouts.constEnd();
       ++it, ++r)
    if (it.key() == code) return r;
  return -1;
}

// Fills the fields that the placeholder pages hold and walks to the commit
// page with Continue.
void prepare(VarnelWizard &w, const QString &hostname) {
  w.setField("keymap", row("us"));
  w.setField("rootpw", "rootsecret");
  // These members are set directly because they are not wizard fields. They decide lines of
  // kExpected: DHCP on eth0 gives "netaddress eth0 dhcp", and the architecture and firmware
  // choices appear as "arch x86_64" and "firmware false".
  w.network = true;
  w.net_dhcp = true;
  w.chosen_auto_iface = "eth0";
  w.arch = VarnelWizard::x86_64;
  w.pkgtype = VarnelWizard::TextOnly;
  w.firmware = false;
  // Lives until prepare() returns, so the walk over the disk pages has to be finished inside this
  // function.
  wizardtest::DiskRoot disks(wizardtest::oneBlankDiskRoot());
  // A failed ASSERT returns from prepare() alone; the calling test carries on and shows the
  // failure again in its own checks of the page or file.
  ASSERT_TRUE(wizardtest::continueTo(w, VarnelWizard::Page_PartitionDiskDetect));
  ASSERT_TRUE(wizardtest::eraseDisk(w, "/dev/sda"));
  // The host-name page refuses a blank, so a name the generator must
  // refuse is put in behind the page's back.
  const bool pageTakesIt = !hostname.contains(' ');
  // For "box 1" the page is given "x1" so that the walk can reach the commit page, and the field
  // is overwritten afterwards. A name without a blank, such as "box1", goes through the page
  // itself.
  ASSERT_TRUE(wizardtest::walkToCommit(w, "UTC", pageTakesIt ? hostname : "x1"));
  if (!pageTakesIt) w.setField("hostname", hostname);
}

// The whole install file for the answers prepare() gives with host name "box1", in file order. A
// change to prepare() or to the generator's order has to be matched here. ROOTPW marks the line
// that cannot be a fixed text, because the hash carries its own salt.
const char *const kExpected[] = {
    "network true", "pkginstall iproute2 netifrc", "netaddress eth0 dhcp",
    "pkginstall dhcpcd", "hostname box1", "arch x86_64",
    "disklabel /dev/sda gpt", "partition /dev/sda 1 1M bios",
    "partition /dev/sda 2 256M esp", "fs /dev/sda2 vfat",
    "mount /dev/sda2 /boot/efi", "partition /dev/sda 3 fill",
    "fs /dev/sda3 ext4", "mount /dev/sda3 /", "version stable",
    "pkginstall pelmora-base links tmux", "pkginstall openrc",
    "bootloader /dev/sda", "pkginstall dracut dravo-boot",
    "pkginstall dash-binsh", "pkginstall s6-linux-init", "pkginstall eudev",
    "svcenable udev boot", "svcenable udev-trigger boot",
    "pkginstall sysklogd", "svcenable sysklogd",
    "pkginstall dravo-kernel dravo-kernel-modules", "ROOTPW",
    "language en_US.UTF-8", "rootshell /bin/zsh", "keymap us",
    "firmware false", "timezone UTC"};

// Checks the install file: the expected lines, a real root hash, mode 0600.
void expectInstallFile() {
  struct stat st;
  ASSERT_EQ(stat(kInstallFile, &st), 0);
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits: a regular
  // file's 0100600 becomes 0600.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string text = testkit::read_file(kInstallFile);
  ASSERT_FALSE(text.empty());
  // The file must end without a newline. One at the end would also make split() return an extra
  // empty line and upset the count below. Reading back() relies on the check above that the text
  // is not empty.
  EXPECT_NE(text.back(), '\n');
  // A UTF-8 byte order mark at the start would become part of the first line.
  EXPECT_NE(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
  const QStringList lines = QString::fromStdString(text).split('\n');
  // Fatal, because the loop uses the same index for both lists and a longer file would read past
  // the end of kExpected.
  ASSERT_EQ(lines.size(), int(std::size(kExpected)));
  for (int i = 0; i < lines.size(); ++i) {
    if (QString(kExpected[i]) == "ROOTPW") {
      // Skips the 7 characters of "rootpw ", leaving the bare hash string.
      const QString hash = lines[i].mid(7);
      EXPECT_TRUE(lines[i].startsWith("rootpw $6$"));
      char out[128];
      const QByteArray h = hash.toLatin1();
      // Hashing the known password with the stored hash as the setting reuses its salt, so a right
      // hash reproduces itself exactly. With default rounds the result has at most 3 + 16 + 1 + 86
      // = 106 characters, which fits the buffer with its terminator.
      ASSERT_NE(sha512_crypt("rootsecret", h.constData(), out), nullptr);
      EXPECT_EQ(QString(out), hash);
    } else {
      EXPECT_EQ(lines[i].toStdString(), kExpected[i]);
    }
  }
}

// A recording stand-in for varnel-xauth-helper first in PATH.
struct FakeXauthHelper {
  // Members are initialised in this order: record needs dir, and oldPath has to be read before the
  // constructor body changes PATH.
  testkit::TempDir dir;
  std::string record = dir / "calls";
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  FakeXauthHelper() {
    // The script appends its arguments, each followed by a bar, and then a newline. One call with
    // "box1" is therefore recorded as "box1|" and a line end, and a second call would add a second
    // line.
    testkit::write_file(dir / "varnel-xauth-helper",
                        "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + record +
                            "'\necho >> '" + record + "'\n",
                        0755);
    // Putting the directory first makes a lookup by name find the fake before an installed helper.
    // The object must exist before the install starts and live until it is over.
    setenv("PATH", (dir.path() + ":" + oldPath).c_str(), 1);
  }
  ~FakeXauthHelper() { setenv("PATH", oldPath.c_str(), 1); }
  std::string calls() const {
    // The script creates the record on its first run, so a missing file means that no call was
    // made.
    return testkit::file_exists(record) ? testkit::read_file(record) : "";
  }
};

TEST(WizardWindow, OpensAtItsFixedSizeOnTheFirstPage) {
  app();
  Shown s;
  EXPECT_EQ(s.wizard.size(), QSize(650, 450));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(s.wizard.minimumSize(), s.wizard.maximumSize());
  EXPECT_EQ(s.wizard.currentId(), int(VarnelWizard::Page_Intro));
  EXPECT_EQ(s.wizard.windowTitle(), "Pelmora Linux System Installation");
  EXPECT_EQ(s.wizard.buttonText(QWizard::NextButton), "Co&ntinue > (F8)");
  EXPECT_EQ(s.wizard.buttonText(QWizard::CancelButton), "E&xit (F3)");
  EXPECT_EQ(s.wizard.buttonText(QWizard::FinishButton), "&Install (F10)");
  EXPECT_EQ(s.wizard.arch, VarnelWizard::armv7);
  EXPECT_EQ(s.wizard.arches.size(), 11);
  EXPECT_EQ(s.wizard.arches.first().first, "64-bit x86 (x86_64)");

  // Ids 11 and 13 have no page; the others are registered in order.
  const QList<int> ids = s.wizard.pageIds();
  // Ids 0 to 23 are 24 numbers; without the two gaps 22 remain. pageIds() returns them in
  // ascending order, so the last one is the highest.
  EXPECT_EQ(ids.size(), 22);
  EXPECT_FALSE(ids.contains(11));
  EXPECT_FALSE(ids.contains(13));
  EXPECT_EQ(ids.last(), 23);

  const QPixmap watermark = s.wizard.page(0)->pixmap(QWizard::WatermarkPixmap);
  EXPECT_EQ(watermark.size(), QSize(232, 380));
  const QString shot = wizardtest::saveScreenshot(&s.wizard, "wizard-first-page");
  EXPECT_TRUE(QFile::exists(shot));
}

TEST(WizardWindow, F1ShowsThePagesHelp) {
  app();
  Shown s;
  Seen seen;
  QString body;
  // The handler runs while keyClick() below is still inside the dialog's event loop. The locals it
  // captures by reference are thus filled in by the time the checks after the key press read them.
  onNextModal([&](QWidget *w) {
    seen.className = w->metaObject()->className();
    seen.title = w->windowTitle();
    // If another kind of window opens, body stays empty and the check of its beginning fails; the
    // Return key is still sent so that the dialog can close.
    if (auto *help = qobject_cast<VarnelHelpWindow *>(w)) {
      body = help->textView()->toPlainText();
      wizardtest::saveScreenshot(help, "wizard-help-window");
      EXPECT_EQ(help->size(), QSize(600, 400));
    }
    QTest::keyClick(w, Qt::Key_Return);  // OK
  });
  QTest::keyClick(&s.wizard, Qt::Key_F1);
  EXPECT_EQ(seen.className, "VarnelHelpWindow");
  EXPECT_EQ(seen.title, "Varnel Help");
  EXPECT_TRUE(body.startsWith("Welcome to Pelmora Linux!")) << body.toStdString();
  EXPECT_TRUE(s.wizard.isVisible());
}

TEST(WizardWindow, EveryHelpStemWithAPageHasItsTitledText) {
  // Exact titles are checked for these ids; the other pages only need a text that opens with a
  // heading.
  const QMap<int, QString> titles = {
      {0, "Welcome to Pelmora Linux!"}, {1, "Keyboard Layout Configuration"},
      {7, "Set Mount Points"},          {12, "Automatic Network Configuration"},
      {19, "Software Choices"},         {23, "Begin Installation"}};
  app();
  varnelSharedResources();
  for (int id : helpStems.keys()) {
    QFile file(":/wizard_help/resources/" + helpStems.value(id) + "-help.txt");
    if (id == 11 || id == 13) {
      EXPECT_FALSE(file.exists()) << id;
      continue;
    }
    // Fatal, since a help text that cannot be opened leaves nothing to check.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << id;
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith("<h2>")) << id;
    if (titles.contains(id)) {
      EXPECT_TRUE(text.startsWith("<h2>" + titles.value(id) + "</h2>")) << id;
    }
  }
}

TEST(WizardWindow, ExitAnsweredNoKeepsTheWindowAndTheAnswers) {
  app();
  Shown s;
  // The answers live in two places, registered fields and plain members of the wizard. One of each
  // is set here, so the test notices if a refused exit resets either.
  s.wizard.setField("hostname", "kept");
  s.wizard.version = "edge";
  QTest::keyClick(&s.wizard, Qt::Key_F8);
  ASSERT_EQ(s.wizard.currentId(), 1);
  // F3, Esc, the Exit button and closing the window all ask the same
  // question.
  for (int way = 0; way < 4; ++way) {
    SCOPED_TRACE(way);
    // A fresh record for each way of leaving, so a way that opens no dialog cannot pass on the
    // texts of the one before.
    Seen seen;
    answerMessageBox(&seen, QMessageBox::No);
    if (way == 0) QTest::keyClick(&s.wizard, Qt::Key_F3);
    if (way == 1) QTest::keyClick(&s.wizard, Qt::Key_Escape);
    if (way == 2) s.wizard.button(QWizard::CancelButton)->click();
    if (way == 3) s.wizard.close();
    EXPECT_EQ(seen.title, "Exit Pelmora Linux System Installation");
    EXPECT_TRUE(seen.text.startsWith("Pelmora Linux has not yet been set up"));
    EXPECT_TRUE(s.wizard.isVisible());
    EXPECT_EQ(s.wizard.currentId(), 1);
    EXPECT_EQ(s.wizard.field("hostname").toString(), "kept");
    EXPECT_EQ(s.wizard.version, "edge");
  }
}

// GoogleTest runs suites whose name ends in DeathTest first, so the child process is started
// before the other tests here have set up Qt in this one. The display and the private directory
// are prepared in the parent, which looks for the file once the child has ended.
TEST(WizardWindowDeathTest, ExitAnsweredYesEndsWithStatusOneAndNoFile) {
  wizardtest::ensureXvfb();
  ASSERT_EQ(wizardtest::privateEtcVarnel(), "");
  EXPECT_EXIT(
      {
        app();
        Shown s;
        Seen seen;
        answerMessageBox(&seen, QMessageBox::Yes);
        QTest::keyClick(&s.wizard, Qt::Key_F3);
        _exit(0);  // not reached when Yes ends the program
      },
      testing::ExitedWithCode(1), "");
  EXPECT_FALSE(testkit::file_exists(kInstallFile));
}

TEST(WizardWindow, FunctionKeysOfUnavailableButtonsDoNothing) {
  app();
  Shown s;
  // No Back on the first page, no Install before the last.
  QTest::keyClick(&s.wizard, Qt::Key_F6);
  QTest::keyClick(&s.wizard, Qt::Key_F10);
  EXPECT_EQ(s.wizard.currentId(), 0);
  EXPECT_TRUE(s.wizard.isVisible());
  // The host name is mandatory: Continue, and so F8, is disabled on its
  // page until it is given.
  s.wizard.setField("keymap", 3);
  // Kept for the rest of the test, as the walk over the disk pages follows in several steps.
  wizardtest::DiskRoot disks(wizardtest::oneBlankDiskRoot());
  ASSERT_TRUE(wizardtest::continueTo(s.wizard, VarnelWizard::Page_PartitionDiskDetect));
  ASSERT_TRUE(wizardtest::eraseDisk(s.wizard, "/dev/sda"));
  ASSERT_TRUE(wizardtest::continueTo(s.wizard, VarnelWizard::Page_DateTime));
  ASSERT_TRUE(wizardtest::chooseTimeZone(s.wizard, "UTC"));
  ASSERT_TRUE(wizardtest::continueTo(s.wizard, VarnelWizard::Page_Hostname));
  // Emptied explicitly, so the check does not depend on what the page starts with.
  s.wizard.setField("hostname", "");
  EXPECT_FALSE(s.wizard.button(QWizard::NextButton)->isEnabled());
  QTest::keyClick(&s.wizard, Qt::Key_F8);
  EXPECT_EQ(s.wizard.currentId(), int(VarnelWizard::Page_Hostname));
  s.wizard.setField("hostname", "box1");
  QTest::keyClick(&s.wizard, Qt::Key_F8);
  EXPECT_EQ(s.wizard.currentId(), int(VarnelWizard::Page_PackageSimple));
  // Shows that F6 does work once there is a page to go back to.
  QTest::keyClick(&s.wizard, Qt::Key_F6);
  EXPECT_EQ(s.wizard.currentId(), int(VarnelWizard::Page_Hostname));
}

TEST(WizardInstall, WritesTheInstallFileOwnerOnly) {
  wizardtest::ensureXvfb();
  ASSERT_EQ(wizardtest::privateEtcVarnel(), "");
  // A file left from an earlier run, readable by all, and a permissive umask.
  testkit::write_file(kInstallFile, "old\n", 0644);
  // With a umask of 0 no permission bits are taken away on creation, so 0600 must come from the
  // writer itself. The old file adds a second trap: a mode passed to open() applies to newly
  // created files, so merely truncating this one would leave it at 0644.
  const mode_t oldMask = umask(0);
  FakeXauthHelper helper;
  app();
  Shown s;
  prepare(s.wizard, "box1");
  QTest::keyClick(&s.wizard, Qt::Key_F10);
  // The umask belongs to the whole process, so it is put back before the checks and before later
  // tests.
  umask(oldMask);
  EXPECT_EQ(s.wizard.result(), int(QDialog::Accepted));
  EXPECT_FALSE(s.wizard.isVisible());
  expectInstallFile();
  // Exactly one helper call, with the host name as its single argument.
  EXPECT_EQ(helper.calls(), "box1|\n");
}

TEST(WizardInstall, RunningToolRefusesInstallAndLeavesNoFile) {
  wizardtest::ensureXvfb();
  ASSERT_EQ(wizardtest::privateEtcVarnel(), "");
  FakeXauthHelper helper;
  app();
  Shown s;
  prepare(s.wizard, "box1");
  auto *tool = new QProcess(&s.wizard);
  tool->start("sleep", {"60"});
  // The wizard must see a process that is really running, so the test waits for the start before
  // adding it to the list.
  ASSERT_TRUE(tool->waitForStarted());
  s.wizard.tools.append(tool);

  Seen seen;
  answerMessageBox(&seen, QMessageBox::Ok);
  QTest::keyClick(&s.wizard, Qt::Key_F10);
  EXPECT_EQ(seen.title, "Tool(s) Still Running");
  EXPECT_EQ(seen.text,
            "You must quit all tools before beginning System Installation.");
  EXPECT_TRUE(s.wizard.isVisible());
  EXPECT_EQ(s.wizard.currentId(), int(VarnelWizard::Page_Commit));
  EXPECT_FALSE(testkit::file_exists(kInstallFile));
  EXPECT_EQ(helper.calls(), "");

  tool->kill();
  // kill() only sends the signal. The QProcess counts as running until its end has been noticed,
  // which this wait ensures before the second attempt.
  tool->waitForFinished();
  // The second attempt uses the button instead of F10 and shows that the earlier refusal left the
  // answers usable: the file must match in full.
  s.wizard.button(QWizard::FinishButton)->click();
  EXPECT_FALSE(s.wizard.isVisible());
  expectInstallFile();
}

TEST(WizardInstall, RefusedValuesAndUnwritableDirectoryKeepTheWizardOpen) {
  struct Case {
    const char *what;
    bool readOnly;
    QString hostname;
    QString messagePart;
  };
  // The first case fails on a value, which the message has to quote; the second fails on the file
  // system, with the system's error text as the reason.
  const Case cases[] = {
      {"blank in the host name", false, "box 1", "\"box 1\""},
      {"read-only /etc/varnel", true, "box1", "Read-only file system"},
  };
  wizardtest::ensureXvfb();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Set up anew in each round, since the rounds differ in whether the directory can be written.
    ASSERT_EQ(wizardtest::privateEtcVarnel(c.readOnly), "");
    app();
    Shown s;
    prepare(s.wizard, c.hostname);
    Seen seen;
    answerMessageBox(&seen, QMessageBox::Ok);
    QTest::keyClick(&s.wizard, Qt::Key_F10);
    EXPECT_EQ(seen.title, "Couldn't Save Script");
    EXPECT_TRUE(seen.text.startsWith(
        "An issue occurred while saving the installation script: "));
    EXPECT_TRUE(seen.text.contains(c.messagePart)) << seen.text.toStdString();
    EXPECT_TRUE(s.wizard.isVisible());
    EXPECT_EQ(s.wizard.currentId(), int(VarnelWizard::Page_Commit));
    EXPECT_FALSE(testkit::file_exists(kInstallFile));
  }
}

}  // namespace
