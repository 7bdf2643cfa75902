/*
 * Lets the user decide how the chosen disk is used, and runs the partition editor when it is to be
 * divided by hand. The first page looks the chosen disk up among the probed ones, shows the
 * choices that fit it, records erase and new_disklabel in the wizard and picks the next page. The
 * second page holds at most one QProcess; its editor pointer is both the running state and the
 * condition for Next. Whether the process finishes or fails to start, the way back goes through
 * editorEnded.
 */
#include "partitionchoice.h"

#include <QButtonGroup>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "varnelwizard.h"

const char kPartitionEditor[] = "/usr/bin/partitionmanager";
const char kSudo[] = "sudo";

namespace {

// Made hidden, like the buttons from choice: initializePage shows what suits the disk, and an
// explicit hide keeps the rest from appearing along with the page.
QLabel *description(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setIndent(25);
  label->setWordWrap(true);
  label->hide();
  return label;
}

QRadioButton *choice(const QString &text, const QString &whatsThis,
                     QWidget *parent) {
  auto *button = new QRadioButton(text, parent);
  button->setWhatsThis(whatsThis);
  button->hide();
  return button;
}

}  // namespace

PartitionChoicePage::PartitionChoicePage(QWidget *parent)
    : VarnelWizardPage(parent) {
  setTitle(tr("Select Partitioning Type"));
  loadWatermark("disk");
  // The %1 stays in the label's text for now; initializePage puts the disk's device name in its
  // place.
  heading = new QLabel(
      tr("Select the method you wish to use for partitioning %1:"), this);
  heading->setWordWrap(true);
  group = new QButtonGroup(this);
  group->setExclusive(true);

  eraseChoice = choice(
      tr("&Erase and Use Whole Disk"),
      tr("This option will erase all data currently on the disk, and then "
         "configure the entire disk to be used for Pelmora Linux."),
      this);
  eraseDescription = description(
      tr("The entire disk will be erased and then automatically "
         "partitioned.<p><strong>Warning: This will destroy all existing data "
         "on the disk.</strong>"),
      this);
  // The text contains markup, which has to be rendered and not shown literally.
  eraseDescription->setTextFormat(Qt::RichText);
  manualChoice = choice(
      tr("&Manual"),
      tr("This option will open a partition editor for you to manipulate "
         "partitions in whatever way you wish.  After you are finished in the "
         "partition editor, you will be able to select the mount points of "
         "the partitions."),
      this);
  manualDescription = description(tr("Open a partitioning tool."), this);
  existingChoice = choice(
      tr("Use Existing &Partition"),
      tr("This option will allow you to choose a partition already present on "
         "the selected disk for installation.  You may select to erase the "
         "partition, or install to a partition that is already formatted."),
      this);
  existingDescription = description(
      tr("No partitions will be modified.  You must select the partition on "
         "which you wish to install Pelmora."),
      this);

  group->addButton(eraseChoice);
  group->addButton(manualChoice);
  group->addButton(existingChoice);
  connect(group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked),
          this, [this](QAbstractButton *button) {
            if (VarnelWizard *wizard = varnelWizard()) {
              // Both flags follow the erase choice, so switching from erase to another method
              // takes them back to false. The wizard hears of the choice from clicks alone, since
              // buttonClicked is not sent for setChecked.
              const bool erase = button == eraseChoice;
              wizard->erase = erase;
              wizard->new_disklabel = erase;
            }
            emit completeChanged();
          });

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addStretch();
  layout->addWidget(eraseChoice);
  layout->addWidget(eraseDescription);
  layout->addStretch();
  layout->addWidget(existingChoice);
  layout->addWidget(existingDescription);
  layout->addStretch();
  layout->addWidget(manualChoice);
  layout->addWidget(manualDescription);
  layout->addStretch();
}

void PartitionChoicePage::initializePage() {
  VarnelWizard *wizard = varnelWizard();
  if (!wizard)
    return;
  // Compares the chosen device node with the nodes of the probed disks. The pointer leads into
  // wizard->disks and is used within this call only; what lasts is diskKnown, which isComplete
  // reads.
  const QString node = QString::fromUtf8(wizard->chosen_disk);
  const Varnel::Spindle::Disk *disk = nullptr;
  for (const Varnel::Spindle::Disk &d : wizard->disks)
    if (d.node == wizard->chosen_disk.toStdString())
      disk = &d;
  diskKnown = disk != nullptr;
  if (!disk) {
    // Nothing may be done to a disk that the last probe did not find.
    heading->setText(tr("The disk at %1 is not among the disks found on your "
                        "computer.  Go back and select a disk.")
                         .arg(node));
    return;
  }
  eraseChoice->show();
  eraseDescription->show();
  manualChoice->show();
  manualDescription->show();
  // A disk counts as having something to reuse if it has a disklabel, or a file system even
  // without one. Otherwise the existing partition choice is not offered, and erasing or
  // partitioning by hand remain.
  if (disk->has_label || disk->has_fs) {
    existingChoice->show();
    existingDescription->show();
  } else {
    heading->setText(
        tr("The disk at %1 does not contain a recognised disklabel or file "
           "system.  It may be empty, or it may contain data that isn't "
           "readable by System Installation.\n\nContinuing will erase any "
           "data present on the disk, if any."));
  }
  // The constructor's heading and the replacement text above both carry %1, so one call serves
  // either. With /dev/sda the first ends in "for partitioning /dev/sda:".
  heading->setText(heading->text().arg(node));
}

