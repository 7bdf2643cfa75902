#include "qt_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QLabel>
#include <QWidget>
#include <QPixmap>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/temp_dir.h"

namespace wizardtest {

namespace {

pid_t xvfbPid = -1;

void stopXvfb() {
  if (xvfbPid > 0 && getpid() != xvfbPid) {
    kill(xvfbPid, SIGTERM);
    waitpid(xvfbPid, nullptr, 0);
    xvfbPid = -1;
  }
}

}  // namespace

void ensureXvfb() {
  if (xvfbPid > 0) return;
  int fds[2];
  if (pipe(fds) != 0) abort();
  const pid_t pid = fork();
  if (pid == 0) {
    // The display ends with the test, even when the test crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp",
           "-screen", "0", "1024x768x24", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    fprintf(stderr, "Xvfb did not start\n");
    abort();
  }
  xvfbPid = pid;
  atexit(stopXvfb);
  setenv("DISPLAY", (":" + number).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// The tests run as root, and the clock page sets the system clock when the
// user changes its edits.  Only a test with the clock shim preloaded keeps
// the right to set the clock; every other test process gives it up here,
// before any page exists, so the machine's clock is never moved.
static void keepTheClock() {
  if (dlsym(RTLD_DEFAULT, "clock_shim_calls")) return;
  cap_t caps = cap_get_proc();
  if (!caps) abort();
  const cap_value_t clock[] = {CAP_SYS_TIME};
  if (cap_set_flag(caps, CAP_EFFECTIVE, 1, clock, CAP_CLEAR) != 0 ||
      cap_set_flag(caps, CAP_PERMITTED, 1, clock, CAP_CLEAR) != 0 ||
      cap_set_proc(caps) != 0)
    abort();
  cap_free(caps);
}

QApplication *app() {
  static QApplication *application = nullptr;
  if (!application) {
    keepTheClock();
    ensureXvfb();
    static int argc = 1;
    static char name[] = "wizard-test";
    static char *argv[] = {name, nullptr};
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    application = new QApplication(argc, argv);
  }
  return application;
}

void onNextModal(std::function<void(QWidget *)> action) {
  auto *timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
      timer->stop();
      timer->deleteLater();
      action(modal);
    } else if (++*tries > 250) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(20);
}

ModalWatch::ModalWatch(std::function<void(QWidget *)> action) : timer(new QTimer) {
  QObject::connect(timer, &QTimer::timeout, [this, action] {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
      timer->stop();
      fired = true;
      action(modal);
    }
  });
  timer->start(20);
}

ModalWatch::~ModalWatch() {
  delete timer;
}

std::string privateEtcVarnel(bool readOnly) {
  if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + strerror(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("private /: ") + strerror(errno);
  struct stat st;
  if (stat("/etc/varnel", &st) != 0) {
    // No /etc/varnel on this machine: lay a tmpfs-backed overlay over /etc
    // so the directory can be made without touching the real one.
    // Scratch space: /mnt hidden under a tmpfs of this namespace only.
    std::string base = "/mnt";
    if (stat(base.c_str(), &st) != 0) {
      static testkit::TempDir scratch;
      base = scratch.path();
    }
    if (mount("tmpfs", base.c_str(), "tmpfs", 0, "mode=0755") != 0)
      return std::string("tmpfs: ") + strerror(errno);
    mkdir((base + "/upper").c_str(), 0755);
    mkdir((base + "/work").c_str(), 0755);
    const std::string options = "lowerdir=/etc,upperdir=" + base +
                                "/upper,workdir=" + base + "/work";
    if (mount("overlay", "/etc", "overlay", 0, options.c_str()) != 0)
      return std::string("overlay: ") + strerror(errno);
    if (mkdir("/etc/varnel", 0755) != 0)
      return std::string("mkdir: ") + strerror(errno);
  }
  if (mount("tmpfs", "/etc/varnel", "tmpfs", 0, "mode=0755") != 0)
    return std::string("tmpfs on /etc/varnel: ") + strerror(errno);
  if (readOnly &&
      mount(nullptr, "/etc/varnel", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    return std::string("read-only: ") + strerror(errno);
  return std::string();
}

namespace {

// Whether w shows inside a scrolled view (which scrolls to show it all).
bool insideScrollArea(QWidget *w, QWidget *top) {
  for (QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget())
    if (qobject_cast<QAbstractScrollArea *>(p)) return true;
  return false;
}

// The size the text of w needs at w's width, or an empty size for widgets
// that show no text.
QSize neededSize(QWidget *w) {
  if (auto *label = qobject_cast<QLabel *>(w)) {
    if (label->text().isEmpty()) return QSize();
    if (label->wordWrap())
      return QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()));
    return label->sizeHint();
  }
  if (auto *button = qobject_cast<QAbstractButton *>(w)) {
    if (button->text().isEmpty()) return QSize();
    return button->sizeHint();
  }
  return QSize();
}

}  // namespace

QStringList clippedTexts(QWidget *top) {
  QStringList found;
  QList<QWidget *> widgets = top->findChildren<QWidget *>();
  for (QWidget *w : widgets) {
    if (!w->isVisibleTo(top) || insideScrollArea(w, top)) continue;
    const QSize need = neededSize(w);
    if (need.isEmpty()) continue;
    const QString text = qobject_cast<QLabel *>(w) ? static_cast<QLabel *>(w)->text()
                                                   : static_cast<QAbstractButton *>(w)->text();
    auto report = [&](const QString &why) {
      found << QString("%1 \"%2\": %3").arg(w->metaObject()->className(),
                                            text.left(60), why);
    };
    if (need.width() > w->width() || need.height() > w->height()) {
      report(QString("needs %1x%2, has %3x%4")
                 .arg(need.width()).arg(need.height()).arg(w->width()).arg(w->height()));
      continue;
    }
    // Cut by a widget that holds it.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
      const QRect inP(w->mapTo(p, QPoint(0, 0)), w->size());
      if (!p->rect().contains(inP)) {
        report(QString("reaches outside its %1").arg(p->metaObject()->className()));
        break;
      }
      if (p == top) break;
    }
  }
  return found;
}

QString saveScreenshot(QWidget *widget, const QString &name) {
  QDir().mkpath(ARTIFACT_DIR);
  const QString path = QString(ARTIFACT_DIR) + "/" + name + ".png";
  widget->grab().save(path);
  return path;
}

}  // namespace wizardtest
