/*
 * Brings up the network in two asynchronous steps and reports each in the step list. startDHCP
 * runs the DHCP client on the chosen interface; when it exits cleanly, dhcpFinished calls
 * checkInternet, which fetches a small file from the mirror, and inetFinished judges the reply.
 * The page becomes complete on the expected reply or on a redirect, which also offers a browser
 * for logging in to the network. That browser goes through runUnprivileged, which gives up root
 * before starting it.
 */
#include "dhcppage.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>

#include "stepprogresswidget.h"
#include "varnelhelpwindow.h"
#include "varnelwizard.h"

const char kDhcpClient[] = "/sbin/dhcpcd";
// The client writes this file and showLog opens it, so both use the one constant.
const char kDhcpLog[] = "/var/log/varnel/dhcpcd.log";
const char kPortalBrowser[] = "netsurf-gtk";

NetDHCPPage::NetDHCPPage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Automatic Network Configuration"));
  loadWatermark("network");
  message = new QLabel;
  message->setObjectName("message");
  message->setWordWrap(true);
  steps = new StepProgressWidget;
  steps->addStep(tr("Obtain a network address"));
  steps->addStep(tr("Check Internet connectivity"));
  logButton = new QPushButton(tr("Review DHCP Log"));
  logButton->setHidden(true);
  logButton->setWhatsThis(tr("Opens the DHCP client's log file in a log viewer."));
  connect(logButton, &QPushButton::clicked, this, &NetDHCPPage::showLog);
  authButton = new QPushButton(tr("Authenticate"));
  authButton->setHidden(true);
  authButton->setWhatsThis(
      tr("Opens a browser window where you can authenticate to this network."));
  connect(authButton, &QPushButton::clicked, this, &NetDHCPPage::authenticate);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(steps);
  layout->addSpacing(40);
  layout->addWidget(message);
  layout->addWidget(logButton, 0, Qt::AlignCenter);
  layout->addWidget(authButton, 0, Qt::AlignCenter);
}

NetDHCPPage::~NetDHCPPage() {
  // The client and the reply outlive this part of the page: what they
  // report on their way out must not reach it.
  if (client) client->disconnect(this);
  if (inetReply) inetReply->disconnect(this);
}

int NetDHCPPage::nextId() const { return VarnelWizard::Page_DateTime; }

// Over plain HTTP a network's login portal can answer with its own redirect or page, which
// inetFinished tells apart from the real file.
QString NetDHCPPage::checkUrl(const QByteArray &host) {
  return "http://" + QString::fromUtf8(host) + "/varnel.txt";
}

void NetDHCPPage::initializePage() {
  steps->setStepStatus(0, StepStatus::Current);
  // Holding Ctrl while entering the page lets the user continue without waiting for the result;
  // DHCP still starts.
  if (QApplication::keyboardModifiers() & Qt::ControlModifier) setComplete();
  startDHCP();
}

void NetDHCPPage::setComplete() {
  complete = true;
  emit completeChanged();
}

void NetDHCPPage::startDHCP() {
  VarnelWizard *wizard = varnelWizard();
  const QString iface = wizard ? QString::fromUtf8(wizard->chosen_auto_iface) : QString();
  auto *process = new QProcess(this);
  client = process;
  // Connected before start(), since an early failure can be reported from inside that call.
  connect(process, &QProcess::errorOccurred, this, &NetDHCPPage::dhcpError);
  connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
          this, &NetDHCPPage::dhcpFinished);
  process->start(kDhcpClient, {"-q", "-t", "15", "-n", "-j", kDhcpLog, iface},
                 QIODevice::ReadWrite);
}

// After FailedToStart no finished signal follows, so this message stands, and the log button stays
// hidden as the client never ran. After a crash, finished arrives too, and dhcpFinished puts its
// own message in place of this one.
void NetDHCPPage::dhcpError(QProcess::ProcessError error) {
  steps->setStepStatus(0, StepStatus::Issue);
  if (error == QProcess::FailedToStart) {
    message->setText(
        tr("The Installation Environment is missing a critical component.  "
           "dhcpcd could not be loaded."));
    logButton->setHidden(true);
  } else {
    message->setText(tr("The system has encountered an internal issue."));
    logButton->setHidden(false);
  }
}

void NetDHCPPage::dhcpFinished(int code, QProcess::ExitStatus status) {
  // The exit code means something only after a normal exit, so both are checked.
  if (code != 0 || status != QProcess::NormalExit) {
    steps->setStepStatus(0, StepStatus::Issue);
    message->setText(tr("The system could not obtain an address."));
    logButton->setHidden(false);
    return;
  }
  steps->stepPassed(0);
  checkInternet();
}

void NetDHCPPage::checkInternet() {
  VarnelWizard *wizard = varnelWizard();
  const QByteArray host = wizard ? wizard->mirror_domain : QByteArray(kMirrorDomain);
  QNetworkRequest request(QUrl(checkUrl(host), QUrl::TolerantMode));
  inetReply = manager.get(request);
  // Connecting after get() loses nothing: the reply finishes later, from the event loop.
  connect(inetReply, &QNetworkReply::finished, this, &NetDHCPPage::inetFinished);
}

// Shows at most the first 512 bytes, cut at the first NUL, but counts the whole body: 600 bytes
// without a NUL give 512 characters, "..." and the number 600. The single arg() call keeps a "%1"
// inside the body from being substituted.
QString NetDHCPPage::unexpectedReplyText(const QByteArray &host, const QByteArray &body) {
  QByteArray excerpt = body.left(512);
  const int nul = excerpt.indexOf('\0');
  if (nul >= 0) excerpt.truncate(nul);
  QString shown = QString::fromLatin1(excerpt);
  if (body.size() > 512) shown += "...";
  return tr("Received unexpected %3 byte reply from %1: %2")
      .arg(QString::fromUtf8(host), shown, QString::number(body.size()));
}

