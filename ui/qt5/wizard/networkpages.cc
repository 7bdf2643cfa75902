/*
 * Asks how the computer goes on the network and turns the answer into the wizard's next page. A
 * click on the first page stores network and net_dhcp in the wizard; nextId then leads to the
 * interface choice, the wireless, DHCP or manual page, or past the network pages altogether. The
 * second page maps its selected row back to an entry of wizard->interfaces by position, so that
 * map has to stay unchanged while the page is in use. Both pages swap in a fresh DHCP page in
 * validatePage, which QWizard runs before it asks for the next id and switches.
 */
#include "networkpages.h"

#include <QButtonGroup>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dhcppage.h"
#include "netprobe.h"
#include "varnelwizard.h"

const char kCommunityHelpSite[] = "https://help.pelmora.org/";

// removePage has to come first: QWizard ignores setPage for an id that is already taken, so the
// used page would stay in place. Without a wizard nothing happens.
void replaceDHCPPage(VarnelWizard *wizard) {
  if (!wizard) return;
  wizard->removePage(VarnelWizard::Page_Network_DHCP);
  wizard->setPage(VarnelWizard::Page_Network_DHCP, new NetDHCPPage);
}

NetworkingPage::NetworkingPage(QWidget *parent) : VarnelWizardPage(parent) {
  loadWatermark("network");
  setTitle(tr("Networking Setup"));
  group = new QButtonGroup(this);
  // The buttons are made without a parent, and the group tracks them without owning them.
  // initializePage gives them their parent, through the layout or with setParent.
  automatic = new QRadioButton(
      tr("&Automatic - my computer connects to the Internet directly\nor via "
         "a modem/router."));
  automatic->setWhatsThis(
      tr("This option will configure your network automatically using DHCP."));
  manual = new QRadioButton(
      tr("&Manual - my computer connects to an enterprise network,\nor I use "
         "a static IP address."));
  manual->setWhatsThis(tr("This option will prompt you for your network information."));
  skip = new QRadioButton(
      tr("&Skip - I don't want to connect to a network or the Internet."));
  skip->setWhatsThis(
      tr("This option disables networking on this computer.  You can "
         "configure your computer's networking after installation."));
}

void NetworkingPage::initializePage() {
  VarnelWizard *wizard = varnelWizard();
  // A page outside a wizard counts as having no interfaces, so it shows the text about unsupported
  // hardware and offers Skip alone.
  const int count = wizard ? wizard->interfaces.size() : 0;
  auto *label = new QLabel;
  label->setWordWrap(true);
  if (count > 0)
    label->setText(tr(
        "If your computer is directly connected to the Internet via Ethernet "
        "or Wi-Fi using a modem or router, choose Automatic.\n\nIf you need "
        "to set a static IP address, or you use a proxy server, choose "
        "Manual.\n\nIf you don't want to configure networking or you don't "
        "want to use this computer on the Internet, choose Skip."));
  else
    label->setText(
        tr("No supported network interfaces have been detected on your "
           "computer.\n\nYou will not be able to connect to a network nor the "
           "Internet.\n\nIf you have a network interface attached to your "
           "computer, it may not be supported by Pelmora Linux.  Please "
           "contact our community at %1 for help.")
            .arg(kCommunityHelpSite));
  // checkedButton looks at grouped buttons only, so without interfaces Skip is the one answer that
  // can complete the page.
  if (count > 0) {
    group->addButton(automatic);
    group->addButton(manual);
  }
  group->addButton(skip);
  connect(group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked),
          this, &NetworkingPage::clicked);

  auto *layout = new QVBoxLayout;
  layout->addWidget(label);
  layout->addSpacing(50);
  layout->addStretch();
  if (count > 0) {
    layout->addWidget(automatic);
    layout->addStretch();
    layout->addWidget(manual);
    layout->addStretch();
  } else {
    // Not offered: kept owned by the page all the same.
    automatic->setParent(this);
    manual->setParent(this);
    // Showing the page also shows children that were not hidden explicitly, and these two have no
    // place in the layout.
    automatic->hide();
    manual->hide();
  }
  layout->addWidget(skip);
  // Without a /packages directory Skip is greyed out, with the reason below it. If there is no
  // interface either, no button can be chosen and Next stays disabled.
  if (!QDir("/packages").exists()) {
    auto *row = new QHBoxLayout;
    row->addSpacing(32);
    auto *icon = new QLabel;
    icon->setPixmap(varnelIcon("dialog-warning").pixmap(16, 16));
    icon->setMaximumSize(16, 16);
    row->addWidget(icon);
    auto *warning = new QLabel(
        tr("Networking cannot be skipped because a network connection is "
           "required to install packages."));
    warning->setWordWrap(true);
    row->addWidget(warning);
    layout->addLayout(row);
    skip->setEnabled(false);
  }
  setLayout(layout);
}

