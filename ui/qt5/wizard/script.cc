/*
 * Turns the wizard's answers into the text of the installation script. buildScript() makes a
 * Generator, whose run() works through the topics in order and appends commands to a shared list
 * of lines. Values that could carry blanks or line breaks are checked by word() or text(), which
 * return them unchanged but record an error. Nothing stops at the first error: generation goes on
 * to the end, the earliest message is kept, and the script is handed out only if there is none.
 * Free functions work out partition names, disk labels and package sets.
 */
#include "script.h"

#include <QCoreApplication>
#include <memory>

#include "keyboardlayouts.h"
#include "passphrase.h"

QString defaultPassphraseHasher(const QString &passphrase) {
  const QByteArray bytes = passphrase.toUtf8();
  // hashPassphrase() returns an array from new[], which unique_ptr<char[]> frees with delete[].
  // Null becomes an empty string, which Generator::hash() takes as failure.
  std::unique_ptr<char[]> hash(hashPassphrase(bytes.constData()));
  return hash ? QString::fromLatin1(hash.get()) : QString();
}

// A disk name ending in a digit needs a "p" before the number: /dev/sda with 1 gives /dev/sda1,
// /dev/nvme0n1 with 1 gives /dev/nvme0n1p1.
QString partitionPath(const QString &disk, int n) {
  QString path = disk;
  if (!disk.isEmpty() && disk.back().isDigit()) path += 'p';
  return path + QString::number(n);
}

// Chooses the label type by machine: for ppc64 it depends on the subarch, and whatever the switch
// does not name gets "mbr". counter is the number of the next partition to create, shared with
// bootPartitionLines().
QStringList disklabelLines(const QString &disk, VarnelAnswers::Arch arch,
                           VarnelAnswers::Subarch subarch, int &counter) {
  QString type = "mbr";
  switch (arch) {
    case VarnelAnswers::aarch64:
    case VarnelAnswers::x86_64:
      type = "gpt";
      break;
    case VarnelAnswers::ppc:
      type = "apm";
      break;
    case VarnelAnswers::ppc64:
      if (subarch == VarnelAnswers::PowerMac)
        type = "apm";
      else if (subarch == VarnelAnswers::PowerNV)
        type = "gpt";
      break;
    default:
      break;
  }
  // An Apple partition map takes the first partition slot itself.
  if (type == "apm") ++counter;
  return {QString("disklabel %1 %2").arg(disk, type)};
}

// Writes the partitions needed for booting and leaves counter at the next free number, which the
// caller uses for the root file system. On x86_64 with /dev/sda and counter 1, the lines make
// partition 1 (bios, 1M) and partition 2 (esp, 256M), then format /dev/sda2 and mount it at
// /boot/efi; counter ends at 3.
QStringList bootPartitionLines(const QString &disk, VarnelAnswers::Arch arch,
                               VarnelAnswers::Subarch subarch, int &counter) {
  QStringList lines;
  auto partition = [&](const char *size, const char *type) {
    lines << QString("partition %1 %2 %3 %4")
                 .arg(disk, QString::number(counter), size, type);
    return partitionPath(disk, counter++);
  };
  auto fsMount = [&](const QString &node, const char *fs, const char *point) {
    lines << QString("fs %1 %2").arg(node, fs)
          << QString("mount %1 %2").arg(node, point);
  };
  const bool powerMac =
      arch == VarnelAnswers::ppc ||
      (arch == VarnelAnswers::ppc64 && subarch == VarnelAnswers::PowerMac);
  if (arch == VarnelAnswers::aarch64) {
    fsMount(partition("256M", "esp"), "vfat", "/boot/efi");
  } else if (arch == VarnelAnswers::x86_64) {
    partition("1M", "bios");
    fsMount(partition("256M", "esp"), "vfat", "/boot/efi");
  } else if (powerMac) {
    fsMount(partition("16M", "boot"), "hfs+", "/boot/grub");
  } else if (arch == VarnelAnswers::ppc64) {
    // The prep partition gets no file system or mount, and PowerNV gets no boot partition at all,
    // so counter is unchanged there.
    if (subarch != VarnelAnswers::PowerNV) partition("10M", "prep");
  } else {
    fsMount(partition("256M", "boot"), "ext2", "/boot");
  }
  return lines;
}

