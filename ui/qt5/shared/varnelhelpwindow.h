// Modal viewer of a help text (HTML, titled "Varnel Help") or of a log file
// (plain or rich text by detection, titled with the file's name).  The
// device is read, not owned: the caller keeps it open while the window is
// shown.  See varnelwizardpage.h for the whole shared API.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QIODevice;
class QTextEdit;
class QVBoxLayout;

class VarnelHelpWindow : public QDialog {
  Q_OBJECT
 public:
  VarnelHelpWindow(QIODevice *device, QWidget *parent = nullptr,
                   bool log = false);

  // The viewer, for callers and tests that look at what is shown.
  QTextEdit *textView() const { return view; }

 private:
  QIODevice *device;
  QTextEdit *view;
  QDialogButtonBox *buttons;
  QVBoxLayout *layout;
};
