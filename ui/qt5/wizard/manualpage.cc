/*
 * Builds a form for static addressing and copies what the user enters straight into the wizard's
 * ipv4 and ipv6 records, edit by edit, with no separate save step. The constructor wires the
 * widgets to those records; initializePage then fills in the interface area and stores the
 * starting values, which the handlers never see. isComplete judges the widgets themselves, not the
 * records, so a handler that can change the verdict also emits completeChanged to have it asked
 * again.
 */
#include "manualpage.h"

#include <arpa/inet.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include "netprobe.h"
#include "subnetbox.h"
#include "varnelwizard.h"

// A const at namespace scope is private to its source file by default; the extern declarations in
// the header are what make these two visible elsewhere.
const char kDefaultDns4[] = "9.9.9.9";
const char kDefaultDns6[] = "2620:fe::fe";

bool validIPv4(const QString &text) {
  const QStringList groups = text.split('.');
  if (groups.size() != 4) return false;
  for (const QString &group : groups) {
    bool ok = false;
    const int value = group.toInt(&ok);
    if (group.isEmpty() || group.size() > 3 || !ok || value < 0 || value > 255)
      return false;
    for (QChar c : group)
      if (!c.isDigit()) return false;
  }
  return true;
}

// inet_pton returns 1 only for a full match, so an empty text, "fe80::1/64" and a host name all
// fail. The parsed bytes are dropped; only the verdict counts.
bool validIPv6(const QString &text) {
  struct in6_addr address;
  return inet_pton(AF_INET6, text.toLatin1().constData(), &address) == 1;
}

