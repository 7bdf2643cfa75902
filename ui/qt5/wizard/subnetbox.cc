#include "subnetbox.h"

#include <arpa/inet.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>

SubnetBox::SubnetBox(QWidget *parent) : QWidget(parent) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  mask = new QLineEdit(this);
  mask->setInputMask("000.000.000.000;_");
  cidr = new QSpinBox(this);
  cidr->setRange(1, 32);
  layout->addWidget(mask);
  layout->addWidget(cidr);
  connect(mask, &QLineEdit::textEdited, this, &SubnetBox::subnetEdited);
  connect(cidr, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &SubnetBox::cidrEdited);
  // A refused mask is put back to the prefix's own once the user leaves it,
  // so the two never disagree.
  connect(mask, &QLineEdit::editingFinished, this,
          [this] { mask->setText(maskOfPrefix(cidr->value())); });
}

QString SubnetBox::subnetText() const { return mask->text(); }
int SubnetBox::cidrValue() const { return cidr->value(); }

int SubnetBox::prefixOfMask(const QString &text) {
  struct in_addr address;
  if (inet_pton(AF_INET, text.toLatin1().constData(), &address) != 1) return 0;
  const quint32 m = ntohl(address.s_addr);
  int n = 0;
  while (n < 32 && (m & (0x80000000u >> n))) ++n;
  // Every bit below the first zero must be zero as well.
  if (n < 32 && (m << n) != 0) return 0;
  return n;
}

QString SubnetBox::maskOfPrefix(int value) {
  QStringList octets;
  int left = value;
  for (int i = 0; i < 4; ++i) {
    const int bits = qBound(0, left, 8);
    octets << QString::number(bits ? 256 - (1 << (8 - bits)) : 0);
    left -= bits;
  }
  return octets.join('.');
}

void SubnetBox::subnetEdited(const QString &text) {
  // A mask of no bits, or whose bits are not contiguous, is refused: the
  // prefix keeps its value.
  const int n = prefixOfMask(text);
  if (n < 1) return;
  cidr->setValue(n);
  emit valueChanged(n);
}

void SubnetBox::cidrEdited(int value) {
  mask->setText(maskOfPrefix(value));
  emit valueChanged(value);
}

void SubnetBox::setCidrValue(int value) {
  cidr->setValue(value);
  cidrEdited(value);
}