void NetDHCPPage::inetFinished() {
  if (!inetReply) return;
  QNetworkReply *reply = inetReply;
  // Cleared first, so a repeated call returns at once. The reply is deleted later because it is
  // still emitting the signal that led here.
  inetReply = nullptr;
  reply->deleteLater();
  VarnelWizard *wizard = varnelWizard();
  const QByteArray host = wizard ? wizard->mirror_domain : QByteArray(kMirrorDomain);
  // Qt 5 does not follow redirects by default; it reports them as a success with this attribute
  // set, hence the test ahead of the body.
  const QVariant redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
  if (reply->error() != QNetworkReply::NoError) {
    steps->setStepStatus(1, StepStatus::Issue);
    message->setText(tr("Couldn't connect to %1: %2")
                         .arg(QString::fromUtf8(host), reply->errorString()));
  } else if (redirect.isValid()) {
    steps->stepPassed(1);
    message->setText(
        tr("Received redirect to %2 while connecting to %1.  You may need to "
           "authenticate to this network before continuing.  Choose "
           "'Authenticate' and close the browser window when you have "
           "successfully connected.")
            .arg(QString::fromUtf8(host), redirect.toUrl().toString()));
    authButton->setHidden(false);
    // Complete already, because nothing repeats the check after the browser closes.
    setComplete();
  } else {
    const QByteArray body = reply->readAll();
    // The match is exact: "OK" without the newline, or a login page sent in place of the file,
    // counts as unexpected.
    if (body == "OK\n") {
      steps->stepPassed(1);
      message->setText(
          tr("Your computer has successfully connected to the network.  You "
             "may now proceed."));
      setComplete();
    } else {
      steps->setStepStatus(1, StepStatus::Issue);
      message->setText(unexpectedReplyText(host, body));
    }
  }
}

void NetDHCPPage::showLog() {
  QFile log(kDhcpLog);
  log.open(QIODevice::ReadOnly);
  VarnelHelpWindow window(&log, this, true);
  // exec() returns when the window closes, so the local file outlives its use there.
  window.exec();
  log.close();
}

void NetDHCPPage::authenticate() {
  const QString why =
      runUnprivileged(kPortalBrowser, checkUrl(QByteArray(kMirrorDomain)));
  if (!why.isEmpty())
    QMessageBox::warning(this, tr("Cannot Open Browser"), why, QMessageBox::Ok);
}

// The user who started the wizard through sudo or pkexec, if known and not
// root.
static bool invokingUser(uid_t *uid, gid_t *gid) {
  // sudo gives both ids, and both must be present. pkexec gives only the user id, so the group
  // comes from that user's passwd entry. Text after the digits, as in "1000x", is rejected, and
  // the outputs are written only on success.
  const char *sudoUid = std::getenv("SUDO_UID");
  const char *sudoGid = std::getenv("SUDO_GID");
  const char *pkexecUid = std::getenv("PKEXEC_UID");
  char *end = nullptr;
  unsigned long u, g;
  if (sudoUid && *sudoUid && sudoGid && *sudoGid) {
    u = std::strtoul(sudoUid, &end, 10);
    if (*end) return false;
    g = std::strtoul(sudoGid, &end, 10);
    if (*end) return false;
  } else if (pkexecUid && *pkexecUid) {
    u = std::strtoul(pkexecUid, &end, 10);
    if (*end) return false;
    const struct passwd *pw = getpwuid(uid_t(u));
    if (!pw) return false;
    g = pw->pw_gid;
  } else {
    return false;
  }
  // The bound keeps out 4294967295, which is (uid_t)-1, and anything larger: 4294967296 would
  // become 0, which is root, when cast to 32 bits.
  if (u == 0 || u > 0xfffffffeUL || g > 0xfffffffeUL) return false;
  *uid = uid_t(u);
  *gid = gid_t(g);
  return true;
}

QString runUnprivileged(const QString &program, const QString &url) {
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty())
    return QCoreApplication::translate("NetDHCPPage", "The browser %1 could not be found.")
        .arg(program);
  uid_t uid = geteuid();
  gid_t gid = getegid();
  const bool drop = uid == 0;
  // Without a known user to switch to, root gets an explanation and no browser. A caller who is
  // not root keeps its own ids.
  if (drop && !invokingUser(&uid, &gid))
    return QCoreApplication::translate(
        "NetDHCPPage",
        "The browser is not run with the installer's administrator rights, "
        "and the user who started the installer is not known.  Log in to "
        "this network from another device, or start the installer through "
        "sudo from your own session.");
  // Converted before fork(), so the child only makes system calls. argv points into these arrays,
  // and the URL is one argument that no shell parses.
  const QByteArray file = QFile::encodeName(path);
  const QByteArray arg = url.toUtf8();
  char *argv[] = {const_cast<char *>(file.constData()),
                  const_cast<char *>(arg.constData()), nullptr};
  const pid_t pid = fork();
  if (pid < 0)
    return QString::fromLocal8Bit(strerror(errno));
  if (pid == 0) {
    // The order matters: once setuid() has given up root, the groups can no longer be changed.
    // setgroups() replaces root's supplementary groups, and a failure of any of the three ends the
    // child before the browser starts.
    if (drop && (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
      _exit(126);
    execv(argv[0], argv);
    // Reached only if execv() fails. _exit() skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  int status;
  // Waits until the browser exits, starting over when a signal interrupts the wait. The child's
  // status is not looked at, so the returned text covers only failures up to the fork.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return QString();
}
