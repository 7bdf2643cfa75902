// The wizard's first page and its tools, the keyboard, clock and time
// zone, host name and commit pages, in the real window on an Xvfb display;
// and the walk from the first page to an install file that the executor's
// validation accepts.
#include <dlfcn.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTreeView>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTimeZone>
#include <clocale>
#include <cstdlib>
#include <ctime>

#include "common/run_program.h"
#include "accountpage.h"
#include "common/temp_dir.h"
#include "disk_walk.h"
#include "keyboardlayouts.h"
#include "pages.h"
#include "qt_support.h"
#ifdef RUNNER_BIN
#include "runner-settings.h"
#endif
#include "varnelwizard.h"

using wizardtest::app;

namespace {

struct LcAll {
  LcAll() {
    setenv("LC_ALL", "C", 1);
    setlocale(LC_ALL, "");
  }
} lcAll;

struct Shown {
  VarnelWizard wizard;
  Shown() {
    wizard.show();
    wizard.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&wizard));
  }
};

// Programs first in PATH that append their name and arguments to a
// record, one line a call, and end at once, or, for the names in
// holdWhile, only once the file "release" is gone.
struct FakePrograms {
  testkit::TempDir dir;
  std::string record = dir / "calls";
  std::string release = dir / "release";
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  FakePrograms(const std::vector<std::string> &names,
               const std::vector<std::string> &holdWhile = {}) {
    for (const std::string &name : names) {
      std::string script = "#!/bin/sh\nprintf '%s' \"$(basename \"$0\")\" >> '" +
                           record + "'\nfor a; do printf '|%s' \"$a\" >> '" +
                           record + "'; done\necho >> '" + record + "'\n";
      if (std::find(holdWhile.begin(), holdWhile.end(), name) != holdWhile.end())
        script += "while [ -e '" + release + "' ]; do sleep 0.05; done\n";
      testkit::write_file(dir / name, script, 0755);
    }
    testkit::write_file(release, "");
    setenv("PATH", (dir.path() + ":" + oldPath).c_str(), 1);
  }
  ~FakePrograms() { setenv("PATH", oldPath.c_str(), 1); }
  void letGo() { unlink(release.c_str()); }
  std::string calls() const {
    return testkit::file_exists(record) ? testkit::read_file(record) : "";
  }
};

QPushButton *toolButton(VarnelWizard &w) {
  for (QPushButton *b : w.page(VarnelWizard::Page_Intro)->findChildren<QPushButton *>())
    if (b->text() == "Launch &Tool...") return b;
  return nullptr;
}

QAction *toolAction(VarnelWizard &w, const QString &text) {
  QPushButton *button = toolButton(w);
  if (!button || !button->menu()) return nullptr;
  for (QAction *a : button->menu()->actions())
    if (a->text() == text) return a;
  return nullptr;
}

int layoutRow(const char *code) {
  int r = 0;
  for (auto it = keyboardLayouts.constBegin(); it != keyboardLayouts.constEnd();
       ++it, ++r)
    if (it.key() == code) return r;
  return -1;
}

// Runs the commit page's check, answering its message box; returns whether
// it let the wizard finish and what the box said.
bool commitCheck(VarnelWizard &w, QString *title) {
  title->clear();
  wizardtest::ModalWatch watch([title](QWidget *box) {
    *title = box->windowTitle();
    if (auto *m = qobject_cast<QMessageBox *>(box)) m->button(QMessageBox::Ok)->click();
  });
  return w.page(VarnelWizard::Page_Commit)->validatePage();
}

TEST(IntroPage, ShowsTheWelcomeAndTheToolsMenu) {
  app();
  Shown s;
  QWizardPage *page = s.wizard.page(VarnelWizard::Page_Intro);
  EXPECT_EQ(page->title(), "Welcome to Pelmora Linux");
  bool welcome = false;
  for (QLabel *l : page->findChildren<QLabel *>())
    if (l->text().startsWith("Thank you for choosing the reliable, secure, libre "
                             "Pelmora Linux operating environment.") &&
        l->wordWrap())
      welcome = true;
  EXPECT_TRUE(welcome);
  QPushButton *button = toolButton(s.wizard);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->whatsThis(),
            "Displays a menu of utilities that you can launch from the "
            "Installation Environment.");
  ASSERT_NE(button->menu(), nullptr);
  EXPECT_EQ(button->menu()->title(), "&Tools");
  QStringList texts;
  for (QAction *a : button->menu()->actions()) texts << a->text();
  EXPECT_EQ(texts, QStringList({"&Terminal", "&Partition Editor", "&Web Browser",
                                "&Advanced Options"}));
  wizardtest::saveScreenshot(&s.wizard, "page-00-intro");
}

TEST(IntroPage, EveryToolStartIsAToolOfTheWizardThatHoldsBackInstall) {
  FakePrograms fakes({"xterm", "sudo", "netsurf-gtk3"}, {"xterm"});
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  QAction *terminal = toolAction(w, "&Terminal");
  ASSERT_NE(terminal, nullptr);

  // A tool that is still starting already holds back the installation.
  // (On a loaded machine the start may have completed by now; either way
  // the tool is not finished.)
  terminal->trigger();
  ASSERT_EQ(w.tools.size(), 1);
  EXPECT_NE(w.tools[0]->state(), QProcess::NotRunning);
  QString title;
  EXPECT_FALSE(commitCheck(w, &title));
  EXPECT_EQ(title, "Tool(s) Still Running");

  terminal->trigger();
  toolAction(w, "&Partition Editor")->trigger();
  toolAction(w, "&Web Browser")->trigger();
  ASSERT_EQ(w.tools.size(), 4);
  for (QProcess *p : w.tools) {
    EXPECT_EQ(p->parent(), w.page(VarnelWizard::Page_Intro));
    EXPECT_EQ(p->openMode(), QIODevice::ReadWrite);
  }
  // The window is not blocked while they start and run.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const std::string calls = fakes.calls();
    return std::count(calls.begin(), calls.end(), '\n') == 4;
  }, 10000)) << fakes.calls();
  QStringList lines = QString::fromStdString(fakes.calls()).split('\n', Qt::SkipEmptyParts);
  lines.sort();
  const QString term = "xterm|-fa|Liberation Mono|-fs|12|-bg|DarkGreen|-fg|White";
  EXPECT_EQ(lines, QStringList({"netsurf-gtk3", "sudo|/usr/bin/partitionmanager",
                                term, term}));

  // Two terminals still open: Install is refused until both are closed.
  EXPECT_FALSE(commitCheck(w, &title));
  EXPECT_EQ(title, "Tool(s) Still Running");
  fakes.letGo();
  for (QProcess *p : w.tools) ASSERT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(10000));
  EXPECT_TRUE(commitCheck(w, &title));
  EXPECT_EQ(title, "");
}

