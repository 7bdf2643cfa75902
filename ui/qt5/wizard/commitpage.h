// Page 23: the summary of the main answers and the Install button.
#pragma once

#include "varnelwizardpage.h"

class QLabel;
class VarnelWizard;

// The summary's rich text for the wizard's current answers.
QString commitSummary(VarnelWizard *wizard);

// Refuses to finish while a tool started from the first page is still
// starting or running.
class CommitPage : public VarnelWizardPage {
 public:
  explicit CommitPage(QWidget *parent = nullptr);
  void initializePage() override;
  bool validatePage() override;

 private:
  QLabel *summary;
};
