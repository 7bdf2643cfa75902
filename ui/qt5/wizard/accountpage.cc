/*
 * Collects up to four user accounts and checks them in two stages. While the user types, each row
 * reports changes through validityChanged, which the page passes on as completeChanged; that makes
 * the wizard ask isComplete again and refreshes the problem text. Only when the page is left does
 * validatePage check the usernames themselves for reserved, malformed and repeated ones. A page
 * that passes gets a new commit page put behind it, so that its summary reflects the current
 * answers.
 */
#include "accountpage.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "commitpage.h"
#include "rootpage.h"
#include "varnelwizard.h"

const char kAvatarDirectory[] = "/usr/share/user-manager/avatars";

// Entries must be in lower case, since reservedName folds the name before looking it up.
const QSet<QByteArray> reservedUsers = {
    "root", "bin", "daemon", "adm", "lp", "sync", "shutdown", "halt",
    "mail", "news", "uucp", "operator", "man", "postmaster", "cron", "ftp",
    "sshd", "at", "squid", "xfs", "games", "postgres", "cyrus", "vpopmail",
    "utmp", "catchlog", "alias", "qmaild", "qmailp", "qmailq", "qmailr",
    "qmails", "qmaill", "ntp", "smmsp", "guest", "nobody"};

// Group names are barred as usernames too: "wheel" is refused although it is not among the users
// above.
const QSet<QByteArray> reservedGroups = {
    "root", "bin", "daemon", "sys", "adm", "tty", "disk", "lp", "mem",
    "kmem", "wheel", "floppy", "mail", "news", "uucp", "man", "cron",
    "console", "audio", "cdrom", "dialout", "ftp", "sshd", "input", "at",
    "tape", "video", "netdev", "readproc", "squid", "xfs", "kvm", "games",
    "lurkset", "postgres", "cdrw", "usb", "vpopmail", "users", "catchlog",
    "ntp", "nofiles", "qmail", "qmaill", "smmsp", "locate", "abuild", "utmp",
    "ping", "nogroup", "nobody"};

namespace {

constexpr int kMaxUsername = 32;

}  // namespace

bool reservedName(const QString &name) {
  // "Root" would be a second root to every tool that folds case.
  const QByteArray lower = name.toLower().toUtf8();
  return reservedUsers.contains(lower) || reservedGroups.contains(lower);
}

