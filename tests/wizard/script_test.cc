// The installation script made from answer records, byte for byte.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <clocale>
#include <cstdlib>

#include "keyboardlayouts.h"
#include "script.h"

namespace {

// Feeds buildScript a complete, valid set of answers with some fields changed, and compares the
// text it returns with a list of expected lines. Example supplies the starting answers, an entry
// of a table changes a fresh copy, and script() passes it on with fakeHash, so that the text is
// the same on each run. Lines shared between cases come from commonEnd and the constant lists, so
// an edit there moves several cases together. Other tests call the partition and package functions
// directly, or check that a bad value or a failed hash leaves an error and no text.
struct LcAll {
  LcAll() {
    // A static object's constructor does this, so it happens before main and before any test. The
    // order matters: setlocale with an empty name reads the environment, where LC_ALL overrides
    // LANG and the single LC_ variables. The other way round, the process would keep the locale of
    // the machine it runs on.
    setenv("LC_ALL", "C", 1);
    setlocale(LC_ALL, "");
  }
} lcAll;

using A = VarnelAnswers;

// Stands in for the random salts: the text shows which passphrase was hashed.
QString fakeHash(const QString &passphrase) { return "$6$salt$" + passphrase; }

// Counts in iteration order, because PageAnswers holds the layout as a row number and not as a
// code. An unknown code gives -1, which buildScript refuses, so a misspelt code in a case shows up
// as a refused script and not as a wrong keymap line.
int keymapRow(const char *code) {
  int row = 0;
  for (auto it = keyboardLayouts.constBegin(); it != keyboardLayouts.constEnd();
       ++it, ++row)
    if (it.key() == code) return row;
  return -1;
}

// The worked example: DHCP on eth0, one x86_64 disk erased with a new label
// and a boot loader, Compact with KDE, one account.
struct Example {
  A answers;
  PageAnswers pages;
  Example() {
    answers.network = true;
    answers.net_dhcp = true;
    answers.chosen_auto_iface = "eth0";
    answers.arch = A::x86_64;
    answers.chosen_disk = "/dev/sda";
    answers.erase = true;
    answers.new_disklabel = true;
    answers.bootloader = true;
    answers.pkgtype = A::Compact;
    answers.desktop = A::KDE;
    answers.firmware = false;
    pages.hostname = "box1";
    pages.rootPassphrase = "rootsecret";
    pages.keymapRow = keymapRow("us");
    pages.timeZone = "UTC";
    // Each entry holds user name, personal name, passphrase, the flag for the extra groups usb,
    // kvm and wheel, and the icon path. The blank second entry must add no lines: the first case
    // keeps this list and its script ends with anna's groups.
    pages.accounts = {{"anna", "Anna Berg", "annapw", false, ""},
                      {"", "", "", false, ""}};
  }
};

const QStringList kTail = {
    "pkginstall openrc",
};

// EXPECT_TRUE does not stop the test, so after a refusal the reason is printed and the caller's
// comparison then fails too. Meant for answers that have to be accepted; the tests of refused
// input call buildScript themselves.
QString script(const A &answers, const PageAnswers &pages) {
  const ScriptResult r = buildScript(answers, pages, fakeHash);
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  return r.text;
}

// Lines from the first "pkginstall openrc" on that the example shares with
// most cases.
QStringList commonEnd(const QString &disk, bool bootloader = true) {
  QStringList l = {"pkginstall openrc"};
  // Without a boot loader two lines go, not one: dracut and dravo-boot are installed only with it.
  // The disk name is not used then, so a caller may pass an empty one.
  if (bootloader) l << "bootloader " + disk << "pkginstall dracut dravo-boot";
  // These lines hold for the example's root passphrase, shell, init, device manager and kernel. A
  // case that changes one of them has to write its list out.
  l << "pkginstall dash-binsh"
    << "pkginstall s6-linux-init"
    << "pkginstall eudev"
    << "svcenable udev boot"
    << "svcenable udev-trigger boot"
    << "pkginstall sysklogd"
    << "svcenable sysklogd"
    << "pkginstall dravo-kernel dravo-kernel-modules"
    << "rootpw $6$salt$rootsecret"
    << "language en_US.UTF-8"
    << "rootshell /bin/zsh";
  return l;
}

const QStringList kCompactKde = {
    "pkginstall pelmora-base netsurf featherpad sddm x11",
    "pkginstall pelmora-kde-theme plasma-desktop", "svcenable elogind",
    "svcenable sddm"};

// The partition number runs on from the boot partitions: on x86_64 bios takes 1 and esp takes 2,
// so the root partition that fills the rest is 3. The bios partition gets no fs or mount line.
const QStringList kErasedSdaX86 = {
    "disklabel /dev/sda gpt",         "partition /dev/sda 1 1M bios",
    "partition /dev/sda 2 256M esp",  "fs /dev/sda2 vfat",
    "mount /dev/sda2 /boot/efi",      "partition /dev/sda 3 fill",
    "fs /dev/sda3 ext4",              "mount /dev/sda3 /"};

// change edits a fresh Example in place, so a case states what differs from it and inherits the
// rest. expected has one script line per entry, without line feeds.
struct Case {
  const char *name;
  std::function<void(A &, PageAnswers &)> change;
  QStringList expected;
};

std::vector<Case> cases() {
  std::vector<Case> c;
  // Changes nothing, so it pins the script of Example itself. In the last entry two string
  // literals stand without a comma and form one item; a comma there would split the usergroups
  // line in two.
  c.push_back({"wired DHCP on one erased disk",
               [](A &, PageAnswers &) {},
               QStringList{"network true", "pkginstall iproute2 netifrc",
                           "netaddress eth0 dhcp", "pkginstall dhcpcd",
                           "hostname box1", "arch x86_64"} +
                   kErasedSdaX86 + QStringList{"version stable"} + kCompactKde +
                   commonEnd("/dev/sda") +
                   QStringList{"keymap us", "firmware false", "timezone UTC",
                               "username anna", "useralias anna Anna Berg",
                               "userpw anna $6$salt$annapw",
                               "usergroups anna "
                               "users,lp,audio,cdrom,cdrw,video,games"}});

  c.push_back(
      {"static addresses, manual partitions and mount points",
       [](A &a, PageAnswers &p) {
         a.net_dhcp = false;
         a.chosen_auto_iface = "enp3s0";
         a.ipv4 = {true, "192.168.1.20", "24", "192.168.1.1", "192.168.1.1"};
         // The fourth field is the gateway. It is blank here, so the netaddress line ends after
         // the prefix length 64, while the IPv4 line goes on with 192.168.1.1. The IPv6 lines come
         // first in the script.
         a.ipv6 = {true, "2001:db8::20", "64", "", "2001:db8::1"};
         // new_disklabel is still true from Example, but with erase off no disklabel or partition
         // line may appear.
         a.erase = false;
         a.arch = A::aarch64;
         a.chosen_disk = "/dev/mmcblk0";
         a.repositories = QStringList{"https://mirror.example/main",
                           "https://mirror.example/extra"};
         a.signing_keys = QStringList{"https://mirror.example/key.pub"};
         a.version = "2.0";
         // The flag decides about formatting. The entries with true get an fs line before their
         // mount line; /boot/efi, with false, is only mounted, and its vfat is not written. The
         // script keeps the order of this list.
         p.mounts = {{"/dev/mmcblk0p2", "/", true, "ext4"},
                     {"/dev/mmcblk0p1", "/boot/efi", false, "vfat"},
                     {"/dev/sdb1", "/home", true, "xfs"}};
         p.keymapRow = keymapRow("de");
         p.timeZone = "Europe/Berlin";
         p.accounts.clear();
       },
       QStringList{"network true", "pkginstall iproute2 netifrc",
                   "netaddress enp3s0 static 2001:db8::20 64",
                   "nameserver 2001:db8::1",
                   "netaddress enp3s0 static 192.168.1.20 24 192.168.1.1",
                   "nameserver 192.168.1.1", "hostname box1", "arch aarch64",
                   "repository https://mirror.example/main",
                   "repository https://mirror.example/extra",
                   "signingkey https://mirror.example/key.pub",
                   "fs /dev/mmcblk0p2 ext4", "mount /dev/mmcblk0p2 /",
                   "mount /dev/mmcblk0p1 /boot/efi", "fs /dev/sdb1 xfs",
                   "mount /dev/sdb1 /home", "version 2.0"} +
           kCompactKde + commonEnd("/dev/mmcblk0") +
           QStringList{"keymap de", "firmware false",
                       "timezone Europe/Berlin"}});

  c.push_back(
      {"Wi-Fi, erase without a new label on an NVMe disk, Mobile with XFCE",
       [](A &a, PageAnswers &p) {
         a.chosen_auto_iface = "wlan0";
         // A wireless interface gets the same kind of lines as a wired one: netaddress wlan0 dhcp
         // here, netaddress eth0 dhcp in the first case.
         a.interfaces = {{"wlan0", {InterfaceType::Wireless, ""}}};
         a.chosen_disk = "/dev/nvme0n1";
         // With no new label the partitions are still numbered from 1, so boot is nvme0n1p1 and
         // root is nvme0n1p2.
         a.new_disklabel = false;
         a.arch = A::armv7;
         // Mobile writes its own packages and the bluetooth service first, then the same
         // pelmora-base line as Compact, and the desktop packages after that.
         a.pkgtype = A::Mobile;
         a.desktop = A::XFCE;
         a.firmware = true;
         // From here on the choices replace lines inside commonEnd, which is why the expected list
         // is written in full. binsh 1 gives bash-binsh, init 1 gives sysvinit, and with eudev off
         // mdevd takes the place of eudev and its two services.
         a.binsh = 1;
         a.init = 1;
         a.eudev = false;
         // The name is used twice on one line, the second time with -modules added.
         a.kernel = "mainline-kernel";
         p.accounts.clear();
       },
       QStringList{"network true", "pkginstall iproute2 netifrc",
                   "netaddress wlan0 dhcp", "pkginstall dhcpcd",
                   "hostname box1", "arch armv7",
                   "partition /dev/nvme0n1 1 256M boot", "fs /dev/nvme0n1p1 ext2",
                   "mount /dev/nvme0n1p1 /boot", "partition /dev/nvme0n1 2 fill",
                   "fs /dev/nvme0n1p2 ext4", "mount /dev/nvme0n1p2 /",
                   "version stable",
                   "pkginstall pm-utils pm-quirks powerdevil upower",
                   "pkginstall pelmora-base-posix bluez docs firefox-esr",
                   "pkginstall x11", "svcenable bluetooth",
                   "pkginstall pelmora-base netsurf featherpad sddm x11",
                   "pkginstall xfce-desktop xfce-plugins", "svcenable elogind",
                   "svcenable sddm", "pkginstall openrc",
                   "bootloader /dev/nvme0n1", "pkginstall dracut dravo-boot",
                   "pkginstall bash-binsh", "pkginstall sysvinit",
                   "pkginstall mdevd", "svcenable mdevd boot",
                   "pkginstall sysklogd", "svcenable sysklogd",
                   "pkginstall mainline-kernel mainline-kernel-modules",
                   "rootpw $6$salt$rootsecret", "language en_US.UTF-8",
                   "rootshell /bin/zsh", "keymap us", "firmware true",
                   "timezone UTC"}});

  c.push_back(
      {"custom selection with sddm and names listed twice, networking "
       "skipped, no boot loader",
       [](A &a, PageAnswers &p) {
         // net_dhcp and the interface keep their values from Example, yet no address or dhcpcd
         // line may follow "network false".
         a.network = false;
         a.bootloader = false;
         // An unknown processor gives no arch line, an mbr label and no boot partition, so root
         // becomes partition 1.
         a.arch = A::UnknownCPU;
         // desktop is still KDE, but a custom selection writes no desktop packages. The elogind
         // and sddm services appear because sddm is among the names; the PowerMac case selects
         // nothing and has neither.
         a.pkgtype = A::Custom;
         // The tree appends a category's names again on each check.
         a.selected_packages = QStringList{"docs", "sddm", "vlc", "docs", "sddm"};
         p.accounts.clear();
       },
       QStringList{"network false", "hostname box1", "disklabel /dev/sda mbr",
                   "partition /dev/sda 1 fill", "fs /dev/sda1 ext4",
                   "mount /dev/sda1 /", "version stable",
                   "pkginstall pelmora-base-posix", "pkginstall docs sddm vlc",
                   "svcenable elogind", "svcenable sddm"} +
           commonEnd("", false) +
           QStringList{"keymap us", "firmware false", "timezone UTC"}});

  c.push_back(
      {"four user accounts",
       [](A &a, PageAnswers &p) {
         a.pkgtype = A::TextOnly;
         // The accounts cover the flag and the icon in all four combinations: the flag adds
         // usb,kvm,wheel, and an empty icon path gives no usericon line. Bob's empty passphrase is
         // hashed like the others, so his line ends right after the salt. Blanks are accepted in
         // passphrases and personal names, but not in user names.
         p.accounts = {
             {"jqpublic", "Jane Q Public", "pw one", true,
              "/usr/share/user-manager/avatars/cat.png"},
             {"bob", "Bob", "", false, ""},
             {"carla", "Carla de la Cruz", "pw3", true, ""},
             {"dan", "Dan", "pw4", false, "/usr/share/user-manager/avatars/d.png"},
         };
       },
       QStringList{"network true", "pkginstall iproute2 netifrc",
                   "netaddress eth0 dhcp", "pkginstall dhcpcd",
                   "hostname box1", "arch x86_64"} +
           kErasedSdaX86 +
           QStringList{"version stable", "pkginstall pelmora-base links tmux"} +
           commonEnd("/dev/sda") +
           QStringList{
               "keymap us", "firmware false", "timezone UTC",
               "username jqpublic", "useralias jqpublic Jane Q Public",
               "userpw jqpublic $6$salt$pw one",
               "usergroups jqpublic "
               "users,lp,audio,cdrom,cdrw,video,games,usb,kvm,wheel",
               "usericon jqpublic /usr/share/user-manager/avatars/cat.png",
               "username bob", "useralias bob Bob", "userpw bob $6$salt$",
               "usergroups bob users,lp,audio,cdrom,cdrw,video,games",
               "username carla", "useralias carla Carla de la Cruz",
               "userpw carla $6$salt$pw3",
               "usergroups carla "
               "users,lp,audio,cdrom,cdrw,video,games,usb,kvm,wheel",
               "username dan", "useralias dan Dan", "userpw dan $6$salt$pw4",
               "usergroups dan users,lp,audio,cdrom,cdrw,video,games",
               "usericon dan /usr/share/user-manager/avatars/d.png"}});

  c.push_back(
      {"ppc64 PowerMac: the label takes slot 1; accounts stop at a blank name",
       [](A &a, PageAnswers &p) {
         a.arch = A::ppc64;
         // The subarch makes the difference: ppc64 without one gets an mbr label and a prep
         // partition. With the apm label, boot is partition 2 and root is partition 3.
         a.subarch = A::PowerMac;
         a.pkgtype = A::Custom;
         // The blank name ends the list, so carl is not written although his entry is complete.
         p.accounts = {{"anna", "Anna", "a", false, ""},
                       {"", "Ghost", "g", false, ""},
                       {"carl", "Carl", "c", false, ""}};
       },
       QStringList{"network true", "pkginstall iproute2 netifrc",
                   "netaddress eth0 dhcp", "pkginstall dhcpcd",
                   "hostname box1", "arch ppc64", "disklabel /dev/sda apm",
                   "partition /dev/sda 2 16M boot", "fs /dev/sda2 hfs+",
                   "mount /dev/sda2 /boot/grub", "partition /dev/sda 3 fill",
                   "fs /dev/sda3 ext4", "mount /dev/sda3 /", "version stable",
                   "pkginstall pelmora-base-posix"} +
           commonEnd("/dev/sda") +
           QStringList{"keymap us", "firmware false", "timezone UTC",
                       "username anna", "useralias anna Anna",
                       "userpw anna $6$salt$a",
                       "usergroups anna users,lp,audio,cdrom,cdrw,video,games"}});
  return c;
}

TEST(BuildScript, WholeScripts) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.name);
    Example e;
    c.change(e.answers, e.pages);
    const QString text = script(e.answers, e.pages);
    // join puts line feeds between the lines and none after the last, so the comparison covers the
    // end of the text as well.
    EXPECT_EQ(text.toStdString(), c.expected.join('\n').toStdString());
    EXPECT_FALSE(text.endsWith('\n'));
  }
}

