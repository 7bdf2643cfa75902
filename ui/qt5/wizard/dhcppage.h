// The DHCP page (page 12): runs the DHCP client on the chosen interface,
// then checks that the download server answers, offering a browser to log
// in to a captive portal.
#pragma once

#include <QNetworkAccessManager>
#include <QProcess>

#include "varnelwizardpage.h"

class QLabel;
class QNetworkReply;
class QPushButton;
class StepProgressWidget;

extern const char kDhcpClient[];
extern const char kDhcpLog[];
extern const char kPortalBrowser[];

class NetDHCPPage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit NetDHCPPage(QWidget *parent = nullptr);
  ~NetDHCPPage() override;
  void initializePage() override;
  bool isComplete() const override { return complete; }
  int nextId() const override;

  void startDHCP();
  void checkInternet();

  // The check URL: http://<host>/varnel.txt.
  static QString checkUrl(const QByteArray &host);
  // The message for an answer body other than "OK\n".
  static QString unexpectedReplyText(const QByteArray &host, const QByteArray &body);

 private:
  void dhcpError(QProcess::ProcessError error);
  void dhcpFinished(int code, QProcess::ExitStatus status);
  void inetFinished();
  void showLog();
  void authenticate();
  void setComplete();

  StepProgressWidget *steps;
  QLabel *message;
  QPushButton *logButton;
  QPushButton *authButton;
  QNetworkAccessManager manager;
  QNetworkReply *inetReply = nullptr;
  QProcess *client = nullptr;
  bool complete = false;
};

// Runs program with the one argument url and waits for it to end, never
// with administrator rights: as root it runs as the user who started the
// wizard through sudo or pkexec.  Returns an empty text, or why the browser
// was not run.
QString runUnprivileged(const QString &program, const QString &url);