TEST(IntroPage, APartitionEditorIsNeverStartedWithoutSudo) {
  // No sudo on PATH at all: the editor stays unstarted (it could not write
  // the disks), and the failed tool does not hold back the installation.
  app();
  FakePrograms fakes({"partitionmanager"});
  const std::string oldPath = getenv("PATH");
  setenv("PATH", fakes.dir.path().c_str(), 1);
  Shown s;
  toolAction(s.wizard, "&Partition Editor")->trigger();
  ASSERT_EQ(s.wizard.tools.size(), 1);
  QProcess *p = s.wizard.tools[0];
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->state() == QProcess::NotRunning; }, 5000));
  EXPECT_EQ(p->error(), QProcess::FailedToStart);
  EXPECT_EQ(p->program(), "sudo");
  EXPECT_EQ(fakes.calls(), "");
  QString title;
  EXPECT_TRUE(commitCheck(s.wizard, &title));
  setenv("PATH", oldPath.c_str(), 1);
}

// Opens the advanced options from the menu and runs edit inside the
// dialog; edit presses Save or Cancel itself.
void advancedOptions(VarnelWizard &w, std::function<void(QDialog *)> edit) {
  wizardtest::ModalWatch watch([&](QWidget *d) {
    EXPECT_EQ(d->windowTitle(), "System Installation Advanced Options");
    edit(qobject_cast<QDialog *>(d));
  });
  toolAction(w, "&Advanced Options")->trigger();
  EXPECT_TRUE(watch.seen());
}

QPushButton *dialogButton(QDialog *d, const QString &text) {
  for (QPushButton *b : d->findChildren<QPushButton *>())
    if (b->text() == text) return b;
  return nullptr;
}

QStringList comboTexts(QComboBox *box) {
  QStringList t;
  for (int i = 0; i < box->count(); ++i) t << box->itemText(i);
  return t;
}

TEST(AdvOptsDialog, SaveAndCancelRoundTrips) {
  app();
  Shown s;
  VarnelWizard &w = s.wizard;

  // Save without changes: the answers stay as they were, lists empty.
  advancedOptions(w, [&](QDialog *d) {
    QList<QComboBox *> boxes = d->findChildren<QComboBox *>();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->count(), 11);
    EXPECT_EQ(boxes[0]->currentText(), "32-bit ARMv7, little-endian (armv7)");
    EXPECT_EQ(comboTexts(boxes[1]), QStringList({"None"}));
    EXPECT_EQ(d->findChild<QLineEdit *>()->text(), "stable");
    for (QPlainTextEdit *e : d->findChildren<QPlainTextEdit *>()) {
      EXPECT_EQ(e->toPlainText(), "");
      EXPECT_EQ(e->height(), 70);
    }
    dialogButton(d, "&Save")->click();
  });
  EXPECT_EQ(w.arch, VarnelWizard::armv7);
  EXPECT_EQ(w.subarch, VarnelWizard::NoSubarch);
  EXPECT_EQ(w.version, "stable");
  EXPECT_TRUE(w.repositories.isEmpty());
  EXPECT_TRUE(w.signing_keys.isEmpty());

  // ppc64 with PowerMac preselected from subarch 0; edits saved as typed,
  // blank lines dropped, a line of spaces kept, no https: check.
  advancedOptions(w, [&](QDialog *d) {
    QList<QComboBox *> boxes = d->findChildren<QComboBox *>();
    boxes[0]->setCurrentIndex(boxes[0]->findText("64-bit PowerPC, big-endian (ppc64)"));
    EXPECT_EQ(comboTexts(boxes[1]), QStringList({"PowerMac", "PowerNV", "pSeries"}));
    EXPECT_EQ(boxes[1]->currentText(), "PowerMac");
    boxes[1]->setCurrentIndex(2);
    QLineEdit *version = d->findChild<QLineEdit *>();
    version->clear();
    QTest::keyClicks(version, "edge");
    QList<QPlainTextEdit *> edits = d->findChildren<QPlainTextEdit *>();
    ASSERT_EQ(edits.size(), 2);
    edits[0]->setPlainText("https://a.example/repo\n\n   \nhttps://b.example/repo\n");
    edits[1]->setPlainText("http://keys.example/k.rsa");
    dialogButton(d, "&Save")->click();
  });
  EXPECT_EQ(w.arch, VarnelWizard::ppc64);
  EXPECT_EQ(w.subarch, VarnelWizard::pSeries);
  EXPECT_EQ(w.version, "edge");
  EXPECT_EQ(w.repositories,
            QStringList({"https://a.example/repo", "   ", "https://b.example/repo"}));
  EXPECT_EQ(w.signing_keys, QStringList({"http://keys.example/k.rsa"}));

  // The dialog shows the stored answers; Cancel after changing everything
  // keeps all five.
  advancedOptions(w, [&](QDialog *d) {
    QList<QComboBox *> boxes = d->findChildren<QComboBox *>();
    EXPECT_EQ(boxes[0]->currentText(), "64-bit PowerPC, big-endian (ppc64)");
    EXPECT_EQ(boxes[1]->currentText(), "pSeries");
    QList<QPlainTextEdit *> edits = d->findChildren<QPlainTextEdit *>();
    EXPECT_EQ(edits[0]->toPlainText(),
              "https://a.example/repo\n   \nhttps://b.example/repo");
    boxes[0]->setCurrentIndex(0);
    d->findChild<QLineEdit *>()->setText("other");
    edits[0]->setPlainText("x");
    edits[1]->setPlainText("y");
    dialogButton(d, "&Cancel")->click();
  });
  EXPECT_EQ(w.arch, VarnelWizard::ppc64);
  EXPECT_EQ(w.subarch, VarnelWizard::pSeries);
  EXPECT_EQ(w.version, "edge");
  EXPECT_EQ(w.repositories.size(), 3);
  EXPECT_EQ(w.signing_keys.size(), 1);

  // Leaving ppc64 leaves only "None", and Save stores 0.
  advancedOptions(w, [&](QDialog *d) {
    QList<QComboBox *> boxes = d->findChildren<QComboBox *>();
    boxes[0]->setCurrentIndex(boxes[0]->findText("64-bit x86 (x86_64)"));
    EXPECT_EQ(comboTexts(boxes[1]), QStringList({"None"}));
    dialogButton(d, "&Save")->click();
  });
  EXPECT_EQ(w.arch, VarnelWizard::x86_64);
  EXPECT_EQ(w.subarch, VarnelWizard::NoSubarch);
}

