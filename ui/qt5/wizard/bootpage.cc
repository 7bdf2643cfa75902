/*
 * Builds a wizard page with two separate radio choices, boot loader and kernel, and writes each
 * click straight into the VarnelWizard answers. The constructor wires one button group per choice;
 * the handlers look up the wizard at click time and do nothing when there is none. initializePage
 * then sets the buttons in two different ways: it clicks the boot loader choice, which runs the
 * handler, but only checks the kernel button matching the stored name, which does not.
 */
#include "bootpage.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "section.h"
#include "varnelwizard.h"

BootPage::BootPage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Startup Configuration"));
  loadWatermark("software");
  auto *label = new QLabel(
      tr("<p>By default, Pelmora Linux will install a bootloader to your hard "
         "disk.  If you will be using multiple operating systems on this "
         "computer (not common), you may need to select \"Do not install a "
         "boot loader\".</p><p><strong>Most users should choose the "
         "default.</strong></p><p>Do you want to install a bootloader?</p>"),
      this);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);

  install = new QRadioButton(tr("&Install a boot loader."), this);
  install->setWhatsThis(tr("This option will install a bootloader to your "
                           "hard disk, replacing any other bootloader if "
                           "present."));
  noInstall = new QRadioButton(tr("&Do not install a boot loader."), this);
  noInstall->setWhatsThis(
      tr("This option will not install a bootloader to your hard disk.  You "
         "may be required to configure a bootloader yourself before your "
         "computer will start up properly."));
  auto *loaderGroup = new QButtonGroup(this);
  loaderGroup->setExclusive(true);
  // The ids carry the answer: clicking noInstall passes 0, so the handler stores bootloader = (0
  // != 0), which is false.
  loaderGroup->addButton(install, 1);
  loaderGroup->addButton(noInstall, 0);
  connect(loaderGroup, &QButtonGroup::idClicked, this,
          [this](int id) {
            if (VarnelWizard *w = varnelWizard()) w->bootloader = (id != 0);
          });

  auto *kernels = new Section("Kernel options", 100, this);
  stable = new QRadioButton(tr("Use the &stable kernel."));
  stable->setWhatsThis(
      tr("This option will install the LTS version of the Linux kernel, which "
         "is well supported and thoroughly tested.  However, it may not "
         "support the newest hardware options."));
  mainline = new QRadioButton(tr("Use the &mainline kernel. (Potentially unstable)"));
  mainline->setWhatsThis(
      tr("This option will install the latest version of the Linux kernel, "
         "which has not been as thoroughly tested as the stable kernel.  Use "
         "this option if you have hardware that requires a newer kernel "
         "version than LTS."));
  auto *kernelLayout = new QVBoxLayout;
  kernelLayout->addWidget(stable);
  kernelLayout->addWidget(mainline);
  kernels->setContentLayout(kernelLayout);
  auto *kernelGroup = new QButtonGroup(this);
  kernelGroup->setExclusive(true);
  kernelGroup->addButton(stable);
  kernelGroup->addButton(mainline);
  // Qt 5 overloads buttonClicked, so the version taking a button has to be picked. initializePage
  // compares against the same two kernel names, so a renamed kernel has to change in both places.
  connect(kernelGroup, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked),
          this, [this](QAbstractButton *button) {
            if (VarnelWizard *w = varnelWizard())
              w->kernel = button == mainline ? "mainline-kernel" : "dravo-kernel";
          });

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addSpacing(25);
  layout->addWidget(install);
  layout->addWidget(noInstall);
  layout->addWidget(kernels);
}

void BootPage::initializePage() {
  // A click, unlike setChecked(), emits idClicked, so each initialisation stores bootloader =
  // true, even if noInstall was chosen on an earlier visit.
  install->click();
  if (VarnelWizard *w = varnelWizard()) {
    // setChecked() does not emit buttonClicked, so the stored kernel is only read here. A name
    // that is neither of the two leaves both buttons as they were.
    if (w->kernel == "dravo-kernel") stable->setChecked(true);
    else if (w->kernel == "mainline-kernel") mainline->setChecked(true);
  }
}
