/*
 * Offers the partitions found in the wizard's answers, less those already used, and collects a
 * mount point and a formatting choice for one of them. The dialog changes nothing outside itself:
 * the caller runs it and, once it is accepted, reads the result through the getters. The
 * constructor decides what is offered, while accept is the gate that keeps the dialog open until a
 * partition is current and the mount point passes validMountPoint.
 */
#include "mountdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "answers.h"

// The order here is the order of the drop-down, and the first entry left after the used ones are
// removed becomes the preset mount point.
const QStringList kDefaultMountPoints = {"/",    "/home",   "/opt",
                                         "/srv", "/usr",    "/usr/local",
                                         "/var", "/var/db", "/var/log"};
const QStringList kFormatTypes = {"ext4", "xfs", "jfs", "hfs+", "vfat", "ext3"};

// "/var/log" passes; "home" fails for its missing slash, "/my data" for the blank and "/home/" for
// its ending. An empty text fails the first test. "/" needs its own case because it also ends with
// a slash.
bool validMountPoint(const QString &point) {
  if (!point.startsWith('/'))
    return false;
  for (const QChar c : point)
    if (c.isSpace())
      return false;
  return point == "/" || !point.endsWith('/');
}

// CustomizeWindowHint switches off the default window decorations, so just the title and the close
// button named after it are requested.
MountDialog::MountDialog(const QStringList &usedPartitions,
                         const QStringList &usedMounts,
                         const VarnelAnswers &answers, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(tr("Choose Partition and Mount Point"));

  partList = new QListWidget(this);
  partList->setObjectName("partList");
  partList->setWhatsThis(
      tr("A list of the partitions available on this system."));
  QStringList nodes;
  // A disk with a file system directly on it is offered as a whole, and its partitions are not
  // looked at. A labelled disk contributes its partitions instead, and a disk with neither
  // contributes nothing.
  for (const Varnel::Spindle::Disk &disk : answers.disks) {
    if (disk.has_fs) {
      nodes << QString::fromStdString(disk.node);
    } else if (disk.has_label) {
      for (const Varnel::Spindle::Partition &part : disk.partitions())
        nodes << QString::fromStdString(part.node);
    }
  }
  for (const QString &used : usedPartitions)
    nodes.removeAll(used);
  // Plain text order, not numeric: "/dev/sda10" comes before "/dev/sda2".
  nodes.sort(Qt::CaseSensitive);
  partList->addItems(nodes);
  // None is current until the user picks one (the list would otherwise make
  // its first row current when it takes the focus).
  partList->setCurrentIndex(QModelIndex());

  mountPointBox = new QComboBox(this);
  mountPointBox->setObjectName("mountPointBox");
  // Editable, so that paths outside the offered list can be typed; accept therefore has to check
  // the text.
  mountPointBox->setEditable(true);
  mountPointBox->setWhatsThis(
      tr("Select where the partition will be mounted."));
  QStringList points = kDefaultMountPoints;
  for (const QString &used : usedMounts)
    points.removeAll(used);
  mountPointBox->addItems(points);

  formatBox = new QCheckBox(tr("Format"), this);
  formatBox->setObjectName("formatBox");
  formatBox->setWhatsThis(
      tr("Erase and format this device with a new file system."));
  fsBox = new QComboBox(this);
  fsBox->setObjectName("fsBox");
  fsBox->setEditable(false);
  fsBox->setWhatsThis(
      tr("Select the file system this partition will be formatted."));
  fsBox->addItems(kFormatTypes);
  fsBox->setCurrentIndex(0);

  confirmButton = new QPushButton(tr("Confirm"), this);
  confirmButton->setObjectName("confirmButton");
  confirmButton->setEnabled(false);
  cancelButton = new QPushButton(tr("Cancel"), this);
  cancelButton->setObjectName("cancelButton");
  connect(confirmButton, &QPushButton::clicked, this, &MountDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &MountDialog::reject);
  connect(partList, &QListWidget::currentItemChanged, this, [this] {
    confirmButton->setEnabled(partList->currentItem() != nullptr);
  });

  auto *left = new QVBoxLayout;
  left->addWidget(new QLabel(tr("Partition"), this));
  left->addWidget(partList);
  left->addWidget(new QLabel(tr("will be mounted on"), this));
  left->addWidget(mountPointBox);
  auto *formatRow = new QHBoxLayout;
  formatRow->addWidget(formatBox);
  formatRow->addStretch();
  formatRow->addWidget(fsBox);
  left->addLayout(formatRow);

  auto *buttons = new QVBoxLayout;
  buttons->setAlignment(Qt::AlignTop);
  buttons->addWidget(confirmButton);
  buttons->addWidget(cancelButton);

  auto *layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(buttons);
}

QString MountDialog::partition() const {
  QListWidgetItem *item = partList->currentItem();
  return item ? item->text() : QString();
}

// The whole node name must match, including case. A node that is not in the list, such as a used
// one, leaves the current choice as it was.
void MountDialog::setPartition(const QString &node) {
  const auto found =
      partList->findItems(node, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (!found.isEmpty())
    partList->setCurrentItem(found.first());
}

QString MountDialog::mountPoint() const {
  return mountPointBox->currentText();
}

// In an editable box this sets the text itself, so the point need not be among the offered rows.
void MountDialog::setMountPoint(const QString &point) {
  mountPointBox->setCurrentText(point);
}

bool MountDialog::isFormatting() const {
  return formatBox->isChecked();
}

void MountDialog::setFormatting(bool format) {
  formatBox->setChecked(format);
}

QString MountDialog::formatType() const {
  return fsBox->currentText();
}

// findText gives -1 for a type that is not offered, and the current choice then stays.
void MountDialog::setFormatType(const QString &type) {
  const int index = fsBox->findText(type);
  if (index >= 0)
    fsBox->setCurrentIndex(index);
}

void MountDialog::accept() {
  // The disabled button does not cover a direct call of accept, so the condition is tested again.
  // Returning without calling the base class leaves the dialog open with its entries intact.
  if (!partList->currentItem())
    return;
  // The mount point becomes a script argument and a directory of the new
  // system: a relative path, a blank or a trailing "/" would break both.
  if (!validMountPoint(mountPoint())) {
    QMessageBox::warning(
        this, tr("Invalid Mount Point"),
        tr("\"%1\" is not a valid mount point.  A mount point begins with "
           "\"/\", holds no blanks and does not end with \"/\".")
            .arg(mountPoint()),
        QMessageBox::Ok);
    return;
  }
  QDialog::accept();
}
