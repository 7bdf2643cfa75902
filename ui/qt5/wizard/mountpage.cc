/*
 * Keeps the list of planned mounts, with the list items themselves as the only store. addMount
 * runs a MountDialog and hands its result to addEntry, which writes the entry into an item's data
 * roles; mountEntries reads the roles back, and mountLines turns them into script lines. Adding or
 * removing a row makes the wizard ask isComplete again, which demands a root mount.
 */
#include "mountpage.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "mountdialog.h"
#include "varnelwizard.h"

PartitionMountPage::PartitionMountPage(QWidget *parent)
    : VarnelWizardPage(parent) {
  setTitle(tr("Set Mount Points"));
  loadWatermark("disk");
  mountList = new QListWidget(this);
  mountList->setObjectName("mountList");
  addButton =
      new QPushButton(varnelIcon("list-add"), tr("&Add Mount..."), this);
  addButton->setObjectName("addMountButton");
  removeButton = new QPushButton(varnelIcon("list-remove"),
                                 tr("&Remove Mount"), this);
  removeButton->setObjectName("removeMountButton");
  removeButton->setEnabled(false);
  connect(addButton, &QPushButton::clicked, this,
          &PartitionMountPage::addMount);
  connect(removeButton, &QPushButton::clicked, this,
          &PartitionMountPage::removeMount);
  connect(mountList, &QListWidget::currentItemChanged, this, [this] {
    removeButton->setEnabled(mountList->currentItem() != nullptr);
  });
  // Listening to the model rather than to the buttons catches every insertion and removal of a
  // row, whichever code makes it.
  connect(mountList->model(), &QAbstractItemModel::rowsInserted, this,
          &PartitionMountPage::completeChanged);
  connect(mountList->model(), &QAbstractItemModel::rowsRemoved, this,
          &PartitionMountPage::completeChanged);

  auto *buttons = new QVBoxLayout;
  buttons->addWidget(addButton);
  buttons->addWidget(removeButton);
  auto *layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(mountList);
  layout->addLayout(buttons);
  layout->addStretch();
}

bool PartitionMountPage::isComplete() const {
  // Looks at the displayed text, so it depends on the pattern used in addEntry. "/dev/sda2 on /"
  // counts as the root, while "/dev/sda3 on /home" does not, since its text goes on after the
  // slash.
  for (int i = 0; i < mountList->count(); ++i)
    if (mountList->item(i)->text().endsWith(" on /"))
      return true;
  return false;
}

QVector<MountEntry> PartitionMountPage::mountEntries() const {
  QVector<MountEntry> entries;
  for (int i = 0; i < mountList->count(); ++i) {
    const QListWidgetItem *item = mountList->item(i);
    MountEntry entry;
    entry.partition = item->data(NodeRole).toString();
    entry.mountPoint = item->data(MountPointRole).toString();
    entry.format = item->data(FormatRole).toBool();
    entry.fsType = item->data(FsTypeRole).toString();
    entries << entry;
  }
  return entries;
}

QStringList PartitionMountPage::mountLines() const {
  // The leading "::" picks the free function; without it the name would resolve to this method,
  // which takes no argument.
  return ::mountLines(mountEntries());
}

void PartitionMountPage::addEntry(const MountEntry &entry) {
  auto *item = new QListWidgetItem(
      varnelIcon("drive-harddisk"),
      tr("%1 on %2").arg(entry.partition, entry.mountPoint));
  // The roles are filled before addItem, because the insertion signal fires inside that call and a
  // listener may read the entries at once.
  item->setData(NodeRole, entry.partition);
  item->setData(MountPointRole, entry.mountPoint);
  item->setData(FormatRole, entry.format);
  item->setData(FsTypeRole, entry.fsType);
  mountList->addItem(item);
}

void PartitionMountPage::addMount() {
  VarnelWizard *wizard = varnelWizard();
  if (!wizard)
    return;
  // Partitions and mount points already in the list are passed on so that the dialog does not
  // offer them again.
  QStringList partitions, points;
  for (const MountEntry &entry : mountEntries()) {
    partitions << entry.partition;
    points << entry.mountPoint;
  }
  MountDialog dialog(partitions, points, *wizard, this);
  if (dialog.exec() != QDialog::Accepted)
    return;
  MountEntry entry;
  entry.partition = dialog.partition();
  entry.mountPoint = dialog.mountPoint();
  // The file system type is stored even when formatting is off; the format flag says whether
  // formatting was asked for.
  entry.fsType = dialog.formatType();
  entry.format = dialog.isFormatting();
  addEntry(entry);
}

void PartitionMountPage::removeMount() {
  // takeItem gives up ownership of the item, so it must be deleted here. With no current row it
  // returns null, and deleting null does nothing.
  delete mountList->takeItem(mountList->currentRow());
}
