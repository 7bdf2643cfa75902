#include "datetimepage.h"
#include "varnelwizardpage.h"

#include <sys/capability.h>
#include <time.h>

#include <QAction>
#include <QDateEdit>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QTimeEdit>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Bytes up to the first NUL.
QByteArray untilNul(const QByteArray &bytes) {
  const int nul = bytes.indexOf('\0');
  return nul < 0 ? bytes : bytes.left(nul);
}

}  // namespace

TimeZoneModel::TimeZoneModel(QObject *parent) : QAbstractListModel(parent) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QLocale locale;
  for (const QByteArray &id : QTimeZone::availableTimeZoneIds()) {
    if (id.startsWith("UTC") && id.size() > 3) continue;
    const QTimeZone zone(id);
    const QString offsetName =
        zone.displayName(QTimeZone::GenericTime, QTimeZone::OffsetName, locale);
    const QString longName =
        zone.displayName(QTimeZone::GenericTime, QTimeZone::LongName, locale);
    QString display = "(" + offsetName + ") " + QString::fromUtf8(untilNul(id));
    if (longName != offsetName) display += " - " + longName;
    const QString comment = zone.comment();
    if (!comment.isEmpty()) display += " (" + comment + ")";
    entries.push_back({id, display, zone.standardTimeOffset(now)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const TimeZoneEntry &a, const TimeZoneEntry &b) {
              if (a.offset != b.offset) return a.offset < b.offset;
              return a.display < b.display;
            });
}

int TimeZoneModel::rowCount(const QModelIndex &parent) const {
  // A list: the zones are rows of the root only.
  if (parent.isValid()) return 0;
  return int(entries.size());
}

QVariant TimeZoneModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= int(entries.size()))
    return {};
  const TimeZoneEntry &entry = entries[size_t(index.row())];
  if (role == Qt::DisplayRole) return entry.display;
  if (role == Qt::ToolTipRole) return QString::fromLatin1(untilNul(entry.id));
  return {};
}

QVariant TimeZoneModel::headerData(int, Qt::Orientation, int role) const {
  if (role == Qt::DisplayRole) return QStringLiteral("Time Zone");
  return {};
}

DateTimePage::DateTimePage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Date and Time Settings"));
  loadWatermark("intro");

  dateEdit = new QDateEdit(QDate::currentDate(), this);
  dateEdit->setDisplayFormat("dd MMMM yyyy");
  dateEdit->setEnabled(false);
  dateEdit->setWhatsThis(tr("Allows you to input the current date."));
  timeEdit = new QTimeEdit(QTime::currentTime(), this);
  timeEdit->setDisplayFormat("HH:mm:ss");
  timeEdit->setEnabled(false);
  timeEdit->setWhatsThis(tr("Allows you to input the current time."));
  connect(dateEdit, &QDateEdit::dateChanged, this, &DateTimePage::dateChanged);
  connect(timeEdit, &QTimeEdit::timeChanged, this, &DateTimePage::timeChanged);

  refreshTimer = new QTimer(this);
  refreshTimer->setInterval(1000);
  connect(refreshTimer, &QTimer::timeout, this, &DateTimePage::refresh);

  // Shown only when setting the clock failed.
  clockError = new QLabel(this);
  clockError->setWordWrap(true);
  clockError->hide();

  auto *dateGroup = new QGroupBox(tr("Date and Time"), this);
  auto *dateLayout = new QVBoxLayout(dateGroup);
  auto *edits = new QHBoxLayout;
  edits->addWidget(dateEdit);
  edits->addWidget(timeEdit);
  dateLayout->addLayout(edits);
  dateLayout->addWidget(clockError);

  auto *search = new QLineEdit(this);
  search->addAction(varnelIcon("edit-find"), QLineEdit::LeadingPosition);
  search->setPlaceholderText(tr("Search for a time zone"));
  search->setWhatsThis(tr("Type here to search for a time zone."));

  filterModel = new QSortFilterProxyModel(this);
  filterModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
  filterModel->setSourceModel(&zoneModel);
  connect(search, &QLineEdit::textChanged, this, &DateTimePage::filterZones);

  zoneView = new QListView(this);
  zoneView->setModel(filterModel);
  zoneView->setSelectionMode(QAbstractItemView::SingleSelection);
  zoneView->setWhatsThis(
      tr("This list contains all time zones known to the system.  Select the "
         "one you wish to use for representing time on this computer."));
  // No zone is current until the user picks one; the view would otherwise
  // make its first row current when it takes the focus.
  zoneView->setCurrentIndex(QModelIndex());
  connect(zoneView->selectionModel(), &QItemSelectionModel::currentChanged,
          this, [this] { emit timezoneChanged(); });

  registerField("timezone*", this, "selectedTimeZone",
                SIGNAL(timezoneChanged()));

  auto *zoneGroup = new QGroupBox(tr("Time Zone"), this);
  auto *zoneLayout = new QVBoxLayout(zoneGroup);
  zoneLayout->addWidget(search);
  zoneLayout->addWidget(zoneView);

  auto *layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(dateGroup);
  layout->addStretch();
  layout->addWidget(zoneGroup);
  layout->addStretch();

  raiseTimeCapability();
}

