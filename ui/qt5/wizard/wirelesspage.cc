/*
 * Lets the user pick a wireless network and joins it through the control socket of wpa_supplicant.
 * doScan() opens a new connection and starts a timed exchange, which handleScanEvent() feeds until
 * processScan() has filled the list or the scan fails. Selecting a row makes networkChanged() set
 * up the passphrase field, whose hidden state then stands for "no passphrase needed". Continue
 * starts associate() and holds the page back until handleAssociationEvent() sees the connection
 * and calls next() itself. Scan and association share one connection, but each has its own socket
 * notifier.
 */
#include "wirelesspage.h"

#include <errno.h>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "networkpages.h"
#include "varnelwizard.h"
#include "wifidialog.h"

const char kWpaSocketDir[] = "/var/run/wpa_supplicant/";

// Each limit belongs to the better class: -80 is not below -80, so it passes on to the -67 test
// and gives the ok icon, while -81 gives weak.
QString signalIconName(int level) {
  if (level < -90) return "network-wireless-signal-none";
  if (level < -80) return "network-wireless-signal-weak";
  if (level < -67) return "network-wireless-signal-ok";
  if (level < -50) return "network-wireless-signal-good";
  return "network-wireless-signal-excellent";
}

NetworkSimpleWirelessPage::NetworkSimpleWirelessPage(QWidget *parent)
    : VarnelWizardPage(parent) {
  loadWatermark("network");
  setTitle(tr("Select Your Network"));
  status = new QLabel(tr("Scanning for networks..."));
  status->setObjectName("status");
  status->setAlignment(Qt::AlignCenter);
  status->setWordWrap(true);
  unlistedButton = new QPushButton(varnelIcon("list-add"), tr("&Unlisted Network..."));
  connect(unlistedButton, &QPushButton::clicked, this,
          &NetworkSimpleWirelessPage::addUnlistedNetwork);
  networks = new QListWidget;
  networks->setObjectName("networks");
  // The chosen network is the selected row: a list makes its first row
  // current (without selecting it) when it takes the focus, which is no
  // choice of the user's.
  connect(networks, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem *> selected = networks->selectedItems();
    networkChanged(selected.isEmpty() ? nullptr : selected.first(), nullptr);
  });
  rescanButton = new QPushButton(tr("&Rescan Networks"));
  connect(rescanButton, &QPushButton::clicked, this, &NetworkSimpleWirelessPage::doScan);
  auto *buttons = new QHBoxLayout;
  buttons->addSpacing(10);
  buttons->addWidget(unlistedButton, 0, Qt::AlignLeft);
  buttons->addWidget(rescanButton, 0, Qt::AlignRight);
  buttons->addSpacing(20);

  scanTable[0] = wpactrl_xchgitem_t{"CTRL-EVENT-SCAN-RESULTS", &processScan};

  passphrase = new QLineEdit;
  passphrase->setObjectName("passphrase");
  connect(passphrase, &QLineEdit::textChanged, this,
          &NetworkSimpleWirelessPage::completeChanged);
  passphrase->setEchoMode(QLineEdit::Password);
  passphrase->setMinimumWidth(255);
  passphrase->setHidden(true);
  QAction *reveal = passphrase->addAction(varnelIcon("visibility"),
                                          QLineEdit::TrailingPosition);
  reveal->setToolTip(tr("Show the passphrase"));
  reveal->setData(true);
  connect(reveal, &QAction::triggered, this, [this, reveal] {
    if (reveal->data().toBool()) {
      reveal->setData(false);
      reveal->setIcon(varnelIcon("hint"));
      reveal->setToolTip(tr("Hide the passphrase"));
      passphrase->setEchoMode(QLineEdit::Normal);
    } else {
      reveal->setData(true);
      reveal->setIcon(varnelIcon("visibility"));
      reveal->setToolTip(tr("Show the passphrase"));
      passphrase->setEchoMode(QLineEdit::Password);
    }
  });
  passphraseLabel = new QLabel;
  passphraseLabel->setObjectName("passphraseLabel");
  passphraseLabel->setBuddy(passphrase);

  associationTimer = new QTimer(this);
  associationTimer->setSingleShot(true);
  // A timeout with no notifier left belongs to an association that has already ended. The seconds
  // are rounded up for the message: a limit of 1500 ms reads as 2.
  connect(associationTimer, &QTimer::timeout, this, [this] {
    if (associationNotifier)
      finishAssociation(
          tr("The wireless network did not answer within %1 seconds.  You may "
             "need to move closer to your wireless gateway, or reset your "
             "hardware and try again.")
              .arg((associationLimit + 999) / 1000));
  });

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(status);
  layout->addSpacing(10);
  layout->addWidget(networks, 0, Qt::AlignCenter);
  layout->addLayout(buttons);
  layout->addSpacing(10);
  layout->addWidget(passphraseLabel, 0, Qt::AlignCenter);
  layout->addWidget(passphrase, 0, Qt::AlignCenter);
}

