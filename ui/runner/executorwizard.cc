/*
 * Assembles the window's three pages. Their ids are fixed: ExecutePage::nextId() returns 1 for
 * failure and 2 for success, and ErrorPage looks up page 0 to learn the phase.
 */
#include "executorwizard.h"

#include "executepage.h"
#include "finalpages.h"

ExecutorWizard::ExecutorWizard(QWidget *parent, bool automatic)
    : QWizard(parent), automatic(automatic) {
  setWindowTitle(tr("Pelmora Linux System Installation"));
  setFixedSize(650, 450);

  // Building the execute page starts the executor.
  setPage(0, new ExecutePage(this));
  setPage(1, new ErrorPage(this));
  setPage(2, new FinishedPage(this));

  setOption(QWizard::NoBackButtonOnStartPage);
  setOption(QWizard::NoBackButtonOnLastPage);
  setOption(QWizard::NoCancelButtonOnLastPage);

  setButtonLayout({QWizard::Stretch, QWizard::FinishButton});
}

ExecutorWizard::~ExecutorWizard() = default;

void ExecutorWizard::reject() {}