QString DateTimePage::selectedTimeZone() const {
  return filterModel->data(zoneView->currentIndex(), Qt::ToolTipRole).toString();
}

void DateTimePage::filterZones(const QString &text) {
  // A current row the filter hides is no longer a choice: the view would
  // otherwise move it to a neighbouring zone the user never picked.
  const QModelIndex chosen = filterModel->mapToSource(zoneView->currentIndex());
  filterModel->setFilterFixedString(text);
  const QModelIndex kept = filterModel->mapFromSource(chosen);
  if (zoneView->currentIndex() != kept) {
    if (kept.isValid())
      zoneView->setCurrentIndex(kept);
    else
      zoneView->selectionModel()->clear();
  }
  emit timezoneChanged();
}

void DateTimePage::raiseTimeCapability() {
  if (cap_get_bound(CAP_SYS_TIME) < 0) return;
  cap_t caps = cap_get_proc();
  if (!caps) return;
  const cap_value_t wanted[] = {CAP_SYS_TIME};
  if (cap_set_flag(caps, CAP_EFFECTIVE, 1, wanted, CAP_SET) != 0 ||
      cap_set_proc(caps) != 0) {
    cap_free(caps);
    return;
  }
  cap_free(caps);
  dateEdit->setEnabled(true);
  timeEdit->setEnabled(true);
}

void DateTimePage::initializePage() {
  initialized = true;
  refreshTimer->start();
}

void DateTimePage::showEvent(QShowEvent *event) {
  VarnelWizardPage::showEvent(event);
  if (initialized) refreshTimer->start();
}

void DateTimePage::cleanupPage() {
  initialized = false;
  refreshTimer->stop();
}

void DateTimePage::hideEvent(QHideEvent *event) {
  // The wizard keeps its pages when the user moves on, so leaving the page
  // stops the refresh as going back does; coming back starts it again
  // (the wizard shows the page once it has been initialised).
  refreshTimer->stop();
  VarnelWizardPage::hideEvent(event);
}

void DateTimePage::refresh() {
  // What the refresh puts into the edits is the clock itself: comparing it
  // with the clock once more could see a second or a day change in between
  // and move the clock back, so only the user's changes reach the handlers.
  refreshing = true;
  if (!dateEdit->hasFocus()) dateEdit->setDate(QDate::currentDate());
  if (!timeEdit->hasFocus()) timeEdit->setTime(QTime::currentTime());
  refreshing = false;
}

void DateTimePage::dateChanged(const QDate &date) {
  if (refreshing || !dateEdit->isEnabled()) return;
  if (date == QDate::currentDate()) return;
  // Both edits show local time, so both are read as local time; reading
  // the date's time of day as UTC would move the clock by the zone offset.
  setClock(QDateTime(date, QTime::currentTime(), Qt::LocalTime).toSecsSinceEpoch());
}

void DateTimePage::timeChanged(const QTime &time) {
  if (refreshing || !timeEdit->isEnabled()) return;
  if (time.msecsSinceStartOfDay() == QTime::currentTime().msecsSinceStartOfDay())
    return;
  setClock(QDateTime(QDate::currentDate(), time, Qt::LocalTime).toSecsSinceEpoch());
}

void DateTimePage::setClock(qint64 secondsSinceEpoch) {
  struct timespec ts;
  ts.tv_sec = time_t(secondsSinceEpoch);
  ts.tv_nsec = 0;
  if (clock_settime(CLOCK_REALTIME, &ts) == 0) {
    clockError->hide();
    return;
  }
  clockError->setText(tr("The clock could not be set: %1")
                          .arg(QString::fromLocal8Bit(strerror(errno))));
  clockError->show();
}
