// Page 0: the welcome text and the "Launch Tool" menu (terminal, partition
// editor, web browser, advanced options), and the advanced-options dialog
// that edits the target architecture, version, repositories and keys.
#pragma once

#include <QDialog>
#include <QPair>
#include <QString>
#include <QVector>

#include "answers.h"
#include "varnelwizardpage.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class IntroPage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit IntroPage(QWidget *parent = nullptr);

 private:
  // Starts program with args as a new tool of the wizard.
  void startTool(const QString &program, const QStringList &args);

  QPushButton *toolButton;
};

// The sub-architectures offered for arch: (display text, value) rows.
QVector<QPair<QString, VarnelAnswers::Subarch>> subarchesFor(
    VarnelAnswers::Arch arch);
// Refills box from subarchesFor(arch); the row of wizard's subarch is
// made current, the first row otherwise.
void fillSubarchBox(QComboBox *box, VarnelAnswers::Arch arch,
                    const VarnelAnswers *wizard);

// Modal; Save writes the five answers into the wizard, Cancel none.
class AdvOptsDialog : public QDialog {
  Q_OBJECT
 public:
  AdvOptsDialog(VarnelAnswers *wizard, QWidget *parent = nullptr);

 private:
  void save();

  VarnelAnswers *wizard;
  QComboBox *archBox;
  QComboBox *subarchBox;
  QLineEdit *versionEdit;
  QPlainTextEdit *repoEdit;
  QPlainTextEdit *keyEdit;
};
