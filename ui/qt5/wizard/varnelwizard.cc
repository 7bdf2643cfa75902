/*
 * Runs the installer's main window from page registration to the written install file. The
 * constructor creates the pages, ties the buttons to keys and probes the network interfaces once.
 * After that, page changes, shows and relayouts of the current page lead to fitToPage(). Install
 * ends in accept(), which checks the page, has toScript() turn the wizard's and the pages' answers
 * into text, and writes it before the dialog closes. A failure there shows a message and leaves
 * the wizard open.
 */
#include "varnelwizard.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWindow>
#include <QDebug>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QShortcut>
#include <cstdlib>
#include <cstring>
extern "C" {
#include <skalibs/tai.h>
}

#include "netprobe.h"
#include "pages.h"
#include "varnelhelpwindow.h"

const char kInstallFile[] = "/etc/varnel/installfile";
const char kMirrorDomain[] = "distfiles.pelmora.org";

// The keys are the PageId values written as plain numbers, so a page added or moved in that enum
// needs the same change here. Page 10, for example, is Page_Network_Wireless, and its stem makes
// showHelp() open ":/wizard_help/resources/network-wifi-help.txt".
const QMap<int, QString> helpStems = {
    {0, "intro"},
    {1, "input"},
    {2, "firmware"},
    {3, "partition"},
    {4, "partition-disk"},
    {5, "partition-manipulation"},
    {6, "partition-manual"},
    {7, "partition-mountpoints"},
    {8, "network-start"},
    {9, "network-iface"},
    {10, "network-wifi"},
    {11, "network-wifi-ap"},
    {12, "network-dhcp"},
    {13, "network-portal"},
    {14, "network-manual"},
    {15, "datetime"},
    {16, "hostname"},
    {17, "packages-simple"},
    {18, "packages-custom"},
    {19, "packages-custom-default"},
    {20, "startup"},
    {21, "rootpw"},
    {22, "accounts"},
    {23, "commit"},
};

VarnelAnswers::VarnelAnswers()
    : arches({{"64-bit x86 (x86_64)", x86_64},
              {"32-bit x86, with MMX (pmmx)", pmmx},
              {"64-bit PowerPC, big-endian (ppc64)", ppc64},
              {"32-bit PowerPC, big-endian (ppc)", ppc},
              {"64-bit ARM, little-endian (aarch64)", aarch64},
              {"32-bit ARMv7, little-endian (armv7)", armv7},
              {"64-bit MIPS, big-endian (mips64)", mips64},
              {"32-bit MIPS, big-endian (mips)", mips},
              {"64-bit MIPS, little-endian (mips64el)", mips64el},
              {"32-bit MIPS, little-endian (mipsel)", mipsel},
              {"Native / Default (UnknownCPU)", UnknownCPU}}),
      mirror_domain(kMirrorDomain) {}

// Gives null while the page is in no wizard, which includes the page's own constructor, since
// setPage() gets the page only once it is built.
VarnelWizard *VarnelWizardPage::varnelWizard() const {
  return qobject_cast<VarnelWizard *>(wizard());
}

