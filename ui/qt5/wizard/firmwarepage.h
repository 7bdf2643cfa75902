// Page 2: whether proprietary firmware is installed.
#pragma once

#include "varnelwizardpage.h"

class QButtonGroup;
class QRadioButton;

// Stores VarnelWizard::firmware on each click; "Yes" starts checked.
class FirmwarePage : public VarnelWizardPage {
 public:
  explicit FirmwarePage(QWidget *parent = nullptr);

 private:
  QButtonGroup *group;
  QRadioButton *yes;
  QRadioButton *no;
};
