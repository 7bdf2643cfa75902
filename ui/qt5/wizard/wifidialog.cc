/*
 * Asks for a network's name and security type and hands both back as text. A change of either
 * input runs updateConfirm(), which decides whether Confirm can be pressed. The caller runs the
 * dialog and, once it is accepted, reads network() and flags().
 */
#include "wifidialog.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CustomWiFiDialog::CustomWiFiDialog(QWidget *parent) : QDialog(parent) {
  setWindowFlags((windowFlags() | Qt::WindowCloseButtonHint) &
                 ~Qt::WindowContextHelpButtonHint);
  setWindowTitle(tr("Add Wireless Network"));
  confirm = new QPushButton(tr("Confirm"));
  confirm->setEnabled(false);
  connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
  auto *cancel = new QPushButton(tr("Cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(confirm);
  buttons->addWidget(cancel);
  buttons->addStretch();

  name = new QLineEdit;
  name->setWhatsThis(tr("The SSID of the network."));
  connect(name, &QLineEdit::textChanged, this, &CustomWiFiDialog::updateConfirm);

  security = new QButtonGroup(this);
  security->setExclusive(true);
  none = new QRadioButton(tr("None"));
  wep = new QRadioButton(tr("WEP"));
  wpa = new QRadioButton(tr("WPA/WPA2 Personal"));
  // These ids are what flags() switches on, so the two must change together.
  security->addButton(none, 0);
  security->addButton(wep, 1);
  security->addButton(wpa, 2);
  connect(security, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked),
          this, &CustomWiFiDialog::updateConfirm);
  auto *radios = new QHBoxLayout;
  radios->addStretch();
  radios->addWidget(none);
  radios->addWidget(wep);
  radios->addWidget(wpa);
  radios->addStretch();

  auto *form = new QFormLayout;
  form->addRow(tr("Network Name:"), name);
  form->addRow(tr("Security Type:"), radios);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
}

QString CustomWiFiDialog::network() const { return name->text(); }
void CustomWiFiDialog::setNetwork(const QString &text) { name->setText(text); }

// With None chosen the id is 0, and with nothing chosen it is -1; both give an empty list, which
// later means that no passphrase is asked for.
QStringList CustomWiFiDialog::flags() const {
  switch (security->checkedId()) {
    case 1:
      return {"WEP"};
    case 2:
      return {"WPA-PSK"};
    default:
      return {};
  }
}

// No button is checked at first, so a name alone is not enough: the user has to pick a type, even
// None.
void CustomWiFiDialog::updateConfirm() {
  confirm->setEnabled(!name->text().isEmpty() && security->checkedButton());
}