NetManualPage::NetManualPage(QWidget *parent) : VarnelWizardPage(parent) {
  loadWatermark("network");
  setTitle(tr("Configure Your Network"));
  auto *intro = new QLabel(tr("Input the details for your network connection."));
  ifaceArea = new QWidget;
  ifaceArea->setLayout(new QHBoxLayout);
  useIPv6 = new QCheckBox(tr("Enable IPv&6"));
  useIPv6->setObjectName("useIPv6");
  useIPv6->setChecked(true);
  useIPv4 = new QCheckBox(tr("Enable IPv&4"));
  useIPv4->setObjectName("useIPv4");
  useIPv4->setChecked(true);
  v6addr = new QLineEdit;
  v6addr->setObjectName("ipv6Address");
  v6gateway = new QLineEdit;
  v6gateway->setObjectName("ipv6Gateway");
  v6dns = new QLineEdit(kDefaultDns6);
  v6dns->setObjectName("ipv6Dns");
  v6prefix = new QSpinBox;
  v6prefix->setObjectName("ipv6Prefix");
  v6prefix->setRange(1, 128);
  v6prefix->setValue(64);
  // In a Qt input mask 9 is a required digit and 0 an optional one, so each group takes one to
  // three digits. The part after ";" is the character shown for blanks. The mask does not limit a
  // group to 255; validIPv4 does that.
  const QString mask = "900.900.900.900;_";
  v4addr = new QLineEdit;
  v4addr->setObjectName("ipv4Address");
  v4addr->setInputMask(mask);
  v4gateway = new QLineEdit;
  v4gateway->setObjectName("ipv4Gateway");
  v4gateway->setInputMask(mask);
  v4dns = new QLineEdit;
  v4dns->setObjectName("ipv4Dns");
  v4dns->setInputMask(mask);
  v4dns->setText(kDefaultDns4);
  v4subnet = new SubnetBox;
  v4subnet->setObjectName("ipv4Subnet");

  auto *v4 = new QVBoxLayout;
  v4->addWidget(useIPv4);
  v4->addSpacing(20);
  v4->addWidget(new QLabel(tr("IPv4 Address:")));
  v4->addWidget(v4addr);
  v4->addWidget(new QLabel(tr("IPv4 Subnet:")));
  v4->addWidget(v4subnet);
  v4->addWidget(new QLabel(tr("IPv4 Gateway:")));
  v4->addWidget(v4gateway);
  v4->addWidget(new QLabel(tr("IPv4 DNS Server:")));
  v4->addWidget(v4dns);
  auto *v6 = new QVBoxLayout;
  v6->addWidget(useIPv6);
  v6->addSpacing(20);
  v6->addWidget(new QLabel(tr("IPv6 Address:")));
  v6->addWidget(v6addr);
  v6->addWidget(new QLabel(tr("IPv6 Subnet Prefix:")));
  v6->addWidget(v6prefix);
  v6->addWidget(new QLabel(tr("IPv6 Gateway:")));
  v6->addWidget(v6gateway);
  v6->addWidget(new QLabel(tr("IPv6 DNS Server:")));
  v6->addWidget(v6dns);

  useIPv4->setWhatsThis(tr("Enables the IPv4 protocol for network connectivity."));
  v4addr->setWhatsThis(tr("The IPv4 address for this computer."));
  v4subnet->setWhatsThis(tr("The subnet prefix/mask for this computer's IPv4 network."));
  v4gateway->setWhatsThis(tr("The default gateway for IPv4 traffic."));
  v4dns->setWhatsThis(tr("The DNS server to use for IPv4 name resolution."));
  useIPv6->setWhatsThis(tr("Enables the IPv6 protocol for network connectivity."));
  v6addr->setWhatsThis(tr("The IPv6 address for this computer."));
  v6prefix->setWhatsThis(tr("The subnet prefix for this computer's IPv6 network."));
  v6gateway->setWhatsThis(tr("The default gateway for IPv6 traffic."));
  v6dns->setWhatsThis(tr("The DNS server to use for IPv6 name resolution."));

  // The wizard is looked up on each call rather than captured, since the page may not belong to
  // one yet while it is being constructed. Callers must expect null.
  auto family = [this](bool v4family) -> StaticAddress * {
    VarnelWizard *wizard = varnelWizard();
    if (!wizard) return nullptr;
    return v4family ? &wizard->ipv4 : &wizard->ipv6;
  };
  // Turning a family off disables its fields but keeps their text, so turning it on again brings
  // the entries back. Both boxes were checked before this connection, so that initial state does
  // not pass through here.
  connect(useIPv4, &QCheckBox::toggled, this, [this, family](bool on) {
    for (QWidget *w : {static_cast<QWidget *>(v4addr), static_cast<QWidget *>(v4subnet),
                       static_cast<QWidget *>(v4gateway), static_cast<QWidget *>(v4dns)})
      w->setEnabled(on);
    if (StaticAddress *f = family(true)) f->use = on;
    emit completeChanged();
  });
  connect(useIPv6, &QCheckBox::toggled, this, [this, family](bool on) {
    for (QWidget *w : {static_cast<QWidget *>(v6addr), static_cast<QWidget *>(v6prefix),
                       static_cast<QWidget *>(v6gateway), static_cast<QWidget *>(v6dns)})
      w->setEnabled(on);
    if (StaticAddress *f = family(false)) f->use = on;
    emit completeChanged();
  });
  struct Edit {
    QLineEdit *edit;
    bool v4family;
    QString StaticAddress::*field;
  };
  // Each row ties an edit to its family and to a member of StaticAddress, so one handler serves
  // all six edits. A new text field needs only a row here.
  const Edit edits[] = {
      {v4addr, true, &StaticAddress::address},   {v4gateway, true, &StaticAddress::gateway},
      {v4dns, true, &StaticAddress::dns},        {v6addr, false, &StaticAddress::address},
      {v6gateway, false, &StaticAddress::gateway}, {v6dns, false, &StaticAddress::dns},
  };
  for (const Edit &e : edits) {
    QLineEdit *edit = e.edit;
    const bool v4family = e.v4family;
    QString StaticAddress::*field = e.field;
    // textEdited fires for the user's typing but not for setText, so text set by code has to be
    // recorded separately. Invalid or half-typed text is stored too; isComplete is what holds the
    // user back.
    connect(edit, &QLineEdit::textEdited, this, [this, family, edit, v4family, field] {
      // A masked edit left blank reads as its dots; it holds no address.
      QString text = edit->text();
      if (!edit->inputMask().isEmpty() && !text.contains(QRegularExpression("[0-9]")))
        text.clear();
      if (StaticAddress *f = family(v4family)) f->*field = text;
      emit completeChanged();
    });
  }
  connect(v6prefix, QOverload<int>::of(&QSpinBox::valueChanged), this,
          [family](int value) {
            if (StaticAddress *f = family(false)) f->prefix = QString::number(value);
          });
  // Set before the connection is made, so this starting value does not reach the handler;
  // initializePage records the matching "24".
  v4subnet->setCidrValue(24);
  connect(v4subnet, &SubnetBox::valueChanged, this, [this, family](int) {
    if (StaticAddress *f = family(true)) f->prefix = QString::number(v4subnet->cidrValue());
  });

  auto *columns = new QHBoxLayout;
  columns->addLayout(v4);
  columns->addLayout(v6);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(ifaceArea);
  layout->addStretch();
  layout->addLayout(columns);
  layout->addStretch();
}

