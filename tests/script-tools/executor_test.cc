// vscript-executor as the runner and a user meet it: its standard output,
// its executor log lines on standard error and its exit status, with the
// install file given private contents in a mount namespace.
#include <gtest/gtest.h>
#include <time.h>

#include <regex>
#include <sstream>

#include "common/run_program.h"
#include "common/temp_dir.h"

namespace {

// Tests compare standard output with this text as a whole, not by search, so the blank second line
// with its single space counts. A failed load adds one more line after it; a run that gets past
// loading adds nothing.
const std::string kBanner =
    "VarnelScript Executor version 0.9.8 (supports non-free firmware)\n"
    " \n"
    "\n"
    "\n";

struct LogLine {
  long long ms;  // time stamp, milliseconds since the epoch (UTC)
  std::string kind, payload;
};

// Uses the wall clock because the log stamps are calendar times, which a monotonic clock could not
// be compared with. The division drops the part below a millisecond, the resolution the stamps
// have.
long long now_ms() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Splits standard error into log lines; every line must have the layout.
std::vector<LogLine> parse_log(const std::string &err) {
  // Groups are the date and time, the milliseconds, the kind and the payload. The kind ends at the
  // first tab, so any later tab stays in the payload.
  static const std::regex layout(
      R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\.(\d{3})\t([^\t]+)\t(.*))");
  std::vector<LogLine> lines;
  std::istringstream in(err);
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    if (!std::regex_match(text, m, layout)) {
      // A non-fatal failure lets the loop go on and report every bad line in one run. The fatal
      // ASSERT macros cannot be used here, since they need a function that returns void.
      ADD_FAILURE() << "not an executor log line: " << text;
      continue;
    }
    // Zeroed first because strptime fills in only the fields its format names.
    tm broken{};
    std::string stamp = m[1].str();
    // The pattern only counts digits, so month 13 would match it; strptime refuses such values
    // with a null result. The end test makes sure the whole stamp was consumed.
    const char *end = strptime(stamp.c_str(), "%Y-%m-%dT%H:%M:%S", &broken);
    EXPECT_TRUE(end && *end == 0) << text;
    // timegm takes the fields as UTC whatever the local time zone. For example,
    // 1970-01-01T00:00:01.250 becomes 1 * 1000 + 250 = 1250.
    lines.push_back({static_cast<long long>(timegm(&broken)) * 1000 +
                         std::stoi(m[2].str()),
                     m[3], m[4]});
  }
  // getline returns a last line with or without its newline, so the loop above cannot notice a
  // missing one.
  EXPECT_TRUE(err.empty() || err.back() == '\n') << "unterminated last line";
  return lines;
}

