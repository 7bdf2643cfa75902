#include "pages.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "varnelwizard.h"

namespace {

void setUp(VarnelWizardPage *page, const QString &title,
           const QString &watermark) {
  page->setTitle(title);
  page->loadWatermark(watermark);
}

}  // namespace

FirmwarePage::FirmwarePage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Load Firmware"), "intro");
}

NetworkingPage::NetworkingPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Networking Setup"), "network");
}

NetworkIfacePage::NetworkIfacePage(QWidget *parent)
    : VarnelWizardPage(parent) {
  setUp(this, tr("Multiple Network Devices Detected"), "network");
}

NetworkSimpleWirelessPage::NetworkSimpleWirelessPage(QWidget *parent)
    : VarnelWizardPage(parent) {
  setUp(this, tr("Select Your Network"), "network");
}

NetDHCPPage::NetDHCPPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Automatic Network Configuration"), "network");
}

NetManualPage::NetManualPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Configure Your Network"), "network");
}

PkgSimplePage::PkgSimplePage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Software Selection"), "software");
}

PkgCustomPage::PkgCustomPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Software Selection"), "software");
}

PkgDefaultsPage::PkgDefaultsPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Software Choices"), "software");
}

BootPage::BootPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Startup Configuration"), "software");
}

RootPassphrasePage::RootPassphrasePage(QWidget *parent)
    : VarnelWizardPage(parent) {
  setUp(this, tr("Set Root Passphrase"), "acct");
  edit = new QLineEdit(this);
  edit->setEchoMode(QLineEdit::Password);
  registerField("rootpw", edit);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(edit);
  layout->addStretch();
}

AccountPage::AccountPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("User Accounts"), "acct");
}
