// The installation wizard window: holds the answers, registers the pages
// under their fixed ids, binds the navigation buttons to function keys,
// shows per-page help, confirms an exit and, on Install, writes the
// installation script to the install file.
#pragma once

#include <QMap>
#include <QWizard>

#include "answers.h"
#include "script.h"

class QShortcut;

// Page id -> help stem; the help text is
// ":/wizard_help/resources/" + stem + "-help.txt".
extern const QMap<int, QString> helpStems;

class VarnelWizard : public QWizard, public VarnelAnswers {
  Q_OBJECT
 public:
  enum PageId {
    Page_Intro = 0, Page_Input, Page_Firmware, Page_PartitionDiskDetect,
    Page_PartitionDisk, Page_PartitionChoose, Page_PartitionManual,
    Page_PartitionMount, Page_Networking, Page_Network_Iface,
    Page_Network_Wireless, Page_Network_CustomAP, Page_Network_DHCP,
    Page_Network_Portal, Page_Network_Manual, Page_DateTime, Page_Hostname,
    Page_PackageSimple, Page_PackageCustom, Page_PackageCustomDefault,
    Page_Boot, Page_Root, Page_Accounts, Page_Commit
  };

  explicit VarnelWizard(QWidget *parent = nullptr);

  void accept() override;
  void reject() override;

  // The script for the current answers; runs varnel-xauth-helper with the
  // host name when a script results.
  ScriptResult toScript();
  // The page answers the generator reads (fields and pages 7, 15, 22).
  PageAnswers pageAnswers() const;

 public slots:
  void showHelp();

 protected:
  void showEvent(QShowEvent *event) override;
  // A page whose content changes (a status text that arrives later) is
  // fitted again.
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // Grows the window, never past the screen's free area, until the current
  // page's texts fit whole; it never shrinks, so it does not jump about.
  void fitToPage();

  QShortcut *f1, *f3, *f6, *f8, *f10;
  bool fitPending = false;
};

// The install file the wizard writes.
extern const char kInstallFile[];
