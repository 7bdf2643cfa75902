/*
 * Proposes a computer name built from a network interface's hardware address and lets the user
 * edit it under a validator. The validator and validHostname share the character and length rules;
 * the validator also tolerates unfinished names while they are typed. The page hands the name on
 * as a wizard field.
 */
#include "hostnamepage.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "varnelwizard.h"

namespace {

constexpr int kLabelMax = 63;
constexpr int kNameMax = 253;

// Compares with ASCII ranges because QChar::isLetter would also accept letters such as é, which
// the name may not hold.
bool isLetter(QChar c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameChar(QChar c) {
  return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

bool validHostname(const QString &name) {
  // The size test comes first, so name[0] is not read from an empty string.
  if (name.size() < 2 || name.size() > kNameMax || !isLetter(name[0]))
    return false;
  for (QChar c : name)
    if (!isNameChar(c)) return false;
  // split keeps empty parts, so "pc..lan" and "pc." each yield an empty label and are refused.
  for (const QString &label : name.split('.')) {
    if (label.isEmpty() || label.size() > kLabelMax) return false;
    if (label.startsWith('-') || label.endsWith('-')) return false;
  }
  return true;
}

// Invalid makes the line edit refuse the keystroke, so it is kept for text breaking a character or
// length rule. "p", "pc-" and "pc." are Intermediate, "pc-1" is Acceptable and "1pc" is Invalid.
QValidator::State HostnameValidator::validate(QString &input, int &) const {
  if (input.isEmpty()) return Intermediate;
  if (!isLetter(input[0]) || input.size() > kNameMax) return Invalid;
  for (QChar c : input)
    if (!isNameChar(c)) return Invalid;
  for (const QString &label : input.split('.'))
    if (label.size() > kLabelMax) return Invalid;
  return validHostname(input) ? Acceptable : Intermediate;
}

QString defaultHostname(const QMap<QByteArray, NetworkInterface> &interfaces) {
  QString name = "Pelmora";
  // QMap is sorted by key, so this is the interface with the lowest key. A mac of
  // 00:11:22:aa:bb:cc gives "Pelmora-AABBCC".
  const QStringList groups =
      interfaces.isEmpty() ? QStringList() : interfaces.first().mac.split(':');
  // An interface without a full address gets the same name as no interface.
  if (groups.size() >= 6 && !groups[3].isEmpty() && !groups[4].isEmpty() &&
      !groups[5].isEmpty())
    name += "-" + (groups[3] + groups[4] + groups[5]).toUpper();
  else
    name += "-Banana";
  return name;
}

HostnamePage::HostnamePage(QWidget *parent) : VarnelWizardPage(parent) {
  auto *validator = new HostnameValidator(this);
  setTitle(tr("Computer Name"));
  loadWatermark("intro");

  // Underscores are not part of a host name, so the text offers only what
  // the name may hold.
  auto *label = new QLabel(
      "<p>" +
          tr("You need to provide a name for your computer.  You may accept "
             "the default, or choose your own.  If your computer participates "
             "in a network, make sure that the name is unique.") +
          "</p><p>" +
          tr("Computer names may contain letters, numbers, and dashes (-).  "
             "For example, <i>Living-Room-PC</i>.") +
          "</p><p>" +
          tr("You may also specify your computer's domain name if necessary "
             "(not common).  For example, ") +
          "<i>" + tr("Living-Room-PC.example.com") + "</i>.</p>",
      this);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);

  edit = new QLineEdit(this);
  edit->setPlaceholderText(tr("Computer Name"));
  edit->setValidator(validator);
  edit->setWhatsThis(tr("Enter the name of your computer here."));
  // Registered while the edit is still empty: a mandatory field counts as filled once it differs
  // from its value at registration, so the default name set later satisfies it.
  registerField("hostname*", edit);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addStretch();
  layout->addWidget(edit);
  layout->addStretch();
}

void HostnamePage::initializePage() {
  if (VarnelWizard *w = varnelWizard())
    edit->setText(defaultHostname(w->interfaces));
}
