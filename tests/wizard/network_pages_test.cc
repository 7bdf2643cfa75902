// The network pages of the real wizard under Xvfb: the interface probe (a
// private network namespace, faked udev records), the networking and
// interface choices, the Wi-Fi page against a fake wpa_supplicant, the DHCP
// page with a fake client and a local HTTP server, the manual page and its
// subnet box, and walks through each path to the install file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <clocale>
#include <cstring>
#include <map>
#include <cstdlib>
#include <functional>
#include <memory>

#include "common/run_program.h"
#include "common/temp_dir.h"
#include "disk_walk.h"
#include "fake_supplicant.h"
#include "keyboardlayouts.h"
#include "netprobe.h"
#include "network_fakes.h"
#include "pages.h"
#include "qt_support.h"
#include "stepprogresswidget.h"
#include "subnetbox.h"
#include "varnelhelpwindow.h"
#include "varnelwizard.h"
#include "wifidialog.h"

using wizardtest::app;
using wizardtest::onNextModal;

namespace {

// Built during static initialisation, so the C locale is in force before a test creates the
// application and compares the English texts.
struct LcAll {
  LcAll() {
    setenv("LC_ALL", "C", 1);
    setlocale(LC_ALL, "");
  }
} lcAll;

using Interfaces = QMap<QByteArray, NetworkInterface>;

const Interfaces kEth0 = {{"eth0", {InterfaceType::Ethernet, "02:11:22:33:44:55"}}};
const Interfaces kWlan0 = {{"wlan0", {InterfaceType::Wireless, "02:AA:BB:CC:DD:EE"}}};
// A QMap is ordered by key, so eth0 comes before wlan0. The tests below rely on it when they pick
// row or index 1 to get the wireless interface.
const Interfaces kBoth = {{"eth0", {InterfaceType::Ethernet, "02:11:22:33:44:55"}},
                          {"wlan0", {InterfaceType::Wireless, "02:AA:BB:CC:DD:EE"}}};

// The private /etc/varnel, /sbin, /var/run and /var/log of this test
// process (each test runs in a process of its own).
void privatePaths() {
  // The static initialiser makes the mounts once per process and keeps the outcome for later
  // calls. privateEtcVarnel has to come first, since it makes the mount namespace that
  // privateNetworkPaths mounts into; if it fails, its reason is kept and the second step is not
  // tried.
  static const std::string error = [] {
    wizardtest::ensureXvfb();
    std::string e = wizardtest::privateEtcVarnel();
    return e.empty() ? wizardtest::privateNetworkPaths() : e;
  }();
  // An ASSERT returns from this function only, so a failure is recorded here while the calling
  // test goes on.
  ASSERT_EQ(error, "");
  app();
}

// A small icon theme of our own with every icon the network pages name, so
// icons can be told apart by name and are seen in the screenshots.
void testIconTheme() {
  // The directory is never deleted, because icons may be loaded from it at any time later in the
  // process. The pointer also marks the work as done, so repeated calls return at once.
  static testkit::TempDir *dir = nullptr;
  if (dir) return;
  // Pixmaps need the application object, so it has to exist before the pictures are drawn.
  app();
  dir = new testkit::TempDir;
  const std::string theme = *dir / "pelmora-test";
  mkdir(theme.c_str(), 0755);
  mkdir((theme + "/128").c_str(), 0755);
  // One directory serves every request: the type Scalable with the range 8 to 512 lets the
  // 128-pixel pictures match whatever size in that range a page asks for.
  testkit::write_file(theme + "/index.theme",
                      "[Icon Theme]\nName=pelmora-test\nDirectories=128\n\n[128]\n"
                      "Size=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
  // The bars field is the number of coloured bars in a signal picture. It is 0 for the ordinary
  // icons and also for "signal-none", so the drawing code has to look at the name as well.
  const struct {
    const char *name;
    Qt::GlobalColor colour;
    int bars;
  } icons[] = {
      {"network-wired", Qt::darkBlue, 0},
      {"network-wireless", Qt::darkCyan, 0},
      {"network-card", Qt::darkGray, 0},
      {"network-wireless-signal-none", Qt::darkGreen, 0},
      {"network-wireless-signal-weak", Qt::darkGreen, 1},
      {"network-wireless-signal-ok", Qt::darkGreen, 2},
      {"network-wireless-signal-good", Qt::darkGreen, 3},
      {"network-wireless-signal-excellent", Qt::darkGreen, 4},
      {"list-add", Qt::green, 0},
      {"visibility", Qt::darkYellow, 0},
      {"hint", Qt::yellow, 0},
      {"dialog-warning", Qt::darkRed, 0},
  };
  for (const auto &icon : icons) {
    QPixmap picture(128, 128);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    painter.setBrush(icon.colour);
    // Ordinary icons become a plain rounded box. "network-wireless-signal-none" has no coloured
    // bars either, but its name sends it to the other branch, where it gets four grey ones.
    if (icon.bars == 0 && std::string(icon.name).find("signal") == std::string::npos) {
      painter.drawRoundedRect(8, 16, 112, 96, 16, 16);
    } else {
      for (int b = 0; b < 4; ++b) {
        painter.setBrush(b < icon.bars ? icon.colour : Qt::lightGray);
        // The bars stand on the line y = 112 and grow by 24. Bar 0 starts at x = 8, y = 88 with
        // height 24; bar 3 starts at x = 98, y = 16 with height 96.
        painter.drawRect(8 + b * 30, 112 - (b + 1) * 24, 24, (b + 1) * 24);
      }
    }
    // Painting has to end before the pixmap is saved, while the painter object itself lives on to
    // the end of the round.
    painter.end();
    picture.save(QString::fromStdString(theme + "/128/" + icon.name + ".png"));
  }
  // The search path is the directory that holds the theme's directory, and the theme name must
  // match the name of that inner directory.
  QIcon::setThemeSearchPaths({QString::fromStdString(dir->path())});
  QIcon::setThemeName("pelmora-test");
}

// The theme is in place before the wizard builds its pages.
struct IconThemeFirst {
  // Base classes are constructed before members, so a struct that derives from this one has the
  // theme installed before its wizard member is built.
  IconThemeFirst() { testIconTheme(); }
};

// The wizard shown on page id with the given interfaces.
struct AtPage : IconThemeFirst {
  VarnelWizard wizard;
  // The interfaces and the chosen one are set before show(), because showing a QWizard initialises
  // its start page, and the page may read them there. The wait is an EXPECT since a constructor
  // cannot use ASSERT, which returns a value-less result; the keys sent later need the active
  // window.
  AtPage(int id, const Interfaces &interfaces, const QByteArray &chosen = QByteArray()) {
    wizard.interfaces = interfaces;
    wizard.chosen_auto_iface = chosen;
    wizard.setStartId(id);
    wizard.show();
    wizard.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&wizard));
  }
  QWizardPage *page() { return wizard.currentPage(); }
  template <class T>
  T *child(const char *name) {
    // Looks the widget up by object name and gives null when the current page has none, so the
    // callers that use the result directly rely on the name being there.
    return page()->findChild<T *>(name);
  }
  bool nextEnabled() { return wizard.button(QWizard::NextButton)->isEnabled(); }
};

// Matches the start of the text, because some buttons go on with a description after the word, as
// in "&Automatic - my computer connects". The ampersand is part of the text. Null if no button
// matches.
QRadioButton *radio(QWizardPage *page, const QString &prefix) {
  for (QRadioButton *r : page->findChildren<QRadioButton *>())
    if (r->text().startsWith(prefix)) return r;
  return nullptr;
}

// What a modal dialog said before the test closed it.
struct Seen {
  // The shown flag tells a dialog that never came from one with empty texts.
  QString title, text;
  bool shown = false;
};

// Has to be called before the action that opens the dialog, and seen must live until the dialog
// has been closed. A modal widget that is not a message box is closed too, with its text left
// empty, so it cannot hold up the test.
void closeNextMessageBox(Seen *seen) {
  onNextModal([seen](QWidget *w) {
    seen->shown = true;
    seen->title = w->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
      seen->text = box->text();
      box->button(QMessageBox::Ok)->click();
    } else {
      w->close();
    }
  });
}

// ---------------------------------------------------------------- probe

TEST(InterfaceType, FirstMatchingRuleOfTypeTextAndPath) {
  // The kind is compared only for listed interfaces. The order of the rules shows in the virtual
  // paths: "wlan" and "bond" are listed there because their type text matches first, while a plain
  // "1" on a virtual path falls through to the path rule and is left out.
  struct Case {
    const char *type, *path;
    bool listed;
    InterfaceType kind;
  } cases[] = {
      {"1", "/sys/devices/pci0000:00/0000:00:19.0/net/eth0", true, InterfaceType::Ethernet},
      {"wlan", "/sys/devices/pci0000:00/net/wlan0", true, InterfaceType::Wireless},
      {"wlan", "/sys/devices/virtual/net/wlan1", true, InterfaceType::Wireless},
      {"bond", "/sys/devices/virtual/net/bond0", true, InterfaceType::Bonded},
      {"1", "/sys/devices/virtual/net/veth0", false, InterfaceType::Unknown},
      {"772", "/sys/devices/virtual/net/lo", false, InterfaceType::Unknown},
      // Type numbers that hold a 1 but are not Ethernet: PPP, raw 802.11.
      {"512", "/sys/devices/pci0000:00/net/ppp0", true, InterfaceType::Unknown},
      {"801", "/sys/devices/pci0000:00/net/mon0", true, InterfaceType::Unknown},
      {"wwan", "/sys/devices/pci0000:00/usb1/net/wwan0", true, InterfaceType::Unknown},
  };
  for (const Case &k : cases) {
    InterfaceType type = InterfaceType::Unknown;
    EXPECT_EQ(interfaceTypeFor(k.type, k.path, &type), k.listed) << k.type << " " << k.path;
    if (k.listed) {
      EXPECT_EQ(int(type), int(k.kind)) << k.type << " " << k.path;
    }
  }
}

// The script runs in new network and mount namespaces, so its links and mounts vanish with it. The
// shell's -e ends the script at the first failing command, which the callers then see in the exit
// status. The tool's path travels in the environment, so the script needs no quoting for it.
testkit::RunResult runProbe(const std::string &script) {
  testkit::RunOptions options;
  // The faked udev is preloaded ahead of the sanitizer runtime.
  options.env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0";
  options.env["PROBE_TOOL"] = PROBE_TOOL;
  return testkit::run_program({"unshare", "--net", "--mount", "sh", "-ec", script}, options);
}

