// The dialog for a wireless network that the scan did not find.
#pragma once

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CustomWiFiDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CustomWiFiDialog(QWidget *parent = nullptr);

  QString network() const;
  void setNetwork(const QString &name);
  // ("WEP"), ("WPA-PSK") or none, by the security type chosen.
  QStringList flags() const;

 private:
  void updateConfirm();

  QPushButton *confirm;
  QLineEdit *name;
  QButtonGroup *security;
  QRadioButton *none, *wep, *wpa;
};
