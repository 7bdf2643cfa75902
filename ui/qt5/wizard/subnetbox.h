// An IPv4 subnet entry that keeps a dotted mask and a prefix length in
// step.
#pragma once

#include <QWidget>

class QLineEdit;
class QSpinBox;

class SubnetBox : public QWidget {
  Q_OBJECT
 public:
  explicit SubnetBox(QWidget *parent = nullptr);

  QString subnetText() const;
  int cidrValue() const;
  void setCidrValue(int value);

  // The prefix length of a dotted mask, or 0 when the text is no mask (not
  // an address, or its one bits not contiguous from the top).
  static int prefixOfMask(const QString &text);
  // The dotted mask of a prefix length from 1 to 32.
  static QString maskOfPrefix(int value);

  QLineEdit *maskEdit() const { return mask; }
  QSpinBox *prefixSpin() const { return cidr; }

 signals:
  void valueChanged(int value);

 public slots:
  void subnetEdited(const QString &text);
  void cidrEdited(int value);

 private:
  QLineEdit *mask;
  QSpinBox *cidr;
};