TEST(InterfaceProbe, APrivateNamespaceOfVirtualInterfacesListsNone) {
  // The namespace's own sysfs shows lo and a veth pair, all virtual.
  const auto r = runProbe(
      "mount -t sysfs sysfs /sys\n"
      "ip link add eth0 type veth peer name peer0\n"
      "ls /sys/class/net >&2\n"
      "\"$PROBE_TOOL\"\n");
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  // The listing on stderr proves that the veth pair was there. The empty output therefore comes
  // from leaving virtual interfaces out, not from looking at an empty namespace.
  EXPECT_NE(r.err.find("peer0"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(InterfaceProbe, UdevRecordsGiveTypesAndTheKernelGivesTheAddress) {
  testkit::TempDir dir;
  const std::string record = dir / "net.umockdev";
  // Builds one record in umockdev's text form: P is the device path, E a udev property and A a
  // sysfs attribute. An empty argument leaves its line out, which is how the devices without a
  // name or a type are made. The blank line at the end closes the record.
  auto device = [](const std::string &path, const std::string &name,
                   const std::string &devtype, const std::string &type) {
    std::string s = "P: " + path + "\nE: DEVPATH=" + path + "\nE: SUBSYSTEM=net\n";
    if (!name.empty()) s += "E: INTERFACE=" + name + "\n";
    if (!devtype.empty()) s += "E: DEVTYPE=" + devtype + "\n";
    if (!type.empty()) s += "A: type=" + type + "\n";
    return s + "\n";
  };
  // The records cover the ordinary types and the ones to drop: veth9 is virtual with a plain type,
  // notype0 has no type attribute and noname0 has no INTERFACE property.
  testkit::write_file(
      record,
      device("/devices/pci0000:00/0000:00:19.0/net/eth0", "eth0", "", "1") +
          device("/devices/pci0000:00/0000:00:1c.0/net/wlan0", "wlan0", "wlan", "1") +
          device("/devices/virtual/net/bond0", "bond0", "bond", "1") +
          device("/devices/virtual/net/veth9", "veth9", "", "1") +
          device("/devices/pci0000:00/0000:00:1d.0/net/ppp0", "ppp0", "", "512") +
          device("/devices/pci0000:00/0000:00:1e.0/net/mon0", "mon0", "", "801") +
          device("/devices/pci0000:00/0000:00:1f.0/net/notype0", "notype0", "", "") +
          device("/devices/pci0000:00/0000:00:1f.1/net/noname0", "", "", "1") +
          // A second device naming eth0, later in the walk: the first stays.
          device("/devices/pci0000:00/0000:00:1f.2/net/wlan9", "eth0", "wlan", "1"));
  // eth0 is a real interface of the namespace, so its address is read.
  const auto r = runProbe(
      "ip link add eth0 type veth peer name peer0\n"
      "ip link set eth0 address 02:11:22:33:44:55\n"
      "umockdev-run -d '" + record + "' -- \"$PROBE_TOOL\"\n");
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  // Each line holds the name, the number of the interface type and the address, sorted by name.
  // Only eth0 exists in the namespace, so the others show "-" for the address. Its type is 0
  // although the later wlan9 record names eth0 as wireless, which shows that the first record
  // stays.
  EXPECT_EQ(r.out,
            "bond0 2 -\n"
            "eth0 0 02:11:22:33:44:55\n"
            "mon0 3 -\n"
            "ppp0 3 -\n"
            "wlan0 1 -\n");
  EXPECT_NE(r.err.find("notype0 skipped; no device type."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("noname0 has no interface name."), std::string::npos) << r.err;
}

// ----------------------------------------------------- networking page

TEST(NetworkingPage, TextsAndChoicesWithAndWithoutInterfaces) {
  app();
  // The page's answer depends on whether /packages exists where the test runs, so the expectations
  // about skipping follow the directory instead of assuming either case.
  const bool packages = QDir("/packages").exists();
  for (const Interfaces &interfaces : {Interfaces(), kEth0}) {
    AtPage at(VarnelWizard::Page_Networking, interfaces);
    QWizardPage *page = at.page();
    EXPECT_EQ(page->title(), "Networking Setup");
    const bool some = !interfaces.isEmpty();
    QRadioButton *automatic = radio(page, "&Automatic");
    QRadioButton *manual = radio(page, "&Manual");
    QRadioButton *skip = radio(page, "&Skip");
    ASSERT_TRUE(automatic && manual && skip);
    EXPECT_EQ(automatic->isVisible(), some);
    EXPECT_EQ(manual->isVisible(), some);
    EXPECT_TRUE(skip->isVisible());
    EXPECT_EQ(automatic->text(),
              "&Automatic - my computer connects to the Internet directly\nor via a "
              "modem/router.");
    EXPECT_EQ(skip->whatsThis(),
              "This option disables networking on this computer.  You can configure "
              "your computer's networking after installation.");
    // The labels are recognised by their text, wherever they stand on the page. The warning has to
    // be present exactly when there are no packages, so its absence is checked as well.
    bool sawIntro = false, sawWarning = false;
    for (QLabel *label : page->findChildren<QLabel *>()) {
      if (label->text().startsWith(some ? "If your computer is directly connected"
                                        : "No supported network interfaces have been "
                                          "detected on your computer.\n\n"))
        sawIntro = true;
      if (label->text() ==
          "Networking cannot be skipped because a network connection is required to "
          "install packages.")
        sawWarning = true;
    }
    EXPECT_TRUE(sawIntro);
    EXPECT_EQ(sawWarning, !packages);
    EXPECT_EQ(skip->isEnabled(), packages);
    EXPECT_FALSE(at.nextEnabled());
    if (!some) {
      // Automatic and Manual are not offered at all.
      automatic->click();
      EXPECT_FALSE(at.nextEnabled());
      EXPECT_FALSE(at.wizard.network);
    }
  }
}

TEST(NetworkingPage, TheChoiceAndTheInterfacesDecideTheNextPage) {
  app();
  // The button is the start of the text to click. The dhcp value is compared only when network is
  // true, so it carries no meaning in the last case.
  struct Case {
    const char *name;
    Interfaces interfaces;
    const char *button;  // nullptr: none checked
    int next;
    QByteArray chosen;
    bool network, dhcp;
  } cases[] = {
      {"one wireless", kWlan0, "&Automatic", VarnelWizard::Page_Network_Wireless, "wlan0",
       true, true},
      {"one wired", kEth0, "&Automatic", VarnelWizard::Page_Network_DHCP, "eth0", true, true},
      {"two", kBoth, "&Automatic", VarnelWizard::Page_Network_Iface, "", true, true},
      {"manual", kBoth, "&Manual", VarnelWizard::Page_Network_Manual, "", true, false},
      {"nothing chosen", kBoth, nullptr, VarnelWizard::Page_DateTime, "", false, false},
  };
  for (const Case &k : cases) {
    AtPage at(VarnelWizard::Page_Networking, k.interfaces);
    if (k.button) radio(at.page(), k.button)->click();
    EXPECT_EQ(at.nextEnabled(), k.button != nullptr) << k.name;
    EXPECT_EQ(at.wizard.nextId(), k.next) << k.name;
    // With a single interface the automatic choice already names it. With two the name stays
    // empty, and the next page is the one that asks for it.
    EXPECT_EQ(at.wizard.chosen_auto_iface, k.chosen) << k.name;
    EXPECT_EQ(at.wizard.network, k.network) << k.name;
    if (k.network) {
      EXPECT_EQ(at.wizard.net_dhcp, k.dhcp) << k.name;
    }
  }
}

TEST(NetworkingPage, GoingOnAgainMakesANewDHCPPageAndManualClearsDHCP) {
  privatePaths();
  // With exit code 1 the page stops at its failure message and sends no request, so this test
  // needs no HTTP server.
  wizardtest::installFakeDhcpcd(1);
  AtPage at(VarnelWizard::Page_Networking, kEth0);
  radio(at.page(), "&Automatic")->click();
  QTest::keyClick(&at.wizard, Qt::Key_F8);
  ASSERT_EQ(at.wizard.currentId(), int(VarnelWizard::Page_Network_DHCP));
  // Kept to compare with the page shown after going back and on again. It is compared as an
  // address and not followed, since the page it points to has been replaced by then.
  QWizardPage *first = at.page();
  EXPECT_TRUE(at.wizard.network);
  EXPECT_TRUE(at.wizard.net_dhcp);
  // F6 goes back a page as F8 goes on. The automatic choice is still made on return, so the next
  // F8 leads to the DHCP page without another click.
  QTest::keyClick(&at.wizard, Qt::Key_F6);
  ASSERT_EQ(at.wizard.currentId(), int(VarnelWizard::Page_Networking));
  QTest::keyClick(&at.wizard, Qt::Key_F8);
  ASSERT_EQ(at.wizard.currentId(), int(VarnelWizard::Page_Network_DHCP));
  EXPECT_NE(at.page(), first);
  QTest::keyClick(&at.wizard, Qt::Key_F6);
  radio(at.page(), "&Manual")->click();
  EXPECT_TRUE(at.wizard.network);
  // The earlier automatic choice had set net_dhcp; choosing Manual has to clear it while
  // networking itself stays on.
  EXPECT_FALSE(at.wizard.net_dhcp);
  QTest::keyClick(&at.wizard, Qt::Key_F8);
  EXPECT_EQ(at.wizard.currentId(), int(VarnelWizard::Page_Network_Manual));
}

// ------------------------------------------------------ interface page

TEST(NetworkIfacePage, RowsFollowTheInterfacesAndLeadByType) {
  app();
  const Interfaces interfaces = {
      {"bond0", {InterfaceType::Bonded, "02:00:00:00:00:01"}},
      {"eth0", {InterfaceType::Ethernet, "02:11:22:33:44:55"}},
      {"eth10", {InterfaceType::Ethernet, ""}},
      {"usb0", {InterfaceType::Unknown, "02:00:00:00:00:02"}},
      {"wlan0", {InterfaceType::Wireless, "02:AA:BB:CC:DD:EE"}},
  };
  AtPage at(VarnelWizard::Page_Network_Iface, interfaces);
  EXPECT_EQ(at.page()->title(), "Multiple Network Devices Detected");
  auto *list = at.page()->findChild<QListWidget *>();
  ASSERT_TRUE(list);
  // The rows come in the key order of the map. An Unknown interface is labelled with its bare
  // name, a bonded one shares the generic card icon with it, and the missing address of eth10
  // gives an empty tooltip.
  struct Row {
    const char *text, *icon, *tip;
  } rows[] = {
      {"Bond (bond0)", "network-card", "02:00:00:00:00:01"},
      {"Ethernet (eth0)", "network-wired", "02:11:22:33:44:55"},
      {"Ethernet (eth10)", "network-wired", ""},
      {"usb0", "network-card", "02:00:00:00:00:02"},
      {"Wi-Fi (wlan0)", "network-wireless", "02:AA:BB:CC:DD:EE"},
  };
  ASSERT_EQ(list->count(), int(std::size(rows)));
  for (int i = 0; i < list->count(); ++i) {
    EXPECT_EQ(list->item(i)->text(), rows[i].text);
    EXPECT_EQ(list->item(i)->icon().name(), rows[i].icon) << rows[i].text;
    EXPECT_EQ(list->item(i)->toolTip(), rows[i].tip) << rows[i].text;
  }
  EXPECT_EQ(list->viewMode(), QListView::IconMode);
  // Nothing is selected in advance. Until a row is chosen, nextId() gives the page's own id, so
  // there is no following page to move to.
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_FALSE(at.nextEnabled());
  EXPECT_EQ(at.wizard.nextId(), int(VarnelWizard::Page_Network_Iface));
  // Row 4 is wlan0, row 1 is eth0 and row 0 is bond0. The wireless row leads to the Wi-Fi page,
  // and the other two lead straight to DHCP.
  list->setCurrentRow(4);
  EXPECT_TRUE(at.nextEnabled());
  EXPECT_EQ(at.wizard.chosen_auto_iface, QByteArray("wlan0"));
  EXPECT_EQ(at.wizard.nextId(), int(VarnelWizard::Page_Network_Wireless));
  list->setCurrentRow(1);
  EXPECT_EQ(at.wizard.chosen_auto_iface, QByteArray("eth0"));
  EXPECT_EQ(at.wizard.nextId(), int(VarnelWizard::Page_Network_DHCP));
  list->setCurrentRow(0);
  EXPECT_EQ(at.wizard.nextId(), int(VarnelWizard::Page_Network_DHCP));
}

// ------------------------------------------------------------ Wi-Fi page

const char kSocket[] = "/var/run/wpa_supplicant/wlan0";
const std::string kHeader = "bssid / frequency / signal level / flags / ssid\n";
// The fields are separated by tabs in the order of the header. The levels are out of order, so
// sorting shows. One name consists of three escaped NUL bytes and is not listed. Office names EAP
// before PSK and Lab names PSK before EAP, which tells whether the first matching flag decides.
const std::string kScan =
    kHeader +
    "02:00:00:00:00:01\t2412\t-85\t[WEP][ESS]\tFar Away\n"
    "02:00:00:00:00:02\t2437\t-40\t[WPA2-PSK-CCMP][ESS]\tHome\n"
    "02:00:00:00:00:03\t2462\t-70\t[ESS]\tCafe\n"
    "02:00:00:00:00:04\t5180\t-60\t[ESS]\t\\x00\\x00\\x00\n"
    "02:00:00:00:00:05\t5200\t-95\t[WPA2-EAP-CCMP][WPA2-PSK-CCMP][ESS]\tOffice\n"
    "02:00:00:00:00:06\t5220\t-55\t[WPA-PSK-TKIP][WPA2-EAP-CCMP][ESS]\tLab\\x00Net\n";

// A fake daemon that lists kScan after every SCAN.
struct Supplicant {
  // The socket sits in the directory made by privatePaths(), which has to run first. The tests
  // declare the daemon before the page, so it is listening when the page connects and is destroyed
  // after the page is gone.
  wpatest::FakeSupplicant peer{kSocket};
  explicit Supplicant(const std::string &results = kScan) {
    // The two events follow the SCAN command in this order, the start and then the results; the
    // page asks for SCAN_RESULTS after the second.
    peer.eventAfter("SCAN", "<2>CTRL-EVENT-SCAN-STARTED ");
    peer.eventAfter("SCAN", "<2>CTRL-EVENT-SCAN-RESULTS ");
    peer.answer("SCAN_RESULTS", results);
  }
};

// Without a text to wait for, this waits until the status is no longer the scanning message; with
// one, until the status is exactly that text. The outcome of the wait is dropped on purpose: the
// status is returned as it then stands, so after 5 seconds a caller's comparison fails with the
// real text.
QString waitForStatus(AtPage &at, const QString &until = QString()) {
  QLabel *status = at.child<QLabel>("status");
  (void)QTest::qWaitFor(
      [&] {
        return until.isEmpty() ? status->text() != "Scanning for networks..."
                               : status->text() == until;
      },
      5000);
  return status->text();
}

// Unlike radio(), this compares the whole text, ampersand included. It gives null when the page
// has no such button.
QPushButton *button(QWizardPage *page, const QString &text) {
  for (QPushButton *b : page->findChildren<QPushButton *>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(WifiPage, ScanListsTheNetworksStrongestFirst) {
  privatePaths();
  Supplicant daemon;
  AtPage at(VarnelWizard::Page_Network_Wireless, kWlan0, "wlan0");
  EXPECT_EQ(at.page()->title(), "Select Your Network");
  EXPECT_EQ(waitForStatus(at), "Select your wireless network.");
  auto *list = at.child<QListWidget>("networks");
  // Five of the six scanned networks remain, strongest first, since the one whose name is all NULs
  // is left out. The levels -40, -55, -70, -85 and -95 each land on a different signal icon. The
  // escaped NUL inside the name "Lab\x00Net" is shown as the daemon wrote it.
  struct Row {
    const char *name, *icon, *tip;
    QStringList flags;
    int level;
  } rows[] = {
      {"Home", "network-wireless-signal-excellent",
       "Frequency: 2437 MHz\nBSSID: 02:00:00:00:00:02\nRSSI: -40",
       {"WPA2-PSK-CCMP", "ESS"}, -40},
      {"Lab\\x00Net", "network-wireless-signal-good",
       "Frequency: 5220 MHz\nBSSID: 02:00:00:00:00:06\nRSSI: -55",
       {"WPA-PSK-TKIP", "WPA2-EAP-CCMP", "ESS"}, -55},
      {"Cafe", "network-wireless-signal-ok",
       "Frequency: 2462 MHz\nBSSID: 02:00:00:00:00:03\nRSSI: -70", {"ESS"}, -70},
      {"Far Away", "network-wireless-signal-weak",
       "Frequency: 2412 MHz\nBSSID: 02:00:00:00:00:01\nRSSI: -85", {"WEP", "ESS"}, -85},
      {"Office", "network-wireless-signal-none",
       "Frequency: 5200 MHz\nBSSID: 02:00:00:00:00:05\nRSSI: -95",
       {"WPA2-EAP-CCMP", "WPA2-PSK-CCMP", "ESS"}, -95},
  };
  ASSERT_EQ(list->count(), int(std::size(rows)));
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem *item = list->item(i);
    EXPECT_EQ(item->text(), rows[i].name);
    EXPECT_EQ(item->icon().name(), rows[i].icon) << rows[i].name;
    EXPECT_EQ(item->toolTip(), rows[i].tip) << rows[i].name;
    // The item keeps its flags under UserRole, without the brackets, and its level under the role
    // after it.
    EXPECT_EQ(item->data(Qt::UserRole).toStringList(), rows[i].flags) << rows[i].name;
    EXPECT_EQ(item->data(Qt::UserRole + 1).toInt(), rows[i].level) << rows[i].name;
  }
  EXPECT_TRUE(button(at.page(), "&Rescan Networks")->isEnabled());
  EXPECT_FALSE(at.nextEnabled());
  // ATTACH has to precede SCAN, because the daemon sends its events only to attached clients and
  // the page would miss the report of the results.
  const std::vector<std::string> commands = daemon.peer.commands();
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[0], "ATTACH");
  EXPECT_EQ(commands[1], "SCAN");
  EXPECT_EQ(commands[2], "SCAN_RESULTS");
  list->setCurrentRow(0);
  at.child<QLineEdit>("passphrase")->setText("secret12");
  wizardtest::saveScreenshot(&at.wizard, "wizard-page10-wifi-list");

  // Rescan opens the connection again and lists afresh.
  button(at.page(), "&Rescan Networks")->click();
  EXPECT_EQ(waitForStatus(at), "Select your wireless network.");
  EXPECT_EQ(list->count(), int(std::size(rows)));
  // One attachment from opening the page and one from the rescan. The count proves that the second
  // listing came over a new connection.
  EXPECT_EQ(daemon.peer.attachedCount(), 2);
}

TEST(WifiPage, TheFirstMatchingFlagDecidesThePassphrase) {
  privatePaths();
  Supplicant daemon;
  AtPage at(VarnelWizard::Page_Network_Wireless, kWlan0, "wlan0");
  ASSERT_EQ(waitForStatus(at), "Select your wireless network.");
  auto *list = at.child<QListWidget>("networks");
  auto *edit = at.child<QLineEdit>("passphrase");
  auto *label = at.child<QLabel>("passphraseLabel");
  // For a network whose edit is hidden, enabled and placeholder are not compared. Lab and Office
  // both carry PSK and EAP flags: Lab has PSK first and takes a passphrase, Office has EAP first
  // and is refused.
  struct Case {
    const char *network;
    bool shown, enabled;
    const char *placeholder, *label;
  } cases[] = {
      {"Home", true, true, "WPA Passphrase", "Enter network password:"},
      {"Lab\\x00Net", true, true, "WPA Passphrase", "Enter network password:"},
      {"Office", true, false,
       "WPA Enterprise networks are not supported in this release of Varnel.",
       "Enter network credentials:"},
      {"Far Away", true, true, "WEP Passphrase", "Enter network password:"},
      {"Cafe", false, true, "", ""},
  };
  for (const Case &k : cases) {
    const auto found = list->findItems(k.network, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << k.network;
    // Text put in before the selection changes shows that picking a network empties the edit, so a
    // passphrase cannot carry over from one network to the next.
    edit->setText("left over");
    list->setCurrentItem(found.first());
    EXPECT_EQ(edit->text(), "") << k.network;
    // isHidden() reports whether the edit itself was hidden, whatever the state of its parents.
    EXPECT_EQ(!edit->isHidden(), k.shown) << k.network;
    EXPECT_EQ(label->text(), k.label) << k.network;
    if (k.shown) {
      EXPECT_EQ(edit->isEnabled(), k.enabled) << k.network;
      EXPECT_EQ(edit->placeholderText(), k.placeholder) << k.network;
    }
    // Open networks complete at once; the others once a passphrase is
    // typed, except WPA Enterprise, whose edit is disabled.
    EXPECT_EQ(at.nextEnabled(), !k.shown) << k.network;
    if (k.shown && k.enabled) {
      QTest::keyClicks(edit, "secret12");
      EXPECT_TRUE(at.nextEnabled()) << k.network;
    }
  }
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  // value(0) gives null on an empty list, where at(0) would stop the program, so the assertion
  // below can report a missing action.
  QAction *reveal = edit->actions().value(0);
  ASSERT_TRUE(reveal);
  EXPECT_EQ(reveal->toolTip(), "Show the passphrase");
  // The action toggles. While the text is readable its icon is "hint" and its tooltip offers to
  // hide; the second trigger brings back the password mode and the "visibility" icon.
  reveal->trigger();
  EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(reveal->toolTip(), "Hide the passphrase");
  EXPECT_EQ(reveal->icon().name(), "hint");
  reveal->trigger();
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(reveal->icon().name(), "visibility");
}

TEST(WifiPage, ScanFailuresShowTheirStatus) {
  privatePaths();
  // Each setUp changes one answer of a daemon that otherwise scans normally. A busy daemon counts
  // as success, because the scan already running ends with results too, so that case expects the
  // ordinary status.
  struct Case {
    const char *name;
    std::function<void(wpatest::FakeSupplicant &)> setUp;  // null: no daemon
    QString status;
  } cases[] = {
      {"no daemon", nullptr, "Couldn't communicate with wireless system (Code 2)"},
      {"scan refused", [](wpatest::FakeSupplicant &p) { p.answer("SCAN", "FAIL\n"); },
       "Couldn't scan for wireless networks (Code -2)"},
      {"already scanning",
       [](wpatest::FakeSupplicant &p) { p.answer("SCAN", "FAIL-BUSY\n"); },
       "Select your wireless network."},
      {"results too large",
       [](wpatest::FakeSupplicant &p) {
         p.answer("SCAN_RESULTS", kHeader + std::string(70000, 'x'));
       },
       "Scan failed: Out of memory"},
      {"results unanswered",
       [](wpatest::FakeSupplicant &p) { p.answer("SCAN_RESULTS", ""); },
       "Scan failed (Code 110)"},
      {"results malformed",
       [](wpatest::FakeSupplicant &p) { p.answer("SCAN_RESULTS", kHeader + "nonsense\n"); },
       "Network listing failed (Code 71)"},
  };
  for (const Case &k : cases) {
    std::unique_ptr<Supplicant> daemon;
    // The changed answers have to be in place before the page is built, because it starts scanning
    // as soon as it is shown. The pointer is declared outside this block so that the daemon
    // outlives the page of the same round.
    if (k.setUp) {
      daemon.reset(new Supplicant);
      k.setUp(daemon->peer);
    }
    AtPage at(VarnelWizard::Page_Network_Wireless, kWlan0, "wlan0");
    // The expected status is passed to the wait, so a message shown briefly on the way to it does
    // not end the wait early.
    EXPECT_EQ(waitForStatus(at, k.status), k.status) << k.name;
    // Every failure leaves a way to try again.
    EXPECT_TRUE(button(at.page(), "&Rescan Networks")->isEnabled()) << k.name;
    if (k.status != "Select your wireless network.") {
      EXPECT_EQ(at.child<QListWidget>("networks")->count(), 0) << k.name;
    }
  }
}

TEST(WifiPage, ADaemonThatNeverReportsResultsTimesTheScanOut) {
  privatePaths();
  wpatest::FakeSupplicant daemon(kSocket);  // takes SCAN, reports nothing
  AtPage at(VarnelWizard::Page_Network_Wireless, kWlan0, "wlan0");
  QLabel *status = at.child<QLabel>("status");
  // One second is well short of the limit, so the page must still be scanning, and Rescan stays
  // disabled so that no second scan starts meanwhile.
  QTest::qWait(1000);
  EXPECT_EQ(status->text(), "Scanning for networks...");
  EXPECT_FALSE(button(at.page(), "&Rescan Networks")->isEnabled());
  // The 20 seconds are an upper bound for the test; the wait ends as soon as the page reports its
  // own timeout.
  EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == "Network scan timed out."; },
                              20000))
      << status->text().toStdString();
  EXPECT_TRUE(button(at.page(), "&Rescan Networks")->isEnabled());
}

TEST(WifiPage, AnUnlistedNetworkIsAddedAtTheTop) {
  app();
  {
    CustomWiFiDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Add Wireless Network");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    QPushButton *confirm = nullptr;
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
      if (b->text() == "Confirm") confirm = b;
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(confirm->isEnabled());
    // Confirm needs both a name and a security type, so a name alone must leave it disabled.
    dialog.setNetwork("Hidden Net");
    EXPECT_FALSE(confirm->isEnabled());  // no security type yet
    struct Case {
      const char *radio;
      QStringList flags;
    } cases[] = {{"None", {}}, {"WEP", {"WEP"}}, {"WPA/WPA2 Personal", {"WPA-PSK"}}};
    // The types are picked one after another in the same dialog. The flags must be those of the
    // last pick alone: after WEP, choosing WPA gives just "WPA-PSK".
    for (const Case &k : cases) {
      for (QRadioButton *r : dialog.findChildren<QRadioButton *>())
        if (r->text() == k.radio) r->click();
      EXPECT_TRUE(confirm->isEnabled()) << k.radio;
      EXPECT_EQ(dialog.flags(), k.flags) << k.radio;
    }
    dialog.setNetwork("");
    EXPECT_FALSE(confirm->isEnabled());
  }

  privatePaths();
  Supplicant daemon;
  AtPage at(VarnelWizard::Page_Network_Wireless, kWlan0, "wlan0");
  ASSERT_EQ(waitForStatus(at), "Select your wireless network.");
  auto *list = at.child<QListWidget>("networks");
  // Fills in the dialog from inside its modal loop, with Confirm last because it stays disabled
  // until the name and the type are set. Any other modal widget is closed, so the click that
  // opened it can return.
  onNextModal([](QWidget *w) {
    auto *dialog = qobject_cast<CustomWiFiDialog *>(w);
    if (!dialog) {
      w->close();
      return;
    }
    dialog->setNetwork("Hidden Net");
    for (QRadioButton *r : dialog->findChildren<QRadioButton *>())
      if (r->text() == "WPA/WPA2 Personal") r->click();
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
      if (b->text() == "Confirm") b->click();
  });
  button(at.page(), "&Unlisted Network...")->click();
  // The five scanned networks and the new one.
  ASSERT_EQ(list->count(), 6);
  const QListWidgetItem *top = list->item(0);
  EXPECT_EQ(top->text(), "Hidden Net");
  EXPECT_EQ(top->icon().name(), "network-wireless-signal-none");
  EXPECT_EQ(top->toolTip(), "Frequency: Unknown");
  EXPECT_EQ(top->data(Qt::UserRole).toStringList(), QStringList{"WPA-PSK"});
  // The levels in kScan are negative, so 2 ranks above each of them and keeps the added network at
  // the top of a list sorted by strength.
  EXPECT_EQ(top->data(Qt::UserRole + 1).toInt(), 2);
  // Adding a network does not select it, so the page stays incomplete until the user picks a row.
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_FALSE(at.nextEnabled());
}

// ------------------------------------------------------ Wi-Fi association

const char kConnected[] = "<3>CTRL-EVENT-CONNECTED - Connection to 02:00:00:00:00:02 completed";

TEST(WifiAssociation, AReportedConnectionMovesToTheDHCPPage) {
  privatePaths();
  wizardtest::installFakeDhcpcd(1);
  // A null passphrase marks an open network, whose edit is left alone. The commands are the exact
  // sequence expected, with 0 as the network number. DERIVED is a marker that the loop replaces
  // with the computed key.
  struct Case {
    const char *network, *passphrase;
    std::vector<std::string> commands;
  } cases[] = {
      {"Home", "secret12",
       {"ADD_NETWORK", "SET_NETWORK 0 ssid \"Home\"", "SET_NETWORK 0 psk \"secret12\"",
        "SELECT_NETWORK 0"}},
      {"Cafe", nullptr,
       {"ADD_NETWORK", "SET_NETWORK 0 ssid \"Cafe\"", "SET_NETWORK 0 key_mgmt NONE",
        "SELECT_NETWORK 0"}},
      // A quote in the passphrase cannot end the value: the key is derived.
      {"Home", "pa\"ss word",
       {"ADD_NETWORK", "SET_NETWORK 0 ssid \"Home\"", "SET_NETWORK 0 psk DERIVED",
        "SELECT_NETWORK 0"}},
  };
  for (const Case &k : cases) {
    Supplicant daemon;
    AtPage at(VarnelWizard::Page_Network_Wireless, kWlan0, "wlan0");
    ASSERT_EQ(waitForStatus(at), "Select your wireless network.");
    auto *list = at.child<QListWidget>("networks");
    list->setCurrentItem(list->findItems(k.network, Qt::MatchExactly).value(0));
    if (k.passphrase) at.child<QLineEdit>("passphrase")->setText(k.passphrase);
    ASSERT_TRUE(at.nextEnabled()) << k.network;
    QTest::keyClick(&at.wizard, Qt::Key_F8);
    // The page stays until the daemon reports the connection.
    EXPECT_EQ(at.wizard.currentId(), int(VarnelWizard::Page_Network_Wireless));
    // The commands travel through a socket, so the list is read only after the last one of the
    // sequence has arrived.
    ASSERT_TRUE(daemon.peer.waitForCommand("SELECT_NETWORK", 2000));
    std::vector<std::string> sent;
    // Keeps the commands that set up the network. ATTACH, SCAN and SCAN_RESULTS do not contain the
    // word and drop out.
    for (const std::string &c : daemon.peer.commands())
      if (c.find("NETWORK") != std::string::npos) sent.push_back(c);
    std::vector<std::string> expected = k.commands;
    if (expected[2] == "SET_NETWORK 0 psk DERIVED") {
      // The key the daemon itself would derive from the passphrase.
      char key[65];
      // A WPA key depends on the network name as well as on the passphrase, hence "Home" and its
      // length 4. The key is 32 bytes, written as 64 hex digits, so the buffer holds 65 with the
      // NUL.
      ASSERT_EQ(wpactrl_psk_hex(key, k.passphrase, strlen(k.passphrase), "Home", 4), 1);
      expected[2] = std::string("SET_NETWORK 0 psk ") + key;
    }
    EXPECT_EQ(sent, expected) << k.network;
    // An unrelated event comes first, so a page that moved on at any event at all would not be
    // waiting for the right one.
    daemon.peer.sendEvent("<3>CTRL-EVENT-SCAN-STARTED ");
    daemon.peer.sendEvent(kConnected);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return at.wizard.currentId() == VarnelWizard::Page_Network_DHCP; }, 5000))
        << k.network;
  }
}