std::vector<std::string> fixture_lines() {
  std::string text =
      testkit::read_file(std::string(FIXTURES_DIR) + "/dhcp-erase-x86_64.installfile");
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string join_lines(const std::vector<std::string> &lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    out += (i ? "\n" : "") + lines[i];
  return out;  // like the wizard: no newline after the last line
}

// The fixture with line n (1-based) replaced; an empty text removes it, and
// n past the end appends.
std::string fixture_with(std::size_t n, const std::string &text) {
  auto lines = fixture_lines();
  if (n > lines.size())
    lines.push_back(text);
  else if (text.empty())
    lines.erase(lines.begin() + (n - 1));
  else
    lines[n - 1] = text;
  return join_lines(lines);
}

// log is filled only when the executor is started directly; with a shell command it stays empty
// and tests look at result instead. before and after bracket the run, so they also bound its time
// stamps.
struct ExecutorRun {
  testkit::RunResult result;
  std::vector<LogLine> log;
  long long before, after;
};

// Runs the executor with the install file holding content (or missing),
// optionally through a shell command in which $EXECUTOR names it.
ExecutorRun run_executor(const std::string *content, const std::string &shell = "") {
  testkit::TempDir dir;
  std::vector<std::string> argv = {PRIVATE_PATHS, "--dir", "/etc/varnel"};
  // A null content means no install file at all, while a pointer to an empty string still installs
  // an empty one.
  if (content) {
    testkit::write_file(dir / "installfile", *content);
    argv.insert(argv.end(), {"--copy", dir / "installfile", "/etc/varnel/installfile"});
  }
  // What stands before this separator are options for the wrapper that sets up the private paths;
  // what follows is the command run inside it.
  argv.push_back("--");
  if (shell.empty()) {
    argv.push_back(EXECUTOR_BIN);
  } else {
    argv.insert(argv.end(), {"/bin/sh", "-c", shell});
  }
  testkit::RunOptions options;
  // Both variables are set for every run, but only a shell command makes use of them. OUT lies in
  // the temporary directory and comes into being only if the command redirects a stream there.
  options.env["EXECUTOR"] = EXECUTOR_BIN;
  options.env["OUT"] = dir / "captured";
  ExecutorRun run;
  run.before = now_ms();
  run.result = testkit::run_program(argv, options);
  run.after = now_ms();
  // Shell commands may send standard error to a file or mix it with other output on a terminal, so
  // their text is not held to the log layout.
  if (shell.empty()) run.log = parse_log(run.result.err);
  if (testkit::file_exists(dir / "captured"))
    run.result.err += testkit::read_file(dir / "captured");  // for escape checks
  return run;
}

// Drops ordinary messages and joins the rest with a blank: kind "step-start" with payload "disk"
// gives "step-start disk".
std::vector<std::string> step_lines(const std::vector<LogLine> &log) {
  std::vector<std::string> steps;
  for (const auto &l : log)
    if (l.kind != "log") steps.push_back(l.kind + " " + l.payload);
  return steps;
}

// The script library writes through the program's writer and colour flag,
// so the program's dynamic symbol table must offer both.
// EXECUTOR_FILE is the program's file where EXECUTOR_BIN only starts it
// (the target's, under qemu-arm).
#ifndef EXECUTOR_FILE
#define EXECUTOR_FILE EXECUTOR_BIN
#endif
// nm marks a global in zero-initialised data with B and a global function with T. A flag given a
// non-zero initial value would be listed as D and fail here. The newline after the flag's name
// rules out longer names, while the writer's parameter list is left open after its start.
TEST(Executor, ExportsTheLogWriterAndColourFlag) {
  auto r = testkit::run_program({"nm", "-DC", "--defined-only", EXECUTOR_FILE});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" B pretty\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" T output_log(std::"), std::string::npos) << r.out;
}

TEST(Executor, NoInstallFilePrintsBannerAndLoadFailure) {
  ExecutorRun run = run_executor(nullptr);
  ASSERT_TRUE(run.result.exited);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.result.out, kBanner + "Could not load the VarnelScript.\n");
  // Accepts an empty log too; what it rules out is any step line, so no step may start without a
  // script.
  for (const auto &l : run.log) EXPECT_EQ(l.kind, "log");
}

// Root is not held back by mode bits, hence the switch to uid 65534, which mode 600 shuts out. The
// file's one line is well formed, so a load failure there comes from the access and not from the
// content.
TEST(Executor, UnreadableInstallFileFailsTheLoad) {
  struct Case {
    const char *name;
    const char *shell;
  } cases[] = {
      {"a directory", "mkdir /etc/varnel/installfile && exec \"$EXECUTOR\""},
      {"no read permission",
       "printf 'network false' > /etc/varnel/installfile && "
       "chmod 600 /etc/varnel/installfile && "
       "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$EXECUTOR\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorRun run = run_executor(nullptr, c.shell);
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 1) << run.result.err;
    EXPECT_EQ(run.result.out, kBanner + "Could not load the VarnelScript.\n");
  }
}

TEST(Executor, ValidScriptRunsTheSixStepsInOrder) {
  std::string script = join_lines(fixture_lines());
  ExecutorRun run = run_executor(&script);
  ASSERT_TRUE(run.result.exited);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.result.out, kBanner);

  std::vector<std::string> expected;
  for (const char *step :
       {"validate", "disk", "pre-metadata", "net", "pkgdb", "post-metadata"}) {
    expected.push_back(std::string("step-start ") + step);
    expected.push_back(std::string("step-end ") + step);
  }
  // Comparing whole lists fixes the order, the pairing of start and end, and the absence of extra
  // or repeated steps.
  EXPECT_EQ(step_lines(run.log), expected);
  // Must be fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(run.log.empty());
  EXPECT_EQ(run.log.back().kind, "log");
  EXPECT_EQ(run.log.back().payload,
            "internal: info: Installation completed successfully.");
  for (const auto &l : run.log) {
    EXPECT_EQ(l.payload.find(": error: "), std::string::npos) << l.payload;
    EXPECT_GE(l.ms, run.before);
    EXPECT_LE(l.ms, run.after);
  }
  // The passphrase hashes are not repeated into the log.
  EXPECT_EQ(run.result.err.find("$6$"), std::string::npos);
}

