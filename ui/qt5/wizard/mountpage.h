// Page 7: which partitions are mounted where, and which are formatted
// first; its entries become the script's fs and mount lines.
#pragma once

#include <QStringList>
#include <QVector>

#include "script.h"
#include "varnelwizardpage.h"

class QListWidget;
class QPushButton;

class PartitionMountPage : public VarnelWizardPage {
  Q_OBJECT
 public:
  // Item data roles of an entry.
  enum Role {
    NodeRole = Qt::UserRole + 1,
    MountPointRole,
    FormatRole,
    FsTypeRole
  };

  explicit PartitionMountPage(QWidget *parent = nullptr);
  bool isComplete() const override;

  // The entries in list order.
  QVector<MountEntry> mountEntries() const;
  // Their script lines: "fs %1 %2" when formatting, then "mount %1 %2".
  QStringList mountLines() const;

 private slots:
  void addMount();
  void removeMount();

 private:
  void addEntry(const MountEntry &entry);

  QListWidget *mountList;
  QPushButton *addButton;
  QPushButton *removeButton;
};