TEST(WifiAssociation, OnceConnectedNextMovesOnAtOnce) {
  privatePaths();
  wizardtest::installFakeDhcpcd(1);
  Supplicant daemon;
  // The connection is reported right after the network is selected, so one F8 is enough to reach
  // the DHCP page.
  daemon.peer.eventAfter("SELECT_NETWORK 0", kConnected);
  AtPage at(VarnelWizard::Page_Network_Wireless, kWlan0, "wlan0");
  ASSERT_EQ(waitForStatus(at), "Select your wireless network.");
  auto *list = at.child<QListWidget>("networks");
  list->setCurrentItem(list->findItems("Cafe", Qt::MatchExactly).value(0));
  QTest::keyClick(&at.wizard, Qt::Key_F8);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return at.wizard.currentId() == VarnelWizard::Page_Network_DHCP; }, 5000));
  QWizardPage *dhcp = at.page();
  QTest::keyClick(&at.wizard, Qt::Key_F6);
  ASSERT_EQ(at.wizard.currentId(), int(VarnelWizard::Page_Network_Wireless));
  // A different network is chosen on the way back, yet the page is already connected and moves on
  // within the key press, without waiting for the daemon. The DHCP page is a new one all the same.
  list->setCurrentItem(list->findItems("Far Away", Qt::MatchExactly).value(0));
  at.child<QLineEdit>("passphrase")->setText("wepkey123");
  QTest::keyClick(&at.wizard, Qt::Key_F8);
  EXPECT_EQ(at.wizard.currentId(), int(VarnelWizard::Page_Network_DHCP));
  EXPECT_NE(at.page(), dhcp);
  int added = 0;
  // Each comparison counts as 0 or 1. A total of 1 shows that the second pass through the page
  // sent no new setup to the daemon.
  for (const std::string &c : daemon.peer.commands()) added += c == "ADD_NETWORK";
  EXPECT_EQ(added, 1);
}