TEST(Executor, ScriptsOfTheWizardsGeneratorRunTheSixSteps) {
#ifndef MAKE_INSTALLFILE
  // A build without the generator fails this test instead of skipping it, so the gap cannot go
  // unnoticed.
  GTEST_FAIL() << "the wizard's generator is not built: Qt 5 (scripts/setup.sh) is missing";
#else
  for (const char *set : {"dhcp-erase", "static-powermac", "offline-mounts"}) {
    SCOPED_TRACE(set);
    auto made = testkit::run_program({MAKE_INSTALLFILE, set});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_FALSE(made.out.empty());
    ExecutorRun run = run_executor(&made.out);
    EXPECT_EQ(run.result.status, 0) << made.out << "\n" << run.result.err;
    // Six steps with a start and an end line each make 12. Being fatal, it also guarantees a
    // non-empty log for back() below.
    ASSERT_EQ(step_lines(run.log).size(), 12u);
    EXPECT_EQ(run.log.back().payload,
              "internal: info: Installation completed successfully.");
  }
#endif
}

// line and text go to fixture_with unchanged, so its rules for empty text and lines past the end
// apply here as well.
struct BadLine {
  const char *name;
  std::size_t line;
  std::string text;
  std::string expect;  // payload of the load's error line
};

TEST(Executor, MalformedLineFailsTheLoadNamingTheLine) {
  // The 512-byte case is 11 bytes of "pkginstall " plus 501 letters. In the escape case the bytes
  // 033 and 007 (octal) must come out as the visible text \x1b and \x07. The passphrase case
  // expects the keyword alone, where other messages repeat the whole line.
  const BadLine cases[] = {
      {"unknown keyword", 5, "hostnam box1",
       "installfile:5: error: unknown keyword: hostnam"},
      {"missing argument", 5, "hostname", "installfile:5: error: missing argument: hostname"},
      {"not a boolean", 1, "network yes",
       "installfile:1: error: not a valid true/false value: network yes"},
      {"prefix too long", 3, "netaddress eth0 static 192.0.2.5 33",
       "installfile:3: error: not a valid prefix length: netaddress eth0 static 192.0.2.5 33"},
      {"gateway of the other family", 3,
       "netaddress eth0 static 192.0.2.5 24 2001:db8::1",
       "installfile:3: error: not a valid gateway: netaddress eth0 static 192.0.2.5 24 2001:db8::1"},
      {"size without unit", 12, "partition /dev/sda 3 lots",
       "installfile:12: error: not a valid size: partition /dev/sda 3 lots"},
      {"disk that is no node", 7, "disklabel sda gpt",
       "installfile:7: error: not a valid disk: disklabel sda gpt"},
      {"too many arguments", 35, "firmware false true",
       "installfile:35: error: too many arguments: firmware false true"},
      {"group list with a blank", 40, "usergroups anna users, lp",
       "installfile:40: error: too many arguments: usergroups anna users, lp"},
      {"clear-text passphrase", 31, "rootpw hunter2",
       "installfile:31: error: not a valid SHA-512 crypt hash: rootpw"},
      {"terminal escape in a keyword", 5, "host\033]0;owned\007nam box1",
       "installfile:5: error: unknown keyword: host\\x1b]0;owned\\x07nam"},
      {"line of 512 bytes", 20, "pkginstall " + std::string(501, 'a'),
       "installfile:20: error: line too long: 512 bytes"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = fixture_with(c.line, c.text);
    ExecutorRun run = run_executor(&script);
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.out, kBanner + "Could not load the VarnelScript.\n");
    // Exactly one log line means that no step was started and nothing follows the error. It also
    // guards the index below.
    ASSERT_EQ(run.log.size(), 1u) << run.result.err;
    EXPECT_EQ(run.log[0].kind, "log");
    EXPECT_EQ(run.log[0].payload, c.expect);
    // Searches the raw standard error, so the passphrase would be found anywhere in it. Only the
    // clear-text case can trip this.
    EXPECT_EQ(run.result.err.find("hunter2"), std::string::npos);
  }
}

