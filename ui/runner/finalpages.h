// The runner's final pages: the error page, which explains a failure by the
// phase in which it happened, and the finishing page.
#pragma once

#include "varnelwizardpage.h"

class QLabel;

class ErrorPage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit ErrorPage(QWidget *parent = nullptr);
  ~ErrorPage() override;
  void initializePage() override;

 private:
  QLabel *descriptionLabel;
  QLabel *detailsLabel;
};

class FinishedPage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit FinishedPage(QWidget *parent = nullptr);
  ~FinishedPage() override;
  void initializePage() override;
};

// Button handlers; parent is the page that asks.
void viewLog(QWidget *parent);
void saveInstallationData(QWidget *parent);
void openTerminal(QWidget *parent);
