/*
 * Asks through two exclusive radio buttons whether firmware is wanted and keeps the answer in the
 * wizard's firmware flag. The constructor builds the whole page, and from then on the page's own
 * code acts only in the click handler.
 */
#include "firmwarepage.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "varnelwizard.h"

FirmwarePage::FirmwarePage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Load Firmware"));
  loadWatermark("intro");
  auto *label = new QLabel(
      tr("Your computer may use hardware drivers which require proprietary, "
         "closed-source firmware in order to provide functionality.\n\nMost "
         "Wi-Fi network adaptors and 3D graphics cards require proprietary "
         "firmware.  However, proprietary firmware cannot be audited for "
         "security or reliability issues due to its closed-source nature.\n\n"
         "Do you want to load firmware on this computer?"),
      this);
  label->setWordWrap(true);

  no = new QRadioButton(tr("&No, do not load firmware on this computer."), this);
  no->setWhatsThis(tr("Selecting this option will not install proprietary "
                      "firmware on this computer."));
  yes = new QRadioButton(tr("&Yes, load firmware on this computer."), this);
  yes->setWhatsThis(tr("Selecting this option will install proprietary "
                       "firmware on this computer."));
  // This preselection writes nothing to the wizard: buttonClicked follows a click, not setChecked,
  // so firmware keeps the value it already had until a button is clicked.
  yes->setChecked(true);
  group = new QButtonGroup(this);
  group->setExclusive(true);
  group->addButton(no);
  group->addButton(yes);
  connect(group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked),
          this, [this](QAbstractButton *button) {
            // With two exclusive buttons, comparing with yes settles both answers: a click on No
            // stores false.
            if (VarnelWizard *w = varnelWizard()) w->firmware = (button == yes);
          });

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addStretch();
  layout->addWidget(no);
  layout->addWidget(yes);
  layout->addStretch();
}