TEST(BuildScript, DiskLabelAndBootPartitionTables) {
  struct Row {
    A::Arch arch;
    A::Subarch sub;
    QStringList lines;  // label line, then boot lines
    int counter;        // counter after both
  };
  // The counter is the number of the next free partition. For ppc it starts at 1, the apm label
  // raises it to 2, and the boot partition takes 2 and leaves 3. PowerNV has no boot partition, so
  // it stays at 1. The last row shows that PowerMac has no effect under mips64el.
  const Row rows[] = {
      {A::aarch64, A::NoSubarch,
       {"disklabel d gpt", "partition d 1 256M esp", "fs d1 vfat",
        "mount d1 /boot/efi"},
       2},
      {A::x86_64, A::NoSubarch,
       {"disklabel d gpt", "partition d 1 1M bios", "partition d 2 256M esp",
        "fs d2 vfat", "mount d2 /boot/efi"},
       3},
      {A::ppc, A::NoSubarch,
       {"disklabel d apm", "partition d 2 16M boot", "fs d2 hfs+",
        "mount d2 /boot/grub"},
       3},
      {A::ppc64, A::PowerNV, {"disklabel d gpt"}, 1},
      {A::ppc64, A::pSeries, {"disklabel d mbr", "partition d 1 10M prep"}, 2},
      {A::ppc64, A::NoSubarch, {"disklabel d mbr", "partition d 1 10M prep"}, 2},
      {A::pmmx, A::NoSubarch,
       {"disklabel d mbr", "partition d 1 256M boot", "fs d1 ext2",
        "mount d1 /boot"},
       2},
      {A::mips64el, A::PowerMac,
       {"disklabel d mbr", "partition d 1 256M boot", "fs d1 ext2",
        "mount d1 /boot"},
       2},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(int(r.arch) * 10 + int(r.sub));
    int n = 1;
    // The label has to come first, because it may use up a number that the boot partition then
    // skips. Both calls change n, so they stand in separate statements to keep that order certain.
    QStringList lines = disklabelLines("d", r.arch, r.sub, n);
    lines << bootPartitionLines("d", r.arch, r.sub, n);
    EXPECT_EQ(lines.join('|').toStdString(), r.lines.join('|').toStdString());
    EXPECT_EQ(n, r.counter);
  }
}