NetworkSimpleWirelessPage::~NetworkSimpleWirelessPage() { wpactrl_end(&control); }

void NetworkSimpleWirelessPage::initializePage() { doScan(); }

int NetworkSimpleWirelessPage::nextId() const { return VarnelWizard::Page_Network_DHCP; }

// isHidden() reflects the page's own setHidden() calls, whereas isVisible() would also be false
// whenever the page is off screen. For an enterprise network the field is shown but empty and
// disabled, so the page stays incomplete.
bool NetworkSimpleWirelessPage::isComplete() const {
  return !networks->selectedItems().isEmpty() &&
         (passphrase->isHidden() || !passphrase->text().isEmpty());
}

void NetworkSimpleWirelessPage::showScanError(const QString &text) {
  rescanButton->setEnabled(true);
  status->setText(text);
}

// Drops whatever the old connection was doing, connects afresh and asks for a scan. Rescan is off
// while it runs, and every way out turns it on again, through showScanError() here or
// handleScanEvent() later.
void NetworkSimpleWirelessPage::doScan() {
  networks->clear();
  rescanButton->setEnabled(false);
  status->setText(tr("Scanning for networks..."));
  VarnelWizard *wizard = varnelWizard();
  const QByteArray path =
      QByteArray(kWpaSocketDir) + (wizard ? wizard->chosen_auto_iface : QByteArray());
  // The association, if one runs, went with the old connection.
  if (associationNotifier) {
    // Disabled at once because deleteLater() waits for the event loop, and the notifier must not
    // watch a descriptor that is about to be closed.
    associationNotifier->setEnabled(false);
    associationNotifier->deleteLater();
    associationNotifier = nullptr;
    associationTimer->stop();
  }
  if (scanNotifier) {
    scanNotifier->setEnabled(false);
    scanNotifier->deleteLater();
    scanNotifier = nullptr;
  }
  // STAMP is only as recent as its last update, and the time limits below are counted from it.
  tain_now_g();
  // Also runs before the first start and in the destructor, so control must be in a state that
  // wpactrl_end() accepts from the outset.
  wpactrl_end(&control);
  if (!wpactrl_start(&control, path.constData(), 2000, &STAMP)) {
    // Rescan stays available: the daemon may only be starting.
    showScanError(tr("Couldn't communicate with wireless system (Code %1)").arg(errno));
    return;
  }
  const int r = wpactrl_command(&control, "SCAN", &STAMP);
  // WPA_FAILBUSY is let through: a scan is already under way, and its results message serves as
  // well.
  if (r != WPA_OK && r != WPA_FAILBUSY) {
    showScanError(tr("Couldn't scan for wireless networks (Code %1)").arg(r));
    return;
  }
  tain limit, deadline;
  tain_from_millisecs(&limit, 15000);
  tain_add(&deadline, &STAMP, &limit);
  wpactrl_xchg_init(&scanExchange, scanTable, 1, &deadline, this);
  if (!wpactrl_xchg_start(&control, &scanExchange)) {
    showScanError(tr("Failed to scan for wireless networks."));
    return;
  }
  scanNotifier = new QSocketNotifier(wpactrl_msgfd(&control), QSocketNotifier::Read, this);
  connect(scanNotifier, &QSocketNotifier::activated, this,
          &NetworkSimpleWirelessPage::handleScanEvent);
  scanNotifier->setEnabled(true);
  // The deadline is also kept when the daemon stays silent.
  watchScanDeadline();
}