void NetManualPage::initializePage() {
  VarnelWizard *wizard = varnelWizard();
  if (!wizard) return;
  const auto &interfaces = wizard->interfaces;
  auto *area = ifaceArea->layout();
  // The first interface in key order is recorded up front because the chooser shows it without
  // reporting a change.
  if (interfaces.size() > 1) wizard->chosen_auto_iface = interfaces.constBegin().key();
  if (interfaces.size() == 1) {
    const auto only = interfaces.constBegin();
    area->addWidget(new QLabel(tr("Configuring interface %1 (%2)")
                                   .arg(QString::fromUtf8(only.key()), only.value().mac)));
    wizard->chosen_auto_iface = only.key();
  } else {
    area->addWidget(new QLabel(tr("Use interface: ")));
    auto *chooser = new QComboBox;
    chooser->setWhatsThis(
        tr("The network interface to use for this computer's primary network "
           "connection.  You may configure additional interfaces after "
           "installation."));
    for (auto it = interfaces.constBegin(); it != interfaces.constEnd(); ++it)
      chooser->addItem(interfaceIcon(it.value().type),
                       interfaceText(it.key(), it.value().type));
    // Connected after the rows are added: the first addItem makes row 0 current, and that change
    // goes unheard. Rows follow the map's key order, so row 2 is the entry two steps past
    // constBegin. The bounds test covers index -1, meaning no current row, and keeps the iterator
    // inside the map.
    connect(chooser, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) {
              VarnelWizard *w = varnelWizard();
              if (w && index >= 0 && index < w->interfaces.size())
                w->chosen_auto_iface = (w->interfaces.constBegin() + index).key();
            });
    area->addWidget(chooser);
  }
  // The same values the constructor put into the widgets. They must be kept in step with it, or an
  // untouched field would show one value and record another.
  wizard->ipv4.use = true;
  wizard->ipv4.prefix = "24";
  wizard->ipv4.dns = kDefaultDns4;
  wizard->ipv6.use = true;
  wizard->ipv6.prefix = "64";
  wizard->ipv6.dns = kDefaultDns6;
}

bool NetManualPage::isComplete() const {
  if (!useIPv4->isChecked() && !useIPv6->isChecked()) return false;
  // Every address given must be one; a gateway may be left empty.
  if (useIPv6->isChecked()) {
    // An empty address or name server fails here as well, because validIPv6 refuses empty text.
    if (!validIPv6(v6addr->text()) || !validIPv6(v6dns->text())) return false;
    if (!v6gateway->text().isEmpty() && !validIPv6(v6gateway->text())) return false;
  }
  if (useIPv4->isChecked()) {
    // hasAcceptableInput checks that the mask's required digits are present, and validIPv4 then
    // checks the range of each group.
    for (QLineEdit *edit : {v4addr, v4dns})
      if (edit->text().isEmpty() || !edit->hasAcceptableInput() ||
          !validIPv4(edit->text()))
        return false;
    // An empty masked edit reads as its separators.
    const QString gateway = v4gateway->text();
    if (gateway != "..." && !gateway.isEmpty() && !validIPv4(gateway)) return false;
  }
  return true;
}
