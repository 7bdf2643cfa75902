/*
 * Shows a column of tasks and how far each has got. Icons and texts are kept in two parallel lists
 * that grow together in addStep, so one index finds both labels of a step. Status changes go
 * through setStepStatus, which swaps the icon and the font weight.
 */
#include "stepprogresswidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "varnelwizardpage.h"

StepProgressWidget::StepProgressWidget(QWidget *parent) : QWidget(parent) {
  varnelSharedResources();
  overview = new QLabel(
      tr("Please wait while System Installation performs the following "
         "tasks:"),
      this);
  overview->setWordWrap(true);

  normalFont = boldFont = overview->font();
  // 50 and 75 are the normal and bold weights on the Qt 5 scale.
  normalFont.setWeight(50);
  boldFont.setWeight(75);

  setWhatsThis(tr("Displays the current status of System Installation tasks."));

  stepGrid = new QGridLayout;
  stepGrid->setColumnStretch(1, 100);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(overview);
  layout->addSpacing(40);
  layout->addLayout(stepGrid);
}

int16_t StepProgressWidget::addStep(const QString &text) {
  auto *icon = new QLabel(this);
  auto *label = new QLabel(text, this);
  statusIcons.append(icon);
  stepTexts.append(label);
  // Taken after the append, so the first step returns 1 although its index is 0; grid row 0 stays
  // empty.
  const int16_t row = int16_t(statusIcons.size());
  stepGrid->addWidget(icon, row, 0);
  stepGrid->addWidget(label, row, 1);
  return row;
}

void StepProgressWidget::setStepStatus(int16_t index, StepStatus status) {
  // An index out of range is ignored, which also lets stepPassed be called with -1: nothing is
  // marked Success and step 0 becomes Current.
  if (index < 0 || index >= statusIcons.size()) return;
  QLabel *icon = statusIcons[index];
  QLabel *label = stepTexts[index];
  const char *name = nullptr;
  bool bold = false;
  switch (status) {
    case StepStatus::Empty:
      icon->clear();
      break;
    case StepStatus::Current:
      name = "status-current";
      bold = true;
      break;
    case StepStatus::Success:
      name = "status-success";
      break;
    case StepStatus::Issue:
      name = "status-issue";
      bold = true;
      break;
    default:
      return;
  }
  if (name) {
    icon->setPixmap(
        QPixmap(varnelPicturePath(name, devicePixelRatioF(), ".svg")));
  }
  label->setFont(bold ? boldFont : normalFont);
}

void StepProgressWidget::stepPassed(int16_t index) {
  setStepStatus(index, StepStatus::Success);
  if (index + 1 < statusIcons.size()) setStepStatus(int16_t(index + 1), StepStatus::Current);
}

QString StepProgressWidget::overviewText() const { return overview->text(); }

void StepProgressWidget::setOverviewText(const QString &text) {
  overview->setText(text);
}
