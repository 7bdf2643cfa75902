// The runner's wizard built in-process on a real X server (Xvfb), with a
// fake executor script (or the real vscript-executor) at the executor's
// installed path.  The whole test program runs in a private mount
// namespace, so the fixed paths (/etc/varnel, /var/log/varnel and the
// installed programs) are private to it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <regex>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "common/run_program.h"
#include "common/temp_dir.h"
#include "executepage.h"
#include "executorwizard.h"
#include "runner-settings.h"
#include "stepprogresswidget.h"
#include "varnelhelpwindow.h"
#include "varnelwizardpage.h"

namespace {

const std::string kLog = "/var/log/varnel/executor.log";
const std::string kInstallFile = "/etc/varnel/installfile";

using testkit::read_file;
using testkit::write_file;

// Lets the event loop run until cond holds or ms have passed.
bool waitFor(const std::function<bool()> &cond, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!cond()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// One letter per row: E(mpty), C(urrent), S(uccess), I(ssue), from the icon
// the row shows and the weight of its text.
std::string statuses(StepProgressWidget *list) {
  struct Icon {
    char letter;
    QImage image;
    bool bold;
  };
  qreal ratio = list->devicePixelRatioF();
  const Icon icons[] = {
      {'C', QPixmap(varnelPicturePath("status-current", ratio, ".svg")).toImage(), true},
      {'S', QPixmap(varnelPicturePath("status-success", ratio, ".svg")).toImage(), false},
      {'I', QPixmap(varnelPicturePath("status-issue", ratio, ".svg")).toImage(), true},
  };
  std::string out;
  for (int row = 0; row < 7; ++row) {
    const QPixmap shownPixmap = list->statusLabel(row)->pixmap(Qt::ReturnByValue);
    const QPixmap *shown = &shownPixmap;
    bool bold = list->textLabel(row)->font().weight() > QFont::Normal;
    char letter = '?';
    if (!shown || shown->isNull()) {
      letter = bold ? '?' : 'E';
    } else {
      QImage image = shown->toImage();
      for (const Icon &icon : icons)
        if (image == icon.image && bold == icon.bold) letter = icon.letter;
    }
    out += letter;
  }
  return out;
}

ExecutePage *executePage(ExecutorWizard &wizard) {
  return qobject_cast<ExecutePage *>(wizard.page(0));
}

// A piece of output of the fake executor: bytes for one stream, after which
// the fake waits for the test's go-ahead when synchronised.
struct Chunk {
  int fd;
  std::string bytes;
};

std::string shellQuote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Writes the fake executor at the executor's installed path.  With a sync
// directory, after chunk i it creates sent-i and waits for go-i.
void installFake(const std::vector<Chunk> &chunks, const std::string &ending,
                 const std::string &sync = "") {
  std::string script = "#!/bin/sh\n";
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    script += "printf '%s' " + shellQuote(chunks[i].bytes) +
              (chunks[i].fd == 2 ? " >&2\n" : "\n");
    if (!sync.empty()) {
      std::string n = std::to_string(i);
      script += "touch " + sync + "/sent-" + n + "\n";
      script += "while [ ! -e " + sync + "/go-" + n + " ]; do sleep 0.01; done\n";
    }
  }
  script += ending + "\n";
  write_file(VARNEL_EXECUTOR_PATH, script, 0755);
}

// A fresh, empty executor log for every wizard.
void resetLog() { write_file(kLog, ""); }

std::string line(const std::string &kind, const std::string &payload) {
  return "2026-01-02T03:04:05.006\t" + kind + "\t" + payload + "\n";
}

// Answers modal windows in turn: each handler gets the active modal
// widget and returns true once it has dealt with it.
class ModalAnswers {
 public:
  explicit ModalAnswers(std::deque<std::function<bool(QWidget *)>> answers)
      : answers_(std::move(answers)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget *modal = QApplication::activeModalWidget();
      if (modal && !answers_.empty() && answers_.front()(modal)) answers_.pop_front();
    });
    timer_.start(50);
  }
  bool done() const { return answers_.empty(); }

 private:
  std::deque<std::function<bool(QWidget *)>> answers_;
  QTimer timer_;
};

std::function<bool(QWidget *)> chooseDirectory(const std::string &dir) {
  return [dir](QWidget *w) {
    auto *dialog = qobject_cast<QFileDialog *>(w);
    if (!dialog) return false;
    EXPECT_EQ(dialog->windowTitle(), "Choose Directory");
    // Type the directory's path, as a user may, and choose it.
    auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
    EXPECT_TRUE(name);
    if (!name) return false;
    name->setText(QString::fromStdString(dir));
    static_cast<QDialog *>(dialog)->accept();
    return true;
  };
}