// Accepts 1 to 32 characters. "_x-1" passes; "1ab" and "-ab" fail because a digit or hyphen may
// not come first.
bool validUsername(const QString &name) {
  if (name.isEmpty() || name.size() > kMaxUsername) return false;
  const QChar first = name[0];
  if (!((first >= 'a' && first <= 'z') || first == '_')) return false;
  for (QChar c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

// Joins the initials of all words but the last to the last word: "Ada Mary Byron" gives "ambyron",
// and "Ada" gives "ada". The result is only a proposal and may be invalid: accented letters are
// kept, and validUsername refuses them.
QString suggestedUsername(const QString &personalName) {
  const QString lower =
      personalName.normalized(QString::NormalizationForm_KC).toLower();
  const QStringList words = lower.split(' ', Qt::SkipEmptyParts);
  QString suggestion;
  if (words.size() >= 2) {
    for (int i = 0; i + 1 < words.size(); ++i) suggestion += words[i].left(1);
    suggestion += words.last();
  } else {
    suggestion = lower;
  }
  // A single word still carries any spaces typed around it.
  suggestion.remove(' ');
  return suggestion.left(kMaxUsername);
}

UserAccountWidget::UserAccountWidget(QWidget *parent) : QWidget(parent) {
  userEdit = new QLineEdit(this);
  userEdit->setMaxLength(kMaxUsername);
  userEdit->setPlaceholderText(tr("Username"));
  userEdit->setToolTip(tr("Used to identify this user; letters and numbers only"));
  userEdit->setWhatsThis(tr("This name will be used to identify this user to "
                            "the computer.  It must contain only letters and "
                            "numbers."));

  nameEdit = new QLineEdit(this);
  QFont font = nameEdit->font();
  font.setPointSize(font.pointSize() + 2);
  nameEdit->setFont(font);
  nameEdit->setPlaceholderText(tr("Personal Name"));
  nameEdit->setToolTip(tr("Used to address this user"));
  nameEdit->setWhatsThis(tr("This name will be used to address this user.  It "
                            "may be their real name, or a nickname."));

  passEdit = new QLineEdit(this);
  passEdit->setPlaceholderText(tr("Passphrase"));
  passEdit->setToolTip(tr("This user's passphrase"));
  passEdit->setWhatsThis(tr("The passphrase will be used to log in to the computer."));
  addPassphraseToggle(passEdit);

  adminBox = new QCheckBox(tr("Admin"), this);
  adminBox->setToolTip(tr("Allows this user to perform administrative tasks"));
  adminBox->setWhatsThis(tr("If ticked, allows this user to perform "
                            "administrative tasks on the computer."));

  avatarButton = new QPushButton(this);
  avatarButton->setIcon(varnelIcon("user"));
  avatarButton->setIconSize(QSize(32, 32));
  avatarButton->setToolTip(tr("Change this user's avatar"));
  avatarButton->setWhatsThis(tr("Allows you to choose the user's avatar, which "
                                "will be shown on the log in screen."));

  auto *first = new QHBoxLayout;
  first->addWidget(nameEdit, 20);
  first->addWidget(userEdit, 15);
  auto *second = new QHBoxLayout;
  second->addWidget(passEdit);
  second->addWidget(adminBox);
  auto *stack = new QVBoxLayout;
  stack->addLayout(first);
  stack->addLayout(second);
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(avatarButton);
  layout->addLayout(stack);

  connect(adminBox, &QCheckBox::stateChanged, this,
          &UserAccountWidget::validityChanged);
  // textEdited fires for typing but not for setText, so a username filled in by suggest() does not
  // count as edited. Once the user has typed here the flag stays set, even if the field is emptied
  // again.
  connect(userEdit, &QLineEdit::textEdited, this, [this] {
    emit validityChanged();
    userEdited = true;
  });
  connect(passEdit, &QLineEdit::textEdited, this,
          &UserAccountWidget::validityChanged);
  connect(nameEdit, &QLineEdit::textEdited, this, &UserAccountWidget::suggest);
  connect(avatarButton, &QPushButton::clicked, this,
          &UserAccountWidget::chooseAvatar);
}

QString UserAccountWidget::userName() const { return userEdit->text(); }
QString UserAccountWidget::personalName() const { return nameEdit->text(); }
QString UserAccountWidget::passphrase() const { return passEdit->text(); }
bool UserAccountWidget::isAdmin() const { return adminBox->isChecked(); }

// Signals even if the box already had this state, when stateChanged would stay silent; a real
// change signals twice.
void UserAccountWidget::setAdmin(bool admin) {
  adminBox->setChecked(admin);
  emit validityChanged();
}

bool UserAccountWidget::isValid() const { return problem() == NoProblem; }

// The order of the tests matters. A wholly blank row counts as unused and is fine, but a tick in
// Admin alone makes it an account that lacks names. The first problem found is the one reported.
UserAccountWidget::Problem UserAccountWidget::problem() const {
  if (userName().isEmpty() && personalName().isEmpty() && passphrase().isEmpty() &&
      !isAdmin())
    return NoProblem;
  if (userName().isEmpty() || personalName().isEmpty()) return MissingNames;
  // An account without a passphrase could not log in (or would let anyone
  // in), and one the hashing refuses could never be written.
  if (passphrase().isEmpty()) return MissingPassphrase;
  if (!hashablePassphrase(passphrase())) return LongPassphrase;
  return NoProblem;
}

// Follows the personal name keystroke by keystroke until the username has been edited by hand.
void UserAccountWidget::suggest() {
  if (!userEdited) userEdit->setText(suggestedUsername(nameEdit->text()));
  emit validityChanged();
}

void UserAccountWidget::chooseAvatar() {
  auto *dialog = new AvatarDialog;
  if (dialog->exec() == QDialog::Accepted) {
    // Cancelling skips this and keeps the earlier avatar and its icon.
    avatar = dialog->avatar();
    avatarButton->setIcon(QIcon(QPixmap(avatar)));
  }
  dialog->deleteLater();
}

AvatarDialog::AvatarDialog(QWidget *parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(tr("Choose Avatar"));
  icons = new QListWidget(this);
  icons->setViewMode(QListView::IconMode);
  icons->setGridSize(QSize(52, 52));
  icons->setIconSize(QSize(48, 48));
  // The pictures come in whatever order the directory yields them, and all are loaded before the
  // dialog appears. A missing directory gives an empty list.
  QDirIterator files(kAvatarDirectory, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    auto *item = new QListWidgetItem(QIcon(QPixmap(path)), QString(), icons);
    // The tooltip doubles as the item's data: the selection handler below reads the chosen path
    // back from it.
    item->setToolTip(path);
  }
  connect(icons, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem *> selected = icons->selectedItems();
    // Clearing the selection keeps the last path chosen.
    if (!selected.isEmpty()) chosen = selected.first()->toolTip();
  });

  auto *choose = new QPushButton(tr("Choose"), this);
  auto *cancel = new QPushButton(tr("Cancel"), this);
  connect(choose, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *buttons = new QVBoxLayout;
  buttons->setAlignment(Qt::AlignTop);
  buttons->addWidget(choose);
  buttons->addWidget(cancel);
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(icons);
  layout->addLayout(buttons);
}

AccountPage::AccountPage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("User Accounts"));
  loadWatermark("acct");
  auto *label = new QLabel(
      tr("Enter the details of up to four people who will use this computer.  "
         "You can add more later with the User Manager.  For more "
         "information, consult the User's Handbook."),
      this);
  label->setWordWrap(true);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  for (int i = 0; i < 4; ++i) {
    auto *row = new UserAccountWidget(this);
    // The first row starts as an administrator, so it is not blank and the page is incomplete
    // until the row is filled in or Admin is unticked. This runs before the row is connected, so
    // no signal reaches the page yet.
    if (i == 0) row->setAdmin(true);
    connect(row, &UserAccountWidget::validityChanged, this,
            &AccountPage::completeChanged);
    accountRows << row;
    layout->addStretch();
    layout->addWidget(row);
  }
  problemLabel = new QLabel(this);
  problemLabel->setObjectName("accountProblem");
  problemLabel->setWordWrap(true);
  layout->addWidget(problemLabel);
  // Connected only once problemLabel exists, because showProblem writes to it. The direct call
  // below gives the initial text, as nothing has been signalled so far.
  connect(this, &QWizardPage::completeChanged, this, [this] { showProblem(); });
  showProblem();
}