QString desktopPackages(VarnelAnswers::Desktop desktop) {
  switch (desktop) {
    case VarnelAnswers::LXQt:
      return "pelmora-lxqt-theme lxqt-desktop";
    case VarnelAnswers::MATE:
      return "pelmora-mate-theme mate-complete";
    case VarnelAnswers::XFCE:
      return "xfce-desktop xfce-plugins";
    default:
      return "pelmora-kde-theme plasma-desktop";
  }
}

QString extraPackages(VarnelAnswers::Desktop desktop) {
  switch (desktop) {
    case VarnelAnswers::LXQt:
      return "x11 kde-games kde-graphics kde-multimedia kde-utilities "
             "calligra trojita";
    case VarnelAnswers::MATE:
      return "x11 abiword olvatmeric";
    case VarnelAnswers::XFCE:
      return "x11";
    default:
      return "x11 kde calligra";
  }
}

QStringList mountLines(const QVector<MountEntry> &mounts) {
  QStringList lines;
  for (const MountEntry &entry : mounts) {
    // Formatting must come before mounting the same partition; an entry without it is mounted with
    // its present contents.
    if (entry.format)
      lines << QString("fs %1 %2").arg(entry.partition, entry.fsType);
    lines << QString("mount %1 %2").arg(entry.partition, entry.mountPoint);
  }
  return lines;
}

namespace {

QString tr(const char *text) {
  return QCoreApplication::translate("VarnelWizard", text);
}

// A line break in any value, or a blank in a value that is one word of its
// line, would change the commands the script holds.
bool isLineBreak(QChar c) {
  return c == '\n' || c == '\r' || c == '\v' || c == '\f' ||
         c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
}

class Generator {
 public:
  Generator(const VarnelAnswers &a, const PageAnswers &p,
            const PassphraseHasher &h)
      : answers(a), pages(p), hasher(h) {}

  ScriptResult run();

 private:
  // Checks one value; the first offending value becomes the error.
  const QString &word(const QString &value, const QString &what) {
    // Once an error is set, further values are not examined, so the first message survives.
    // QChar::isSpace() also covers line breaks; an empty value passes.
    if (error.isEmpty()) {
      for (QChar c : value) {
        if (c.isSpace()) {
          refuse(value, what);
          break;
        }
      }
    }
    return value;
  }
  QString word(const QByteArray &value, const QString &what) {
    return word(QString::fromUtf8(value), what);
  }
  // For a value that ends its line, as the personal name does: blanks are allowed there, but a
  // line break would start a new command.
  const QString &text(const QString &value, const QString &what) {
    if (error.isEmpty()) {
      for (QChar c : value) {
        if (isLineBreak(c)) {
          refuse(value, what);
          break;
        }
      }
    }
    return value;
  }
  void refuse(const QString &value, const QString &what) {
    error = tr("The %1 \"%2\" contains a blank or a line break, which the "
               "installation script cannot hold.  Change it and choose "
               "Install again.")
                .arg(what, value);
  }
  QString hash(const QString &passphrase, const QString &owner) {
    const QString result = hasher(passphrase);
    if (result.isEmpty() && error.isEmpty())
      error = tr("The passphrase of %1 could not be hashed, so the "
                 "installation script was not written.  Choose Install to "
                 "try again.")
                  .arg(owner);
    return result;
  }

  void network();
  void disks();
  void software();
  void accounts();

