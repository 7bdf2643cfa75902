// The dialog that picks one partition, where it is mounted, and whether it
// is formatted first and with which file system.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
struct VarnelAnswers;

// The mount points offered before any is used.
extern const QStringList kDefaultMountPoints;
// The file systems a partition can be formatted with; the first is chosen.
extern const QStringList kFormatTypes;

// A mount point the script can carry: absolute, without blanks or other
// white space, and without a "/" at its end (except "/" itself).
bool validMountPoint(const QString &point);

class MountDialog : public QDialog {
  Q_OBJECT
 public:
  // usedPartitions and usedMounts are left out of the offers; the
  // partitions come from the disks of answers.
  MountDialog(const QStringList &usedPartitions, const QStringList &usedMounts,
              const VarnelAnswers &answers, QWidget *parent = nullptr);

  // The current entry of the partition list; Confirm is enabled only
  // while one is current.
  QString partition() const;
  void setPartition(const QString &node);
  QString mountPoint() const;
  void setMountPoint(const QString &point);
  bool isFormatting() const;
  void setFormatting(bool format);
  QString formatType() const;
  void setFormatType(const QString &type);

  void accept() override;

 private:
  QListWidget *partList;
  QComboBox *mountPointBox;
  QCheckBox *formatBox;
  QComboBox *fsBox;
  QPushButton *confirmButton;
  QPushButton *cancelButton;
};
