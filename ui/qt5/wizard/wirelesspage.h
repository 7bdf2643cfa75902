// The Wi-Fi page (page 10): scans through wpa_supplicant's control socket,
// lists the networks strongest first, asks for a passphrase where needed
// and associates with the chosen network before the DHCP page.
#pragma once

#include <QPointer>

#include "varnel/wpactrl.h"
#include "varnelwizardpage.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressDialog;
class QPushButton;
class QSocketNotifier;
class QTimer;

// Where wpa_supplicant keeps the control socket of each interface.
extern const char kWpaSocketDir[];

class NetworkSimpleWirelessPage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit NetworkSimpleWirelessPage(QWidget *parent = nullptr);
  ~NetworkSimpleWirelessPage() override;

  void initializePage() override;
  bool validatePage() override;
  bool isComplete() const override;
  int nextId() const override;

  void doScan();
  void showScanError(const QString &text);
  void associate();

  // How long an association may take before it counts as failed.
  void setAssociationTimeLimit(int milliseconds) { associationLimit = milliseconds; }

 private:
  friend int processScan(wpactrl_t *control, void *page);

  void handleScanEvent();
  // Finishes the scan once its deadline has passed, even without a message.
  void watchScanDeadline();
  void handleAssociationEvent();
  void networkChanged(QListWidgetItem *current, QListWidgetItem *previous);
  void addUnlistedNetwork();
  // Ends the running association; shows details unless connected.
  void finishAssociation(const QString &details);

  QLabel *status;
  QLabel *passphraseLabel;
  QPushButton *unlistedButton;
  QListWidget *networks;
  QLineEdit *passphrase;
  wpactrl_t control = WPACTRL_ZERO;
  wpactrl_xchg_t scanExchange;
  wpactrl_xchgitem_t scanTable[1];
  QPushButton *rescanButton;
  QPointer<QSocketNotifier> scanNotifier;
  QPointer<QSocketNotifier> associationNotifier;
  QPointer<QProgressDialog> progress;
  bool connected = false;
  QTimer *associationTimer;
  int associationLimit = 30000;
};

// The scan exchange's callback for "CTRL-EVENT-SCAN-RESULTS": lists the
// results on page.  Returns 1 when they were listed, 0 when refused (the
// page's status then says why).
int processScan(wpactrl_t *control, void *page);

// The theme icon for a signal level as wpa_supplicant reports it.
QString signalIconName(int level);