TEST(WifiAssociation, RefusalsRejectionsAndSilenceShowCouldNotConnect) {
  privatePaths();
  // The three ways to fail are a refused command, a rejecting event and silence, which has both
  // pointers null. The technical details repeat the event without its "<3>" prefix.
  struct Case {
    const char *name;
    const char *refused;  // a command the daemon refuses, or nullptr
    const char *event;    // sent after SELECT_NETWORK, or nullptr
    QString text;
  } cases[] = {
      {"refused at once", "ADD_NETWORK", nullptr,
       "An issue occurred connecting to the specified wireless network.  Ensure your "
       "passphrase is correct and try again."},
      {"association rejected", nullptr,
       "<3>CTRL-EVENT-ASSOC-REJECT bssid=02:00:00:00:00:03 status_code=17",
       "There was an issue connecting to your wireless network.  You may need to move "
       "closer to your wireless gateway, or reset your hardware and try again.\n\n"
       "Technical details: CTRL-EVENT-ASSOC-REJECT bssid=02:00:00:00:00:03 "
       "status_code=17"},
      {"authentication rejected", nullptr,
       "<3>CTRL-EVENT-AUTH-REJECT 02:00:00:00:00:03 auth_type=0 status_code=15",
       "There was an issue connecting to your wireless network.  Ensure your passphrase "
       "is correct and try again.\n\nTechnical details: CTRL-EVENT-AUTH-REJECT "
       "02:00:00:00:00:03 auth_type=0 status_code=15"},
      {"no answer within the limit", nullptr, nullptr,
       "The wireless network did not answer within 1 seconds.  You may need to move "
       "closer to your wireless gateway, or reset your hardware and try again."},
  };
  for (const Case &k : cases) {
    Supplicant daemon;
    if (k.refused) daemon.peer.answer(k.refused, "FAIL\n");
    if (k.event) daemon.peer.eventAfter("SELECT_NETWORK 0", k.event);
    AtPage at(VarnelWizard::Page_Network_Wireless, kWlan0, "wlan0");
    // The limit is in milliseconds and the message speaks of whole seconds, rounded up, so 300 is
    // reported as 1. It has to be set before F8 starts the association. The cast relies on the
    // wizard having started on the wireless page.
    static_cast<NetworkSimpleWirelessPage *>(at.page())->setAssociationTimeLimit(300);
    ASSERT_EQ(waitForStatus(at), "Select your wireless network.");
    auto *list = at.child<QListWidget>("networks");
    list->setCurrentItem(list->findItems("Cafe", Qt::MatchExactly).value(0));
    Seen seen;
    // Registered before the key press, because a command refused at once can bring up the box
    // while the key is still being handled.
    closeNextMessageBox(&seen);
    QTest::keyClick(&at.wizard, Qt::Key_F8);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.shown; }, 5000)) << k.name;
    EXPECT_EQ(seen.title, "Could Not Connect") << k.name;
    EXPECT_EQ(seen.text, k.text) << k.name;
    // Leaves time for a page change that might follow the closing of the box, so the check that
    // the page stayed means something.
    QTest::qWait(50);
    EXPECT_EQ(at.wizard.currentId(), int(VarnelWizard::Page_Network_Wireless)) << k.name;
  }
}

