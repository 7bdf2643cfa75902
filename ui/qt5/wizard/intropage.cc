/*
 * Greets the user and offers a menu of tools, plus a dialog for the advanced installation
 * settings. Tools run as separate processes, which are also entered in the wizard's tools list so
 * that other code can look at them. The dialog fills its widgets from the wizard's answers when it
 * is built and writes them back only in save, so cancelling leaves the answers as they were. The
 * sub-architecture choices follow the selected architecture and are rebuilt whenever it changes.
 */
#include "intropage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "varnelwizard.h"

IntroPage::IntroPage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Welcome to Pelmora Linux"));
  loadWatermark("intro");

  auto *label = new QLabel(
      tr("Thank you for choosing the reliable, secure, libre Pelmora Linux "
         "operating environment.  Installation will take about 15-30 "
         "minutes.\n\nWhen you're ready to answer a few questions, choose "
         "Continue or press the F8 key.  To learn more about the "
         "installation procedure, choose Help or press the F1 key at any "
         "time.\n\nSystem Installation will not modify any data or settings "
         "on your computer until the final step.  To exit without modifying "
         "your computer, choose Exit or press the F3 key.\n\nIf you cannot "
         "use a mouse, you may press the Tab key to cycle between input "
         "fields.  The currently selected field will be highlighted."),
      this);
  label->setWordWrap(true);

  toolButton = new QPushButton(tr("Launch &Tool..."), this);
  toolButton->setWhatsThis(
      tr("Displays a menu of utilities that you can launch from the "
         "Installation Environment."));
  // The button is the menu's parent because setMenu does not take ownership; the menu is thus
  // deleted along with the button.
  auto *menu = new QMenu(tr("&Tools"), toolButton);
  connect(menu->addAction(tr("&Terminal")), &QAction::triggered, this, [this] {
    startTool("xterm", {"-fa", "Liberation Mono", "-fs", "12", "-bg",
                        "DarkGreen", "-fg", "White"});
  });
  // The editor must be able to write the disks, so it runs only through
  // sudo: an editor started without privileges could not change anything
  // and would only look as if it worked.
  connect(menu->addAction(tr("&Partition Editor")), &QAction::triggered, this,
          [this] { startTool("sudo", {"/usr/bin/partitionmanager"}); });
  connect(menu->addAction(tr("&Web Browser")), &QAction::triggered, this,
          [this] { startTool("netsurf-gtk3", {}); });
  connect(menu->addAction(tr("&Advanced Options")), &QAction::triggered, this,
          [this] {
            VarnelWizard *w = varnelWizard();
            if (!w) return;
            // A modal dialog on the stack: exec returns once it is closed. Its result can be
            // ignored, because save has by then written any accepted changes straight into the
            // wizard.
            AdvOptsDialog dialog(w, this);
            dialog.exec();
          });
  toolButton->setMenu(menu);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addStretch();
  layout->addWidget(toolButton, 0, Qt::AlignCenter);
}

void IntroPage::startTool(const QString &program, const QStringList &args) {
  // Started without waiting: the window stays responsive, and the commit
  // page refuses to finish while any of these is starting or running.
  auto *process = new QProcess(this);
  // start returns before it is known whether the program could be run, so a process that fails to
  // start is added to tools as well. The page is the parent of the process, and destroying a
  // QProcess kills a program still running, so the tools do not outlive this page.
  process->start(program, args, QIODevice::ReadWrite);
  if (VarnelWizard *w = varnelWizard()) w->tools.append(process);
}

// Returns at least one row for each architecture, so a box filled from it has a current item for
// save to read.
QVector<QPair<QString, VarnelAnswers::Subarch>> subarchesFor(
    VarnelAnswers::Arch arch) {
  if (arch == VarnelAnswers::ppc64)
    return {{QObject::tr("PowerMac"), VarnelAnswers::PowerMac},
            {QObject::tr("PowerNV"), VarnelAnswers::PowerNV},
            {QObject::tr("pSeries"), VarnelAnswers::pSeries}};
  return {{QObject::tr("None"), VarnelAnswers::NoSubarch}};
}

void fillSubarchBox(QComboBox *box, VarnelAnswers::Arch arch,
                    const VarnelAnswers *wizard) {
  // Adding the first item to an empty combo box makes it current, so row 0 stays selected if no
  // row matches the wizard's subarch. For example, ppc64 with a stored NoSubarch shows PowerMac.
  box->clear();
  for (const auto &row : subarchesFor(arch)) {
    // The enum value travels as an int in the item data, and save casts it back; the translated
    // text is for display only.
    box->addItem(row.first, int(row.second));
    if (wizard && row.second == wizard->subarch)
      box->setCurrentIndex(box->count() - 1);
  }
}

