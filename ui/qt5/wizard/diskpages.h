// Pages 3 and 4: finding the disks on a thread of their own, and choosing
// the installation disk.
#pragma once

#include <QString>
#include <QThread>
#include <cstdint>
#include <vector>

#include "varnel/spindle.h"
#include "varnelwizardpage.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

using DiskList = std::vector<Varnel::Spindle::Disk>;

// "%1 %2B": the size in MiB scaled to M, G, T, P or E with two decimals.
QString diskSizeText(uint32_t mib);

// The theme icon name of a disk, by its device path and node.
QString diskIconName(const Varnel::Spindle::Disk &disk);

// Asks the disk library for the disks, waits a second and hands the result
// over by foundDisks; the receiver owns the vector.
class PartitionProbeThread : public QThread {
  Q_OBJECT
 public:
  explicit PartitionProbeThread(QObject *parent = nullptr);
  // Frees a result that was emitted but never received (the page went
  // away before the queued signal arrived).
  ~PartitionProbeThread() override;
  // The receiver of foundDisks calls this to take ownership of the vector.
  void handedOver() { pending = nullptr; }

 signals:
  void foundDisks(DiskList *disks);

 protected:
  void run() override;

 private:
  Varnel::Spindle::Spindle spindle;
  DiskList *pending = nullptr;
};

// Page 3: a busy bar while the probe runs, then on to page 4 by itself.
class PartitionPage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit PartitionPage(QWidget *parent = nullptr);
  ~PartitionPage() override;
  void initializePage() override;
  bool isComplete() const override;

 private slots:
  void startProbe();
  void probeDone(DiskList *disks);

 private:
  bool complete = false;
  QProgressBar *progress;
  QLabel *message;
  QPushButton *rescanButton;
  PartitionProbeThread *probe = nullptr;
};

// Page 4: the disks found, one item each; the chosen one becomes
// chosen_disk and gets a fresh page 5.
class PartitionDiskPage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit PartitionDiskPage(QWidget *parent = nullptr);
  void initializePage() override;
  bool isComplete() const override;

 protected:
  // Fits the texts whenever the list's viewport is shown or resized.
  bool eventFilter(QObject *watched, QEvent *event) override;

 private slots:
  void currentDiskChanged();

 private:
  // Cuts each item's model short where the item would not fit the list,
  // so that the name and the sizes always show.
  void fitDiskTexts();

  QListWidget *diskList;
};