TEST(WifiAssociation, NoSelectedNetworkStartsNothing) {
  privatePaths();
  Supplicant daemon;
  AtPage at(VarnelWizard::Page_Network_Wireless, kWlan0, "wlan0");
  ASSERT_EQ(waitForStatus(at), "Select your wireless network.");
  // Called directly, since Next is disabled without a selection and a key press would not get this
  // far. It has to return false with no dialog shown and no command sent.
  EXPECT_FALSE(at.page()->validatePage());
  QTest::qWait(50);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  for (const std::string &c : daemon.peer.commands()) EXPECT_NE(c, "ADD_NETWORK");
}

// ------------------------------------------------------------- DHCP page

struct DhcpAt {
  // Takes the wizard from the networking page to the DHCP page. The server is declared before the
  // wizard, so it is started first and stopped last, and the page always has its peer. A negative
  // clientCode means that no client is installed.
  wizardtest::HttpServer server;
  std::unique_ptr<AtPage> at;
  explicit DhcpAt(const std::string &response, int clientCode = 0,
                  bool controlHeld = false) {
    server.setResponse(response);
    // The script stays on disk between cases, so the case without a client has to remove it. The
    // argument record is removed as well, or a record left by an earlier run could pass for this
    // one's.
    if (clientCode >= 0) {
      wizardtest::installFakeDhcpcd(clientCode);
    } else {
      ::unlink("/sbin/dhcpcd");
    }
    ::unlink("/var/run/dhcpcd-args");
    at.reset(new AtPage(VarnelWizard::Page_Networking, kEth0));
    // Has to be set before next(), because arriving on the DHCP page starts the client, and the
    // connectivity check that follows asks this host. It includes the port, which differs for each
    // server.
    at->wizard.mirror_domain = QByteArray::fromStdString(server.host());
    radio(at->page(), "&Automatic")->click();
    // The key is held across next(), since the page looks at it on arrival, and released
    // afterwards so that later key presses are plain ones.
    if (controlHeld) QTest::keyPress(&at->wizard, Qt::Key_Control, Qt::ControlModifier);
    at->wizard.next();
    if (controlHeld) QTest::keyRelease(&at->wizard, Qt::Key_Control);
  }
  QString message() { return at->child<QLabel>("message")->text(); }
  QPushButton *logButton() { return button(at->page(), "Review DHCP Log"); }
  QPushButton *authButton() { return button(at->page(), "Authenticate"); }
  // Waits for exactly this message, up to 8 seconds; on false the caller can print the message
  // actually shown.
  bool waitFor(const QString &text) {
    return QTest::qWaitFor([&] { return message() == text; }, 8000);
  }
};

TEST(DhcpPage, TheClientRunsOnTheChosenInterfaceAndItsFailuresShow) {
  privatePaths();
  // The log is offered only when the client ran and failed. With no client there is nothing to
  // review, and after a success there is no need.
  struct Case {
    const char *name;
    int code;  // -1: no client at all
    QString message;
    bool logShown;
  } cases[] = {
      {"exit 0", 0, "Your computer has successfully connected to the network.  You may now "
                    "proceed.", false},
      {"exit 1", 1, "The system could not obtain an address.", true},
      {"missing", -1, "The Installation Environment is missing a critical component.  "
                      "dhcpcd could not be loaded.", false},
  };
  for (const Case &k : cases) {
    DhcpAt d(wizardtest::HttpServer::ok("OK\n"), k.code);
    ASSERT_EQ(d.at->wizard.currentId(), int(VarnelWizard::Page_Network_DHCP));
    EXPECT_EQ(d.at->page()->title(), "Automatic Network Configuration");
    EXPECT_TRUE(d.waitFor(k.message)) << k.name << ": " << d.message().toStdString();
    EXPECT_EQ(!d.logButton()->isHidden(), k.logShown) << k.name;
    EXPECT_TRUE(d.authButton()->isHidden()) << k.name;
    EXPECT_EQ(d.at->nextEnabled(), k.code == 0) << k.name;
    if (k.code >= 0) {
      // The script writes one argument a line, so this text fixes their order as well as their
      // values. The interface comes last.
      EXPECT_EQ(wizardtest::fakeDhcpcdArguments(),
                "-q\n-t\n15\n-n\n-j\n/var/log/varnel/dhcpcd.log\neth0\n")
          << k.name;
    }
    if (k.code == 0) {
      // A single request, sent after the client succeeded. In the failing cases the list has to
      // stay empty, because without an address there is nothing to check.
      EXPECT_EQ(d.server.requestLines(),
                std::vector<std::string>{"GET /varnel.txt HTTP/1.1"});
      QTest::keyClick(&d.at->wizard, Qt::Key_F8);
      EXPECT_EQ(d.at->wizard.currentId(), int(VarnelWizard::Page_DateTime));
    } else {
      EXPECT_TRUE(d.server.requestLines().empty()) << k.name;
    }
  }
}