AdvOptsDialog::AdvOptsDialog(VarnelAnswers *wizard, QWidget *parent)
    : QDialog(parent), wizard(wizard) {
  setWindowTitle(tr("System Installation Advanced Options"));
  auto *layout = new QVBoxLayout(this);

  auto *warning = new QLabel(
      tr("<b>WARNING</b>: Modifying <u>any</u> of the settings on this page "
         "may cause installation to fail."),
      this);
  warning->setTextFormat(Qt::RichText);
  layout->addWidget(warning);
  layout->addSpacing(25);

  archBox = new QComboBox(this);
  archBox->setEditable(false);
  for (const auto &row : wizard->arches) {
    archBox->addItem(row.first, int(row.second));
    // If the stored architecture is not among arches, the first entry stays current, and saving
    // would then store that one.
    if (row.second == wizard->arch) archBox->setCurrentIndex(archBox->count() - 1);
  }
  auto *archLabel = new QLabel(tr("Target CPU &architecture:"), this);
  archLabel->setBuddy(archBox);
  layout->addWidget(archLabel);
  layout->addWidget(archBox);

  subarchBox = new QComboBox(this);
  subarchBox->setEditable(false);
  fillSubarchBox(subarchBox, wizard->arch, wizard);
  auto *subarchLabel = new QLabel(tr("Sub-architecture (if applicable):"), this);
  subarchLabel->setBuddy(subarchBox);
  layout->addWidget(subarchLabel);
  layout->addWidget(subarchBox);
  layout->addSpacing(25);
  // Connected only after both boxes are filled: setting archBox's index above already emits this
  // signal, at a time when subarchBox does not exist yet.
  connect(archBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int) {
            // The preselection comes from the stored answers, not from what was last picked here.
            // With ppc64 and PowerNV stored, picking pSeries, switching to another architecture
            // and back shows PowerNV again.
            fillSubarchBox(subarchBox,
                           VarnelAnswers::Arch(archBox->currentData().toInt()),
                           this->wizard);
          });

  versionEdit = new QLineEdit(QString::fromUtf8(wizard->version), this);
  auto *versionLabel = new QLabel(tr("&Version to install:"), this);
  versionLabel->setBuddy(versionEdit);
  layout->addWidget(versionLabel);
  layout->addWidget(versionEdit);
  layout->addSpacing(25);

  // Shows a list with one entry per line, the form that save splits again.
  auto textEdit = [this](const QStringList &lines) {
    auto *edit = new QPlainTextEdit(lines.join("\n"), this);
    edit->setFixedHeight(70);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return edit;
  };
  repoEdit = textEdit(wizard->repositories);
  auto *repoLabel = new QLabel(tr("URLs for package &repositories:"), this);
  repoLabel->setBuddy(repoEdit);
  layout->addWidget(repoLabel);
  layout->addWidget(repoEdit);
  layout->addSpacing(25);

  keyEdit = textEdit(wizard->signing_keys);
  auto *keyLabel = new QLabel(
      tr("URLs for package &signing keys:  (<i>must begin with https:</i>)"),
      this);
  keyLabel->setTextFormat(Qt::RichText);
  keyLabel->setBuddy(keyEdit);
  layout->addWidget(keyLabel);
  layout->addWidget(keyEdit);
  layout->addSpacing(25);

  auto *buttons = new QHBoxLayout;
  auto *cancel = new QPushButton(tr("&Cancel"), this);
  auto *saveButton = new QPushButton(tr("&Save"), this);
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(saveButton);
  layout->addLayout(buttons);
  // Cancel needs no undo, since the edits live only in the widgets until save runs.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(saveButton, &QPushButton::clicked, this, &AdvOptsDialog::save);
}

// Copies every widget's value into the wizard and then closes the dialog as accepted. Architecture
// and sub-architecture are stored together, and they match because subarchBox is refilled on each
// change of archBox.
void AdvOptsDialog::save() {
  wizard->arch = VarnelAnswers::Arch(archBox->currentData().toInt());
  wizard->subarch = VarnelAnswers::Subarch(subarchBox->currentData().toInt());
  wizard->version = versionEdit->text().toUtf8();
  // Blank lines are dropped, so "a", an empty line and "b" become two entries, and a cleared box
  // becomes an empty list instead of a list holding one empty string.
  wizard->repositories =
      repoEdit->toPlainText().split("\n", Qt::SkipEmptyParts);
  wizard->signing_keys = keyEdit->toPlainText().split("\n", Qt::SkipEmptyParts);
  accept();
}
