// Page 0 of the runner: starts vscript-executor, logs what it writes and
// turns its log lines into the status of the seven installation steps.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <cstdint>

#include "stepprogresswidget.h"
#include "varnelwizardpage.h"

class QTimer;

// The installation phase; also the row of its step in the step list.
enum Phase {
  Prepare = 0,
  Validate = 1,
  Disk = 2,
  PreMetadata = 3,
  Net = 4,
  PkgDb = 5,
  PostMetadata = 6
};

// The executor's process.  In the child, before the executor starts, the
// real ids become the effective ones.
class ExecutorProcess : public QProcess {
  Q_OBJECT
 public:
  using QProcess::QProcess;

 protected:
  void setupChildProcess() override;
};

class ExecutePage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit ExecutePage(QWidget *parent = nullptr);
  ~ExecutePage() override;

  int nextId() const override;

  // The Phase of the step that runs now; the error page reads it.
  int currentPhase = Prepare;

  static Phase phaseForStep(const QString &step);

  void markRunning(int16_t step);
  void markFinished(int16_t step);
  void markFailed(int16_t step);

  // The step list, for tests that look at it.
  StepProgressWidget *stepList() const { return progress; }

 private slots:
  void executorErrorReady();
  void executorOutputReady();
  void executorErrored(QProcess::ProcessError error);
  void executorFinished(int exitCode, QProcess::ExitStatus exitStatus);

 private:
  void processMessages();
  void executorEnded();

  StepProgressWidget *progress;
  ExecutorProcess *executor;
  QTimer *finishTimer;
  QFile log;
  QByteArray messageBuffer;
  bool failed = false;
};