TEST(BuildScript, PartitionPaths) {
  // A p goes in between when the disk name ends in a digit, as otherwise nvme0n1 and 2 would read
  // as nvme0n12. The digits of the partition number play no part: vdb and 12 give vdb12.
  EXPECT_EQ(partitionPath("/dev/sda", 2), "/dev/sda2");
  EXPECT_EQ(partitionPath("/dev/nvme0n1", 2), "/dev/nvme0n1p2");
  EXPECT_EQ(partitionPath("/dev/mmcblk0", 1), "/dev/mmcblk0p1");
  EXPECT_EQ(partitionPath("/dev/vdb", 12), "/dev/vdb12");
}

// LXQt, MATE and the extra lists occur in none of the whole scripts above, so WholeScripts would
// not notice a change to them.
TEST(BuildScript, DesktopPackageRows) {
  EXPECT_EQ(desktopPackages(A::LXQt), "pelmora-lxqt-theme lxqt-desktop");
  EXPECT_EQ(extraPackages(A::LXQt),
            "x11 kde-games kde-graphics kde-multimedia kde-utilities calligra "
            "trojita");
  EXPECT_EQ(desktopPackages(A::MATE), "pelmora-mate-theme mate-complete");
  EXPECT_EQ(extraPackages(A::MATE), "x11 abiword olvatmeric");
  EXPECT_EQ(extraPackages(A::KDE), "x11 kde calligra");
  // The value 9 gets the same packages as KDE.
  EXPECT_EQ(desktopPackages(A::Desktop(9)), "pelmora-kde-theme plasma-desktop");
}

