/*
 * Closes the wizard once the executor has ended: one page explains a failure by the phase that was
 * reached, the other reports success and can finish by itself. Both offer to save the install
 * script and the log, and the error page can also show the log or open a terminal. The actions are
 * free functions that take the page as parent for their windows. Files are read with the runner's
 * ids, while directory choice, new files and the terminal use the caller's, so the points where
 * the ids change matter throughout.
 */
#include "finalpages.h"

#include <errno.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizard>

#include "executepage.h"
#include "executorwizard.h"
#include "privileges.h"
#include "runner-settings.h"
#include "varnelhelpwindow.h"

namespace {

// Must stay the same path that ExecutePage writes to, which has its own copy of this constant.
const char kExecutorLog[] = "/var/log/varnel/executor.log";
const char kInstallFile[] = "/etc/varnel/installfile";

QPushButton *button(const QString &text, const QString &whatsThis, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setWhatsThis(whatsThis);
  return b;
}

// The terminal runs as the caller, never with the runner's raised ids.
class TerminalProcess : public QProcess {
 public:
  using QProcess::QProcess;
  // Destroying a running process kills it; that is no error to report to
  // a page that is going away.
  ~TerminalProcess() override { disconnect(); }

 protected:
  // Called in the child only, after the fork and before the terminal is loaded, so the runner
  // itself keeps its ids.
  void setupChildProcess() override { becomeCallerInChild(); }
};

// Copies source (read with the runner's ids) to a new file target, which
// is created with the caller's ids; an existing target is never replaced.
bool copyForCaller(const QString &source, const QString &target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  // The whole source is read into memory before the ids change, because the caller may have no
  // right to read it.
  QByteArray data = in.readAll();
  // readAll() has no failure result and may return only part of the data, so the error state is
  // what tells a complete read from a broken one.
  if (in.error() != QFileDevice::NoError) return false;

  // Declared before out, so out is destroyed, and thereby closed, while the caller's ids still
  // apply.
  CallerIdentity caller;
  if (!caller.ok()) return false;
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  // write() may only fill the buffer, and a full disk can show up as late as the flush. The
  // partial file is then removed; NewOnly guarantees that this call created it, so no older file
  // is lost.
  if (out.write(data) != data.size() || !out.flush()) {
    out.close();
    out.remove();
    return false;
  }
  return true;
}

}  // namespace

ErrorPage::ErrorPage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Installation Couldn't Finish"));
  loadWatermark(QStringLiteral("intro"));
  // The finishing page has a higher id, so this page is not the last one by order; marking it
  // final gives it a Finish button as well.
  setFinalPage(true);

  // Placeholder text: the phase is not known yet while the wizard is being built, so
  // initializePage() sets both labels.
  descriptionLabel = new QLabel(tr("I am Error."), this);
  descriptionLabel->setWordWrap(true);
  detailsLabel = new QLabel(this);
  detailsLabel->setWordWrap(true);

  QPushButton *viewButton = button(
      tr("&View Log"),
      tr("Opens a log viewer, in which you can examine the contents of the "
         "installation log file."),
      this);
  connect(viewButton, &QPushButton::clicked, this, [this] { viewLog(this); });
  QPushButton *saveButton = button(
      tr("&Save Script/Log..."),
      tr("Allows you to save the VarnelScript and installation log files to "
         "removable media."),
      this);
  connect(saveButton, &QPushButton::clicked, this,
          [this] { saveInstallationData(this); });
  QPushButton *terminalButton = button(
      tr("Open &Terminal"),
      tr("Opens a terminal, to allow you to run commands from the "
         "installation environment."),
      this);
  connect(terminalButton, &QPushButton::clicked, this,
          [this] { openTerminal(this); });

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(descriptionLabel);
  layout->addStretch();
  layout->addWidget(detailsLabel);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(viewButton);
  buttons->addWidget(saveButton);
  buttons->addWidget(terminalButton);
  layout->addLayout(buttons);
}

ErrorPage::~ErrorPage() = default;

