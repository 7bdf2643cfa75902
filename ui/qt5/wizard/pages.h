// The wizard's pages.  Some are still bare pages with their title and
// watermark; the ones whose answers the script generator reads already
// carry that answer (field or accessor).  The finished pages have their
// own files.
#pragma once

#include <QString>
#include <QVector>

#include "accountpage.h"
#include "bootpage.h"
#include "commitpage.h"
#include "datetimepage.h"
#include "diskpages.h"
#include "firmwarepage.h"
#include "hostnamepage.h"
#include "inputpage.h"
#include "intropage.h"
#include "mountpage.h"
#include "partitionchoice.h"
#include "rootpage.h"
#include "script.h"
#include "softwarepages.h"
#include "varnelwizardpage.h"

class QLineEdit;
class QListWidget;

class NetworkingPage : public VarnelWizardPage {
 public:
  explicit NetworkingPage(QWidget *parent = nullptr);
};

class NetworkIfacePage : public VarnelWizardPage {
 public:
  explicit NetworkIfacePage(QWidget *parent = nullptr);
};

class NetworkSimpleWirelessPage : public VarnelWizardPage {
 public:
  explicit NetworkSimpleWirelessPage(QWidget *parent = nullptr);
};

class NetDHCPPage : public VarnelWizardPage {
 public:
  explicit NetDHCPPage(QWidget *parent = nullptr);
};

class NetManualPage : public VarnelWizardPage {
 public:
  explicit NetManualPage(QWidget *parent = nullptr);
};