TEST(DhcpPage, TheConnectivityCheckWantsExactlyOKAndANewline) {
  privatePaths();
  // Put together in pieces, because a std::string made from a literal would end at the NUL. It has
  // 10 + 1 + 6 = 17 bytes, and the message gives that size but shows only the text before the NUL.
  std::string withNul = "0123456789";
  withNul += '\0';
  withNul += "hidden";
  // The body must be the three bytes "OK" and a newline; one newline fewer or more is already
  // unexpected. A long body is cut for display: of 600 bytes the message shows 512 and "...". A
  // redirect counts as complete, since the user may sign in through a browser and go on.
  struct Case {
    const char *name;
    std::string response;
    QString message;  // %1: the host
    bool complete;
  } cases[] = {
      {"OK", wizardtest::HttpServer::ok("OK\n"),
       "Your computer has successfully connected to the network.  You may now proceed.",
       true},
      {"no newline", wizardtest::HttpServer::ok("OK"),
       "Received unexpected 2 byte reply from %1: OK", false},
      {"two newlines", wizardtest::HttpServer::ok("OK\n\n"),
       "Received unexpected 4 byte reply from %1: OK\n\n", false},
      {"long body", wizardtest::HttpServer::ok(std::string(600, 'a')),
       "Received unexpected 600 byte reply from %1: " + QString(512, 'a') + "...", false},
      {"NUL at 10", wizardtest::HttpServer::ok(withNul),
       "Received unexpected 17 byte reply from %1: 0123456789", false},
      {"redirect",
       "HTTP/1.1 302 Found\r\nLocation: http://portal.invalid/login\r\n"
       "Content-Length: 0\r\nConnection: close\r\n\r\n",
       "Received redirect to http://portal.invalid/login while connecting to %1.  You "
       "may need to authenticate to this network before continuing.  Choose "
       "'Authenticate' and close the browser window when you have successfully "
       "connected.",
       true},
      {"not found",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       "Couldn't connect to %1: ", false},
      {"garbage", "not http at all\r\n\r\n", "Couldn't connect to %1: ", false},
  };
  for (const Case &k : cases) {
    DhcpAt d(k.response);
    // The host is known only once the server has its port, so %1 is filled in here. Texts without
    // the marker skip arg(), which would print a warning for them.
    const QString expected = k.message.contains("%1")
                                 ? k.message.arg(QString::fromStdString(d.server.host()))
                                 : k.message;
    // Expectations that end in a colon and a space stand for errors whose wording comes from
    // elsewhere. It is enough that some text follows.
    if (expected.endsWith(": ")) {
      // An error: the reply's own text follows.
      EXPECT_TRUE(QTest::qWaitFor([&] { return d.message().startsWith(expected) &&
                                               d.message().size() > expected.size(); },
                                  8000))
          << k.name << ": " << d.message().toStdString();
    } else {
      EXPECT_TRUE(d.waitFor(expected)) << k.name << ": " << d.message().toStdString();
    }
    EXPECT_EQ(d.at->nextEnabled(), k.complete) << k.name;
    EXPECT_EQ(!d.authButton()->isHidden(), std::string(k.name) == "redirect") << k.name;
  }
}

TEST(DhcpPage, ControlHeldOnArrivalEnablesContinueAtOnce) {
  privatePaths();
  // The client fails here, so nothing but the held key can enable Continue. It is checked before
  // and after the failure message, because that message must not take it back.
  DhcpAt d(wizardtest::HttpServer::ok("OK\n"), 1, true);
  EXPECT_TRUE(d.at->nextEnabled());
  EXPECT_TRUE(d.waitFor("The system could not obtain an address."));
  EXPECT_TRUE(d.at->nextEnabled());
}

TEST(DhcpPage, ReviewDHCPLogShowsTheClientsLog) {
  privatePaths();
  DhcpAt d(wizardtest::HttpServer::ok("OK\n"), 1);
  ASSERT_TRUE(d.waitFor("The system could not obtain an address."));
  QString shown, title;
  // Reads the text and title from inside the modal loop and then closes the window, which lets the
  // click below return with both already filled in.
  onNextModal([&](QWidget *w) {
    title = w->windowTitle();
    if (auto *help = qobject_cast<VarnelHelpWindow *>(w))
      shown = help->textView()->toPlainText();
    w->close();
  });
  d.logButton()->click();
  // The script's echo ends its line with a newline, which is trimmed before comparing.
  EXPECT_EQ(shown.trimmed(), "fake dhcpcd: leased 10.0.2.15");
  EXPECT_EQ(title, "dhcpcd.log");
}

// A browser stand-in first in PATH noting who ran it and with what.
struct FakeBrowser {
  // Members are initialised in the order they are declared, so dir must stay ahead of record,
  // which is built from it.
  testkit::TempDir dir;
  std::string record = dir / "calls";
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  FakeBrowser() {
    chmod(dir.path().c_str(), 0777);
    testkit::write_file(dir / "netsurf-gtk",
                        "#!/bin/sh\necho \"$(id -u) $(id -g) $*\" >> '" + record + "'\n", 0755);
    // Put in front of the old PATH, so this script is found before an installed browser while sh
    // and id remain reachable. The destructor puts the old value back.
    setenv("PATH", (dir.path() + ":" + oldPath).c_str(), 1);
  }
  ~FakeBrowser() { setenv("PATH", oldPath.c_str(), 1); }
  std::string calls() const {
    return testkit::file_exists(record) ? testkit::read_file(record) : "";
  }
};

