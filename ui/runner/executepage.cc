/*
 * Runs the executor as a child process and mirrors its progress in the step list. The constructor
 * starts it at once, and from then on its signals drive the page. Both output streams go to the
 * log, but only standard error is parsed for messages, which move currentPhase and set the status
 * of the steps. When the process ends or reports an error, a timer leaves the list on screen for a
 * few seconds before the wizard moves on, and failed decides to which page.
 */
#include "executepage.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizard>

#include "privileges.h"
#include "runner-settings.h"

namespace {

const char kExecutorLog[] = "/var/log/varnel/executor.log";

// Ends with this when the network service merely reports that it stopped;
// that is no failure of the network step.
const char kServiceExitNotice[] =
    "service: error: exited abnormally with status 1";

}  // namespace

// Runs in the forked child before the program is loaded, hence _exit(), which skips the exit
// handlers and buffers copied from the parent. The code 126 then reaches executorFinished() as a
// failure.
void ExecutorProcess::setupChildProcess() {
  // The executor runs with the runner's effective ids as its real ids.
  if (setuid(geteuid()) != 0) _exit(126);
  if (setgid(getegid()) != 0) _exit(126);
}

ExecutePage::ExecutePage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Installing Pelmora Linux\u2026"));
  loadWatermark(QStringLiteral("intro"));

  failed = false;

  progress = new StepProgressWidget(this);
  // Rows are addressed by Phase value, so the order of these calls must match the enum: the fifth
  // call makes row 4, which is Net.
  progress->addStep(tr("Prepare installation"));
  progress->addStep(tr("Validate installation"));
  progress->addStep(tr("Configure hard disk(s)"));
  progress->addStep(tr("Initial configuration"));
  progress->addStep(tr("Networking configuration"));
  progress->addStep(tr("Install software"));
  progress->addStep(tr("Final configuration"));

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(progress);
  layout->addStretch();

  // A crash emits both errorOccurred() and finished(), and each starts this timer. Starting it
  // again only restarts the 5000 ms, so the two signals together lead to a single next().
  finishTimer = new QTimer(this);
  finishTimer->setInterval(5000);
  finishTimer->setSingleShot(true);
  connect(finishTimer, &QTimer::timeout, this, [this] {
    if (wizard()) wizard()->next();
  });

  // Whether the log opens is not checked: without it the installation
  // still runs, only the log stays unwritten.
  log.setFileName(QString::fromLatin1(kExecutorLog));
  log.open(QIODevice::WriteOnly | QIODevice::Append);

  currentPhase = Prepare;
  markRunning(Prepare);

  executor = new ExecutorProcess(this);
  executor->setProgram(QStringLiteral(VARNEL_EXECUTOR_PATH));
  executor->setArguments({});
  // The caller's environment is not handed on: the runner may be set-id.
  executor->setProcessEnvironment(executorEnvironment());
  connect(executor, &QProcess::readyReadStandardError, this,
          &ExecutePage::executorErrorReady);
  connect(executor, &QProcess::readyReadStandardOutput, this,
          &ExecutePage::executorOutputReady);
  connect(executor, &QProcess::errorOccurred, this,
          &ExecutePage::executorErrored);
  connect(executor, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
          this, &ExecutePage::executorFinished);
  // Started only after the signals are connected, so that a failure to start reaches
  // executorErrored().
  executor->start(QIODevice::ReadWrite);
}

ExecutePage::~ExecutePage() {
  // The process object outlives this part of the page; its signals must
  // not reach a page that is being destroyed.
  executor->disconnect(this);
  if (executor->state() != QProcess::NotRunning) {
    // An installation that is still running ends with the page; the wait gives the killed process
    // up to a second to be reaped.
    executor->kill();
    executor->waitForFinished(1000);
  }
}

int ExecutePage::nextId() const { return failed ? 1 : 2; }

Phase ExecutePage::phaseForStep(const QString &step) {
  if (step == QLatin1String("validate")) return Validate;
  if (step == QLatin1String("disk")) return Disk;
  if (step == QLatin1String("pre-metadata")) return PreMetadata;
  if (step == QLatin1String("net")) return Net;
  if (step == QLatin1String("pkgdb")) return PkgDb;
  if (step == QLatin1String("post-metadata")) return PostMetadata;
  // Unknown names fall back to Prepare.
  return Prepare;
}

void ExecutePage::markRunning(int16_t step) {
  progress->setStepStatus(step, StepStatus::Current);
}

void ExecutePage::markFinished(int16_t step) {
  progress->setStepStatus(step, StepStatus::Success);
}

void ExecutePage::markFailed(int16_t step) {
  progress->setStepStatus(step, StepStatus::Issue);
  // Nothing clears this again, so one failed step is enough to lead to the error page.
  failed = true;
}

void ExecutePage::executorErrorReady() {
  QByteArray data = executor->readAllStandardError();
  if (log.isOpen()) log.write(data);
  messageBuffer.append(data);
  processMessages();
}

void ExecutePage::executorOutputReady() {
  QByteArray data = executor->readAllStandardOutput();
  if (log.isOpen()) log.write(data);
}

void ExecutePage::processMessages() {
  // A read may end in mid-line, so only whole lines are taken: with "a", "b" and an unfinished "c"
  // in the buffer, the first two are parsed and "c" waits for more data.
  int end = messageBuffer.lastIndexOf('\n');
  if (end < 0) return;
  QByteArray block = messageBuffer.left(end);
  messageBuffer.remove(0, end + 1);
  int nul = block.indexOf('\0');
  QString text = QString::fromUtf8(block.constData(), nul < 0 ? block.size() : nul);

  const QStringList lines = text.split(QLatin1Char('\n'));
  for (const QString &line : lines) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    const QString kind = fields.size() > 1 ? fields.at(1) : QString();
    if (kind == QLatin1String("step-start")) {
      currentPhase = phaseForStep(line.section(QLatin1Char('\t'), 2));
      // Prepare has been running since the constructor; the start of validation is what completes
      // it.
      if (currentPhase == Validate) markFinished(Prepare);
      markRunning(currentPhase);
    } else if (kind == QLatin1String("step-end")) {
      markFinished(currentPhase);
    } else if (kind == QLatin1String("log")) {
      // The level is the second part between ": " marks, so a line ending in "service: error:
      // exited" yields "error". Lines of other levels change no step.
      const QStringList parts = line.split(QStringLiteral(": "));
      const QString level = parts.size() > 1 ? parts.at(1) : QString();
      if (level != QLatin1String("error")) continue;
      if (currentPhase == Net && line.endsWith(QLatin1String(kServiceExitNotice)))
        continue;
      markFailed(currentPhase);
    }
  }
}

void ExecutePage::executorEnded() {
  // wizard() is null until setPage() has taken the page, and the executor is started before that.
  if (wizard()) {
    if (QAbstractButton *cancel = wizard()->button(QWizard::CancelButton))
      cancel->setEnabled(false);
  }
  finishTimer->start();
}

void ExecutePage::executorFinished(int exitCode, QProcess::ExitStatus exitStatus) {
  // After a crash the exit code means nothing, so the exit status is tested as well.
  if (exitCode != 0 || exitStatus == QProcess::CrashExit) markFailed(currentPhase);
  // The final pages read the log through file objects of their own and would miss what is still
  // buffered here.
  if (log.isOpen()) log.flush();
  executorEnded();
}

// A process that fails to start never emits finished(), so this slot has to end the step list too.
void ExecutePage::executorErrored(QProcess::ProcessError) {
  markFailed(currentPhase);
  executorEnded();
}
