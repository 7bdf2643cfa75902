// Helpers for tests that drive the real wizard window: an Xvfb display,
// the application object, modal dialogs and a private /etc/varnel.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace wizardtest {

// Starts Xvfb on a free display (once per process) and points DISPLAY at
// it.  Qt is not touched, so a death test may fork after this.
void ensureXvfb();

// The application object on the Xvfb display (created on first use, with
// high-DPI scaling enabled as the wizard's entry does).  Unless the clock
// shim is preloaded, the process first gives up the right to set the clock.
QApplication *app();

// Runs action on the next modal dialog that opens within a few seconds
// (from inside that dialog's own event loop).  Returns at once.
void onNextModal(std::function<void(QWidget *)> action);

// Like onNextModal, but only while the object lives: a dialog that does
// not open (the expected outcome of some checks) leaves nothing behind to
// catch a later one.
class ModalWatch {
 public:
  explicit ModalWatch(std::function<void(QWidget *)> action);
  ~ModalWatch();
  ModalWatch(const ModalWatch &) = delete;
  ModalWatch &operator=(const ModalWatch &) = delete;
  bool seen() const { return fired; }

 private:
  QTimer *timer;
  bool fired = false;
};

// Moves the calling thread into a private mount namespace in which
// /etc/varnel is an empty tmpfs (read-only when asked); the machine's own
// /etc is never written.  Returns an empty string or why it failed.
std::string privateEtcVarnel(bool readOnly = false);

// The texts that do not show whole in top: every visible label and button
// (outside scrolled views) whose text's laid-out size is larger than the
// widget, or that reaches outside a widget holding it.  One line each:
// class, text, the size it needs and the size it has.
QStringList clippedTexts(QWidget *top);

// Saves a picture of widget as <artifact dir>/<name>.png; returns the path.
QString saveScreenshot(QWidget *widget, const QString &name);

}  // namespace wizardtest