// Only erasing asks for confirmation. Any answer but Yes returns false, which keeps the wizard
// here with the choice still checked. Nothing is written to the disk at this point; the page just
// lets the recorded answer stand.
bool PartitionChoicePage::validatePage() {
  if (!eraseChoice->isChecked())
    return true;
  const QString node = varnelWizard()
                           ? QString::fromUtf8(varnelWizard()->chosen_disk)
                           : QString();
  // One arg call fills both places, as QString::arg replaces every occurrence of the lowest
  // numbered marker.
  const auto answer = QMessageBox::critical(
      this, tr("Erase Disk"),
      tr("You have chosen to ERASE %1.  All data on %1 will be permanently "
         "erased.\n\nDo you wish to continue?")
          .arg(node),
      QMessageBox::Yes | QMessageBox::No);
  return answer == QMessageBox::Yes;
}

// Without diskKnown a checked button is not enough, so a disk missing from the probe blocks Next.
bool PartitionChoicePage::isComplete() const {
  return diskKnown && group->checkedButton() != nullptr;
}

// Erasing needs no partition or mount point from the user and goes straight to networking.
int PartitionChoicePage::nextId() const {
  if (eraseChoice->isChecked())
    return VarnelWizard::Page_Networking;
  if (existingChoice->isChecked())
    return VarnelWizard::Page_PartitionMount;
  if (manualChoice->isChecked())
    return VarnelWizard::Page_PartitionManual;
  // No button is checked here. A real page id is returned because -1 would make QWizard treat this
  // as the last page.
  return VarnelWizard::Page_PartitionManual;
}

PartitionManualPage::PartitionManualPage(QWidget *parent)
    : VarnelWizardPage(parent) {
  setTitle(tr("Launch Manual Partitioner"));
  loadWatermark("disk");
  auto *label = new QLabel(
      tr("Choose 'Launch Partitioner' to launch the manual partitioning "
         "utility.\n\nWhen you have finished partitioning the disk, quit the "
         "partitioning utility and choose Next."),
      this);
  label->setWordWrap(true);
  launchButton = new QPushButton(tr("Launch Partitioner"), this);
  launchButton->setWhatsThis(tr("Opens the partition editor."));
  connect(launchButton, &QPushButton::clicked, this,
          &PartitionManualPage::launch);
  status = new QLabel(this);
  // The name lets findChild locate this label among the page's others.
  status->setObjectName("editorStatus");
  status->setWordWrap(true);
  status->setAlignment(Qt::AlignCenter);

  auto *layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(label);
  layout->addWidget(launchButton, 0, Qt::AlignCenter);
  layout->addWidget(status);
  layout->addStretch();
}

// True as well before the editor has ever been started: launching it is optional.
bool PartitionManualPage::isComplete() const {
  return editor == nullptr;
}

void PartitionManualPage::launch() {
  // One editor at a time; a second start would lose the pointer to the first.
  if (editor)
    return;
  editor = new QProcess(this);
  // Both signals are connected before the start, so that an early failure is not missed. The
  // program and its argument are passed separately, without a shell in between.
  connect(editor, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
          this, &PartitionManualPage::editorFinished);
  connect(editor, &QProcess::errorOccurred, this,
          &PartitionManualPage::editorFailed);
  launchButton->setEnabled(false);
  status->setText(tr("The partition editor is running.  Quit it to continue."));
  emit completeChanged();
  // Never run without privileges when sudo fails: an unprivileged editor
  // could not write the disk and would only seem to work.
  editor->start(kSudo, {kPartitionEditor});
}

// Handles runs that did start. A crash also arrives here, after errorOccurred, which is why
// editorFailed leaves it alone. The exit code means something only after a normal exit, so both
// conditions are needed for success.
void PartitionManualPage::editorFinished(int exitCode,
                                         QProcess::ExitStatus exitStatus) {
  if (!editor)
    return;
  if (exitStatus == QProcess::NormalExit && exitCode == 0) {
    status->clear();
    editorEnded();
    return;
  }
  // sudo passes on the exit status of the program it ran and uses 1 for its own errors, so a
  // status of 1 does not tell which of the two failed. The text therefore names both.
  const QString why =
      exitStatus == QProcess::NormalExit
          ? tr("sudo or the partition editor ended with status %1.")
                .arg(exitCode)
          : tr("The partition editor was ended by a signal.");
  status->setText(why);
  // Comes before the message box, whose own event loop keeps the window alive: by then the button
  // works again and the page is complete.
  editorEnded();
  QMessageBox::critical(this, tr("Partition Editor Failed"),
                        tr("The partition editor could not be run with "
                           "administrator rights: %1")
                            .arg(why),
                        QMessageBox::Ok);
}

void PartitionManualPage::editorFailed(QProcess::ProcessError error) {
  // QProcess sends no finished signal when the program could not be started, so this case has to
  // be cleaned up here. Other errors are ignored, as they do not mean that the process is gone.
  if (!editor || error != QProcess::FailedToStart)
    return;
  // The error text must be fetched before editorEnded, which clears the pointer.
  const QString why = tr("%1 could not be started: %2")
                          .arg(QString(kSudo), editor->errorString());
  status->setText(why);
  editorEnded();
  QMessageBox::critical(this, tr("Partition Editor Failed"),
                        tr("The partition editor could not be run with "
                           "administrator rights: %1")
                            .arg(why),
                        QMessageBox::Ok);
}

void PartitionManualPage::editorEnded() {
  // Runs inside a signal of this very process object, so deletion has to wait for the event loop.
  // The pointer is cleared before completeChanged, because isComplete is asked during that signal
  // and must already see null.
  editor->deleteLater();
  editor = nullptr;
  launchButton->setEnabled(true);
  emit completeChanged();
}