// Checks the deadline and, if time is left, sets a timer for the rest. The timer's context is the
// scan notifier, so it dies with that scan. A check that comes too early only sets the timer
// again.
void NetworkSimpleWirelessPage::watchScanDeadline() {
  if (!scanNotifier) return;
  tain_now_g();
  if (wpactrl_xchg_timeout(&control, &scanExchange, &STAMP)) {
    handleScanEvent();
    return;
  }
  tain left;
  tain_sub(&left, &scanExchange.deadline, &STAMP);
  QTimer::singleShot(tain_to_millisecs(&left) + 1, Qt::PreciseTimer, scanNotifier,
                     [this] { watchScanDeadline(); });
}

// Called by the notifier when the socket has data and by watchScanDeadline() when time is up. A
// result of 0 means the exchange is not over and everything stays in place; any other outcome
// falls through to the cleanup, which ends the scan.
void NetworkSimpleWirelessPage::handleScanEvent() {
  if (!scanNotifier) return;
  tain_now_g();
  QString text;
  if (wpactrl_xchg_timeout(&control, &scanExchange, &STAMP)) {
    text = tr("Network scan timed out.");
  } else if (wpactrl_update(&control) < 0) {
    text = tr("Issue communicating with wireless system.");
  } else {
    const int r = wpactrl_xchg_event(&control, &scanExchange, &STAMP);
    if (r == 0) return;
    // Keeps the text already in the status label, so that a reason written there by processScan()
    // is not lost.
    if (r == -2)
      text = status->text();
    else if (r < 0)
      text = tr("Issue processing scanned networks (Code %1)").arg(r);
    else
      text = tr("Select your wireless network.");
  }
  scanNotifier->setEnabled(false);
  scanNotifier->deleteLater();
  scanNotifier = nullptr;
  status->setText(text);
  rescanButton->setEnabled(true);
}

// Runs as the exchange's callback for the results message, with the page as aux. It returns 1 once
// the rows are listed; a failed query or parse writes its reason to the status label and returns
// 0. Access points that share a name are not merged; their tooltips tell them apart.
int processScan(wpactrl_t *control, void *aux) {
  auto *page = static_cast<NetworkSimpleWirelessPage *>(aux);
  if (control != &page->control) return 0;
  stralloc answer = STRALLOC_ZERO;
  genalloc results = GENALLOC_ZERO;
  stralloc storage = STRALLOC_ZERO;
  // Cleared so that the code shown below cannot be left over from an earlier call.
  errno = 0;
  if (!wpactrl_querysa(control, "SCAN_RESULTS", &answer, &STAMP)) {
    page->status->setText(errno == EMSGSIZE
                              ? NetworkSimpleWirelessPage::tr("Scan failed: Out of memory")
                              : NetworkSimpleWirelessPage::tr("Scan failed (Code %1)").arg(errno));
    stralloc_free(&answer);
    return 0;
  }
  if (wpactrl_scan_parse(answer.s, answer.len, &results, &storage) != 1) {
    page->status->setText(
        NetworkSimpleWirelessPage::tr("Network listing failed (Code %1)").arg(errno));
    stralloc_free(&answer);
    stralloc_free(&results);
    stralloc_free(&storage);
    return 0;
  }
  std::vector<QListWidgetItem *> rows;
  // The entries hold only offsets and lengths into storage, so storage has to live until the rows
  // are built.
  const auto *r = genalloc_s(wpactrl_scanres_t, &results);
  const size_t n = genalloc_len(wpactrl_scanres_t, &results);
  for (size_t i = 0; i < n; ++i) {
    const QByteArray ssid(storage.s + r[i].ssid_start, int(r[i].ssid_len));
    const QByteArray flags(storage.s + r[i].flags_start, int(r[i].flags_len));
    // Sized conversions: a QByteArray's own would stop at the first NUL.
    const QString name = QString::fromUtf8(ssid.constData(), ssid.size());
    // Hidden networks report their name as escaped NUL bytes.
    if (ssid.isEmpty() || QString(name).remove("\\x00").isEmpty()) continue;
    auto *item = new QListWidgetItem(varnelIcon(signalIconName(r[i].level)), name);
    // Six pairs of hex digits, five colons and the closing NUL make 12 + 5 + 1 = 18.
    char bssid[18];
    snprintf(bssid, sizeof bssid, "%02X:%02X:%02X:%02X:%02X:%02X", r[i].bssid[0],
             r[i].bssid[1], r[i].bssid[2], r[i].bssid[3], r[i].bssid[4], r[i].bssid[5]);
    item->setToolTip(NetworkSimpleWirelessPage::tr("Frequency: %1 MHz\nBSSID: %2\nRSSI: %3")
                         .arg(r[i].frequency)
                         .arg(QString::fromLatin1(bssid))
                         .arg(r[i].level));
    item->setData(Qt::UserRole,
                  QString::fromUtf8(flags.constData(), flags.size()).split(QChar(0)));
    item->setData(Qt::UserRole + 1, r[i].level);
    rows.push_back(item);
  }
  // Strongest first: -45 comes before -70, and rows of equal level keep the daemon's order.
  std::stable_sort(rows.begin(), rows.end(), [](QListWidgetItem *a, QListWidgetItem *b) {
    return a->data(Qt::UserRole + 1).toInt() > b->data(Qt::UserRole + 1).toInt();
  });
  for (QListWidgetItem *item : rows) page->networks->addItem(item);
  stralloc_free(&answer);
  stralloc_free(&results);
  stralloc_free(&storage);
  return 1;
}

