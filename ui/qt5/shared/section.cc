/*
 * Folds a content area in and out below a header button. The constructor builds the parts in the
 * closed state and an animation group without values; setContentLayout then measures the content
 * and supplies them, so it has to run before a toggle can reveal anything. The button's checked
 * state drives toggle, which plays the group forwards to open and backwards to close.
 */
#include "section.h"

#include <QFrame>
#include <QGridLayout>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>

Section::Section(const QString &title, int duration, QWidget *parent)
    : QWidget(parent), animationDuration(duration) {
  toggleButton = new QToolButton(this);
  toggleButton->setStyleSheet("QToolButton {border: none;}");
  toggleButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggleButton->setArrowType(Qt::RightArrow);
  toggleButton->setText(title);
  toggleButton->setCheckable(true);
  toggleButton->setChecked(false);

  headerLine = new QFrame(this);
  headerLine->setFrameShape(QFrame::HLine);
  headerLine->setFrameShadow(QFrame::Sunken);
  headerLine->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

  contentArea = new QScrollArea(this);
  contentArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  contentArea->setMinimumHeight(0);
  contentArea->setMaximumHeight(0);

  toggleAnimation = new QParallelAnimationGroup(this);
  toggleAnimation->addAnimation(new QPropertyAnimation(this, "minimumHeight"));
  toggleAnimation->addAnimation(new QPropertyAnimation(this, "maximumHeight"));
  // Must stay the last animation added: setContentLayout gives the last one the content's own
  // height and the others the height of the whole widget.
  toggleAnimation->addAnimation(
      new QPropertyAnimation(contentArea, "maximumHeight"));

  mainLayout = new QGridLayout(this);
  mainLayout->setVerticalSpacing(0);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->addWidget(toggleButton, 0, 0, 1, 1, Qt::AlignLeft);
  mainLayout->addWidget(headerLine, 0, 2, 1, 1);
  mainLayout->addWidget(contentArea, 1, 0, 1, 3);

  connect(toggleButton, &QToolButton::toggled, this, &Section::toggle);
}

// The argument is the button's checked state, so true opens the section. A click during a run just
// reverses it from where it is, since start() does nothing on a running animation.
void Section::toggle(bool collapsed) {
  toggleButton->setArrowType(collapsed ? Qt::DownArrow : Qt::RightArrow);
  toggleAnimation->setDirection(collapsed ? QAbstractAnimation::Forward
                                          : QAbstractAnimation::Backward);
  toggleAnimation->start();
}

void Section::setContentLayout(QLayout *contentLayout) {
  // A widget that already has a layout refuses another, so the old one has to go first.
  delete contentArea->layout();
  contentArea->setLayout(contentLayout);
  const int collapsedHeight =
      sizeHint().height() - contentArea->maximumHeight();
  const int contentHeight = contentLayout->sizeHint().height();
  const int last = toggleAnimation->animationCount() - 1;
  for (int i = 0; i < last; ++i) {
    auto *animation =
        static_cast<QPropertyAnimation *>(toggleAnimation->animationAt(i));
    animation->setDuration(animationDuration);
    // With a header of 24 and content of 100, the widget runs from 24 to 124 while the content
    // area runs from 0 to 100.
    animation->setStartValue(collapsedHeight);
    animation->setEndValue(collapsedHeight + contentHeight);
  }
  auto *contentAnimation =
      static_cast<QPropertyAnimation *>(toggleAnimation->animationAt(last));
  contentAnimation->setDuration(animationDuration);
  contentAnimation->setStartValue(0);
  contentAnimation->setEndValue(contentHeight);
}
