// The first network pages: the networking choice (page 8) and the choice
// of interface when the computer has several (page 9).
#pragma once

#include "varnelwizardpage.h"

class QAbstractButton;
class QButtonGroup;
class QListWidget;
class QRadioButton;

// Where the community helps with unsupported hardware (named in the page
// shown when no interface was found).
extern const char kCommunityHelpSite[];

// Puts a fresh DHCP page under id 12, so the client and the check run anew
// the next time it is reached.  The old page stays owned by the wizard.
void replaceDHCPPage(VarnelWizard *wizard);

class NetworkingPage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit NetworkingPage(QWidget *parent = nullptr);
  void initializePage() override;
  bool validatePage() override;
  bool isComplete() const override;
  int nextId() const override;

 private:
  void clicked(QAbstractButton *button);

  QButtonGroup *group;
  QRadioButton *automatic, *manual, *skip;
};

class NetworkIfacePage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit NetworkIfacePage(QWidget *parent = nullptr);
  void initializePage() override;
  bool validatePage() override;
  bool isComplete() const override;
  int nextId() const override;

 private:
  void rowChanged(int row);
  // The chosen row, -1 for none.
  int selectedRow() const;

  QListWidget *list;
};
