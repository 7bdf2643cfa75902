/*
 * Shows the page for the root passphrase and supplies the show/hide action for passphrase edits.
 * Each change of either edit makes the wizard ask isComplete() again, which decides whether the
 * user may go on; a change of the first also updates the length warning. The byte limit is tested
 * in one helper, so warning and completeness cannot disagree.
 */
#include "rootpage.h"
#include "varnelwizardpage.h"

#include <QAction>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

void addPassphraseToggle(QLineEdit *edit) {
  edit->setEchoMode(QLineEdit::Password);
  QAction *action = edit->addAction(varnelIcon("visibility"),
                                    QLineEdit::TrailingPosition);
  action->setToolTip(QObject::tr("Show the passphrase"));
  // The action's data is true while the text is hidden; the handler reads it to choose the
  // direction, then flips it along with icon, tip and echo mode.
  action->setData(true);
  QObject::connect(action, &QAction::triggered, edit, [edit, action] {
    if (action->data().toBool()) {
      action->setData(false);
      action->setIcon(varnelIcon("hint"));
      action->setToolTip(QObject::tr("Hide the passphrase"));
      edit->setEchoMode(QLineEdit::Normal);
    } else {
      action->setData(true);
      action->setIcon(varnelIcon("visibility"));
      action->setToolTip(QObject::tr("Show the passphrase"));
      edit->setEchoMode(QLineEdit::Password);
    }
  });
}

bool hashablePassphrase(const QString &passphrase) {
  // The limit counts encoded bytes, not characters: 128 two-byte letters make 256 and pass, 129
  // make 258 and do not.
  return passphrase.toUtf8().size() <= kMaxPassphraseBytes;
}

RootPassphrasePage::RootPassphrasePage(QWidget *parent)
    : VarnelWizardPage(parent) {
  setTitle(tr("Set Root Passphrase"));
  loadWatermark("acct");
  auto *label = new QLabel(
      tr("You need to set a root passphrase for this computer.\n\nThe root "
         "passphrase is used for system administration and recovery.  Be "
         "sure to write it down and keep it in a safe place.\n\nThe root "
         "passphrase must be at least 8 characters long, and can contain any "
         "mixture of letters, numbers, and symbols."),
      this);
  label->setWordWrap(true);

  passphrase = new QLineEdit(this);
  passphrase->setWhatsThis(tr("Enter your desired root passphrase here."));
  addPassphraseToggle(passphrase);
  // Without a trailing asterisk in its name the field is not mandatory in QWizard's sense;
  // isComplete() alone decides.
  registerField("rootpw", passphrase);
  confirm = new QLineEdit(this);
  confirm->setWhatsThis(
      tr("Confirm your desired root passphrase by typing it again here."));
  addPassphraseToggle(confirm);
  // QWizard re-evaluates its buttons on this signal, so both edits must send it; otherwise
  // correcting the confirmation would leave the Next button stale.
  connect(passphrase, &QLineEdit::textChanged, this,
          &RootPassphrasePage::completeChanged);
  connect(confirm, &QLineEdit::textChanged, this,
          &RootPassphrasePage::completeChanged);

  // A passphrase longer than the hashing takes could never be stored.
  tooLong = new QLabel(
      tr("The passphrase is too long: at most %1 bytes.").arg(kMaxPassphraseBytes),
      this);
  tooLong->setWordWrap(true);
  tooLong->hide();
  connect(passphrase, &QLineEdit::textChanged, this, [this](const QString &text) {
    tooLong->setVisible(!hashablePassphrase(text));
  });

  auto *form = new QFormLayout;
  form->addRow(tr("&Passphrase:"), passphrase);
  form->addRow(tr("&Confirm Passphrase:"), confirm);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addStretch();
  layout->addLayout(form);
  layout->addWidget(tooLong);
  layout->addStretch();
}

bool RootPassphrasePage::isComplete() const {
  const QString text = passphrase->text();
  return text.size() >= 8 && hashablePassphrase(text) && confirm->text() == text;
}
