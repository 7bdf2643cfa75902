#include "diskpages.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "partitionchoice.h"
#include "varnelwizard.h"

namespace {

// Item data: the text with U+0001 standing for the model, and the model.
constexpr int kTemplateRole = Qt::UserRole + 1;
constexpr int kModelRole = Qt::UserRole + 2;

}  // namespace

QString diskSizeText(uint32_t mib) {
  static const char units[] = {'M', 'G', 'T', 'P', 'E'};
  float x = float(mib);
  int u = 0;
  while (x > 2048) {
    x /= 1024;
    ++u;
  }
  for (; u > 4; --u)
    x *= 1024;
  return QString("%1 %2B").arg(double(x), 0, 'f', 2).arg(QChar(units[u]));
}

QString diskIconName(const Varnel::Spindle::Disk &disk) {
  const QString path = QString::fromStdString(disk.dev_path);
  const QString node = QString::fromStdString(disk.node);
  if (path.contains("usb"))
    return "drive-removable-media-usb";
  if (path.contains("firewire"))
    return "drive-harddisk-ieee1394";
  if (node.contains("mmcblk"))
    return "media-flash-sd-mmc";
  if (node.contains("/md"))
    return "drive-multidisk";
  if (node.contains("nvme"))
    return "gnome-dev-memory";
  return "drive-harddisk";
}

PartitionProbeThread::PartitionProbeThread(QObject *parent) : QThread(parent) {
  qRegisterMetaType<DiskList *>("DiskList*");
}

PartitionProbeThread::~PartitionProbeThread() {
  wait();
  delete pending;
}

void PartitionProbeThread::run() {
  auto *disks = new DiskList(spindle.find_disks(true, true, false));
  QThread::sleep(1);
  pending = disks;
  emit foundDisks(disks);
}

PartitionPage::PartitionPage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Detecting Disks"));
  loadWatermark("disk");
  progress = new QProgressBar(this);
  progress->setRange(0, 0);
  message = new QLabel(this);
  message->setWordWrap(true);
  rescanButton = new QPushButton(tr("Rescan Devices"), this);
  rescanButton->hide();
  connect(rescanButton, &QPushButton::clicked, this,
          &PartitionPage::startProbe);

  auto *layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(message);
  layout->addWidget(progress);
  layout->addWidget(rescanButton, 0, Qt::AlignCenter);
  layout->addStretch();
}

PartitionPage::~PartitionPage() {
  // A probe still running must end before its thread object goes.
  for (PartitionProbeThread *thread : findChildren<PartitionProbeThread *>())
    thread->wait();
}

void PartitionPage::initializePage() {
  startProbe();
}

bool PartitionPage::isComplete() const {
  return complete;
}

void PartitionPage::startProbe() {
  message->setText(tr("Please wait while System Installation collects "
                      "information on your computer's disk drives."));
  rescanButton->setEnabled(false);
  rescanButton->hide();
  progress->show();
  // Until this probe's result arrives, the disk page still holds the list
  // of the last one; going on to it then would pick from stale disks.
  if (complete) {
    complete = false;
    emit completeChanged();
  }
  // The old thread has emitted its result but may still be finishing, so
  // it is deleted only once it has ended.
  if (probe) {
    if (probe->isFinished())
      probe->deleteLater();
    else
      connect(probe, &QThread::finished, probe, &QObject::deleteLater);
  }
  probe = new PartitionProbeThread(this);
  connect(probe, &PartitionProbeThread::foundDisks, this,
          &PartitionPage::probeDone, Qt::QueuedConnection);
  probe->start();
}

void PartitionPage::probeDone(DiskList *disks) {
  auto *from = qobject_cast<PartitionProbeThread *>(sender());
  if (from)
    from->handedOver();
  // A result that no longer belongs to the current probe is dropped.
  if (!from || from != probe) {
    delete disks;
    return;
  }
  rescanButton->setEnabled(true);
  rescanButton->show();
  progress->hide();
  message->setText(tr("System Installation has finished scanning your "
                      "computer for disk drives.\n\nIf you've changed your "
                      "computer's disk drive layout, choose Rescan Devices "
                      "to run another scan."));

  VarnelWizard *wizard = varnelWizard();
  if (!wizard) {
    delete disks;
    return;
  }
  wizard->disks.swap(*disks);
  delete disks;

  QWizardPage *old = wizard->page(VarnelWizard::Page_PartitionDisk);
  wizard->removePage(VarnelWizard::Page_PartitionDisk);
  if (old)
    old->deleteLater();
  wizard->setPage(VarnelWizard::Page_PartitionDisk, new PartitionDiskPage);

  complete = true;
  emit completeChanged();
  // Only the page that is showing moves the wizard on; a result that
  // arrives after the user went back leaves them where they are.
  if (wizard->currentPage() == this)
    wizard->next();
}

