// Collapsible group with an arrow button and a title; the content opens and
// closes with an animation of the given length.
#pragma once

#include <QWidget>

class QFrame;
class QGridLayout;
class QLayout;
class QParallelAnimationGroup;
class QScrollArea;
class QToolButton;

class Section : public QWidget {
  Q_OBJECT
 public:
  Section(const QString &title = QString(), int animationDuration = 100,
          QWidget *parent = nullptr);

  void setContentLayout(QLayout *contentLayout);

 public slots:
  void toggle(bool collapsed);

 private:
  QGridLayout *mainLayout;
  QToolButton *toggleButton;
  QFrame *headerLine;
  QParallelAnimationGroup *toggleAnimation;
  QScrollArea *contentArea;
  int animationDuration;
};