// Runs the real setxkbmap against the test display.
void serverLayout(const std::string &layout) {
  testkit::RunOptions options;
  options.env["DISPLAY"] = getenv("DISPLAY");
  auto r = testkit::run_program({"/usr/bin/setxkbmap", "-layout", layout}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(xServerLayout().toStdString(), layout);
}

TEST(InputPage, PreselectsTheServersLayoutAndAppliesEveryChoice) {
  struct Case {
    const char *serverLayout;
    int row;  // preselected, -1 for none
  };
  const Case cases[] = {{"de", 22}, {"us", 95}, {"us,de", -1}, {"eu", -1}};
  EXPECT_EQ(layoutRow("de"), 22);
  EXPECT_EQ(layoutRow("at"), 4);
  EXPECT_EQ(layoutRow("gb"), 32);
  app();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.serverLayout);
    serverLayout(c.serverLayout);
    FakePrograms fakes({"setxkbmap"});
    Shown s;
    QTest::keyClick(&s.wizard, Qt::Key_F8);
    ASSERT_EQ(s.wizard.currentId(), 1);
    auto *list = s.wizard.currentPage()->findChild<QListWidget *>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentRow(), c.row);
    EXPECT_EQ(s.wizard.field("keymap").toInt(), c.row);
    EXPECT_EQ(s.wizard.button(QWizard::NextButton)->isEnabled(), c.row >= 0);
    const std::string applied =
        c.row >= 0 ? std::string("setxkbmap|") + c.serverLayout + "\n" : "";
    QTest::qWait(c.row >= 0 ? 0 : 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.calls() == applied; }, 5000))
        << fakes.calls();
    if (c.row < 0) continue;

    // The same row again runs nothing; another row runs setxkbmap once.
    list->setCurrentRow(c.row);
    list->setCurrentRow(layoutRow("fr"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fakes.calls() == applied + "setxkbmap|fr\n"; }, 5000))
        << fakes.calls();
    EXPECT_EQ(s.wizard.field("keymap").toInt(), layoutRow("fr"));
  }
  serverLayout("us");
}

TEST(InputPage, ShowsItsTextsAndIcons) {
  app();
  Shown s;
  QWizardPage *page = s.wizard.page(VarnelWizard::Page_Input);
  EXPECT_EQ(page->title(), "Keyboard Layout");
  auto *list = page->findChild<QListWidget *>();
  ASSERT_EQ(list->count(), 99);
  EXPECT_EQ(list->item(0)->text(), "Afghani");
  EXPECT_EQ(list->item(0)->toolTip(), "af");
  EXPECT_EQ(list->item(95)->text(), "English (US)");
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_TRUE(list->whatsThis().startsWith("This is a list of keyboard layouts."));
  auto *test = page->findChild<QLineEdit *>();
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->placeholderText(),
            "Type here to test the keyboard layout you've selected.");
  EXPECT_EQ(page->findChild<QLabel *>()->text(), "Choose the layout of your keyboard.");
}

TEST(TimeZoneModel, ListsZonesByOffsetThenName) {
  app();
  TimeZoneModel model;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  ASSERT_GT(model.rowCount(), 300);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Time Zone");
  EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
  EXPECT_FALSE(model.data(model.index(model.rowCount(), 0), Qt::DisplayRole).isValid());
  EXPECT_FALSE(model.data(QModelIndex(), Qt::DisplayRole).isValid());
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::EditRole).isValid());

  QStringList ids;
  int previousOffset = -100000;
  QString previousDisplay;
  for (int r = 0; r < model.rowCount(); ++r) {
    const QModelIndex i = model.index(r, 0);
    const QString id = model.data(i, Qt::ToolTipRole).toString();
    const QString display = model.data(i, Qt::DisplayRole).toString();
    ids << id;
    const int offset = QTimeZone(id.toLatin1()).standardTimeOffset(now);
    ASSERT_GE(offset, previousOffset) << id.toStdString();
    if (offset == previousOffset) {
      EXPECT_LT(previousDisplay, display);
    }
    EXPECT_TRUE(display.startsWith("(")) << display.toStdString();
    EXPECT_TRUE(display.contains(") " + id)) << display.toStdString();
    previousOffset = offset;
    previousDisplay = display;
  }
  EXPECT_TRUE(ids.contains("UTC"));
  for (const QString &id : ids)
    EXPECT_FALSE(id.startsWith("UTC") && id.size() > 3) << id.toStdString();
  // West of UTC before east of it.
  EXPECT_LT(ids.indexOf("America/New_York"), ids.indexOf("UTC"));
  EXPECT_LT(ids.indexOf("UTC"), ids.indexOf("Asia/Tokyo"));
}

QLineEdit *zoneSearch(QWizardPage *page) {
  for (QLineEdit *e : page->findChildren<QLineEdit *>())
    if (e->placeholderText() == "Search for a time zone") return e;
  return nullptr;
}