  // References, not copies: the arguments must outlive the Generator. buildScript() ensures this
  // by using it within a single expression.
  const VarnelAnswers &answers;
  const PageAnswers &pages;
  const PassphraseHasher &hasher;
  QStringList lines;
  QString error;
};

void Generator::network() {
  if (!answers.network) {
    lines << "network false";
    return;
  }
  lines << "network true"
        << "pkginstall iproute2 netifrc";
  const QString iface =
      word(answers.chosen_auto_iface, tr("network interface"));
  if (answers.net_dhcp) {
    lines << "netaddress " + iface + " dhcp"
          << "pkginstall dhcpcd";
    return;
  }
  // Pointers let one loop serve both families, IPv6 first; either, both or neither may be in use.
  for (const StaticAddress *family : {&answers.ipv6, &answers.ipv4}) {
    if (!family->use) continue;
    QString line = "netaddress " + iface + " static " +
                   word(family->address, tr("address")) + " " +
                   word(family->prefix, tr("prefix length"));
    if (!family->gateway.isEmpty())
      line += " " + word(family->gateway, tr("gateway"));
    lines << line << "nameserver " + word(family->dns, tr("name server"));
  }
}

void Generator::disks() {
  const QString disk = word(answers.chosen_disk, tr("disk"));
  if (!disk.isEmpty() && answers.erase) {
    // n runs through the helpers so that root takes the number after the label and boot
    // partitions. On x86_64 with a new label and boot loader it is 3; for a PowerMac the label
    // takes 1, boot is 2 and root is again 3.
    int n = 1;
    if (answers.new_disklabel)
      lines << disklabelLines(disk, answers.arch, answers.subarch, n);
    if (answers.bootloader)
      lines << bootPartitionLines(disk, answers.arch, answers.subarch, n);
    const QString root = partitionPath(disk, n);
    lines << QString("partition %1 %2 fill").arg(disk, QString::number(n))
          << QString("fs %1 ext4").arg(root) << QString("mount %1 /").arg(root);
    return;
  }
  // Without a disk to erase, the entries of the mount page decide. mountLines() does no checks, so
  // each value that will be written is tested first; fsType matters just when formatting.
  for (const MountEntry &entry : pages.mounts) {
    word(entry.partition, tr("partition"));
    word(entry.mountPoint, tr("mount point"));
    if (entry.format) word(entry.fsType, tr("file system"));
  }
  lines << mountLines(pages.mounts);
}

void Generator::software() {
  const QStringList compact = {
      "pkginstall pelmora-base netsurf featherpad sddm x11",
      "pkginstall " + desktopPackages(answers.desktop), "svcenable elogind",
      "svcenable sddm"};
  // The standard set contains the compact one, and the mobile set adds to the standard one, so a
  // change to compact reaches all three.
  const QStringList standard = QStringList{
      "pkginstall pelmora-base-posix bluez docs firefox-esr",
      "pkginstall " + extraPackages(answers.desktop),
      "svcenable bluetooth"} + compact;
  switch (answers.pkgtype) {
    case VarnelAnswers::Mobile:
      lines << "pkginstall pm-utils pm-quirks powerdevil upower" << standard;
      break;
    case VarnelAnswers::Standard:
      lines << standard;
      break;
    case VarnelAnswers::Compact:
      lines << compact;
      break;
    case VarnelAnswers::TextOnly:
      lines << "pkginstall pelmora-base links tmux";
      break;
    case VarnelAnswers::Custom:
      lines << "pkginstall pelmora-base-posix";
      if (!answers.selected_packages.isEmpty()) {
        // The tree appends a category's packages each time it is checked,
        // so a name may be listed more than once; it is installed once.
        QStringList packages = answers.selected_packages;
        packages.removeDuplicates();
        for (const QString &name : packages) word(name, tr("package name"));
        lines << "pkginstall " + packages.join(' ');
      }
      if (answers.selected_packages.contains("sddm"))
        lines << "svcenable elogind"
              << "svcenable sddm";
      break;
  }
}

void Generator::accounts() {
  for (const AccountEntry &row : pages.accounts) {
    // The first row without a user name ends the list; rows after it are ignored even if filled
    // in.
    if (row.userName.isEmpty()) break;
    const QString &user = word(row.userName, tr("user name"));
    const QString hashed = hash(row.passphrase, user);
    lines << "username " + user
          << "useralias " + user + " " +
                 text(row.personalName, tr("personal name"))
          << "userpw " + user + " " + hashed
          << "usergroups " + user + " " +
                 (row.admin ? "users,lp,audio,cdrom,cdrw,video,games,usb,kvm,"
                              "wheel"
                            : "users,lp,audio,cdrom,cdrw,video,games");
    if (!row.avatarPath.isEmpty())
      lines << "usericon " + user + " " + word(row.avatarPath, tr("avatar"));
  }
}

ScriptResult Generator::run() {
  network();
  lines << "hostname " + word(pages.hostname, tr("host name"));

  // Indexed by the enum value, so the order must match the Arch enumerators; the range test below
  // keeps UnknownCPU and values outside from reading past the table.
  static const char *const archNames[] = {
      "aarch64", "armv7", "mips", "mips64", "mipsel",
      "mips64el", "pmmx", "ppc", "ppc64", "x86_64"};
  if (answers.arch >= VarnelAnswers::aarch64 &&
      answers.arch < VarnelAnswers::UnknownCPU)
    lines << QString("arch ") + archNames[answers.arch];

  for (const QString &url : answers.repositories)
    lines << QString("repository %1").arg(word(url, tr("repository URL")));
  for (const QString &url : answers.signing_keys)
    lines << QString("signingkey %1").arg(word(url, tr("signing key URL")));

  disks();
  lines << "version " + word(answers.version, tr("version"));
  software();
  lines << "pkginstall openrc";
  // chosen_disk needs no second check here: disks() has already passed it through word().
  if (answers.bootloader)
    lines << "bootloader " + QString::fromUtf8(answers.chosen_disk)
          << "pkginstall dracut dravo-boot";
  // Values other than 0 and 1 write no package line, here and for the init system.
  if (answers.binsh == 0)
    lines << "pkginstall dash-binsh";
  else if (answers.binsh == 1)
    lines << "pkginstall bash-binsh";
  if (answers.init == 0)
    lines << "pkginstall s6-linux-init";
  else if (answers.init == 1)
    lines << "pkginstall sysvinit";
  if (answers.eudev)
    lines << "pkginstall eudev"
          << "svcenable udev boot"
          << "svcenable udev-trigger boot";
  else
    lines << "pkginstall mdevd"
          << "svcenable mdevd boot";
  lines << "pkginstall sysklogd"
        << "svcenable sysklogd";
  const QString kernel = word(answers.kernel, tr("kernel package"));
  lines << "pkginstall " + kernel + " " + kernel + "-modules";
  lines << "rootpw " + hash(pages.rootPassphrase, "root");
  lines << "language en_US.UTF-8"
        << "rootshell /bin/zsh";

  // The keyboard field is a row of the layout table in code order.
  const unsigned row = unsigned(pages.keymapRow);
  if (row < unsigned(keyboardLayouts.size())) {
    lines << "keymap " + QString::fromUtf8((keyboardLayouts.constBegin() + int(row)).key());
  } else if (error.isEmpty()) {
    error = tr("No keyboard layout has been chosen.");
  }

  lines << (answers.firmware ? "firmware true" : "firmware false");
  lines << "timezone " + word(pages.timeZone, tr("time zone"));
  accounts();

  ScriptResult result;
  // All or nothing: with an error the collected lines are discarded, so a script with a missing
  // hash or a broken command never reaches the caller.
  if (!error.isEmpty()) {
    result.error = error;
    return result;
  }
  result.ok = true;
  result.text = lines.join('\n');
  return result;
}

}  // namespace

ScriptResult buildScript(const VarnelAnswers &answers, const PageAnswers &pages,
                         const PassphraseHasher &hasher) {
  return Generator(answers, pages, hasher).run();
}