// Starts from a cleared and hidden field so that nothing typed for another network carries over.
// The first flag that matches decides: with WPA-EAP-CCMP before WPA2-PSK-CCMP, the network counts
// as an enterprise one. If none matches, the field stays hidden and the network is joined without
// a key.
void NetworkSimpleWirelessPage::networkChanged(QListWidgetItem *current, QListWidgetItem *) {
  passphrase->clear();
  passphrase->setHidden(true);
  passphraseLabel->clear();
  if (!current) {
    emit completeChanged();
    return;
  }
  const QStringList flags = current->data(Qt::UserRole).toStringList();
  for (const QString &flag : flags) {
    if (flag.startsWith("WPA-EAP") || flag.startsWith("WPA2-EAP")) {
      passphrase->setEnabled(false);
      passphrase->setHidden(false);
      passphrase->setPlaceholderText(
          tr("WPA Enterprise networks are not supported in this release of Varnel."));
      passphraseLabel->setText(tr("Enter network credentials:"));
      break;
    }
    if (flag.startsWith("WPA-PSK") || flag.startsWith("WPA2-PSK")) {
      passphrase->setEnabled(true);
      passphrase->setHidden(false);
      passphrase->setPlaceholderText(tr("WPA Passphrase"));
      passphraseLabel->setText(tr("Enter network password:"));
      break;
    }
    if (flag.startsWith("WEP")) {
      passphrase->setEnabled(true);
      passphrase->setHidden(false);
      passphrase->setPlaceholderText(tr("WEP Passphrase"));
      passphraseLabel->setText(tr("Enter network password:"));
      break;
    }
  }
  emit completeChanged();
}

// The new row sits above the scanned ones and keeps its flags in the same role, so
// networkChanged() handles it alike. It is not selected here, and the next scan clears it with the
// rest.
void NetworkSimpleWirelessPage::addUnlistedNetwork() {
  CustomWiFiDialog dialog;
  if (dialog.exec() != QDialog::Accepted) return;
  auto *item = new QListWidgetItem(varnelIcon("network-wireless-signal-none"),
                                   dialog.network());
  item->setToolTip(tr("Frequency: Unknown"));
  item->setData(Qt::UserRole, dialog.flags());
  item->setData(Qt::UserRole + 1, 2);
  networks->insertItem(0, item);
}

// Called twice on a successful join. The first call starts the association and returns false to
// keep the page; the second comes from next() in handleAssociationEvent(), by when connected is
// true.
bool NetworkSimpleWirelessPage::validatePage() {
  replaceDHCPPage(varnelWizard());
  if (connected) return true;
  associate();
  return false;
}

