// Generation of the installation script (VarnelScript, one command per
// line) from the wizard's answers.  buildScript is a pure function of its
// inputs apart from the passphrase hashes' fresh salts.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "answers.h"

// One entry of the mount-point page.
struct MountEntry {
  QString partition;  // partition node
  QString mountPoint;
  bool format = false;
  QString fsType;
};

// One row of the accounts page.
struct AccountEntry {
  QString userName;
  QString personalName;
  QString passphrase;
  bool admin = false;
  QString avatarPath;
};

// What the generator reads from the wizard's fields and pages.
struct PageAnswers {
  QString hostname;
  QString rootPassphrase;
  int keymapRow = -1;  // row in keyboardLayouts
  QString timeZone;
  QVector<MountEntry> mounts;
  QVector<AccountEntry> accounts;  // in row order
};

struct ScriptResult {
  bool ok = false;
  QString text;   // the script, lines joined by "\n", no final newline
  QString error;  // why no script was made, for the user
};

// Returns a "$6$" crypt text for a passphrase, or an empty string when it
// could not be hashed.
using PassphraseHasher = std::function<QString(const QString &)>;
QString defaultPassphraseHasher(const QString &passphrase);

ScriptResult buildScript(const VarnelAnswers &answers, const PageAnswers &pages,
                         const PassphraseHasher &hasher = defaultPassphraseHasher);

QString partitionPath(const QString &disk, int n);
QStringList disklabelLines(const QString &disk, VarnelAnswers::Arch arch,
                           VarnelAnswers::Subarch subarch, int &counter);
QStringList bootPartitionLines(const QString &disk, VarnelAnswers::Arch arch,
                               VarnelAnswers::Subarch subarch, int &counter);
QString desktopPackages(VarnelAnswers::Desktop desktop);
QString extraPackages(VarnelAnswers::Desktop desktop);
// The "fs" (when formatting) and "mount" lines of the mount entries.
QStringList mountLines(const QVector<MountEntry> &mounts);