DateTimePage *dateTimePage(VarnelWizard &w) {
  return static_cast<DateTimePage *>(w.page(VarnelWizard::Page_DateTime));
}

TEST(DateTimePage, FilterAndChoiceMakeTheField) {
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  w.setField("keymap", layoutRow("us"));
  wizardtest::DiskRoot disks(wizardtest::oneBlankDiskRoot());
  ASSERT_TRUE(wizardtest::continueTo(w, VarnelWizard::Page_PartitionDiskDetect));
  ASSERT_TRUE(wizardtest::eraseDisk(w, "/dev/sda"));
  ASSERT_TRUE(wizardtest::continueTo(w, VarnelWizard::Page_DateTime));
  DateTimePage *page = dateTimePage(w);
  EXPECT_EQ(page->title(), "Date and Time Settings");
  // No zone chosen: Continue is disabled.
  EXPECT_EQ(page->selectedTimeZone(), "");
  EXPECT_FALSE(w.button(QWizard::NextButton)->isEnabled());

  auto *search = zoneSearch(page);
  auto *view = page->findChild<QListView *>();
  ASSERT_TRUE(search && view);
  EXPECT_EQ(search->placeholderText(), "Search for a time zone");
  const int all = view->model()->rowCount();
  QTest::keyClicks(search, "bERl");
  ASSERT_GE(view->model()->rowCount(), 1);
  EXPECT_LT(view->model()->rowCount(), all);
  for (int r = 0; r < view->model()->rowCount(); ++r)
    EXPECT_TRUE(view->model()->index(r, 0).data().toString().contains("berl", Qt::CaseInsensitive));
  ASSERT_TRUE(wizardtest::chooseTimeZone(w, "Europe/Berlin"));
  EXPECT_EQ(page->selectedTimeZone(), "Europe/Berlin");
  EXPECT_EQ(w.field("timezone").toString(), "Europe/Berlin");
  EXPECT_TRUE(w.button(QWizard::NextButton)->isEnabled());
  wizardtest::saveScreenshot(&w, "page-15-datetime");

  // A filter that still shows the choice keeps it; one that hides it
  // leaves no zone chosen (not a neighbour the user never picked).
  search->setText("Europe/");
  EXPECT_EQ(page->selectedTimeZone(), "Europe/Berlin");
  search->setText("Tokyo");
  EXPECT_EQ(page->selectedTimeZone(), "");
  EXPECT_EQ(w.field("timezone").toString(), "");
  EXPECT_FALSE(w.button(QWizard::NextButton)->isEnabled());
  search->clear();
  EXPECT_EQ(page->selectedTimeZone(), "");
  ASSERT_TRUE(wizardtest::chooseTimeZone(w, "Asia/Tokyo"));
  EXPECT_TRUE(w.button(QWizard::NextButton)->isEnabled());

  // The refresh runs while the page shows and stops when it is left.
  QTimer *timer = page->findChild<QTimer *>();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_Hostname));
  EXPECT_FALSE(timer->isActive());
  QTest::keyClick(&w, Qt::Key_F6);
  ASSERT_EQ(w.currentId(), int(VarnelWizard::Page_DateTime));
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(page->selectedTimeZone(), "Asia/Tokyo");
}

// The shim's record, found in the preloaded library.
struct ClockShim {
  int *calls = static_cast<int *>(dlsym(RTLD_DEFAULT, "clock_shim_calls"));
  clockid_t *clock = static_cast<clockid_t *>(dlsym(RTLD_DEFAULT, "clock_shim_clock"));
  timespec *time = static_cast<timespec *>(dlsym(RTLD_DEFAULT, "clock_shim_time"));
  int *failWith = static_cast<int *>(dlsym(RTLD_DEFAULT, "clock_shim_errno"));
  bool loaded() const { return calls && clock && time && failWith; }
};

// Runs the current test again in a child with the clock shim preloaded;
// true when the caller is that child and should go on.
bool inClockShim() {
  if (ClockShim().loaded()) return true;
  const auto *info = testing::UnitTest::GetInstance()->current_test_info();
  testkit::RunOptions options;
  options.inherit_env = true;
  options.env["LD_PRELOAD"] = CLOCK_SHIM;
  const char *asan = getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] =
      std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0";
  options.unset.push_back("DISPLAY");
  auto r = testkit::run_program(
      {"/proc/self/exe", std::string("--gtest_filter=") + info->test_suite_name() +
                             "." + info->name()},
      options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  return false;
}

// After the page raised the clock capability: drops it again, so a call
// the shim did not catch could never move the machine's clock.
void dropClockCapability() {
  cap_t caps = cap_get_proc();
  ASSERT_NE(caps, nullptr);
  const cap_value_t v[] = {CAP_SYS_TIME};
  ASSERT_EQ(cap_set_flag(caps, CAP_EFFECTIVE, 1, v, CAP_CLEAR), 0);
  ASSERT_EQ(cap_set_flag(caps, CAP_PERMITTED, 1, v, CAP_CLEAR), 0);
  ASSERT_EQ(cap_set_proc(caps), 0);
  cap_free(caps);
}