// QWizard calls this when the page is about to be shown, by which time currentPhase holds the last
// step the executor began. It is still Prepare if the executor never started or stopped before its
// first step, which is why that text speaks of a failed start.
void ErrorPage::initializePage() {
  int phase = Prepare;
  if (auto *execute = qobject_cast<ExecutePage *>(wizard()->page(0)))
    phase = execute->currentPhase;

  switch (phase) {
    case Prepare:
      descriptionLabel->setText(tr(
          "An issue occurred while preparing this computer for installation.\n\n"
          "This almost always indicates a corrupted installation medium, or a "
          "hardware fault.\n\nTry creating a new installation medium.  If that "
          "doesn't work, you may need to have your computer serviced."));
      detailsLabel->setText(tr(
          "Details: A failure during the Prepare phase means the Executor "
          "process failed to start, crashed during initialisation, or "
          "encountered an early parsing failure in the VarnelScript."));
      break;
    case Validate:
      descriptionLabel->setText(
          tr("An issue occurred while validating the installation script."));
      // The button is named without its "&" here, so this is a separate string to translate and
      // must follow changes to the button's text. The two-argument arg() fills %1 and %2 in one
      // pass, so a percent sign in the first value is not taken for a place marker.
      detailsLabel->setText(
          tr("Details: If you used the System Installation Wizard, you have "
             "encountered a bug in the wizard.  Please choose \"%1\" and "
             "follow the instructions at %2 to report this issue.\n\nIf you "
             "wrote the script yourself, you have made a syntax error.")
              .arg(tr("Save Script/Log..."), QStringLiteral(VARNEL_BUG_REPORT_URL)));
      break;
    case Disk:
      descriptionLabel->setText(tr(
          "An issue occurred while manipulating this computer's hard "
          "disk(s).\n\nEnsure you have selected the correct hard disk drive."));
      detailsLabel->setText(tr(
          "Details: This may indicate a disk is read-only, an issue with the "
          "disk's controller or cabling, or a failing disk.\n\nIf the correct "
          "disk is selected, check the cabling from the drive to the "
          "controller, and the controller to the computer.\n\nOtherwise, "
          "ensure the disk is not physically damaged.\n\nReview the log file "
          "for more information."));
      break;
    case Net:
      descriptionLabel->setText(tr(
          "An issue occurred while configuring this computer's network "
          "connection(s).\n\nEnsure your networking equipment is powered on, "
          "including any modems, routers, or switches.\n\nAlso ensure that all "
          "cabling is firmly connected."));
      detailsLabel->setText(tr(
          "Details: The system could not correctly configure the network based "
          "on the information provided.  This may be due to a configuration "
          "error, a cabling/equipment issue, or your network adaptor may "
          "require firmware.  Review the log file for more information."));
      break;
    case PkgDb:
      descriptionLabel->setText(tr("An issue occurred while installing packages."));
      detailsLabel->setText(tr(
          "Details: This failure typically indicates an issue connecting to the "
          "network.  Ensure your system clock and network configuration are "
          "correct.\n\nYou may be attempting to install a version or edition "
          "of Pelmora Linux that your mirror does not provide.\n\nRarely, this "
          "may indicate an issue with your installation media, or that "
          "software you have selected for installation is no longer "
          "available."));
      break;
    // Covers PreMetadata and PostMetadata, the two phases that write configuration.
    default:
      descriptionLabel->setText(
          tr("An issue occurred while configuring this computer."));
      detailsLabel->setText(
          tr("Details: This typically means writing a configuration file has "
             "failed.  Review the log file for more information."));
      break;
  }
}

FinishedPage::FinishedPage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Pelmora Linux Successfully Installed"));
  loadWatermark(QStringLiteral("finish"));

  auto *label = new QLabel(
      tr("Congratulations!\n\nPelmora Linux has been successfully installed on "
         "this computer.  Be sure to read our Handbooks to learn how to get "
         "the most out of your new operating environment.\n\nRemember to eject "
         "your installation media (CD, DVD, USB drive).\n\nWe hope you enjoy "
         "using Pelmora.\n\nChoose \"%1\" to restart your computer.")
          .arg(tr("Finish")),
      this);
  label->setWordWrap(true);

  auto *saveButton = button(
      tr("&Save Installation Data"),
      tr("Saves the VarnelScript and log files associated with this "
         "installation."),
      this);
  // Push buttons in a dialog are auto-default, so without these two calls the Enter key could open
  // the save dialog instead of finishing.
  saveButton->setDefault(false);
  saveButton->setAutoDefault(false);
  connect(saveButton, &QPushButton::clicked, this,
          [this] { saveInstallationData(this); });

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addStretch();
  layout->addWidget(saveButton, 0, Qt::AlignCenter);
}