TEST(Executor, SaltWithBase64PlusLoads) {
  // The wizard's salts are standard Base64, so they may hold "+".
  std::string script = fixture_with(
      31, "rootpw $6$ab+cd/ef+gh$" + std::string(86, 'x'));
  ExecutorRun run = run_executor(&script);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
}

TEST(Executor, LineOf511BytesLoads) {
  // 11 + 500 = 511 bytes, the longest line accepted; one byte more is the 512-byte case refused
  // above. Change the two together.
  std::string script = fixture_with(20, "pkginstall " + std::string(500, 'a'));
  ExecutorRun run = run_executor(&script);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
}

TEST(Executor, ScriptThatFailsValidationStopsInTheValidateStep) {
  const BadLine cases[] = {
      {"address while networking is off", 1, "network false",
       "installfile:3: error: networking is not enabled: netaddress"},
      {"user lines before their username", 37, "username anne",
       "installfile:38: error: user not declared by an earlier username: anna"},
      {"second host name", 99, "hostname box2",
       "installfile:41: error: duplicate command: hostname first given on line 5"},
      {"nothing mounted on /", 14, "mount /dev/sda3 /home",
       "installfile: error: no file system mounted on /"},
      {"no root passphrase", 31, "", "installfile: error: required command missing: rootpw"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = fixture_with(c.line, c.text);
    ExecutorRun run = run_executor(&script);
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 1);
    // The bare banner shows that the load itself succeeded, which sets these cases apart from
    // malformed lines.
    EXPECT_EQ(run.result.out, kBanner);
    // The step is opened but has no step-end line, and no later step begins.
    EXPECT_EQ(step_lines(run.log), std::vector<std::string>{"step-start validate"});
    // The closing "Script failed" message contains ": error: " as well, so it is collected too. At
    // least two entries are needed for the first and the last to be different lines.
    std::vector<std::string> errors;
    for (const auto &l : run.log)
      if (l.payload.find(": error: ") != std::string::npos) errors.push_back(l.payload);
    // The validator reports every problem it finds; the first is the case's.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors.front(), c.expect);
    EXPECT_EQ(errors.back(), "internal: error: Script failed.  Stop.");
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log.back().payload, "internal: error: Script failed.  Stop.");
  }
}

TEST(Executor, ColourOnlyWhenBothStreamsAreTerminals) {
  struct Case {
    const char *name;
    const char *shell;  // $EXECUTOR run under a pseudo-terminal by script(1)
    bool colour;
  } cases[] = {
      {"both on a terminal", "script -qec \"$EXECUTOR\" /dev/null", true},
      {"standard error to a file", "script -qec \"$EXECUTOR 2>$OUT\" /dev/null", false},
      {"standard output to a file", "script -qec \"$EXECUTOR >$OUT\" /dev/null", false},
  };
  std::string script = join_lines(fixture_lines());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorRun run = run_executor(&script, c.shell);
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    // Terminal output arrives through script's standard output, and a redirected stream is
    // appended to err by run_executor. Joining both finds the text wherever it went.
    std::string all = run.result.out + run.result.err;
    EXPECT_NE(all.find("Installation completed successfully."), std::string::npos);
    if (c.colour) {
      EXPECT_NE(all.find("0.9.8\033[31;1m (supports non-free firmware)\033[0m"),
                std::string::npos);
      EXPECT_NE(all.find("internal: \033[36;1minfo: \033[0;1m"
                         "Installation completed successfully.\033[0m"),
                std::string::npos);
    } else {
      // Not one escape byte may appear in either stream, so the stream still on the terminal must
      // be plain as well.
      EXPECT_EQ(all.find('\033'), std::string::npos);
    }
  }
}

}  // namespace
