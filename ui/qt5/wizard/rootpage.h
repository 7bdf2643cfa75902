// Page 21: the root passphrase, typed twice; and the show/hide action that
// the passphrase edits of the accounts page use as well.
#pragma once

#include <QString>

#include "varnelwizardpage.h"

class QLabel;
class QLineEdit;

// Puts the show/hide passphrase action at the trailing end of edit and
// starts it in password echo.
void addPassphraseToggle(QLineEdit *edit);

// The longest passphrase the hashing takes, in UTF-8 bytes.
constexpr int kMaxPassphraseBytes = 256;

// Whether the hashing can take passphrase.
bool hashablePassphrase(const QString &passphrase);

// Registers the field "rootpw".  Complete when the passphrase has at least
// 8 text units, can be hashed, and the confirmation equals it.
class RootPassphrasePage : public VarnelWizardPage {
 public:
  explicit RootPassphrasePage(QWidget *parent = nullptr);
  bool isComplete() const override;

 private:
  QLineEdit *passphrase;
  QLineEdit *confirm;
  QLabel *tooLong;
};
