// Page 20: the boot loader and, under "Kernel options", the kernel.
#pragma once

#include "varnelwizardpage.h"

class QRadioButton;

// Stores VarnelWizard::bootloader and VarnelWizard::kernel on each click.
class BootPage : public VarnelWizardPage {
 public:
  explicit BootPage(QWidget *parent = nullptr);
  void initializePage() override;

 private:
  QRadioButton *install;
  QRadioButton *noInstall;
  QRadioButton *stable;
  QRadioButton *mainline;
};
