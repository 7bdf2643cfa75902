/*
 * Shows the text of a device in a fixed-size dialog. The constructor reads the device once and
 * copies its text into the view, so later writes to it do not appear; the log flag decides the
 * title and how the text is interpreted.
 */
#include "varnelhelpwindow.h"

#include <QDialogButtonBox>
#include <QFileDevice>
#include <QFileInfo>
#include <QTextEdit>
#include <QVBoxLayout>

#include "varnelwizardpage.h"

// The whole device up to its first NUL byte, decoded as UTF-8; empty when
// the device cannot be read.
static QString readUpToNul(QIODevice *device) {
  if (!device || !device->isReadable()) return QString();
  QByteArray bytes = device->readAll();
  const int nul = bytes.indexOf('\0');
  // "abc", NUL, "def" gives "abc"; a NUL in front gives an empty text.
  if (nul >= 0) bytes.truncate(nul);
  return QString::fromUtf8(bytes);
}

VarnelHelpWindow::VarnelHelpWindow(QIODevice *device_, QWidget *parent,
                                   bool log)
    : QDialog(parent), device(device_) {
  varnelSharedResources();
  setFixedSize(600, 400);
  setSizeGripEnabled(false);

  view = new QTextEdit(this);
  view->setReadOnly(true);

  const QString text = readUpToNul(device);
  if (log) {
    QString title;
    // A device that is not a file, or a null one, leaves the title empty.
    if (auto *file = qobject_cast<QFileDevice *>(device))
      title = QFileInfo(file->fileName()).fileName();
    setWindowTitle(title);
    view->setAcceptRichText(true);
    // Plain log lines must not go through setHtml, which would run them together and swallow
    // anything that looks like a tag.
    if (Qt::mightBeRichText(text))
      view->setHtml(text);
    else
      view->setPlainText(text);
  } else {
    setWindowTitle(tr("Varnel Help"));
    view->setHtml(text);
  }
  view->setWhatsThis(
      tr("This window contains information about the current page of "
         "Pelmora Linux System Installation."));

  buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->setWhatsThis(
      tr("Choose OK to close this window and return to Pelmora Linux System "
         "Installation."));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  layout = new QVBoxLayout(this);
  layout->addWidget(view);
  layout->addWidget(buttons);
}
