// Page 15: the clock of the running system and the time zone of the
// installed one.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>
#include <vector>

#include "varnelwizardpage.h"

class QDate;
class QDateEdit;
class QLabel;
class QListView;
class QSortFilterProxyModel;
class QTime;
class QTimeEdit;
class QTimer;

struct TimeZoneEntry {
  QByteArray id;
  QString display;  // "(offset name) id - long name (comment)"
  int offset;       // standard offset from UTC in seconds
};

// Every zone the system knows (offset-style "UTC+hh:mm" names aside),
// sorted by standard offset and then by display text.
class TimeZoneModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit TimeZoneModel(QObject *parent = nullptr);
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role) const override;

 private:
  std::vector<TimeZoneEntry> entries;
};

// Registers the field "timezone*" on selectedTimeZone.
class DateTimePage : public VarnelWizardPage {
  Q_OBJECT
  Q_PROPERTY(QString selectedTimeZone READ selectedTimeZone NOTIFY timezoneChanged)
 public:
  explicit DateTimePage(QWidget *parent = nullptr);
  void initializePage() override;
  void cleanupPage() override;
  // The chosen zone's identifier, empty while none is chosen.
  QString selectedTimeZone() const;

 signals:
  void timezoneChanged();

 protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  void raiseTimeCapability();
  void refresh();
  void dateChanged(const QDate &date);
  void timeChanged(const QTime &time);
  void filterZones(const QString &text);
  void setClock(qint64 secondsSinceEpoch);

  TimeZoneModel zoneModel;
  QSortFilterProxyModel *filterModel;
  QDateEdit *dateEdit;
  QTimeEdit *timeEdit;
  QTimer *refreshTimer;
  QListView *zoneView;
  QLabel *clockError;
  bool initialized = false;
  bool refreshing = false;
};