void AccountPage::showProblem() {
  QString text;
  // Stops at the first row with a problem, so one message shows at a time; rows are numbered from
  // 1 for the user.
  for (int i = 0; i < accountRows.size() && text.isEmpty(); ++i) {
    const int number = i + 1;
    switch (accountRows[i]->problem()) {
      case UserAccountWidget::NoProblem: break;
      case UserAccountWidget::MissingNames:
        text = tr("Account %1 needs a personal name and a username.  To "
                  "leave it out, clear it and untick Admin.")
                   .arg(number);
        break;
      case UserAccountWidget::MissingPassphrase:
        text = tr("Account %1 needs a passphrase to log in with.").arg(number);
        break;
      case UserAccountWidget::LongPassphrase:
        text = tr("The passphrase of account %1 is too long: it may take at "
                  "most %2 bytes.")
                   .arg(number)
                   .arg(kMaxPassphraseBytes);
        break;
    }
  }
  problemLabel->setText(text);
  problemLabel->setVisible(!text.isEmpty());
}

// Four blank rows with Admin unticked are complete as well, so the page can be passed without
// creating an account.
bool AccountPage::isComplete() const {
  for (const UserAccountWidget *row : accountRows)
    if (!row->isValid()) return false;
  return true;
}

// Blank rows are included as entries with empty names, so a caller has to skip them itself.
QVector<AccountEntry> AccountPage::accounts() const {
  QVector<AccountEntry> entries;
  for (const UserAccountWidget *row : accountRows)
    entries << AccountEntry{row->userName(), row->personalName(),
                            row->passphrase(), row->isAdmin(), row->avatarPath()};
  return entries;
}

bool AccountPage::validatePage() {
  const QString title = tr("Invalid Username");
  QStringList seen;
  for (const UserAccountWidget *row : accountRows) {
    const QString name = row->userName();
    // isComplete lets a row have no username only if the whole row is blank, so nothing is lost by
    // skipping it.
    if (name.isEmpty()) continue;
    QString problem;
    // The reserved test comes first and ignores case, so "Root" is reported as reserved rather
    // than as malformed. The last test can compare exactly, because only lower-case names get that
    // far.
    if (reservedName(name))
      problem = tr("The username you have chosen (%1) is reserved by the "
                   "system.  Choose a different username.");
    else if (!validUsername(name))
      problem = tr("The username you have chosen (%1) is not valid.  A "
                   "username begins with a lower-case letter or \"_\" and "
                   "holds only lower-case letters, digits, \"_\" and \"-\".");
    else if (seen.contains(name))
      problem = tr("The username you have chosen (%1) is given to more than "
                   "one account.  Choose a different username.");
    if (!problem.isEmpty()) {
      // The %1 of whichever message was chosen is filled in here.
      QMessageBox::critical(this, title, problem.arg(name), QMessageBox::Ok);
      return false;
    }
    seen << name;
  }
  // Only a page that is passed replaces the commit page: a refused one
  // leaves the wizard's pages as they were, so the commit page, its summary
  // and its check of the running tools still follow this page.
  if (VarnelWizard *w = varnelWizard()) {
    // A fresh commit page builds its summary from the answers as they are.
    QWizardPage *old = w->page(VarnelWizard::Page_Commit);
    // QWizard refuses a second page under an id in use, so the old one must be removed before
    // setPage. Removing does not delete it; that is left to deleteLater, once control is back in
    // the event loop.
    w->removePage(VarnelWizard::Page_Commit);
    if (old) old->deleteLater();
    w->setPage(VarnelWizard::Page_Commit, new CommitPage);
  }
  return true;
}