TEST(PortalBrowser, RunsAsTheInvokingUserAndNeverAsRoot) {
  app();
  // Switching to another user needs root, so without it the cases below could not tell a refusal
  // from a failed switch.
  ASSERT_EQ(geteuid(), 0u) << "the wizard runs as root";
  const char *url = "http://distfiles.pelmora.org/varnel.txt";
  // An empty ran means that the browser must not have started. pkexec passes on the user id alone,
  // so the group expected in that case does not come from the environment. A user id of 0 is
  // refused like a missing one.
  struct Case {
    const char *name;
    std::map<std::string, std::string> env;
    std::string ran;  // "" : refused
  } cases[] = {
      {"through sudo", {{"SUDO_UID", "65534"}, {"SUDO_GID", "65534"}},
       "65534 65534 " + std::string(url) + "\n"},
      {"through pkexec", {{"PKEXEC_UID", "65534"}}, "65534 65534 " + std::string(url) + "\n"},
      {"root's own session", {}, ""},
      {"sudo from root", {{"SUDO_UID", "0"}, {"SUDO_GID", "0"}}, ""},
  };
  for (const Case &k : cases) {
    FakeBrowser browser;
    // Cleared in each round, because an earlier case, or the way the tests themselves were
    // started, may have left one of them set.
    for (const char *v : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"}) unsetenv(v);
    for (const auto &e : k.env) setenv(e.first.c_str(), e.second.c_str(), 1);
    // An empty string means the browser was run; otherwise it is the reason. The record is read
    // straight afterwards, so the test relies on the script having finished by the time the call
    // returns.
    const QString why = runUnprivileged("netsurf-gtk", url);
    EXPECT_EQ(browser.calls(), k.ran) << k.name;
    EXPECT_EQ(why.isEmpty(), !k.ran.empty()) << k.name;
    if (k.ran.empty()) {
      EXPECT_TRUE(why.startsWith("The browser is not run with the installer's "
                                 "administrator rights"))
          << k.name;
    }
  }
  for (const char *v : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"}) unsetenv(v);
}

TEST(PortalBrowser, AuthenticateOpensTheCheckPageOrSaysWhyNot) {
  privatePaths();
  FakeBrowser browser;
  const std::string redirect =
      "HTTP/1.1 302 Found\r\nLocation: http://portal.invalid/\r\nContent-Length: 0\r\n"
      "Connection: close\r\n\r\n";
  DhcpAt d(redirect);
  // The button appears once the redirect has been received, so the wait also covers the client's
  // run and the check.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d.authButton()->isHidden(); }, 8000));
  setenv("SUDO_UID", "65534", 1);
  setenv("SUDO_GID", "65534", 1);
  d.authButton()->click();
  EXPECT_EQ(browser.calls(), "65534 65534 http://distfiles.pelmora.org/varnel.txt\n");
  unsetenv("SUDO_UID");
  unsetenv("SUDO_GID");
  Seen seen;
  closeNextMessageBox(&seen);
  // With the variables gone there is no user to run the browser as. The box gives the reason, and
  // the record must still hold the single line from the first click.
  d.authButton()->click();
  EXPECT_EQ(seen.title, "Cannot Open Browser");
  EXPECT_EQ(browser.calls(), "65534 65534 http://distfiles.pelmora.org/varnel.txt\n");
}

// ------------------------------------------------ subnet box, manual page

TEST(SubnetBox, APrefixWritesItsMask) {
  app();
  SubnetBox box;
  QSignalSpy values(&box, &SubnetBox::valueChanged);
  // A prefix sets that many bits from the top. For 20 the first two groups are full and the third
  // keeps 4 bits, 128 + 64 + 32 + 16 = 240, which gives 255.255.240.0.
  struct Case {
    int prefix;
    const char *mask;
  } cases[] = {{1, "128.0.0.0"},       {8, "255.0.0.0"},         {20, "255.255.240.0"},
               {24, "255.255.255.0"},  {25, "255.255.255.128"},  {31, "255.255.255.254"},
               {32, "255.255.255.255"}};
  for (const Case &k : cases) {
    // Drops the signals of the round before. The last one is compared, so the box may emit more
    // than one on the way to the value.
    values.clear();
    box.setCidrValue(k.prefix);
    EXPECT_EQ(box.subnetText(), k.mask) << k.prefix;
    EXPECT_EQ(box.cidrValue(), k.prefix);
    ASSERT_FALSE(values.isEmpty()) << k.prefix;
    EXPECT_EQ(values.last().at(0).toInt(), k.prefix);
  }
  // Setting the value it already has still writes the text.
  box.maskEdit()->setText("1.2.3.4");
  box.setCidrValue(32);
  EXPECT_EQ(box.subnetText(), "255.255.255.255");
}

TEST(SubnetBox, ATypedMaskSetsThePrefixAndOthersAreRefused) {
  app();
  struct Case {
    const char *mask;
    int prefix;  // 0: refused
  } cases[] = {
      {"255.255.240.0", 20}, {"128.0.0.0", 1},  {"255.255.255.255", 32},
      {"255.255.255.0", 24}, {"255.255.255.254", 31},
      // Refused: no bits, bits not contiguous from the top (bit 31 counts),
      // a group above 255, not an address.
      {"0.0.0.0", 0},        {"255.0.255.0", 0}, {"127.255.255.255", 0},
      {"64.0.0.0", 0},       {"255.255.255.256", 0}, {"255.255..", 0},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(SubnetBox::prefixOfMask(k.mask), k.prefix) << k.mask;
    SubnetBox box;
    box.setCidrValue(24);
    // Attached after the box was set to 24, so that the count covers the edit alone. A refused
    // mask must leave the 24 and send no signal.
    QSignalSpy values(&box, &SubnetBox::valueChanged);
    box.subnetEdited(k.mask);
    EXPECT_EQ(box.cidrValue(), k.prefix ? k.prefix : 24) << k.mask;
    EXPECT_EQ(values.isEmpty(), k.prefix == 0) << k.mask;
  }
  // As typed by a user: the prefix follows, and leaving the edit puts a
  // refused mask back to the prefix's own.
  SubnetBox box;
  box.show();
  box.setCidrValue(24);
  // The keys go to a shown and focused edit, as leaving it with Return is part of what is tested.
  box.maskEdit()->setFocus();
  box.maskEdit()->selectAll();
  QTest::keyClicks(box.maskEdit(), "255.255.240.0");
  EXPECT_EQ(box.cidrValue(), 20);
  box.maskEdit()->selectAll();
  QTest::keyClicks(box.maskEdit(), "255.0.255.0");
  // The refused mask stays in the edit while the prefix keeps its last good value.
  EXPECT_EQ(box.cidrValue(), 20);
  // Return ends the editing, and the box then writes the mask of prefix 20 over the refused text.
  QTest::keyClick(box.maskEdit(), Qt::Key_Return);
  EXPECT_EQ(box.subnetText(), "255.255.240.0");
}

// Types text into a fresh edit as a user would.
void type(QLineEdit *edit, const QString &text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  // Where an edit has an input mask, the cursor can stay inside it after the deletion, so it is
  // moved to the start before typing. False means that nothing is selected on the way.
  edit->home(false);
  QTest::keyClicks(edit, text);
}

TEST(ManualPage, CompleteOnlyWithValidAddressesOfTheChosenFamilies) {
  app();
  // A null DNS leaves the page's default in place, while an empty string deletes it. The first
  // case gives both families valid addresses and switches both off, so valid fields alone do not
  // complete the page.
  struct Case {
    const char *name;
    bool v4, v6;
    const char *v4addr, *v4dns, *v4gw, *v6addr, *v6dns, *v6gw;
    bool complete;
  } cases[] = {
      {"both off", false, false, "10.0.0.2", nullptr, "", "2001:db8::2", nullptr, "", false},
      {"IPv4 only, default DNS, no gateway", true, false, "10.0.0.2", nullptr, "", "", nullptr,
       "", true},
      {"IPv4 with three groups", true, false, "10.0.0", nullptr, "", "", nullptr, "", false},
      {"IPv4 group above 255", true, false, "10.0.0.256", nullptr, "", "", nullptr, "", false},
      {"IPv4 DNS above 255", true, false, "10.0.0.2", "300.1.1.1", "", "", nullptr, "", false},
      {"IPv4 gateway half typed", true, false, "10.0.0.2", nullptr, "10.0", "", nullptr, "",
       false},
      {"IPv4 gateway given", true, false, "10.0.0.2", nullptr, "10.0.0.1", "", nullptr, "",
       true},
      {"IPv6 only", false, true, "", nullptr, "", "2001:db8::2", nullptr, "", true},
      {"IPv6 not an address", false, true, "", nullptr, "", "2001:db8::zz", nullptr, "",
       false},
      {"IPv6 empty DNS", true, true, "10.0.0.2", nullptr, "", "2001:db8::2", "", "", false},
      {"IPv6 bad gateway", false, true, "", nullptr, "", "2001:db8::2", nullptr, "gw", false},
      {"both", true, true, "192.168.1.20", nullptr, "192.168.1.1", "2001:db8::2", nullptr,
       "fe80::1", true},
  };
  for (const Case &k : cases) {
    AtPage at(VarnelWizard::Page_Network_Manual, kEth0);
    EXPECT_EQ(at.page()->title(), "Configure Your Network");
    auto *v4 = at.child<QCheckBox>("useIPv4");
    auto *v6 = at.child<QCheckBox>("useIPv6");
    // Both boxes start ticked, so a click is needed only to turn a family off.
    if (!k.v4) v4->click();
    if (!k.v6) v6->click();
    type(at.child<QLineEdit>("ipv4Address"), k.v4addr);
    if (k.v4dns) type(at.child<QLineEdit>("ipv4Dns"), k.v4dns);
    type(at.child<QLineEdit>("ipv4Gateway"), k.v4gw);
    type(at.child<QLineEdit>("ipv6Address"), k.v6addr);
    if (k.v6dns) type(at.child<QLineEdit>("ipv6Dns"), k.v6dns);
    type(at.child<QLineEdit>("ipv6Gateway"), k.v6gw);
    EXPECT_EQ(at.nextEnabled(), k.complete) << k.name;
    // Each family's widgets follow its box and the wizard's record follows too, whether or not the
    // addresses are valid.
    EXPECT_EQ(at.child<QLineEdit>("ipv4Address")->isEnabled(), k.v4) << k.name;
    EXPECT_EQ(at.child<QSpinBox>("ipv6Prefix")->isEnabled(), k.v6) << k.name;
    EXPECT_EQ(at.wizard.ipv4.use, k.v4) << k.name;
    EXPECT_EQ(at.wizard.ipv6.use, k.v6) << k.name;
    EXPECT_EQ(at.wizard.nextId(), int(VarnelWizard::Page_DateTime)) << k.name;
  }
}

TEST(ManualPage, TheInterfaceAreaAndTheRecordDefaults) {
  app();
  {
    AtPage at(VarnelWizard::Page_Network_Manual, kEth0);
    // With a single interface there is nothing to choose, so a label names it and the chooser is
    // missing altogether.
    EXPECT_EQ(at.page()->findChild<QComboBox *>(), nullptr);
    bool found = false;
    for (QLabel *label : at.page()->findChildren<QLabel *>())
      found |= label->text() == "Configuring interface eth0 (02:11:22:33:44:55)";
    EXPECT_TRUE(found);
    EXPECT_EQ(at.wizard.chosen_auto_iface, QByteArray("eth0"));
    EXPECT_EQ(at.child<QLineEdit>("ipv4Dns")->text(), "9.9.9.9");
    EXPECT_EQ(at.child<QLineEdit>("ipv6Dns")->text(), "2620:fe::fe");
    // The record has to hold the defaults before anything is typed, because a user who leaves
    // these fields alone causes no change that could fill it. Prefixes are kept as text.
    EXPECT_EQ(at.wizard.ipv4.prefix, "24");
    EXPECT_EQ(at.wizard.ipv4.dns, "9.9.9.9");
    EXPECT_EQ(at.wizard.ipv6.prefix, "64");
    EXPECT_EQ(at.wizard.ipv6.dns, "2620:fe::fe");
    EXPECT_TRUE(at.wizard.ipv4.use && at.wizard.ipv6.use);
    EXPECT_EQ(at.page()->findChild<SubnetBox *>()->subnetText(), "255.255.255.0");
    at.child<QSpinBox>("ipv6Prefix")->setValue(56);
    EXPECT_EQ(at.wizard.ipv6.prefix, "56");
  }
  AtPage at(VarnelWizard::Page_Network_Manual, kBoth);
  auto *chooser = at.page()->findChild<QComboBox *>();
  ASSERT_TRUE(chooser);
  ASSERT_EQ(chooser->count(), 2);
  EXPECT_EQ(chooser->itemText(0), "Ethernet (eth0)");
  EXPECT_EQ(chooser->itemText(1), "Wi-Fi (wlan0)");
  EXPECT_EQ(chooser->itemIcon(1).name(), "network-wireless");
  EXPECT_EQ(chooser->currentIndex(), 0);
  // The first interface in map order counts as chosen from the start, so a user who never touches
  // the chooser still gets a valid one. Changing the index updates the wizard at once.
  EXPECT_EQ(at.wizard.chosen_auto_iface, QByteArray("eth0"));
  chooser->setCurrentIndex(1);
  EXPECT_EQ(at.wizard.chosen_auto_iface, QByteArray("wlan0"));
  type(at.child<QLineEdit>("ipv4Address"), "10.0.0.2");
  type(at.child<QLineEdit>("ipv6Address"), "2001:db8::2");
  wizardtest::saveScreenshot(&at.wizard, "wizard-page14-manual");
}

// ------------------------------------------------------------------ walks

int keymapRow(const char *code) {
  // Counts the entries in the order of the layout table until the code matches. The position is
  // what the wizard's "keymap" field takes; -1 means that the code is not in the table.
  int r = 0;
  for (auto it = keyboardLayouts.constBegin(); it != keyboardLayouts.constEnd(); ++it, ++r)
    if (it.key() == code) return r;
  return -1;
}

// The install file's lines before the "hostname" line.
QStringList networkLines() {
  const QStringList lines =
      QString::fromStdString(testkit::read_file(kInstallFile)).split('\n');
  // The lines are taken up to the first one that starts with "hostname ". If there is none, the
  // whole file comes back, which makes a comparison show everything that was written.
  QStringList out;
  for (const QString &line : lines) {
    if (line.startsWith("hostname ")) break;
    out << line;
  }
  return out;
}

// What shows no icon on page although it should have one: the actions in
// its line edits, the items of its views, pictures without text, and the
// buttons that carry an icon.
QStringList missingIcons(QWidget *page) {
  QStringList missing;
  // An icon can be non-null and still have no picture to give, so it counts as present only if it
  // yields a pixmap at 32x32.
  auto blank = [](const QIcon &icon) { return icon.isNull() || icon.pixmap(32, 32).isNull(); };
  for (QLineEdit *edit : page->findChildren<QLineEdit *>())
    for (QAction *a : edit->actions())
      if (a->isVisible() && blank(a->icon()))
        missing << "action of " + edit->placeholderText() + edit->whatsThis().left(30);
  for (QAbstractItemView *view : page->findChildren<QAbstractItemView *>()) {
    if (!view->isVisibleTo(page)) continue;
    QAbstractItemModel *model = view->model();
    // A std::function, because the lambda calls itself and a lambda held by auto cannot name
    // itself. It descends into children only for tree views, so for lists and tables the top-level
    // rows are enough.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
      for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        const QVariant decoration = index.data(Qt::DecorationRole);
        // (Views whose items carry no decoration at all have no icons.)
        if (decoration.isValid() && blank(decoration.value<QIcon>()))
          missing << "item " + index.data().toString();
        if (qobject_cast<QTreeView *>(view)) walk(index);
      }
    };
    walk(QModelIndex());
  }
  // Looks for labels that are shown and have neither text nor picture. Labels with an object name
  // are passed over, as one of those can be empty for a while.
  for (QLabel *label : page->findChildren<QLabel *>())
    // (A step's status picture is empty until the step has a status.)
    if (label->isVisibleTo(page) && label->text().isEmpty() && label->objectName().isEmpty() &&
        !dynamic_cast<StepProgressWidget *>(label->parentWidget()) &&
        label->pixmap(Qt::ReturnByValue).isNull())
      missing << QString("picture beside ") + label->parentWidget()->metaObject()->className();
  // Buttons are recognised by their text, so a renamed button drops out of this check unless the
  // list follows. The avatar button is told by its tooltip instead.
  const QStringList withIcons = {"&Add Mount...", "&Remove Mount", "&Unlisted Network...",
                                 "&Standard", "&Mobile", "&Compact", "&Text-Only", "C&ustom"};
  for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
    if (b->isVisibleTo(page) &&
        (withIcons.contains(b->text()) || b->toolTip() == "Change this user's avatar") &&
        blank(b->icon()))
      missing << "button " + b->text() + b->toolTip();
  return missing;
}