VarnelWizard::VarnelWizard(QWidget *parent) : QWizard(parent) {
  setWindowTitle(tr("Pelmora Linux System Installation"));
  setFixedSize(650, 450);
  // With IndependentPages, Qt calls a page's initializePage() only the first time it is shown, so
  // going back and forth keeps what was entered.
  setOptions(IndependentPages | HaveHelpButton | NoBackButtonOnStartPage);
  setSizeGripEnabled(false);

  setPage(Page_Intro, new IntroPage);
  setPage(Page_Input, new InputPage);
  setPage(Page_Firmware, new FirmwarePage);
  setPage(Page_PartitionDiskDetect, new PartitionPage);
  setPage(Page_PartitionDisk, new PartitionDiskPage);
  setPage(Page_PartitionChoose, new PartitionChoicePage);
  setPage(Page_PartitionManual, new PartitionManualPage);
  setPage(Page_PartitionMount, new PartitionMountPage);
  setPage(Page_Networking, new NetworkingPage);
  setPage(Page_Network_Iface, new NetworkIfacePage);
  setPage(Page_Network_Wireless, new NetworkSimpleWirelessPage);
  setPage(Page_Network_DHCP, new NetDHCPPage);
  setPage(Page_Network_Manual, new NetManualPage);
  setPage(Page_DateTime, new DateTimePage);
  setPage(Page_Hostname, new HostnamePage);
  setPage(Page_PackageSimple, new PkgSimplePage);
  setPage(Page_PackageCustom, new PkgCustomPage);
  setPage(Page_PackageCustomDefault, new PkgDefaultsPage);
  setPage(Page_Boot, new BootPage);
  setPage(Page_Root, new RootPassphrasePage);
  setPage(Page_Accounts, new AccountPage);
  setPage(Page_Commit, new CommitPage);

  connect(this, &QWizard::helpRequested, this, &VarnelWizard::showHelp);
  connect(this, &QWizard::currentIdChanged, this, &VarnelWizard::fitToPage);

  struct Control {
    WizardButton button;
    QString text;
    QString whatsThis;
    Qt::Key key;
    QShortcut **shortcut;
  };
  const Control controls[] = {
      {HelpButton, tr("&Help (F1)"), tr("Activates the Help screen."), Qt::Key_F1,
       &f1},
      {CancelButton, tr("E&xit (F3)"),
       tr("Prompts to close System Installation."), Qt::Key_F3, &f3},
      {BackButton, tr("< &Back (F6)"),
       tr("Goes back to the previous page of System Installation."), Qt::Key_F6,
       &f6},
      {NextButton, tr("Co&ntinue > (F8)"),
       tr("Goes forward to the next page of System Installation."), Qt::Key_F8,
       &f8},
      {FinishButton, tr("&Install (F10)"),
       tr("Completes the information gathering phase of System Installation."),
       Qt::Key_F10, &f10},
  };
  for (const Control &c : controls) {
    setButtonText(c.button, c.text);
    button(c.button)->setWhatsThis(c.whatsThis);
    QShortcut *shortcut = new QShortcut(QKeySequence(c.key), this);
    shortcut->setWhatsThis(c.whatsThis);
    // Copied because the lambda outlives both the loop variable and the controls array.
    const WizardButton which = c.button;
    // A disabled button ignores the click, so the key does nothing then.
    connect(shortcut, &QShortcut::activated, this,
            [this, which] { button(which)->click(); });
    *c.shortcut = shortcut;
  }

  interfaces = probeInterfaces();
  // Wi-Fi control time stamps come from the monotonic stopwatch.
  tain_now_set_stopwatch_g();
  arch = armv7;
}

void VarnelWizard::showEvent(QShowEvent *event) {
  QWizard::showEvent(event);
  fitToPage();
}

// fitToPage() installs this filter on pages as they come up and leaves it there, so earlier pages
// still report and are ignored. The flag folds a burst of layout requests into one queued fit.
bool VarnelWizard::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::LayoutRequest && watched == currentPage() &&
      !fitPending) {
    fitPending = true;
    // After the page has laid itself out anew.
    QMetaObject::invokeMethod(this, [this] {
      // Cleared before the fit, so a layout request that arrives during it can queue another.
      fitPending = false;
      // The page's new texts may need more height at its width than its
      // least size says; the wizard gives the page room by that least
      // size unless told to look again.
      if (QWizardPage *page = currentPage()) page->updateGeometry();
      fitToPage();
    }, Qt::QueuedConnection);
  }
  return QWizard::eventFilter(watched, event);
}

void VarnelWizard::fitToPage() {
  QWizardPage *current = currentPage();
  if (!current || !isVisible()) return;
  current->installEventFilter(this);
  // Place the page first, so the room around it can be measured.
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // What the wizard itself takes around the page, such as titles and buttons. With a window of 650
  // by 450 and a page of 600 by 330, frame is 50 by 120.
  const QSize frame = size() - current->size();
  QScreen *screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize decoration = frameGeometry().size() - size();
  const int maxWidth = area.width() - decoration.width();
  const int maxHeight = area.height() - decoration.height();
  const QSize least = current->minimumSizeHint();
  QLayout *pageLayout = current->layout();
  // Window height needed at a given window width. A page with wrapped text is asked for its height
  // at the width left inside the frame, and the result is not below the present height.
  auto heightAt = [&](int width) {
    int h = least.height();
    if (pageLayout && pageLayout->hasHeightForWidth())
      h = qMax(h, pageLayout->totalHeightForWidth(width - frame.width()));
    return qMax(height(), frame.height() + h);
  };
  int w = qMin(maxWidth, qMax(width(), frame.width() + least.width()));
  int h = heightAt(w);
  // Wrapped texts take fewer lines when wider; widen before growing taller
  // than the screen.
  while (h > maxHeight && w < maxWidth) {
    // From 650 with a limit of 700 the widths tried are 690 and then 700, where the loop stops
    // whatever the height.
    w = qMin(maxWidth, w + 40);
    h = heightAt(w);
  }
  h = qMin(h, maxHeight);
  if (w != width() || h != height()) setFixedSize(w, h);
}

