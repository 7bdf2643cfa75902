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