// Blanks separate the fields of a script line and line feeds separate the lines. Written as it is,
// the personal name below would add a line "rootpw x" of its own, and the package "docs sddm"
// would read as two packages.
TEST(BuildScript, ValuesThatWouldBreakTheLineFormatAreRefused) {
  struct Bad {
    const char *what;
    std::function<void(A &, PageAnswers &)> change;
    QString named;  // the value the message must name
  };
  const Bad bad[] = {
      {"blank in a user name",
       [](A &, PageAnswers &p) { p.accounts[0].userName = "an na"; }, "an na"},
      {"line feed in a personal name",
       [](A &, PageAnswers &p) { p.accounts[0].personalName = "Anna\nrootpw x"; },
       "Anna\nrootpw x"},
      {"blank in a mount point",
       [](A &a, PageAnswers &p) {
         // Example erases the disk; manual partitioning is what brings the mount points into the
         // script.
         a.erase = false;
         p.mounts = {{"/dev/sda1", "/my data", false, ""}};
       },
       "/my data"},
      {"line feed in a version",
       [](A &a, PageAnswers &) { a.version = "stable\nrootpw x"; },
       "stable\nrootpw x"},
      {"blank in a repository URL",
       [](A &a, PageAnswers &) { a.repositories = QStringList{"https://a.example/ x"}; },
       "https://a.example/ x"},
      {"tab in a signing key URL",
       [](A &a, PageAnswers &) { a.signing_keys = QStringList{"https://k\t"}; },
       "https://k\t"},
      {"blank in a host name",
       [](A &, PageAnswers &p) { p.hostname = "box 1"; }, "box 1"},
      {"carriage return in a time zone",
       [](A &, PageAnswers &p) { p.timeZone = "UTC\r"; }, "UTC\r"},
      {"blank in a selected package",
       [](A &a, PageAnswers &) {
         a.pkgtype = A::Custom;
         a.selected_packages = QStringList{"vlc", "docs sddm"};
       },
       "docs sddm"},
  };
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.what);
    Example e;
    b.change(e.answers, e.pages);
    const ScriptResult r = buildScript(e.answers, e.pages, fakeHash);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.text.isEmpty());
    // The quotes are part of the check: the message must give the whole value, line feeds
    // included, and not just a piece of it.
    EXPECT_TRUE(r.error.contains("\"" + b.named + "\"")) << r.error.toStdString();
  }
}