FinishedPage::~FinishedPage() = default;

void FinishedPage::initializePage() {
  auto *executorWizard = qobject_cast<ExecutorWizard *>(wizard());
  // Only an automatic run goes on to the timer; otherwise the page waits for the user. The error
  // page has no such timer, so a failed automatic installation stays on screen.
  if (!executorWizard || !executorWizard->automatic) return;
  auto *timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setInterval(15000);
  // The user has 15 seconds to read the page or to press Finish earlier.
  connect(timer, &QTimer::timeout, wizard(), &QWizard::accept);
  timer->start();
}

void viewLog(QWidget *parent) {
  QFile file(QString::fromLatin1(kExecutorLog));
  file.open(QIODevice::ReadOnly);
  // The window works on a pointer to file, which is safe on the stack because exec() returns only
  // when the window is closed, and file, declared first, is destroyed last.
  VarnelHelpWindow window(&file, parent, true);
  window.exec();
}

// Asks for a directory, then copies the script and the log into it. Choosing "/mnt/usb" gives
// "/mnt/usb/installfile" and "/mnt/usb/install.log". Existing files are not replaced, so saving to
// the same directory a second time ends in the error message.
void saveInstallationData(QWidget *parent) {
  QString dir;
  {
    // The caller chooses where to save, so the dialog shows what the caller
    // may see, not what the runner's raised ids may.
    CallerIdentity caller;
    if (caller.ok())
      dir = QFileDialog::getExistingDirectory(
          parent, QObject::tr("Choose Directory"), QStringLiteral("/target/root"),
          QFileDialog::ShowDirsOnly);
    else
      return;
  }
  // Empty when the dialog was cancelled, which is no error. The caller's ids were given up with
  // the block above, since copyForCaller() must open its source with the runner's ids and changes
  // them itself for the target.
  if (dir.isEmpty()) return;

  bool saved = copyForCaller(QString::fromLatin1(kInstallFile),
                             dir + QDir::separator() + QStringLiteral("installfile"));
  // The log is copied only after the script succeeded; if the log then fails, the script's copy
  // remains.
  if (saved)
    saved = copyForCaller(QString::fromLatin1(kExecutorLog),
                          dir + QDir::separator() + QStringLiteral("install.log"));
  if (!saved)
    QMessageBox::critical(parent, QObject::tr("Could Not Save Installation Data"),
                          QObject::tr("Unable to save installation data to %1.").arg(dir),
                          QMessageBox::Ok);
}

// Starts the terminal without waiting for it, so the page stays usable and further terminals can
// be opened. Each process object belongs to the page: it deletes itself when its terminal exits,
// and a terminal still open when the page is destroyed is killed.
void openTerminal(QWidget *parent) {
  auto *terminal = new TerminalProcess(parent);
  QObject::connect(terminal, &QProcess::errorOccurred, parent,
                   [parent](QProcess::ProcessError error) {
                     // Copied first, because the translation and dialog calls below may overwrite
                     // errno.
                     int lastError = errno;
                     QMessageBox::critical(
                         parent, QObject::tr("Could Not Open Terminal"),
                         QObject::tr("Code %1 while attempting to open a terminal (le=%2).")
                             .arg(static_cast<int>(error))
                             .arg(lastError),
                         QMessageBox::Ok);
                   });
  QObject::connect(terminal,
                   QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                   terminal, &QObject::deleteLater);
  // The arguments are passed as a list without a shell, so "Liberation Mono" stays one argument
  // despite its space.
  terminal->start(QStringLiteral(VARNEL_TERMINAL_PATH),
                  {QStringLiteral("-fa"), QStringLiteral("Liberation Mono"),
                   QStringLiteral("-fs"), QStringLiteral("12"),
                   QStringLiteral("-bg"), QStringLiteral("DarkGreen"),
                   QStringLiteral("-fg"), QStringLiteral("White")},
                  QIODevice::ReadWrite);
}