// Every page at the size it takes on a 1024x768 screen, with no icon theme
// at all (as on a bare installer image): the window fits the screen, no
// text is cut, and every icon shows, our own drawings standing in.
TEST(EveryPage, TextsWholeAndIconsShownWithoutAnIconTheme) {
  privatePaths();
  // An empty directory as the search path, with the fallback paths cleared as well, leaves Qt no
  // theme to find. It is static so that the path stays valid for the rest of the process.
  static testkit::TempDir noThemes;
  QIcon::setThemeSearchPaths({QString::fromStdString(noThemes.path())});
  QIcon::setFallbackSearchPaths({});
  QIcon::setThemeName("none");
  // Confirms that the lookup really finds nothing; otherwise the check for icons could pass on the
  // pictures of an installed theme.
  ASSERT_TRUE(QIcon::fromTheme("list-add").isNull());
  wizardtest::DiskRoot disks(wizardtest::oneBlankDiskRoot());
  Supplicant daemon;
  // Relies on the page ids running without gaps from the first page to the commit page, apart from
  // the two skipped here.
  for (int id = VarnelWizard::Page_Intro; id <= VarnelWizard::Page_Commit; ++id) {
    if (id == VarnelWizard::Page_Network_CustomAP || id == VarnelWizard::Page_Network_Portal)
      continue;
    SCOPED_TRACE(id);
    // Built directly and not through AtPage, whose base would install the test's own icon theme.
    VarnelWizard w;
    w.interfaces = kBoth;
    w.chosen_auto_iface = "wlan0";
    // One of the disks listed below, so pages that look up the chosen disk find it.
    w.chosen_disk = "/dev/sdc";
    // The disk page lists a disk of every kind.
    for (const char *node : {"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/mmcblk0", "/dev/md0",
                             "/dev/nvme0n1"}) {
      Varnel::Spindle::Disk disk;
      disk.node = node;
      // Drops the five characters of "/dev/", so "/dev/sda" becomes "sda".
      disk.name = std::string(node).substr(5);
      disk.model = "Disk";
      const std::string n = node;
      // The device paths give the first two disks a USB and a FireWire parent. The others become
      // virtual: substr(4) of "/dev/md0" is "/md0", which gives "/devices/virtual/block/md0".
      disk.dev_path = n == "/dev/sda"   ? "/devices/pci0000:00/usb1/1-1/block/sda"
                      : n == "/dev/sdb" ? "/devices/pci0000:00/firewire/fw1/block/sdb"
                                        : "/devices/virtual/block" + n.substr(4);
      disk.total_size = disk.free_space = 1024;
      w.disks.push_back(disk);
    }
    w.setStartId(id);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    if (id == VarnelWizard::Page_Network_Wireless) {
      auto *status = w.currentPage()->findChild<QLabel *>("status");
      ASSERT_NE(status, nullptr);
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return status->text() == "Select your wireless network."; }, 5000));
    }
    // The first passphrase of a page with its text shown, the others hidden:
    // both icons of the show/hide action are in sight.
    bool first = true;
    for (QLineEdit *e : w.currentPage()->findChildren<QLineEdit *>())
      if (e->echoMode() == QLineEdit::Password && !e->actions().isEmpty()) {
        // Typed so that there is text to show or hide; only the first edit on the page has its
        // action triggered.
        QTest::keyClicks(e, "secret");
        if (first) e->actions().first()->trigger();
        first = false;
      }
    // Whatever the page reports by itself after it shows has arrived.
    QTest::qWait(200);
    // The frame geometry includes the window's border, so the whole window has to fit the screen.
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(w.frameGeometry()));
    // The texts found are joined and compared with an empty string, so a failure names every one
    // of them.
    EXPECT_EQ(wizardtest::clippedTexts(&w).join("\n").toStdString(), "");
    EXPECT_EQ(missingIcons(w.currentPage()).join("\n").toStdString(), "");
    // The id is padded to two digits, so page 3 is saved as "03" and the pictures sort in page
    // order.
    wizardtest::saveScreenshot(&w, QString("no-theme-page-%1").arg(id, 2, 10, QChar('0')));
  }
}

TEST(NetworkWalk, EachPathEndsInItsNetworkLines) {
  privatePaths();
  wizardtest::HttpServer server;
  struct Case {
    const char *name;
    Interfaces interfaces;
    // Starts on the networking page, and false means that it stopped early. It returns after the
    // last key press without looking at the page it reached; the loop checks that it is the date
    // and time page.
    std::function<bool(AtPage &)> walk;  // from page 8 to page 15
    QStringList lines;
  } cases[] = {
      {"wired, automatic", kEth0,
       [](AtPage &at) {
         radio(at.page(), "&Automatic")->click();
         QTest::keyClick(&at.wizard, Qt::Key_F8);
         if (at.wizard.currentId() != VarnelWizard::Page_Network_DHCP) return false;
         // The button becomes enabled once the fake client has exited and the server's reply has
         // been accepted, so this waits for both.
         if (!QTest::qWaitFor([&] { return at.nextEnabled(); }, 8000)) return false;
         QTest::keyClick(&at.wizard, Qt::Key_F8);
         return true;
       },
       {"network true", "pkginstall iproute2 netifrc", "netaddress eth0 dhcp",
        "pkginstall dhcpcd"}},
      {"two interfaces, Wi-Fi", kBoth,
       [](AtPage &at) {
         radio(at.page(), "&Automatic")->click();
         QTest::keyClick(&at.wizard, Qt::Key_F8);
         if (at.wizard.currentId() != VarnelWizard::Page_Network_Iface) return false;
         // Row 1 of kBoth is wlan0.
         at.page()->findChild<QListWidget *>()->setCurrentRow(1);
         QTest::keyClick(&at.wizard, Qt::Key_F8);
         if (at.wizard.currentId() != VarnelWizard::Page_Network_Wireless) return false;
         if (waitForStatus(at) != "Select your wireless network.") return false;
         wizardtest::saveScreenshot(&at.wizard, "walk-page10-wifi");
         auto *list = at.child<QListWidget>("networks");
         list->setCurrentItem(list->findItems("Home", Qt::MatchExactly).value(0));
         QTest::keyClicks(at.child<QLineEdit>("passphrase"), "secret12");
         QTest::keyClick(&at.wizard, Qt::Key_F8);
         if (!QTest::qWaitFor(
                 [&] { return at.wizard.currentId() == VarnelWizard::Page_Network_DHCP; },
                 5000))
           return false;
         if (!QTest::qWaitFor([&] { return at.nextEnabled(); }, 8000)) return false;
         QTest::keyClick(&at.wizard, Qt::Key_F8);
         return true;
       },
       {"network true", "pkginstall iproute2 netifrc", "netaddress wlan0 dhcp",
        "pkginstall dhcpcd"}},
      {"manual, IPv4 only", kEth0,
       [](AtPage &at) {
         radio(at.page(), "&Manual")->click();
         QTest::keyClick(&at.wizard, Qt::Key_F8);
         if (at.wizard.currentId() != VarnelWizard::Page_Network_Manual) return false;
         at.child<QCheckBox>("useIPv6")->click();
         type(at.child<QLineEdit>("ipv4Address"), "10.0.0.2");
         type(at.child<QLineEdit>("ipv4Gateway"), "10.0.0.1");
         type(at.page()->findChild<SubnetBox *>()->maskEdit(), "255.255.240.0");
         QTest::keyClick(&at.wizard, Qt::Key_F8);
         return true;
       },
       {"network true", "pkginstall iproute2 netifrc",
        "netaddress eth0 static 10.0.0.2 20 10.0.0.1", "nameserver 9.9.9.9"}},
      {"manual, both families on the second interface", kBoth,
       [](AtPage &at) {
         radio(at.page(), "&Manual")->click();
         QTest::keyClick(&at.wizard, Qt::Key_F8);
         if (at.wizard.currentId() != VarnelWizard::Page_Network_Manual) return false;
         at.page()->findChild<QComboBox *>()->setCurrentIndex(1);
         // No IPv4 gateway is given, so the expected line ends after the prefix 24, while the IPv6
         // line carries its gateway. The IPv6 lines come before the IPv4 ones in the file.
         type(at.child<QLineEdit>("ipv4Address"), "192.168.1.20");
         type(at.child<QLineEdit>("ipv6Address"), "2001:db8::2");
         type(at.child<QLineEdit>("ipv6Gateway"), "2001:db8::1");
         at.child<QSpinBox>("ipv6Prefix")->setValue(48);
         QTest::keyClick(&at.wizard, Qt::Key_F8);
         return true;
       },
       {"network true", "pkginstall iproute2 netifrc",
        "netaddress wlan0 static 2001:db8::2 48 2001:db8::1", "nameserver 2620:fe::fe",
        "netaddress wlan0 static 192.168.1.20 24", "nameserver 9.9.9.9"}},
  };
  for (const Case &k : cases) {
    // A client that succeeds is installed in each round, and the daemon below reports a connection
    // as soon as a network is selected. The manual walks pass by without using either.
    wizardtest::installFakeDhcpcd(0);
    Supplicant daemon;
    daemon.peer.eventAfter("SELECT_NETWORK 0", kConnected);
    AtPage at(VarnelWizard::Page_Intro, k.interfaces);
    VarnelWizard &w = at.wizard;
    // Set on the first page, long before a DHCP page can ask the host.
    w.mirror_domain = QByteArray::fromStdString(server.host());
    w.setField("keymap", keymapRow("us"));
    // Has to be in place before the walk reaches the disk detection page, and it stays until the
    // end of the round.
    wizardtest::DiskRoot disks(wizardtest::oneBlankDiskRoot());
    // Stops on the detection page itself; eraseDisk waits there for the probe and goes on to the
    // networking page.
    ASSERT_TRUE(wizardtest::continueTo(w, VarnelWizard::Page_PartitionDiskDetect)) << k.name;
    ASSERT_TRUE(wizardtest::eraseDisk(w, "/dev/sda")) << k.name;
    ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_Networking)) << k.name;
    // The keys reach the wizard only while it is the active window again
    // after the erase confirmation.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(k.walk(at)) << k.name << " stopped on page " << w.currentId();
    ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_DateTime)) << k.name;
    // The pages after networking take their answers as a user gives them.
    ASSERT_TRUE(wizardtest::walkToCommit(w, "UTC", "box1")) << k.name;
    ::unlink(kInstallFile);
    QTest::keyClick(&w, Qt::Key_F10);
    ASSERT_TRUE(testkit::file_exists(kInstallFile)) << k.name;
    EXPECT_EQ(networkLines(), k.lines) << k.name << ":\n"
                                       << networkLines().join('\n').toStdString();
  }
}

}  // namespace
