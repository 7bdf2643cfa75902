// The wizard's pages.  Most are still bare pages with their title and
// watermark; the ones whose answers the script generator reads already
// carry that answer (field or accessor).  The disk pages (3 to 7) have
// their own files, and so do the network pages (8 to 14).
#pragma once

#include <QString>
#include <QVector>

#include "dhcppage.h"
#include "diskpages.h"
#include "manualpage.h"
#include "mountpage.h"
#include "networkpages.h"
#include "partitionchoice.h"
#include "script.h"
#include "varnelwizardpage.h"
#include "wirelesspage.h"

class QLineEdit;
class QListWidget;

class IntroPage : public VarnelWizardPage {
 public:
  explicit IntroPage(QWidget *parent = nullptr);
};

// Registers the field "keymap*": the row of the chosen layout.
class InputPage : public VarnelWizardPage {
 public:
  explicit InputPage(QWidget *parent = nullptr);

 private:
  QListWidget *layoutList;
};

class FirmwarePage : public VarnelWizardPage {
 public:
  explicit FirmwarePage(QWidget *parent = nullptr);
};

// Registers the field "timezone*", bound to selectedTimeZone.
class DateTimePage : public VarnelWizardPage {
  Q_OBJECT
  Q_PROPERTY(QString selectedTimeZone READ selectedTimeZone WRITE
                 setSelectedTimeZone NOTIFY timezoneChanged)
 public:
  explicit DateTimePage(QWidget *parent = nullptr);
  QString selectedTimeZone() const { return zone; }
  void setSelectedTimeZone(const QString &value);

 signals:
  void timezoneChanged();

 private:
  QString zone;
};

// Registers the field "hostname*".
class HostnamePage : public VarnelWizardPage {
 public:
  explicit HostnamePage(QWidget *parent = nullptr);

 private:
  QLineEdit *edit;
};

class PkgSimplePage : public VarnelWizardPage {
 public:
  explicit PkgSimplePage(QWidget *parent = nullptr);
};

class PkgCustomPage : public VarnelWizardPage {
 public:
  explicit PkgCustomPage(QWidget *parent = nullptr);
};

class PkgDefaultsPage : public VarnelWizardPage {
 public:
  explicit PkgDefaultsPage(QWidget *parent = nullptr);
};

class BootPage : public VarnelWizardPage {
 public:
  explicit BootPage(QWidget *parent = nullptr);
};

// Registers the field "rootpw".
class RootPassphrasePage : public VarnelWizardPage {
 public:
  explicit RootPassphrasePage(QWidget *parent = nullptr);

 private:
  QLineEdit *edit;
};

class AccountPage : public VarnelWizardPage {
 public:
  explicit AccountPage(QWidget *parent = nullptr);
  // The account rows in display order.
  QVector<AccountEntry> accounts() const { return rows; }

 private:
  QVector<AccountEntry> rows;
};

// The last page; refuses to finish while a tool started from the first
// page is still running.
class CommitPage : public VarnelWizardPage {
 public:
  explicit CommitPage(QWidget *parent = nullptr);
  bool validatePage() override;
};
