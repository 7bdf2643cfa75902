// Page 16: the computer's name.
#pragma once

#include <QString>
#include <QValidator>

#include "answers.h"
#include "varnelwizardpage.h"

class QLineEdit;

// Host names: dot-separated labels of ASCII letters, digits and hyphens,
// 1 to 63 bytes each, a label neither beginning nor ending with a hyphen,
// 253 bytes in all; the name begins with a letter and has at least two
// characters.  Texts that can still become such a name are Intermediate.
class HostnameValidator : public QValidator {
 public:
  explicit HostnameValidator(QObject *parent = nullptr) : QValidator(parent) {}
  State validate(QString &input, int &pos) const override;
};

// Whether name is a complete host name by the rules above.
bool validHostname(const QString &name);

// "Pelmora-" and the last three groups of the first interface's hardware
// address, or "Pelmora-Banana" without an interface (or its address).
QString defaultHostname(const QMap<QByteArray, NetworkInterface> &interfaces);

// Registers the field "hostname*".
class HostnamePage : public VarnelWizardPage {
 public:
  explicit HostnamePage(QWidget *parent = nullptr);
  void initializePage() override;

 private:
  QLineEdit *edit;
};