std::function<bool(QWidget *)> messageBox(QString *title, QString *text) {
  return [title, text](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    if (!box) return false;
    *title = box->windowTitle();
    *text = box->text();
    box->accept();
    return true;
  };
}

QPushButton *buttonOf(QWidget *page, const QString &text) {
  for (QPushButton *b : page->findChildren<QPushButton *>())
    if (b->text() == text) return b;
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

std::vector<std::string> labelTexts(QWidget *page) {
  std::vector<std::string> texts;
  for (QLabel *l : page->findChildren<QLabel *>())
    if (!l->text().isEmpty()) texts.push_back(l->text().toStdString());
  return texts;
}

bool contains(const std::vector<std::string> &texts, const std::string &text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(ExecutePage, RowsFollowTheExecutorLines) {
  testkit::TempDir sync;
  struct Step {
    // A constructor of its own: an optimising build warned falsely about
    // the nested aggregate form at -O2.
    Step(int fd, std::string bytes, std::string after)
        : chunk{fd, std::move(bytes)}, rows(std::move(after)) {}
    Chunk chunk;
    std::string rows;  // statuses once the chunk has been acted on
  };
  const std::vector<Step> steps = {
      {1, "VarnelScript Executor version 0.9.8\n", "CEEEEEE"},
      {2, line("step-start", "validate"), "SCEEEEE"},
      {2, line("step-end", "validate"), "SSEEEEE"},
      {2, line("step-start", "disk"), "SSCEEEE"},
      {2, line("log", "installfile:7: Error: only the case differs"), "SSCEEEE"},
      {2, line("log", "installfile:7: info: would write a new disk label"), "SSCEEEE"},
      {2, line("step-end", "disk") + line("step-start", "pre-metadata"), "SSSCEEE"},
      {2, line("step-end", "pre-metadata"), "SSSSEEE"},
      {2, line("step-start", "net"), "SSSSCEE"},
      {2, line("log", "net: service: error: exited abnormally with status 1"),
       "SSSSCEE"},
      {2, line("step-end", "net"), "SSSSSEE"},
      // A name that is no step makes Prepare current again.
      {2, line("step-start", "unpack\twith\ttabs"), "CSSSSEE"},
      {2, line("step-start", "pkgdb"), "CSSSSCE"},
      // A line split across two writes counts once its newline is there.
      {2, "2026-01-02T03:04:05.006\tlog\tpkgdb: err", "CSSSSCE"},
      {2, "or: mirror unreachable\n", "CSSSSIE"},
      // The last line has no newline: logged, never acted on.
      {2, line("step-end", "pkgdb") + "2026-01-02T03:04:05.006\tstep-start\tpost",
       "CSSSSSE"},
  };
  std::vector<Chunk> chunks;
  std::string streams;
  for (const Step &s : steps) {
    chunks.push_back(s.chunk);
    streams += s.chunk.bytes;
  }
  installFake(chunks, "exit 0", sync.path());
  resetLog();

  ExecutorWizard wizard(nullptr, false);
  wizard.show();
  ExecutePage *page = executePage(wizard);
  EXPECT_EQ(statuses(page->stepList()), "CEEEEEE");
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("after chunk " + std::to_string(i) + ": " + steps[i].chunk.bytes);
    std::string sent = sync / ("sent-" + std::to_string(i));
    ASSERT_TRUE(waitFor([&] { return testkit::file_exists(sent); }));
    // Changes show up as soon as the runner has read the bytes; for lines
    // that must change nothing, give the runner time to read them.
    waitFor([&] { return statuses(page->stepList()) == steps[i].rows; }, 5000);
    settle(150);
    EXPECT_EQ(statuses(page->stepList()), steps[i].rows);
    write_file(sync / ("go-" + std::to_string(i)), "");
  }
  // Status 0, but a step reported an error: the error page, five seconds on.
  ASSERT_TRUE(waitFor([&] { return wizard.currentId() != 0; }, 20000));
  EXPECT_EQ(wizard.currentId(), 1);
  EXPECT_EQ(page->currentPhase, PkgDb);
  EXPECT_EQ(read_file(kLog), streams);
}

TEST(ErrorPage, ExplainsThePhaseThatFailed) {
  struct Case {
    const char *name;
    std::vector<Chunk> output;
    std::string ending;
    std::string rows, description, details_start;
  };
  const Case cases[] = {
      {"status 1 before any step",
       {{1, "VarnelScript Executor version 0.9.8\n"}},
       "exit 1",
       "IEEEEEE",
       "An issue occurred while preparing this computer for installation.\n\nThis "
       "almost always indicates a corrupted installation medium, or a hardware "
       "fault.\n\nTry creating a new installation medium.  If that doesn't work, "
       "you may need to have your computer serviced.",
       "Details: A failure during the Prepare phase"},
      {"error line while validating",
       {{2, line("step-start", "validate") +
                line("log", "installfile:38: error: user not declared")}},
       "exit 1",
       "SIEEEEE",
       "An issue occurred while validating the installation script.",
       "Details: If you used the System Installation Wizard, you have encountered "
       "a bug in the wizard.  Please choose \"Save Script/Log...\" and follow the "
       "instructions at " VARNEL_BUG_REPORT_URL " to report this issue.\n\nIf you "
       "wrote the script yourself, you have made a syntax error."},
      {"crash while partitioning",
       {{2, line("step-start", "validate") + line("step-end", "validate") +
                line("step-start", "disk")}},
       "kill -SEGV $$",
       "SSIEEEE",
       "An issue occurred while manipulating this computer's hard disk(s).\n\n"
       "Ensure you have selected the correct hard disk drive.",
       "Details: This may indicate a disk is read-only"},
      {"status 1 in the initial configuration",
       {{2, line("step-start", "pre-metadata")}},
       "exit 1",
       "CEEIEEE",
       "An issue occurred while configuring this computer.",
       "Details: This typically means writing a configuration file has failed."},
      {"error line in the network step",
       {{2, line("step-start", "net") + line("log", "net: error: no carrier on eth0")}},
       "exit 1",
       "CEEEIEE",
       "An issue occurred while configuring this computer's network connection(s).\n\n"
       "Ensure your networking equipment is powered on, including any modems, "
       "routers, or switches.\n\nAlso ensure that all cabling is firmly connected.",
       "Details: The system could not correctly configure the network"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    installFake(c.output, c.ending);
    resetLog();
    ExecutorWizard wizard(nullptr, false);
    wizard.show();
    ASSERT_TRUE(waitFor([&] { return wizard.currentId() != 0; }, 20000));
    EXPECT_EQ(statuses(executePage(wizard)->stepList()), c.rows);
    ASSERT_EQ(wizard.currentId(), 1);
    QWidget *page = wizard.currentPage();
    EXPECT_EQ(page->property("title").toString(), "Installation Couldn't Finish");
    auto texts = labelTexts(page);
    EXPECT_TRUE(contains(texts, c.description)) << texts.size();
    bool details = false;
    for (const auto &t : texts) details |= t.rfind(c.details_start, 0) == 0;
    EXPECT_TRUE(details);
    // Only Finish is offered, and it ends the wizard.
    EXPECT_TRUE(wizard.button(QWizard::FinishButton)->isVisible());
    EXPECT_FALSE(wizard.button(QWizard::BackButton)->isVisible());
    EXPECT_FALSE(wizard.button(QWizard::CancelButton)->isVisible());
  }
}

TEST(ExecutePage, MissingExecutorFailsThePrepareStep) {
  unlink(VARNEL_EXECUTOR_PATH);
  resetLog();
  ExecutorWizard wizard(nullptr, false);
  wizard.show();
  ASSERT_TRUE(waitFor([&] { return statuses(executePage(wizard)->stepList()) == "IEEEEEE"; }));
  ASSERT_TRUE(waitFor([&] { return wizard.currentId() != 0; }, 20000));
  EXPECT_EQ(wizard.currentId(), 1);
  EXPECT_TRUE(contains(labelTexts(wizard.currentPage()),
                       "Details: A failure during the Prepare phase means the "
                       "Executor process failed to start, crashed during "
                       "initialisation, or encountered an early parsing failure "
                       "in the VarnelScript."));
}

TEST(ExecutorWizard, ClosingOrEscapeDuringTheRunDoesNothing) {
  testkit::TempDir sync;
  installFake({{2, line("step-start", "validate")}}, "exit 0", sync.path());
  resetLog();
  ExecutorWizard wizard(nullptr, false);
  wizard.show();
  ASSERT_TRUE(waitFor([&] { return testkit::file_exists(sync / "sent-0"); }));
  wizard.close();
  wizard.reject();
  settle(100);
  EXPECT_TRUE(wizard.isVisible());
  EXPECT_EQ(wizard.currentId(), 0);
  write_file(sync / "go-0", "");
}

const char *const kSixSteps[] = {"validate", "disk", "pre-metadata",
                                 "net", "pkgdb", "post-metadata"};

std::vector<Chunk> sixSteps() {
  std::vector<Chunk> out;
  for (const char *step : kSixSteps)
    out.push_back({2, line("step-start", step) + line("step-end", step)});
  return out;
}

TEST(FinishedPage, AutomaticModeAcceptsByItself) {
  installFake(sixSteps(), "exit 0");
  resetLog();
  ExecutorWizard wizard(nullptr, true);
  wizard.show();
  ASSERT_TRUE(waitFor([&] { return wizard.currentId() == 2; }, 20000));
  EXPECT_EQ(statuses(executePage(wizard)->stepList()), "SSSSSSS");
  EXPECT_EQ(wizard.currentPage()->property("title").toString(),
            "Pelmora Linux Successfully Installed");
  EXPECT_TRUE(wizard.isVisible());
  ASSERT_TRUE(waitFor([&] { return !wizard.isVisible(); }, 30000));
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

TEST(FinishedPage, SavingWritesBothFilesAndNeverReplaces) {
  installFake(sixSteps(), "exit 0");
  resetLog();
  write_file(kInstallFile, "network false\nhostname box1");
  ExecutorWizard wizard(nullptr, false);
  wizard.show();
  ASSERT_TRUE(waitFor([&] { return wizard.currentId() == 2; }, 20000));
  QPushButton *save = buttonOf(wizard.currentPage(), "&Save Installation Data");
  ASSERT_TRUE(save);
  EXPECT_FALSE(save->autoDefault());

  testkit::TempDir target;
  {
    ModalAnswers answers({chooseDirectory(target.path())});
    save->click();
    EXPECT_TRUE(answers.done());
  }
  EXPECT_EQ(read_file(target / "installfile"), "network false\nhostname box1");
  EXPECT_EQ(read_file(target / "install.log"), read_file(kLog));
  EXPECT_NE(read_file(kLog).find("step-end\tpost-metadata"), std::string::npos);

  // A second save into the same directory would replace the files: refused.
  write_file(kInstallFile, "changed");
  QString title, text;
  {
    ModalAnswers answers({chooseDirectory(target.path()), messageBox(&title, &text)});
    save->click();
    EXPECT_TRUE(answers.done());
  }
  EXPECT_EQ(title, "Could Not Save Installation Data");
  EXPECT_EQ(text, QString("Unable to save installation data to %1.")
                      .arg(QString::fromStdString(target.path())));
  EXPECT_EQ(read_file(target / "installfile"), "network false\nhostname box1");

  // No install file: nothing is copied, not even the log.
  unlink(kInstallFile.c_str());
  testkit::TempDir empty;
  {
    ModalAnswers answers({chooseDirectory(empty.path()), messageBox(&title, &text)});
    save->click();
    EXPECT_TRUE(answers.done());
  }
  EXPECT_FALSE(testkit::file_exists(empty / "installfile"));
  EXPECT_FALSE(testkit::file_exists(empty / "install.log"));
}

TEST(ErrorPage, ViewLogAndTerminal) {
  installFake({{2, line("log", "internal: error: Script failed.  Stop.")}}, "exit 1");
  resetLog();
  testkit::TempDir dir;
  std::string record = dir / "terminal";
  write_file(VARNEL_TERMINAL_PATH,
             "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " + record + "\n",
             0755);
  ExecutorWizard wizard(nullptr, false);
  wizard.show();
  ASSERT_TRUE(waitFor([&] { return wizard.currentId() == 1; }, 20000));
  QWidget *page = wizard.currentPage();

  QString shown, title;
  {
    ModalAnswers answers({[&](QWidget *w) {
      auto *window = qobject_cast<VarnelHelpWindow *>(w);
      if (!window) return false;
      shown = window->textView()->toPlainText();
      title = window->windowTitle();
      window->accept();
      return true;
    }});
    buttonOf(page, "&View Log")->click();
  }
  EXPECT_EQ(shown.trimmed().toStdString(),
            QString::fromStdString(read_file(kLog)).trimmed().toStdString());
  EXPECT_NE(shown.indexOf("internal: error: Script failed.  Stop."), -1);
  EXPECT_TRUE(title.endsWith("executor.log")) << title.toStdString();

  buttonOf(page, "Open &Terminal")->click();
  ASSERT_TRUE(waitFor([&] { return testkit::file_exists(record) && !read_file(record).empty(); }));
  EXPECT_EQ(read_file(record),
            "-fa\nLiberation Mono\n-fs\n12\n-bg\nDarkGreen\n-fg\nWhite\n");

  // A terminal that cannot start is reported in a message box.
  unlink(VARNEL_TERMINAL_PATH);
  QString boxTitle, boxText;
  {
    ModalAnswers answers({messageBox(&boxTitle, &boxText)});
    buttonOf(page, "Open &Terminal")->click();
    ASSERT_TRUE(waitFor([&] { return answers.done(); }));
  }
  EXPECT_EQ(boxTitle, "Could Not Open Terminal");
  EXPECT_TRUE(boxText.startsWith("Code 0 while attempting to open a terminal (le="))
      << boxText.toStdString();
}

TEST(ErrorPage, TerminalStillOpenWhenTheWindowGoesAway) {
  installFake({}, "exit 1");
  resetLog();
  write_file(VARNEL_TERMINAL_PATH, "#!/bin/sh\nexec sleep 30\n", 0755);
  {
    ExecutorWizard wizard(nullptr, false);
    wizard.show();
    ASSERT_TRUE(waitFor([&] { return wizard.currentId() == 1; }, 20000));
    buttonOf(wizard.currentPage(), "Open &Terminal")->click();
    settle(300);
  }
  // The terminal ends with the window, without an error box on the way.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// While alive, this process looks like a set-user-id runner started by the
// unprivileged user 65534: real ids 65534, effective and saved ids root.
struct StartedBy65534 {
  StartedBy65534() {
    EXPECT_EQ(setresgid(65534, 0, 0), 0);
    EXPECT_EQ(setresuid(65534, 0, 0), 0);
  }
  ~StartedBy65534() {
    EXPECT_EQ(setresuid(0, 0, 0), 0);
    EXPECT_EQ(setresgid(0, 0, 0), 0);
    // Changing ids made the process undumpable, which would keep the leak
    // checker from inspecting it at exit.
    prctl(PR_SET_DUMPABLE, 1);
  }
};

TEST(ErrorPage, SetIdRunnerGivesTheCallerTheTerminalAndTheSaving) {
  installFake({{2, line("log", "internal: error: Script failed.  Stop.")}}, "exit 1");
  resetLog();
  write_file(kInstallFile, "network false");
  chmod(kInstallFile.c_str(), 0600);  // readable by the runner's ids only
  testkit::TempDir dir;
  chmod(dir.path().c_str(), 0755);
  std::string open = dir / "open", rootOnly = dir / "root-only";
  mkdir(open.c_str(), 0777);
  chmod(open.c_str(), 0777);  // past the umask
  mkdir(rootOnly.c_str(), 0700);
  // Not a shell script: the shell would drop raised ids by itself.
  write_file(VARNEL_TERMINAL_PATH,
             "#!/usr/bin/python3\nimport os\n"
             "open('" + open + "/terminal', 'w').write("
             "'%s %s\\n' % (os.getresuid(), os.getresgid()))\n",
             0755);
  ExecutorWizard wizard(nullptr, false);
  wizard.show();
  ASSERT_TRUE(waitFor([&] { return wizard.currentId() == 1; }, 20000));
  QWidget *page = wizard.currentPage();

  StartedBy65534 caller;
  buttonOf(page, "Open &Terminal")->click();
  ASSERT_TRUE(waitFor([&] {
    return testkit::file_exists(open + "/terminal") && !read_file(open + "/terminal").empty();
  }));
  // Real, effective and saved ids: the terminal cannot regain root.
  EXPECT_EQ(read_file(open + "/terminal"),
            "(65534, 65534, 65534) (65534, 65534, 65534)\n");

  // The files are made by the caller: where the caller may write, they are
  // the caller's; where only root may write, nothing is saved.
  {
    ModalAnswers answers({chooseDirectory(open)});
    buttonOf(page, "&Save Script/Log...")->click();
    EXPECT_TRUE(answers.done());
  }
  struct stat st;
  ASSERT_EQ(stat((open + "/installfile").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(read_file(open + "/installfile"), "network false");
  ASSERT_EQ(stat((open + "/install.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);

  QString title, text;
  {
    ModalAnswers answers({chooseDirectory(rootOnly), messageBox(&title, &text)});
    buttonOf(page, "&Save Script/Log...")->click();
    EXPECT_TRUE(answers.done());
  }
  EXPECT_EQ(title, "Could Not Save Installation Data");
  EXPECT_FALSE(testkit::file_exists(rootOnly + "/installfile"));
  // The runner's own ids are back after each piece of work for the caller.
  EXPECT_EQ(geteuid(), 0u);
  EXPECT_EQ(getegid(), 0u);
}

// An install file as the wizard's generator writes it (the fixed fixture
// when the wizard is not built).
std::string wizardInstallFile() {
#ifdef MAKE_INSTALLFILE
  auto made = testkit::run_program({MAKE_INSTALLFILE, "dhcp-erase"});
  EXPECT_EQ(made.status, 0) << made.err;
  return made.out;
#else
  return read_file(std::string(FIXTURES_DIR) + "/dhcp-erase-x86_64.installfile");
#endif
}

// The real vscript-executor with our script library, end to end.
TEST(EndToEnd, RealExecutorTurnsEveryStepToSuccessInOrder) {
  write_file(VARNEL_EXECUTOR_PATH, read_file(EXECUTOR_BIN), 0755);
  write_file(kInstallFile, wizardInstallFile());
  resetLog();
  ExecutorWizard wizard(nullptr, false);
  wizard.show();
  ExecutePage *page = executePage(wizard);
  std::vector<std::string> seen = {statuses(page->stepList())};
  ASSERT_TRUE(waitFor([&] {
    std::string now = statuses(page->stepList());
    if (now != seen.back()) seen.push_back(now);
    return wizard.currentId() != 0;
  }, 20000));
  EXPECT_EQ(wizard.currentId(), 2);
  EXPECT_EQ(seen.back(), "SSSSSSS");
  // Every state on the way: finished steps, at most one running, the rest
  // not started.
  for (const auto &s : seen)
    EXPECT_TRUE(std::regex_match(s, std::regex("S*C?E*"))) << s;
  EXPECT_NE(read_file(kLog).find("internal: info: Installation completed successfully."),
            std::string::npos);
}

TEST(EndToEnd, ScriptFailingValidationShowsTheValidateStepAndSaves) {
  write_file(VARNEL_EXECUTOR_PATH, read_file(EXECUTOR_BIN), 0755);
  // A user's lines before that user is declared: loads, fails validation.
  std::string script = wizardInstallFile();
  std::size_t at = script.find("username anna");
  ASSERT_NE(at, std::string::npos);
  script.replace(at, 13, "username anne");
  write_file(kInstallFile, script);
  resetLog();
  ExecutorWizard wizard(nullptr, false);
  wizard.show();
  ASSERT_TRUE(waitFor([&] { return wizard.currentId() != 0; }, 20000));
  ASSERT_EQ(wizard.currentId(), 1);
  EXPECT_EQ(statuses(executePage(wizard)->stepList()), "SIEEEEE");
  EXPECT_TRUE(contains(labelTexts(wizard.currentPage()),
                       "An issue occurred while validating the installation script."));

  testkit::TempDir target;
  {
    ModalAnswers answers({chooseDirectory(target.path())});
    buttonOf(wizard.currentPage(), "&Save Script/Log...")->click();
    EXPECT_TRUE(answers.done());
  }
  EXPECT_EQ(read_file(target / "installfile"), script);
  EXPECT_EQ(read_file(target / "install.log"), read_file(kLog));
  EXPECT_NE(read_file(kLog).find("Script failed.  Stop."), std::string::npos);
}

}  // namespace

int main(int argc, char **argv) {
  if (!getenv("RUNNER_WIZARD_TEST_INSIDE")) {
    // Start again inside a private mount namespace (the fixed paths get
    // private contents there) with an Xvfb server of our own.
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n < 0) return 99;
    self[n] = 0;
    std::vector<std::string> args = {
        PRIVATE_PATHS,
        "--dir", "/etc/varnel",
        "--dir", "/var/log/varnel",
        "--copy", "/bin/true", VARNEL_EXECUTOR_PATH,
        "--copy", "/bin/true", VARNEL_TERMINAL_PATH,
        "--", WITH_XVFB, "env", "RUNNER_WIZARD_TEST_INSIDE=1",
        // Qt's GL integration loads and unloads drivers that LSan then
        // cannot name; the runner draws no GL.
        "QT_XCB_GL_INTEGRATION=none", "LC_ALL=C", self};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    std::vector<char *> argp;
    for (auto &a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    execv(argp[0], argp.data());
    return 99;
  }
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