void NetworkSimpleWirelessPage::associate() {
  const QList<QListWidgetItem *> selected = networks->selectedItems();
  if (selected.isEmpty()) return;
  if (progress) progress->deleteLater();
  progress = new QProgressDialog(this);
  progress->setCancelButton(nullptr);
  auto *bar = new QProgressBar;
  bar->setRange(0, 0);
  bar->setFixedSize(150, 24);
  progress->setBar(bar);
  progress->setRange(0, 0);
  progress->setLabelText(tr("Connecting..."));
  progress->setMinimumDuration(1);
  progress->show();
  QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);

  if (associationNotifier) {
    associationNotifier->setEnabled(false);
    associationNotifier->deleteLater();
    associationNotifier = nullptr;
  }
  // Set before the join is requested, so that its outcome messages are kept for
  // handleAssociationEvent().
  for (const char *event :
       {"CTRL-EVENT-ASSOC-REJECT", "CTRL-EVENT-AUTH-REJECT", "CTRL-EVENT-CONNECTED"})
    wpactrl_filter_add(&control, event);
  if (wpactrl_msgfd(&control) >= 0) {
    associationNotifier =
        new QSocketNotifier(wpactrl_msgfd(&control), QSocketNotifier::Read, this);
    connect(associationNotifier, &QSocketNotifier::activated, this,
            &NetworkSimpleWirelessPage::handleAssociationEvent);
  }
  QByteArray key;
  // wpa_supplicant takes a value in double quotes as literal text and an unquoted one as hex
  // digits.
  if (!passphrase->isHidden()) key = '"' + passphrase->text().toUtf8() + '"';
  const QByteArray ssid = '"' + selected.first()->text().toUtf8() + '"';
  tain_now_g();
  const bool started =
      associationNotifier &&
      wpactrl_associate(&control, ssid.constData(),
                        passphrase->isHidden() ? nullptr : key.constData(), &STAMP);
  // Wipes this copy of the passphrase once the request is made; the line edit still holds its own.
  key.fill('\0');
  if (started) {
    progress->setLabelText(tr("Associating..."));
    associationTimer->start(associationLimit);
    return;
  }
  if (associationNotifier) {
    associationNotifier->setEnabled(false);
    associationNotifier->deleteLater();
    associationNotifier = nullptr;
  }
  progress->hide();
  QMessageBox::critical(this, tr("Could Not Connect"),
                        tr("An issue occurred connecting to the specified "
                           "wireless network.  Ensure your passphrase is "
                           "correct and try again."),
                        QMessageBox::Ok);
}

void NetworkSimpleWirelessPage::handleAssociationEvent() {
  if (!associationNotifier) return;
  QString details;
  if (wpactrl_update(&control) < 0) {
    details = tr("Issue communicating with wireless subsystem.");
  } else {
    // Every queued message is looked at: one read may bring several, and
    // the notifier fires again only for new ones.
    for (;;) {
      const char *raw = wpactrl_msg(&control);
      // No verdict yet: the notifier and the timer stay on for the next message.
      if (!raw) return;
      // Messages start with a level such as <3>, three characters that are cut off here. The copy
      // is taken before wpactrl_ackmsg(), which gives up the message raw points to.
      const QString message = QString::fromUtf8(raw).mid(3);
      wpactrl_ackmsg(&control);
      if (message.startsWith("CTRL-EVENT-CONNECTED")) {
        progress->setRange(0, 1);
        // At its maximum a QProgressDialog resets and hides itself by default.
        progress->setValue(1);
        progress->setLabelText(tr("Connected."));
        // Set before the next two calls: finishAssociation() would otherwise report a failure, and
        // validatePage() would start another association.
        connected = true;
        finishAssociation(QString());
        if (QWizard *w = wizard()) w->next();
        return;
      }
      if (message.startsWith("CTRL-EVENT-ASSOC-REJECT")) {
        details = tr("There was an issue connecting to your wireless network.  "
                     "You may need to move closer to your wireless gateway, or "
                     "reset your hardware and try again.\n\nTechnical details: %1")
                      .arg(message);
        break;
      }
      if (message.startsWith("CTRL-EVENT-AUTH-REJECT")) {
        details = tr("There was an issue connecting to your wireless network.  "
                     "Ensure your passphrase is correct and try again.\n\n"
                     "Technical details: %1")
                      .arg(message);
        break;
      }
    }
  }
  finishAssociation(details);
}

// Stops the timer and drops the notifier before the message box opens, because the box runs its
// own event loop in which either could fire again.
void NetworkSimpleWirelessPage::finishAssociation(const QString &details) {
  associationTimer->stop();
  if (associationNotifier) {
    associationNotifier->setEnabled(false);
    associationNotifier->deleteLater();
    associationNotifier = nullptr;
  }
  if (connected) return;
  if (progress) progress->hide();
  QMessageBox::critical(this, tr("Could Not Connect"), details, QMessageBox::Ok);
}