// Skip leaves net_dhcp as it was, so it may still hold an earlier answer; Manual sets network to
// true and net_dhcp to false. completeChanged makes QWizard ask isComplete again, which enables
// Next after the first click.
void NetworkingPage::clicked(QAbstractButton *button) {
  if (VarnelWizard *wizard = varnelWizard()) {
    if (button == skip) {
      wizard->network = false;
    } else {
      wizard->network = true;
      wizard->net_dhcp = button == automatic;
    }
  }
  emit completeChanged();
}

bool NetworkingPage::isComplete() const { return group->checkedButton() != nullptr; }

bool NetworkingPage::validatePage() {
  replaceDHCPPage(varnelWizard());
  return true;
}

// QWizard calls this while updating its buttons too, not just on Next, so it has to be cheap and
// repeatable.
int NetworkingPage::nextId() const {
  VarnelWizard *wizard = varnelWizard();
  QAbstractButton *checked = group->checkedButton();
  if (checked == automatic && wizard) {
    if (wizard->interfaces.size() != 1) return VarnelWizard::Page_Network_Iface;
    const auto first = wizard->interfaces.constBegin();
    // A single interface needs no choice page, so its name is stored here instead of in
    // rowChanged. A lone wlan0 of type Wireless is stored and leads to the wireless page; with
    // eth0 and wlan0 the line above has already returned the choice page.
    wizard->chosen_auto_iface = first.key();
    return first.value().type == InterfaceType::Wireless
               ? VarnelWizard::Page_Network_Wireless
               : VarnelWizard::Page_Network_DHCP;
  }
  if (checked == manual) return VarnelWizard::Page_Network_Manual;
  // Reached for Skip, and also while no button is checked.
  return VarnelWizard::Page_DateTime;
}

NetworkIfacePage::NetworkIfacePage(QWidget *parent) : VarnelWizardPage(parent) {
  loadWatermark("network");
  setTitle(tr("Multiple Network Devices Detected"));
  list = new QListWidget(this);
  list->setGridSize(QSize(160, 128));
  list->setIconSize(QSize(96, 96));
  list->setViewMode(QListView::IconMode);
  list->setWhatsThis(
      tr("This is a list of network devices available in your computer.  "
         "Select the network device you wish to use for installation."));
  // The chosen row is the selected one: a list makes its first row current
  // (without selecting it) when it takes the focus, which is no choice.
  connect(list, &QListWidget::itemSelectionChanged, this,
          [this] { rowChanged(selectedRow()); });
}

void NetworkIfacePage::initializePage() {
  auto *label = new QLabel(
      tr("Your computer has more than one network device.  Select the one "
         "you wish to use during installation."));
  label->setWordWrap(true);
  if (VarnelWizard *wizard = varnelWizard()) {
    // Rows follow the key order of the map: eth0, eth1 and wlan0 become rows 0, 1 and 2.
    // rowChanged and nextId count on this order, so the list must not be sorted or filtered.
    for (auto it = wizard->interfaces.constBegin();
         it != wizard->interfaces.constEnd(); ++it) {
      auto *item = new QListWidgetItem(interfaceIcon(it.value().type),
                                       interfaceText(it.key(), it.value().type));
      item->setToolTip(it.value().mac);
      list->addItem(item);
    }
  }
  auto *layout = new QVBoxLayout;
  layout->addWidget(label);
  layout->addWidget(list);
  setLayout(layout);
}

// Row -1 keeps the name stored before. The signal may go out ahead of the assignment because
// nextId works from the selected row, not from chosen_auto_iface. The bound matters: stepping the
// iterator beyond the end of the map is undefined.
void NetworkIfacePage::rowChanged(int row) {
  emit completeChanged();
  VarnelWizard *wizard = varnelWizard();
  if (row != -1 && wizard && row < wizard->interfaces.size())
    wizard->chosen_auto_iface = (wizard->interfaces.constBegin() + row).key();
}

int NetworkIfacePage::selectedRow() const {
  const QList<QListWidgetItem *> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

bool NetworkIfacePage::isComplete() const { return selectedRow() != -1; }

bool NetworkIfacePage::validatePage() {
  replaceDHCPPage(varnelWizard());
  return true;
}

// With no usable row the page names itself as its successor; -1 would make QWizard treat it as the
// last page. Otherwise row 2 of eth0, eth1 and wlan0 finds wlan0, whose type picks the wireless or
// the DHCP page.
int NetworkIfacePage::nextId() const {
  const int row = selectedRow();
  VarnelWizard *wizard = varnelWizard();
  if (row == -1 || !wizard || row >= wizard->interfaces.size())
    return VarnelWizard::Page_Network_Iface;
  return (wizard->interfaces.constBegin() + row).value().type == InterfaceType::Wireless
             ? VarnelWizard::Page_Network_Wireless
             : VarnelWizard::Page_Network_DHCP;
}