PartitionDiskPage::PartitionDiskPage(QWidget *parent)
    : VarnelWizardPage(parent) {
  setTitle(tr("Select Installation Disk"));
  loadWatermark("disk");
  auto *label = new QLabel(
      tr("Select the hard disk on which to install Pelmora Linux."), this);
  label->setWordWrap(true);

  diskList = new QListWidget(this);
  diskList->setAutoFillBackground(true);
  diskList->setFrameShape(QFrame::NoFrame);
  diskList->setIconSize(QSize(32, 32));
  diskList->setMovement(QListView::Static);
  diskList->setWrapping(true);
  const QColor window = palette().color(QPalette::Window);
  diskList->setStyleSheet(QString("QListView { background: rgb(%1, %2, %3); }")
                              .arg(window.red())
                              .arg(window.green())
                              .arg(window.blue()));
  diskList->setWhatsThis(
      tr("This is a list of hard disk drives found in your computer.  Select "
         "the hard disk you wish to use for installation."));
  connect(diskList, &QListWidget::currentItemChanged, this,
          &PartitionDiskPage::currentDiskChanged);
  diskList->viewport()->installEventFilter(this);

  auto *layout = new QVBoxLayout(this);
  layout->addSpacing(10);
  layout->addWidget(label);
  layout->addSpacing(10);
  layout->addWidget(diskList);
}

void PartitionDiskPage::initializePage() {
  VarnelWizard *wizard = varnelWizard();
  if (!wizard)
    return;
  for (const Varnel::Spindle::Disk &disk : wizard->disks) {
    // The text with a marker for the model, which fitDiskTexts fills in.
    const QString text = tr("%1 (%2)\n%3 available of %4")
                             .arg(QStringLiteral("\x01"),
                                  QString::fromStdString(disk.name),
                                  diskSizeText(disk.free_space),
                                  diskSizeText(disk.total_size));
    auto *item = new QListWidgetItem(varnelIcon(diskIconName(disk)),
                                     QString(), diskList);
    item->setData(kTemplateRole, text);
    item->setData(kModelRole, QString::fromStdString(disk.model));
    item->setToolTip(QString::fromStdString(disk.dev_path));
    item->setData(Qt::UserRole, QString::fromStdString(disk.node));
  }
  fitDiskTexts();
  // No disk is current until the user picks one; otherwise the list would
  // make its first row current when it takes the focus.
  diskList->setCurrentIndex(QModelIndex());
  if (wizard->disks.empty()) {
    diskList->hide();
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    auto *picture = new QLabel(this);
    picture->setObjectName("noDiskPicture");
    picture->setPixmap(varnelIcon("dialog-warning").pixmap(128, 128));
    picture->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(
        tr("<p><strong>No disks have been found on your computer.</strong></p>"
           "<p>Consult the Installation Handbook for more information.</p>"),
        this);
    text->setObjectName("noDiskText");
    text->setTextFormat(Qt::RichText);
    text->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(picture, 0, Qt::AlignCenter);
    layout->addWidget(text, 0, Qt::AlignCenter);
    layout->addStretch();
  }
}

bool PartitionDiskPage::eventFilter(QObject *watched, QEvent *event) {
  if (watched == diskList->viewport() &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    fitDiskTexts();
  return VarnelWizardPage::eventFilter(watched, event);
}

void PartitionDiskPage::fitDiskTexts() {
  const int count = diskList->count();
  if (count == 0) return;
  const QFontMetrics metrics(diskList->font());
  const int viewWidth = diskList->viewport()->width();
  // Room for the text beside the icon, less the item's own margins; made
  // smaller again should the style's margins be wider than guessed.
  int room = viewWidth - diskList->iconSize().width() - 2 * diskList->spacing() - 16;
  // Until the list is laid out on the screen its width says nothing; the
  // texts are then whole, and fitted when the list gets its size.
  const bool placed = diskList->isVisible();
  if (!placed) room = QWIDGETSIZE_MAX;
  for (int attempt = 0; attempt < 8; ++attempt) {
    for (int i = 0; i < count; ++i) {
      QListWidgetItem *item = diskList->item(i);
      const QString text = item->data(kTemplateRole).toString();
      const QString model = item->data(kModelRole).toString();
      const int marker = text.indexOf(QChar(1));
      const int end = text.indexOf('\n');
      const QString firstLine = text.left(end < 0 ? text.size() : end);
      const int others = metrics.horizontalAdvance(QString(firstLine).remove(QChar(1)));
      const QString shown =
          placed ? metrics.elidedText(model, Qt::ElideRight, qMax(0, room - others))
                 : model;
      QString full = text;
      full.replace(marker, 1, shown);
      if (item->text() != full) item->setText(full);
    }
    int widest = 0;
    for (int i = 0; i < count; ++i)
      widest = qMax(widest, diskList->visualItemRect(diskList->item(i)).right() + 1);
    // A little to spare, so the list needs no horizontal scroll bar.
    const int spare = 2 * diskList->spacing() + 4;
    if (!placed || widest + spare <= viewWidth) break;
    room -= qMax(8, widest + spare - viewWidth);
  }
}

bool PartitionDiskPage::isComplete() const {
  return diskList->currentItem() != nullptr;
}

void PartitionDiskPage::currentDiskChanged() {
  VarnelWizard *wizard = varnelWizard();
  if (QListWidgetItem *item = diskList->currentItem(); item && wizard) {
    wizard->chosen_disk = item->data(Qt::UserRole).toString().toUtf8();
    QWizardPage *old = wizard->page(VarnelWizard::Page_PartitionChoose);
    wizard->removePage(VarnelWizard::Page_PartitionChoose);
    if (old)
      old->deleteLater();
    wizard->setPage(VarnelWizard::Page_PartitionChoose,
                    new PartitionChoicePage);
  }
  emit completeChanged();
}
