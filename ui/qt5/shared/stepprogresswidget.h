// List of installation steps, each with a status icon and a text.  Steps are
// appended with addStep and addressed by 0-based index.  See
// varnelwizardpage.h for the whole shared API.
#pragma once

#include <QFont>
#include <QVector>
#include <QWidget>
#include <cstdint>

class QGridLayout;
class QLabel;

enum class StepStatus { Empty = 0, Current = 1, Success = 2, Issue = 3 };

class StepProgressWidget : public QWidget {
 public:
  explicit StepProgressWidget(QWidget *parent = nullptr);

  // Appends a step; returns the number of steps now held (its grid row).
  int16_t addStep(const QString &text);
  void setStepStatus(int16_t index, StepStatus status);
  // Marks step index Success and the following step, if any, Current.
  void stepPassed(int16_t index);

  QString overviewText() const;
  void setOverviewText(const QString &text);

  // The labels of step index, for callers and tests that look at them.
  QLabel *statusLabel(int index) const { return statusIcons.value(index); }
  QLabel *textLabel(int index) const { return stepTexts.value(index); }

 private:
  QLabel *overview;
  QGridLayout *stepGrid;
  QVector<QLabel *> statusIcons;
  QVector<QLabel *> stepTexts;
  QFont normalFont;
  QFont boldFont;
};
