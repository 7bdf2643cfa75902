// Page 22: up to four user accounts, each with personal name, username,
// passphrase, Admin tick and avatar.
#pragma once

#include <QDialog>
#include <QSet>
#include <QString>
#include <QVector>

#include "script.h"
#include "varnelwizardpage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// System user and group names an account may not take.
extern const QSet<QByteArray> reservedUsers;
extern const QSet<QByteArray> reservedGroups;

// Whether name is reserved, in any letter case.
bool reservedName(const QString &name);

// A username: a lower-case ASCII letter or "_" first, then lower-case
// letters, digits, "_" and "-", at most 32 characters.
bool validUsername(const QString &name);

// The username suggested for a personal name: NFKC, lower case, the
// initials of all words but the last followed by the last word, no
// spaces, at most 32 characters.
QString suggestedUsername(const QString &personalName);

class UserAccountWidget : public QWidget {
  Q_OBJECT
 public:
  explicit UserAccountWidget(QWidget *parent = nullptr);

  QString userName() const;
  QString personalName() const;
  QString passphrase() const;
  bool isAdmin() const;
  QString avatarPath() const { return avatar; }
  void setAdmin(bool admin);
  // Blank, or username, personal name and a passphrase the hashing takes
  // are all given.
  bool isValid() const;
  // What keeps a row from being valid, the first that applies.
  enum Problem { NoProblem, MissingNames, MissingPassphrase, LongPassphrase };
  Problem problem() const;

 signals:
  void validityChanged();

 private:
  void suggest();
  void chooseAvatar();

  QLineEdit *userEdit;
  QLineEdit *nameEdit;
  QLineEdit *passEdit;
  QPushButton *avatarButton;
  QCheckBox *adminBox;
  QString avatar;
  bool userEdited = false;
};

class AvatarDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AvatarDialog(QWidget *parent = nullptr);
  QString avatar() const { return chosen; }

 private:
  QListWidget *icons;
  QString chosen;
};

// The avatar directory the dialog lists.
extern const char kAvatarDirectory[];

class AccountPage : public VarnelWizardPage {
 public:
  explicit AccountPage(QWidget *parent = nullptr);
  bool isComplete() const override;
  bool validatePage() override;
  // The account rows in display order.
  QVector<AccountEntry> accounts() const;
  const QVector<UserAccountWidget *> &rows() const { return accountRows; }

 private:
  // Says on the page why Continue is disabled (hidden while complete).
  void showProblem();

  QVector<UserAccountWidget *> accountRows;
  QLabel *problemLabel;
};