void VarnelWizard::showHelp() {
  const int id = currentId();
  if (!helpStems.contains(id)) {
    qDebug() << "no help available for" << id;
    QMessageBox::warning(this, tr("No Help Available"),
                         tr("Help is not available for the current page.  "
                            "Consult the Installation Handbook for more "
                            "information."),
                         QMessageBox::Ok);
    return;
  }
  QFile file(":/wizard_help/resources/" + helpStems.value(id) + "-help.txt");
  file.open(QIODevice::ReadOnly);
  // The help window works on a pointer to this local file, which stays valid because exec()
  // returns only when the window is closed.
  VarnelHelpWindow help(&file, this);
  help.exec();
}

// Reached from the Exit button, F3, Escape and the window's close button alike. The base class is
// not called, so any answer but Yes leaves the wizard open. No is the default, so a stray Enter
// does not exit.
void VarnelWizard::reject() {
  const auto answer = QMessageBox::question(
      this, tr("Exit Pelmora Linux System Installation"),
      tr("Pelmora Linux has not yet been set up on your computer.  Exiting "
         "will reboot your computer.  Do you wish to exit?"),
      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer == QMessageBox::Yes) std::exit(1);
}

PageAnswers VarnelWizard::pageAnswers() const {
  PageAnswers pages;
  pages.hostname = field("hostname").toString();
  pages.rootPassphrase = field("rootpw").toString();
  const QVariant keymap = field("keymap");
  // An invalid value would convert to 0, which is a real row, so a missing field is reported as -1
  // instead.
  pages.keymapRow = keymap.isValid() ? keymap.toInt() : -1;
  if (auto *dateTime = qobject_cast<DateTimePage *>(page(Page_DateTime)))
    pages.timeZone = dateTime->selectedTimeZone();
  if (auto *mounts = dynamic_cast<PartitionMountPage *>(page(Page_PartitionMount)))
    pages.mounts = mounts->mountEntries();
  if (auto *accounts = dynamic_cast<AccountPage *>(page(Page_Accounts)))
    pages.accounts = accounts->accounts();
  return pages;
}

ScriptResult VarnelWizard::toScript() {
  const PageAnswers pages = pageAnswers();
  ScriptResult script = buildScript(*this, pages);
  if (script.ok) {
    // Found through PATH and run without a shell; its result does not
    // matter to the installation.
    QProcess helper;
    helper.start("varnel-xauth-helper", {pages.hostname});
    // Both waits have no time limit. Without them the QProcess would go out of scope while the
    // helper runs, and its destructor would kill it. A helper that cannot be started is skipped.
    if (helper.waitForStarted(-1)) helper.waitForFinished(-1);
  }
  return script;
}

// Writes the whole text to a new or truncated file readable by its owner
// only; the file holds passphrase hashes.  Returns 0 or an errno value.
static int writeInstallFile(const QByteArray &text) {
  const int fd = ::open(kInstallFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
  if (fd < 0) return errno;
  int error = 0;
  // The mode given to open() counts only when it creates the file; this narrows one that already
  // existed, before any text is written.
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) error = errno;
  const char *p = text.constData();
  size_t left = size_t(text.size());
  // write() may take only part: of 5000 bytes it may accept 4096, and the loop goes on with the
  // other 904. An interrupted call leaves error at 0 and is tried again, while any other failure
  // sets it and ends the loop.
  while (!error && left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    p += n;
    left -= size_t(n);
  }
  // close() can report a write error that was held back, so it counts too, unless an earlier error
  // is already kept.
  if (::close(fd) != 0 && !error) error = errno;
  return error;
}

void VarnelWizard::accept() {
  // The commit page's check comes first, so a refused Install leaves no
  // file behind.
  if (!validateCurrentPage()) return;

  const QString title = tr("Couldn't Save Script");
  const QString message =
      tr("An issue occurred while saving the installation script: %1");
  const ScriptResult script = toScript();
  if (!script.ok) {
    QMessageBox::critical(this, title, message.arg(script.error),
                          QMessageBox::Ok);
    return;
  }
  if (const int error = writeInstallFile(script.text.toUtf8())) {
    QMessageBox::critical(this, title,
                          message.arg(QString::fromLocal8Bit(strerror(error))),
                          QMessageBox::Ok);
    return;
  }
  // Skips QWizard::done(), which would run the current page's validation a second time.
  QDialog::done(QDialog::Accepted);
}
