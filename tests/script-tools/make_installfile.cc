// Writes an install file made by the wizard's own script generator for one
// of a few answer sets, so that tests can load what the wizard writes.
//   make-installfile NAME > installfile
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "keyboardlayouts.h"
#include "script.h"

namespace {

using A = VarnelAnswers;

int keymapRow(const char *code) {
  int row = 0;
  for (auto it = keyboardLayouts.constBegin(); it != keyboardLayouts.constEnd(); ++it, ++row)
    if (it.key() == code) return row;
  return -1;
}

// DHCP on eth0, an erased x86_64 disk with a new label and a boot loader,
// Compact with KDE, one account.
void dhcpErase(A &a, PageAnswers &p) {
  a.network = true;
  a.net_dhcp = true;
  a.chosen_auto_iface = "eth0";
  a.arch = A::x86_64;
  a.chosen_disk = "/dev/sda";
  a.erase = true;
  a.new_disklabel = true;
  a.bootloader = true;
  a.pkgtype = A::Compact;
  a.desktop = A::KDE;
  a.firmware = false;
  p.hostname = "box1";
  p.rootPassphrase = "rootsecret";
  p.keymapRow = keymapRow("us");
  p.timeZone = "UTC";
  p.accounts = {{"anna", "Anna Berg", "annapw", false, ""}};
}

// Manual addressing of both families (no IPv4 gateway), repositories and a
// signing key, a ppc64 PowerMac disk on NVMe, the Mobile set with XFCE, an
// administrator with a picture and a second account.
void staticPowerMac(A &a, PageAnswers &p) {
  a.network = true;
  a.net_dhcp = false;
  a.chosen_auto_iface = "enp1s0";
  a.ipv6 = {true, "2001:db8::5", "64", "2001:db8::1", "2001:db8::53"};
  a.ipv4 = {true, "192.0.2.5", "24", "", "192.0.2.53"};
  a.repositories = QStringList{"https://mirror.example.org/pelmora/system",
                               "https://mirror.example.org/pelmora/user"};
  a.signing_keys = QStringList{"https://mirror.example.org/keys/pelmora.pub"};
  a.arch = A::ppc64;
  a.subarch = A::PowerMac;
  a.chosen_disk = "/dev/nvme0n1";
  a.erase = true;
  a.new_disklabel = true;
  a.bootloader = true;
  a.pkgtype = A::Mobile;
  a.desktop = A::XFCE;
  a.binsh = 1;
  a.init = 1;
  p.hostname = "pocket.example.org";
  p.rootPassphrase = "another root secret";
  p.keymapRow = keymapRow("de");
  p.timeZone = "Europe/Berlin";
  p.accounts = {{"kai", "Kai von Brandt", "kaipw", true,
                 "/usr/share/user-manager/avatars/cat.png"},
                {"lena", "Lena", "lenapw", false, ""}};
}

// No networking, partitions chosen on the mount page, no known
// architecture, a custom selection with sddm, mdevd, no accounts.
void offlineMounts(A &a, PageAnswers &p) {
  a.network = false;
  a.arch = A::UnknownCPU;
  a.erase = false;
  a.bootloader = false;
  a.pkgtype = A::Custom;
  a.selected_packages = QStringList{"sddm", "vim", "git"};
  a.eudev = false;
  p.hostname = "offline";
  p.rootPassphrase = "offline root";
  p.keymapRow = keymapRow("us");
  p.timeZone = "America/Argentina/Buenos_Aires";
  p.mounts = {{"/dev/sda1", "/", true, "xfs"},
              {"/dev/sda2", "/home", false, ""},
              {"/dev/sdb1", "/srv", true, "ext3"}};
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  struct Set {
    const char *name;
    void (*fill)(A &, PageAnswers &);
  } sets[] = {{"dhcp-erase", dhcpErase},
              {"static-powermac", staticPowerMac},
              {"offline-mounts", offlineMounts}};
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-installfile NAME\n");
    return 2;
  }
  for (const Set &s : sets) {
    if (std::strcmp(argv[1], s.name) != 0) continue;
    A answers;
    PageAnswers pages;
    s.fill(answers, pages);
    ScriptResult r = buildScript(answers, pages);
    if (!r.ok) {
      std::fprintf(stderr, "make-installfile: %s\n", qPrintable(r.error));
      return 1;
    }
    QByteArray text = r.text.toUtf8();
    std::fwrite(text.constData(), 1, text.size(), stdout);
    return 0;
  }
  std::fprintf(stderr, "make-installfile: no answer set %s\n", argv[1]);
  return 2;
}