TEST(DateTimePage, EditsSetTheClockInLocalTimeAndReportAFailure) {
  if (!inClockShim()) return;
  ClockShim shim;
  // A zone well away from UTC shows the offset mistake.
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  app();
  auto *page = new DateTimePage;
  dropClockCapability();
  auto *date = page->findChild<QDateEdit *>();
  auto *time = page->findChild<QTimeEdit *>();
  ASSERT_TRUE(date && time);
  ASSERT_TRUE(date->isEnabled());
  ASSERT_TRUE(time->isEnabled());
  EXPECT_EQ(date->displayFormat(), "dd MMMM yyyy");
  EXPECT_EQ(time->displayFormat(), "HH:mm:ss");
  page->initializePage();

  // The refresh alone never sets the clock.
  QTest::qWait(2500);
  EXPECT_EQ(*shim.calls, 0);

  // The time of day three hours on, today, as local time, whole seconds.
  const QTime later = QTime::currentTime().addSecs(3 * 3600);
  time->setTime(later);
  ASSERT_EQ(*shim.calls, 1);
  EXPECT_EQ(*shim.clock, CLOCK_REALTIME);
  EXPECT_EQ(shim.time->tv_nsec, 0);
  EXPECT_EQ(shim.time->tv_sec,
            QDateTime(QDate::currentDate(), later, Qt::LocalTime).toSecsSinceEpoch());

  // Tomorrow: one day on at the same local time of day, not moved by the
  // zone's five and a half hours.
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  date->setDate(QDate::currentDate().addDays(1));
  ASSERT_EQ(*shim.calls, 2);
  EXPECT_NEAR(double(shim.time->tv_sec), double(before + 86400), 2.0);
  EXPECT_EQ(shim.time->tv_nsec, 0);

  // A refused clock is shown on the page.
  auto *error = [&]() -> QLabel * {
    for (QLabel *l : page->findChildren<QLabel *>())
      if (l->text().isEmpty() || l->text().startsWith("The clock")) return l;
    return nullptr;
  }();
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isHidden());
  *shim.failWith = EPERM;
  time->setTime(QTime::currentTime().addSecs(-3600));
  EXPECT_EQ(*shim.calls, 3);
  EXPECT_FALSE(error->isHidden());
  EXPECT_TRUE(error->text().startsWith("The clock could not be set: ")) << error->text().toStdString();
  *shim.failWith = 0;
  time->setTime(QTime::currentTime().addSecs(-7200));
  EXPECT_TRUE(error->isHidden());

  // While the time edit has the focus the refresh leaves it alone.
  page->show();
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page));
  time->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return time->hasFocus(); }, 2000));
  const int calls = *shim.calls;
  const QTime held(1, 2, 3);
  time->setTime(held);
  EXPECT_EQ(*shim.calls, calls + 1);
  QTest::qWait(2200);
  EXPECT_EQ(time->time(), held);
  EXPECT_EQ(*shim.calls, calls + 1);
  delete page;
}

