// Page 5, how the chosen disk is used (erase it, use an existing partition,
// or partition by hand), and page 6, which runs the partition editor.
#pragma once

#include <QProcess>

#include "varnelwizardpage.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

class PartitionChoicePage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit PartitionChoicePage(QWidget *parent = nullptr);
  void initializePage() override;
  bool validatePage() override;
  bool isComplete() const override;
  int nextId() const override;

 private:
  QLabel *heading;
  QButtonGroup *group;
  QRadioButton *eraseChoice;
  QLabel *eraseDescription;
  QRadioButton *manualChoice;
  QLabel *manualDescription;
  QRadioButton *existingChoice;
  QLabel *existingDescription;
  bool diskKnown = false;
};

// The partition editor runs through sudo, as its own process: the window
// keeps working, says that the editor runs, and reports a failure of sudo
// or of the editor.  The page cannot be left while the editor runs.
class PartitionManualPage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit PartitionManualPage(QWidget *parent = nullptr);
  bool isComplete() const override;

 private slots:
  void launch();
  void editorFinished(int exitCode, QProcess::ExitStatus status);
  void editorFailed(QProcess::ProcessError error);

 private:
  void editorEnded();

  QLabel *status;
  QPushButton *launchButton;
  QProcess *editor = nullptr;
};

// The partition editor and the program that runs it with privileges.
extern const char kPartitionEditor[];
extern const char kSudo[];
