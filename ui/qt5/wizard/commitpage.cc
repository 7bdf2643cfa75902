/*
 * Turns the wizard's answers into a rich-text summary and holds the user on the page while a
 * helper process is alive. Small helpers each render one answer, commitSummary joins them, and
 * initializePage puts the result into the label. validatePage makes the last check, on the
 * processes listed in the wizard's tools.
 */
#include "commitpage.h"

#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QVBoxLayout>

#include "datetimepage.h"
#include "keyboardlayouts.h"
#include "varnelwizard.h"

namespace {

// erase is tested first: without it the result is custom partitioning, whatever new_disklabel
// says. The node is escaped because the text ends up in a rich-text label.
QString diskLayout(const VarnelWizard *w) {
  const QString node = QString::fromUtf8(w->chosen_disk).toHtmlEscaped();
  if (!w->erase) return QObject::tr("Custom Partitioning");
  if (w->new_disklabel) return QObject::tr("Erase and Partition %1").arg(node);
  return QObject::tr("Install to Free Space on %1").arg(node);
}

// The "keymap" field holds a row number, counted along the iteration order of keyboardLayouts. A
// field that is not a number, a row of -1 or a row past the end gives an empty name instead of an
// iterator outside the container.
QString keyboardName(const VarnelWizard *w) {
  bool ok = false;
  const int row = w->field("keymap").toInt(&ok);
  if (!ok || row < 0 || row >= keyboardLayouts.size()) return QString();
  return QString::fromUtf8((keyboardLayouts.constBegin() + row).value())
      .toHtmlEscaped();
}

// The interface is named only when there was more than one to choose from.
QString networking(const VarnelWizard *w) {
  if (!w->network) return QObject::tr("Disabled");
  if (w->interfaces.size() > 1)
    return QObject::tr("Enabled (via %1)")
        .arg(QString::fromUtf8(w->chosen_auto_iface).toHtmlEscaped());
  return QObject::tr("Enabled");
}

QString software(VarnelAnswers::PackageType type) {
  switch (type) {
    case VarnelAnswers::Standard: return QObject::tr("Standard");
    case VarnelAnswers::Mobile: return QObject::tr("Mobile");
    case VarnelAnswers::Compact: return QObject::tr("Compact");
    case VarnelAnswers::TextOnly: return QObject::tr("Text-Only");
    case VarnelAnswers::Custom: return QObject::tr("Custom");
  }
  // Reached only for a value that matches none of the cases; the summary then shows an empty
  // selection.
  return QString();
}

}  // namespace

// The six values go into one arg() call, which substitutes in a single pass: a hostname containing
// "%1" is shown as typed, where chained calls could replace it. The zone stays empty when the date
// page is not found or no zone is chosen.
QString commitSummary(VarnelWizard *w) {
  QString zone;
  if (auto *page = qobject_cast<DateTimePage *>(w->page(VarnelWizard::Page_DateTime)))
    zone = page->selectedTimeZone().toHtmlEscaped();
  // The passphrase itself is never shown.
  return QObject::tr(
             "<br><p><b>Disk Layout:</b> %1</p>\n"
             "<p><b>Keyboard Layout</b>: %2</p>\n"
             "<p><b>Networking</b>: %3</p>\n"
             "<p><b>Time Zone</b>: %4</p>\n"
             "<p><b>Software Selection</b>: %5</p>\n"
             "<p><b>Hostname</b>: %6</p>\n"
             "<p><b>Root Passphrase</b>: <i>[saved]</i></p>\n<br>")
      .arg(diskLayout(w), keyboardName(w), networking(w), zone,
           software(w->pkgtype),
           w->field("hostname").toString().toHtmlEscaped());
}

CommitPage::CommitPage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Begin Installation"));
  loadWatermark("intro");

  auto *intro = new QLabel(
      tr("We have gathered all the information needed to begin installing "
         "Pelmora Linux to your computer.  Choose 'Install' when you are ready "
         "to begin the installation procedure."),
      this);
  intro->setWordWrap(true);

  summary = new QLabel(this);
  summary->setTextFormat(Qt::RichText);
  summary->setWordWrap(true);
  summary->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  summary->setWhatsThis(
      tr("These are the options you have selected for installation.  Review "
         "them, and then choose Install to begin the installation process on "
         "your computer."));

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addSpacing(10);
  layout->addWidget(summary);
}

// The text is built anew at each initialisation, so answers changed after going back show up here.
void CommitPage::initializePage() {
  if (VarnelWizard *w = varnelWizard()) summary->setText(commitSummary(w));
}

bool CommitPage::validatePage() {
  VarnelWizard *wizard = varnelWizard();
  if (!wizard) return true;
  // state() is called on each non-null entry, so an entry must be null or point to a live
  // QProcess.
  for (QProcess *tool : wizard->tools) {
    // A tool that is still starting will be running in a moment.
    if (tool && tool->state() != QProcess::NotRunning) {
      QMessageBox::information(
          wizard, tr("Tool(s) Still Running"),
          tr("You must quit all tools before beginning System Installation."),
          QMessageBox::Ok);
      return false;
    }
  }
  return true;
}
