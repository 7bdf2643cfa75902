// Frameless "Loading..." dialog shown while the wizard is built; Esc and
// Enter cannot close it, only the program hides it.
#pragma once

#include <QDialog>

class QLabel;
class QVBoxLayout;

class WaitDialog : public QDialog {
 public:
  explicit WaitDialog(QWidget *parent = nullptr);

  void accept() override {}
  void reject() override {}

 private:
  QVBoxLayout *layout;
  QLabel *label;
};
