// The manual addressing page (page 14): the interface and a static IPv4
// and/or IPv6 configuration.
#pragma once

#include "varnelwizardpage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QWidget;
class SubnetBox;

// The default name servers offered and recorded.
extern const char kDefaultDns4[];
extern const char kDefaultDns6[];

// True when text is a dotted IPv4 address whose groups are all 0 to 255.
bool validIPv4(const QString &text);
// True when text is an IPv6 address.
bool validIPv6(const QString &text);

class NetManualPage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit NetManualPage(QWidget *parent = nullptr);
  void initializePage() override;
  bool isComplete() const override;

 private:
  QWidget *ifaceArea;
  QCheckBox *useIPv6;
  QCheckBox *useIPv4;
  QLineEdit *v6addr;
  QLineEdit *v6gateway;
  QLineEdit *v6dns;
  QSpinBox *v6prefix;
  QLineEdit *v4addr;
  QLineEdit *v4gateway;
  QLineEdit *v4dns;
  SubnetBox *v4subnet;
};