TEST(BuildScript, AFailedHashRefusesTheScript) {
  struct Failing {
    const char *what;
    QString failFor;
    QString owner;
  };
  const Failing cases[] = {{"root", "rootsecret", "root"},
                           {"user", "annapw", "anna"}};
  for (const Failing &f : cases) {
    SCOPED_TRACE(f.what);
    Example e;
    const ScriptResult r =
        buildScript(e.answers, e.pages, [&](const QString &pass) {
          // An empty result is how a hasher reports failure. Only one passphrase fails here while
          // the other is hashed, so the message has to name the owner of the one that failed.
          return pass == f.failFor ? QString() : fakeHash(pass);
        });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_TRUE(r.error.contains(f.owner)) << r.error.toStdString();
  }
}

TEST(BuildScript, RealHashesAreWritten) {
  Example e;
  // With no third argument buildScript uses its own hasher. Its output cannot be known beforehand,
  // so the length and the prefix are checked instead.
  const ScriptResult r = buildScript(e.answers, e.pages);
  // Stops here on a refusal, since an empty text would pass the two checks at the end that no
  // passphrase shows.
  ASSERT_TRUE(r.ok);
  const QStringList lines = r.text.split('\n');
  // Without this count the loop would pass even if neither password line were in the script.
  int hashed = 0;
  for (const QString &line : lines) {
    if (line.startsWith("rootpw ") || line.startsWith("userpw anna ")) {
      ++hashed;
      EXPECT_EQ(line.section(' ', -1).size(), 101) << line.toStdString();
      EXPECT_TRUE(line.section(' ', -1).startsWith("$6$"));
    }
  }
  EXPECT_EQ(hashed, 2);
  EXPECT_FALSE(r.text.contains("rootsecret"));
  EXPECT_FALSE(r.text.contains("annapw"));
}

TEST(BuildScript, NoKeyboardLayoutIsRefused) {
  Example e;
  // Valid rows run from 0 to size() - 1; the rows just outside both ends are refused and the last
  // one is accepted.
  e.pages.keymapRow = -1;
  EXPECT_FALSE(buildScript(e.answers, e.pages, fakeHash).ok);
  e.pages.keymapRow = keyboardLayouts.size();
  EXPECT_FALSE(buildScript(e.answers, e.pages, fakeHash).ok);
  e.pages.keymapRow = keyboardLayouts.size() - 1;
  // The line feeds on both sides make this match the whole line and not the start of a longer
  // code.
  EXPECT_TRUE(script(e.answers, e.pages).contains("\nkeymap za\n"));
}

}  // namespace