TEST(DateTimePageDeathTest, WithoutTheClockCapabilityTheEditsStayDisabled) {
  wizardtest::ensureXvfb();
  EXPECT_EXIT(
      {
        prctl(PR_CAPBSET_DROP, CAP_SYS_TIME, 0, 0, 0);
        cap_t caps = cap_get_proc();
        const cap_value_t v[] = {CAP_SYS_TIME};
        cap_set_flag(caps, CAP_EFFECTIVE, 1, v, CAP_CLEAR);
        cap_set_flag(caps, CAP_PERMITTED, 1, v, CAP_CLEAR);
        if (cap_set_proc(caps) != 0) _exit(3);
        cap_free(caps);
        app();
        DateTimePage page;
        const bool disabled = !page.findChild<QDateEdit *>()->isEnabled() &&
                              !page.findChild<QTimeEdit *>()->isEnabled();
        // Changing a disabled edit sets nothing (the clock stays as it is).
        page.findChild<QTimeEdit *>()->setTime(QTime(3, 0));
        _exit(disabled ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

TEST(HostnamePage, NamesFollowTheHostNameRules) {
  struct Case {
    QString name;
    bool complete;
  };
  const QString label63 = "a" + QString(62, 'b');
  const QString long253 = label63 + "." + label63 + "." + label63 + "." + QString(61, 'c');
  const Case cases[] = {
      {"", false},           {"a", false},           {"ab", true},
      {"a-", false},         {"Living-Room-PC", true}, {"1box", false},
      {"-box", false},       {"box.example.com", true}, {"a:b", false},
      {"x_y", false},        {"box 1", false},        {"box..com", false},
      {"box.", false},       {"box.-a", false},       {"bo\u00e9x", false},
      {label63, true},       {label63 + "c", false},  {long253, true},
      {long253 + "c", false}, {"a1-2", true},
  };
  ASSERT_EQ(long253.size(), 253);
  app();
  Shown s;
  auto *edit = s.wizard.page(VarnelWizard::Page_Hostname)->findChild<QLineEdit *>();
  ASSERT_NE(edit, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(validHostname(c.name), c.complete);
    HostnameValidator v;
    QString text = c.name;
    int pos = 0;
    const QValidator::State state = v.validate(text, pos);
    EXPECT_EQ(state == QValidator::Acceptable, c.complete);
    // The page is complete exactly for the valid names.
    s.wizard.setField("hostname", c.name);
    EXPECT_EQ(s.wizard.page(VarnelWizard::Page_Hostname)->isComplete(), c.complete);
  }
  // Typing: refused characters never reach the edit.
  edit->clear();
  QTest::keyClicks(edit, "x_y:z");
  EXPECT_EQ(edit->text(), "xyz");
}

TEST(HostnamePage, DefaultFromTheFirstInterfacesAddress) {
  struct Case {
    QMap<QByteArray, NetworkInterface> interfaces;
    QString name;
  };
  NetworkInterface a{InterfaceType::Ethernet, "00:1A:2B:3C:4D:5E"};
  NetworkInterface b{InterfaceType::Wireless, "aa:bb:cc:dd:ee:ff"};
  NetworkInterface none{InterfaceType::Ethernet, ""};
  const Case cases[] = {
      {{{"eth0", a}}, "Pelmora-3C4D5E"},
      {{{"eth0", a}, {"wlan0", b}}, "Pelmora-3C4D5E"},
      {{{"enp1", b}, {"eth0", a}}, "Pelmora-DDEEFF"},
      {{}, "Pelmora-Banana"},
      {{{"eth0", none}}, "Pelmora-Banana"},
  };
  for (const Case &c : cases) EXPECT_EQ(defaultHostname(c.interfaces), c.name);

  // On the page: the default on first entry, the user's name kept after.
  app();
  Shown s;
  s.wizard.interfaces = {{"eth0", a}};
  s.wizard.page(VarnelWizard::Page_Hostname)->initializePage();
  EXPECT_EQ(s.wizard.field("hostname").toString(), "Pelmora-3C4D5E");
  auto *page = s.wizard.page(VarnelWizard::Page_Hostname);
  EXPECT_EQ(page->title(), "Computer Name");
  auto *edit = page->findChild<QLineEdit *>();
  EXPECT_EQ(edit->placeholderText(), "Computer Name");
  EXPECT_EQ(edit->whatsThis(), "Enter the name of your computer here.");
}

// The summary for the answers set by setUp, through the real pages'
// fields.
TEST(CommitPage, SummaryShowsTheAnswers) {
  struct Case {
    const char *what;
    bool erase, newLabel, network;
    int interfaces;
    VarnelAnswers::PackageType pkgtype;
    QString disk, net, software;
  };
  const Case cases[] = {
      {"erase, one interface", true, true, true, 1, VarnelAnswers::Standard,
       "Erase and Partition /dev/sda", "Enabled", "Standard"},
      {"free space, two interfaces", true, false, true, 2, VarnelAnswers::Compact,
       "Install to Free Space on /dev/sda", "Enabled (via wlan0)", "Compact"},
      {"custom, no network", false, false, false, 2, VarnelAnswers::Custom,
       "Custom Partitioning", "Disabled", "Custom"},
      {"custom, networking without interfaces", false, true, true, 0,
       VarnelAnswers::TextOnly, "Custom Partitioning", "Enabled", "Text-Only"},
      {"mobile", true, true, false, 0, VarnelAnswers::Mobile,
       "Erase and Partition /dev/sda", "Disabled", "Mobile"},
  };
  app();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Shown s;
    VarnelWizard &w = s.wizard;
    w.erase = c.erase;
    w.new_disklabel = c.newLabel;
    w.chosen_disk = "/dev/sda";
    w.network = c.network;
    w.chosen_auto_iface = "wlan0";
    w.interfaces.clear();
    if (c.interfaces > 0) w.interfaces["eth0"] = {InterfaceType::Ethernet, "00:11:22:33:44:55"};
    if (c.interfaces > 1) w.interfaces["wlan0"] = {InterfaceType::Wireless, "00:11:22:33:44:66"};
    w.pkgtype = c.pkgtype;
    w.setField("keymap", layoutRow("de"));
    w.setField("hostname", "box1");
    w.setField("rootpw", "very secret");
    ASSERT_TRUE(wizardtest::chooseTimeZone(w, "Europe/Berlin"));
    const QString expected =
        "<br><p><b>Disk Layout:</b> " + c.disk +
        "</p>\n<p><b>Keyboard Layout</b>: German</p>\n<p><b>Networking</b>: " +
        c.net + "</p>\n<p><b>Time Zone</b>: Europe/Berlin</p>\n"
        "<p><b>Software Selection</b>: " + c.software +
        "</p>\n<p><b>Hostname</b>: box1</p>\n"
        "<p><b>Root Passphrase</b>: <i>[saved]</i></p>\n<br>";
    EXPECT_EQ(commitSummary(&w).toStdString(), expected.toStdString());
    EXPECT_FALSE(commitSummary(&w).contains("very secret"));
  }
}

// The user's way through a refused username: the refusal keeps the page
// leading on to the summary, so Install is only ever offered by the commit
// page and its check of the running tools always runs.
TEST(WizardWalk, ARefusedUsernameStillLeadsToTheSummaryAndTheToolsCheck) {
  wizardtest::ensureXvfb();
  ASSERT_EQ(wizardtest::privateEtcVarnel(), "");
  FakePrograms fakes({"varnel-xauth-helper", "setxkbmap", "xterm"}, {"xterm"});
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  toolAction(w, "&Terminal")->trigger();
  ASSERT_EQ(w.tools.size(), 1);
  QProcess *terminal = w.tools[0];
  ASSERT_TRUE(terminal->waitForStarted(10000));

  wizardtest::DiskRoot disks(wizardtest::oneBlankDiskRoot());
  ASSERT_TRUE(wizardtest::eraseDisk(w, "/dev/sda"));
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  ASSERT_TRUE(wizardtest::walkToAccounts(w, "UTC", "box1"));
  auto *accounts = dynamic_cast<AccountPage *>(w.currentPage());
  ASSERT_NE(accounts, nullptr);
  QLineEdit *user = nullptr;
  for (QLineEdit *e : accounts->rows().first()->findChildren<QLineEdit *>()) {
    if (e->placeholderText() == "Personal Name") QTest::keyClicks(e, "Jane Q Public");
    if (e->placeholderText() == "Passphrase") QTest::keyClicks(e, "jane's secret");
    if (e->placeholderText() == "Username") user = e;
  }
  ASSERT_NE(user, nullptr);
  auto retype = [&](const QString &name) {
    QTest::keyClick(user, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(user, name);
    ASSERT_EQ(user->text(), name);
  };
  retype("wheel");

  QWizardPage *const commit = w.page(VarnelWizard::Page_Commit);
  auto offersContinue = [&] {
    return w.button(QWizard::NextButton)->isVisible() &&
           w.button(QWizard::NextButton)->isEnabled() &&
           !w.button(QWizard::FinishButton)->isVisible();
  };
  QStringList titles;
  auto pressAndAnswer = [&](Qt::Key key) {
    wizardtest::ModalWatch watch([&](QWidget *box) {
      titles << box->windowTitle();
      if (auto *m = qobject_cast<QMessageBox *>(box)) m->button(QMessageBox::Ok)->click();
    });
    QTest::keyClick(&w, key);
    // Without a window manager a closed box gives the activation to nobody.
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
  };
  pressAndAnswer(Qt::Key_F8);
  EXPECT_EQ(titles, QStringList({"Invalid Username"}));
  ASSERT_EQ(w.currentId(), VarnelWizard::Page_Accounts);
  wizardtest::saveScreenshot(&w, "walk-page-22-refused");
  // The refused page changed nothing after it: the same commit page follows
  // and the page offers Continue, not Install.
  EXPECT_EQ(w.page(VarnelWizard::Page_Commit), commit);
  EXPECT_TRUE(offersContinue());

  // With the name mended, F10 still installs nothing from here.
  retype("jqpublic");
  titles.clear();
  pressAndAnswer(Qt::Key_F10);
  EXPECT_EQ(titles, QStringList());
  EXPECT_EQ(w.currentId(), VarnelWizard::Page_Accounts);
  EXPECT_FALSE(testkit::file_exists(kInstallFile));
  EXPECT_TRUE(offersContinue());

  pressAndAnswer(Qt::Key_F8);
  EXPECT_EQ(titles, QStringList());
  ASSERT_EQ(w.currentId(), VarnelWizard::Page_Commit);
  EXPECT_TRUE(w.button(QWizard::FinishButton)->isVisible());

  // The terminal is still open: the check holds the installation back and
  // leaves the terminal running.
  pressAndAnswer(Qt::Key_F10);
  EXPECT_EQ(titles, QStringList({"Tool(s) Still Running"}));
  EXPECT_EQ(w.currentId(), VarnelWizard::Page_Commit);
  EXPECT_NE(w.result(), int(QDialog::Accepted));
  EXPECT_FALSE(testkit::file_exists(kInstallFile));
  EXPECT_EQ(terminal->state(), QProcess::Running);

  fakes.letGo();
  ASSERT_TRUE(terminal->waitForFinished(10000));
  titles.clear();
  pressAndAnswer(Qt::Key_F10);
  EXPECT_EQ(titles, QStringList());
  ASSERT_EQ(w.result(), int(QDialog::Accepted));
  const std::string text = testkit::read_file(kInstallFile);
  EXPECT_NE(text.find("\nusername jqpublic\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("username wheel"), std::string::npos) << text;
}

// Clicks the radio button with text on the current page.
bool clickChoice(VarnelWizard &w, const QString &text) {
  for (QRadioButton *b : w.currentPage()->findChildren<QRadioButton *>())
    if (b->text() == text) {
      b->click();
      return true;
    }
  return false;
}

// Installs from the first page on, as a user: keys, clicks and typing;
// every page is photographed on the way.
TEST(WizardWalk, FromTheFirstPageToAnInstallFileTheExecutorAccepts) {
  wizardtest::ensureXvfb();
  ASSERT_EQ(wizardtest::privateEtcVarnel(), "");
  FakePrograms fakes({"varnel-xauth-helper", "setxkbmap"});
  unsetenv("XDG_CURRENT_DESKTOP");
  app();
  Shown s;
  VarnelWizard &w = s.wizard;
  auto shot = [&] {
    wizardtest::saveScreenshot(&w, QString("walk-page-%1").arg(w.currentId(), 2, 10, QChar('0')));
    // Each page's texts show whole, at the wizard's size on this screen.
    EXPECT_EQ(wizardtest::clippedTexts(&w).join("\n").toStdString(), "") << "page " << w.currentId();
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(w.frameGeometry())) << "page " << w.currentId();
  };
  auto next = [&](int expected) {
    shot();
    QTest::keyClick(&w, Qt::Key_F8);
    return w.currentId() == expected;
  };
  EXPECT_FALSE(w.button(QWizard::BackButton)->isVisible());
  ASSERT_TRUE(next(VarnelWizard::Page_Input));
  auto *list = w.currentPage()->findChild<QListWidget *>();
  list->scrollToItem(list->item(layoutRow("gb")));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(layoutRow("gb"))).center());
  EXPECT_EQ(w.field("keymap").toInt(), layoutRow("gb"));
  ASSERT_TRUE(next(VarnelWizard::Page_Firmware));
  ASSERT_TRUE(clickChoice(w, "&No, do not load firmware on this computer."));
  EXPECT_FALSE(w.firmware);
  shot();

  wizardtest::DiskRoot disks(wizardtest::oneBlankDiskRoot());
  ASSERT_TRUE(wizardtest::continueTo(w, VarnelWizard::Page_PartitionDiskDetect));
  shot();
  ASSERT_TRUE(wizardtest::eraseDisk(w, "/dev/sda"));
  // The confirmation box took the activation; without a window manager
  // nobody gives it back.
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  while (w.currentId() != VarnelWizard::Page_DateTime) {
    const int id = w.currentId();
    shot();
    QTest::keyClick(&w, Qt::Key_F8);
    // A networking page that wants a choice is passed as the other walks
    // pass it (networking stays off).
    if (w.currentId() == id) {
      ASSERT_TRUE(wizardtest::continueTo(w, VarnelWizard::Page_DateTime))
          << "stuck on page " << id;
    }
  }
  QTest::keyClicks(zoneSearch(w.currentPage()), "lisbon");
  auto *view = w.currentPage()->findChild<QListView *>();
  ASSERT_EQ(view->model()->rowCount(), 1);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(view->model()->index(0, 0)).center());
  EXPECT_EQ(w.field("timezone").toString(), "Europe/Lisbon");
  ASSERT_TRUE(next(VarnelWizard::Page_Hostname));
  // "Pelmora-Banana" without interfaces; the end of the first one's address
  // where the machine's interfaces are probed.
  const QString hostname = defaultHostname(w.interfaces);
  EXPECT_EQ(w.field("hostname").toString(), hostname);
  ASSERT_TRUE(next(VarnelWizard::Page_PackageSimple));

  // Custom software: Games from the tree, Bash as /bin/sh.
  ASSERT_TRUE(clickChoice(w, "C&ustom"));
  ASSERT_TRUE(next(VarnelWizard::Page_PackageCustom));
  auto *tree = w.currentPage()->findChild<QTreeView *>();
  ASSERT_NE(tree, nullptr);
  QAbstractItemModel *model = tree->model();
  QModelIndex games;
  for (int r = 0; r < model->rowCount(); ++r)
    if (model->index(r, 0).data().toString() == "Games") games = model->index(r, 0);
  ASSERT_TRUE(games.isValid());
  tree->setCurrentIndex(games);
  ASSERT_TRUE(model->setData(games, Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(games.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  ASSERT_TRUE(next(VarnelWizard::Page_PackageCustomDefault));
  ASSERT_TRUE(clickChoice(w, "Bash"));
  ASSERT_TRUE(next(VarnelWizard::Page_Boot));
  ASSERT_TRUE(next(VarnelWizard::Page_Root));
  for (QLineEdit *e : w.currentPage()->findChildren<QLineEdit *>())
    QTest::keyClicks(e, "correct horse");
  ASSERT_TRUE(next(VarnelWizard::Page_Accounts));
  auto *accounts = dynamic_cast<AccountPage *>(w.currentPage());
  ASSERT_NE(accounts, nullptr);
  for (QLineEdit *e : accounts->rows().first()->findChildren<QLineEdit *>()) {
    if (e->placeholderText() == "Personal Name") QTest::keyClicks(e, "Jane Q Public");
    if (e->placeholderText() == "Passphrase") QTest::keyClicks(e, "jane's secret");
  }
  EXPECT_EQ(accounts->rows().first()->userName(), "jqpublic");
  ASSERT_TRUE(next(VarnelWizard::Page_Commit));

  auto *summary = [&]() -> QLabel * {
    for (QLabel *l : w.currentPage()->findChildren<QLabel *>())
      if (l->textFormat() == Qt::RichText) return l;
    return nullptr;
  }();
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->text().contains("Erase and Partition /dev/sda"));
  EXPECT_TRUE(summary->text().contains("English (UK)"));
  EXPECT_TRUE(summary->text().contains("Europe/Lisbon"));
  EXPECT_TRUE(summary->text().contains("Software Selection</b>: Custom"));
  EXPECT_TRUE(summary->text().contains(hostname));
  shot();
  wizardtest::saveScreenshot(&w, "page-23-commit");
  QTest::keyClick(&w, Qt::Key_F10);
  ASSERT_EQ(w.result(), int(QDialog::Accepted));

  const std::string text = testkit::read_file(kInstallFile);
  // Line by line for the answers given; the hashes are checked for their
  // form (their salts are random).
  const QStringList lines = QString::fromStdString(text).split('\n');
  const QStringList expected = {
      "network false", "hostname " + hostname, "arch armv7",
      "disklabel /dev/sda mbr", "partition /dev/sda 1 256M boot", "fs /dev/sda1 ext2",
      "mount /dev/sda1 /boot", "partition /dev/sda 2 fill", "fs /dev/sda2 ext4",
      "mount /dev/sda2 /", "version stable", "pkginstall pelmora-base-posix",
      "pkginstall mednaffe openttd torcs trigger-rally xmoto", "pkginstall openrc",
      "bootloader /dev/sda", "pkginstall dracut dravo-boot", "pkginstall bash-binsh",
      "pkginstall s6-linux-init", "pkginstall eudev", "svcenable udev boot",
      "svcenable udev-trigger boot", "pkginstall sysklogd", "svcenable sysklogd",
      "pkginstall dravo-kernel dravo-kernel-modules", "ROOTPW",
      "language en_US.UTF-8", "rootshell /bin/zsh", "keymap gb", "firmware false",
      "timezone Europe/Lisbon", "username jqpublic",
      "useralias jqpublic Jane Q Public", "USERPW",
      "usergroups jqpublic users,lp,audio,cdrom,cdrw,video,games,usb,kvm,wheel"};
  ASSERT_EQ(lines.size(), expected.size()) << text;
  // An 11-character Base64 salt, then the 86-character hash.
  const QRegularExpression hash("^\\$6\\$[+/0-9A-Za-z]{11}\\$[./0-9A-Za-z]{86}$");
  for (int i = 0; i < lines.size(); ++i) {
    if (expected[i] == "ROOTPW") {
      EXPECT_TRUE(lines[i].startsWith("rootpw ") && hash.match(lines[i].mid(7)).hasMatch())
          << lines[i].toStdString();
    } else if (expected[i] == "USERPW") {
      EXPECT_TRUE(lines[i].startsWith("userpw jqpublic ") &&
                  hash.match(lines[i].mid(16)).hasMatch())
          << lines[i].toStdString();
    } else {
      EXPECT_EQ(lines[i].toStdString(), expected[i].toStdString());
    }
  }
  EXPECT_EQ(text.find("correct horse"), std::string::npos);
  EXPECT_EQ(text.find("jane's secret"), std::string::npos);

  testkit::TempDir dir;
  testkit::write_file(dir / "installfile", text);
  auto run = testkit::run_program({PRIVATE_PATHS, "--dir", "/etc/varnel", "--copy",
                                   dir / "installfile", "/etc/varnel/installfile",
                                   "--", EXECUTOR_BIN});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  for (const char *step : {"validate", "disk", "pre-metadata", "net", "pkgdb", "post-metadata"})
    EXPECT_NE(run.err.find(std::string("step-end\t") + step), std::string::npos)
        << step << "\n" << run.err;
  EXPECT_EQ(run.err.find(": error: "), std::string::npos) << run.err;

#ifdef RUNNER_BIN
  // And the runner on it, as the installation environment starts it: it
  // runs the executor at its installed path (our build copied there in the
  // private namespace) and ends by itself in automatic mode.
  const std::string logs = dir / "log";
  mkdir(logs.c_str(), 0755);
  testkit::RunOptions gui;
  gui.env["QT_XCB_GL_INTEGRATION"] = "none";
  gui.timeout_seconds = 90;
  auto runner = testkit::run_program(
      {PRIVATE_PATHS, "--dir", "/etc/varnel", "--copy", dir / "installfile",
       "/etc/varnel/installfile", "--copy", EXECUTOR_BIN, VARNEL_EXECUTOR_PATH, "--bind",
       logs, "/var/log/varnel", "--", WITH_XVFB, RUNNER_BIN, "--automatic"},
      gui);
  ASSERT_TRUE(runner.exited) << runner.err;
  EXPECT_EQ(runner.status, 0) << runner.err;
  const std::string log = testkit::read_file(logs + "/executor.log");
  for (const char *step : {"validate", "disk", "pre-metadata", "net", "pkgdb", "post-metadata"})
    EXPECT_NE(log.find(std::string("\tstep-end\t") + step), std::string::npos)
        << step << "\n" << log;
  EXPECT_NE(log.find("\tlog\tinternal: info: Installation completed successfully.\n"),
            std::string::npos) << log;
#endif
}

}  // namespace
