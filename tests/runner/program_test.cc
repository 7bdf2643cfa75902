// varnel-run-qt5 as a user starts it: its command line, a whole run with
// the real vscript-executor (with screenshots of the window), and a start
// as a set-user-id program by an unprivileged caller.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "common/launcher.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "runner-settings.h"

namespace {

using testkit::read_file;
using testkit::write_file;

testkit::RunOptions guiOptions() {
  testkit::RunOptions options;
  options.env["QT_XCB_GL_INTEGRATION"] = "none";  // no GL drivers to unload
  options.timeout_seconds = 90;
  return options;
}

std::vector<std::string> runnerStart() {
  return testkit::isolated(testkit::launch(RUNNER_BIN));
}

TEST(RunnerCommandLine, HelpVersionAndUnknownOptions) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out;
  } cases[] = {
      {{"--help"}, 0,
       {"Executes a VarnelScript with graphical progress indication.", "--automatic",
        "Runs the Executor in Automatic mode.  After installation, the", "--version"}},
      {{"-h"}, 0, {"Executes a VarnelScript with graphical progress indication."}},
      {{"--version"}, 0, {"Varnel Runner GUI 0.9.8\n"}},
      {{"--no-such-option"}, 1, {"Usage:", "--automatic"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> argv = {WITH_XVFB};
    for (const std::string &w : runnerStart()) argv.push_back(w);
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = testkit::run_program(argv, guiOptions());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status);
    for (const auto &text : c.out) EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
  }
}


std::vector<std::string> stepStarts(const std::string &log) {
  std::vector<std::string> steps;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t tab = line.find("\tstep-start\t");
    if (tab != std::string::npos) steps.push_back(line.substr(tab + 12));
  }
  return steps;
}

// The whole road: install file, the real executor with our script library,
// every step done, the finishing page, and the automatic end.
TEST(RunnerProgram, EndToEndWithScreenshots) {
  testkit::TempDir dir;
  std::string logs = dir / "log";
  mkdir(logs.c_str(), 0755);
  std::string shots = SCREENSHOT_DIR;
  testkit::run_program({"mkdir", "-p", shots});
  unlink((shots + "/execute-page.png").c_str());
  unlink((shots + "/finished-page.png").c_str());
  // The execute page stays 5 s after the executor has ended (which it does
  // at once with our dry run); the finishing page ends the program 15 s
  // after it appears.  Shots are taken 1 s and 8 s after the window shows,
  // which may take more than half a minute under qemu-arm on a loaded
  // machine: the wait gives up after two.
  write_file(dir / "run.sh",
             "\"$@\" --automatic & pid=$!\n"
             "n=0; until xwininfo -root -tree | grep -q 'Pelmora Linux System Installation'; do\n"
             "  n=$((n+1)); [ $n -lt 2400 ] || exit 3; sleep 0.05; done\n"
             "sleep 1; import -window root \"$SHOTS/execute-page.png\"\n"
             "sleep 7; import -window root \"$SHOTS/finished-page.png\"\n"
             "wait $pid\n");
  // The install file as the wizard's generator writes it.
  std::string installfile = std::string(FIXTURES_DIR) + "/dhcp-erase-x86_64.installfile";
#ifdef MAKE_INSTALLFILE
  auto made = testkit::run_program({MAKE_INSTALLFILE, "dhcp-erase"});
  ASSERT_EQ(made.status, 0) << made.err;
  installfile = dir / "installfile";
  write_file(installfile, made.out);
#endif
  auto options = guiOptions();
  options.env["SHOTS"] = shots;
  std::vector<std::string> argv = {
      PRIVATE_PATHS, "--dir", "/etc/varnel", "--copy", installfile,
      "/etc/varnel/installfile", "--copy",
      testkit::startable(dir.path(), EXECUTOR_BIN, EXECUTOR_LAUNCHER),
      VARNEL_EXECUTOR_PATH, "--bind", logs, "/var/log/varnel", "--", WITH_XVFB,
      "/bin/sh", dir / "run.sh"};
  for (const std::string &w : runnerStart()) argv.push_back(w);
  auto r = testkit::run_program(argv, options);
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;

  std::string log = read_file(logs + "/executor.log");
  EXPECT_EQ(stepStarts(log),
            (std::vector<std::string>{"validate", "disk", "pre-metadata", "net", "pkgdb",
                                      "post-metadata"}));
  EXPECT_EQ(log.rfind("VarnelScript Executor version 0.9.8", 0), 0u);
  EXPECT_NE(log.find("\tlog\tinternal: info: Installation completed successfully.\n"),
            std::string::npos);
  std::string execute = read_file(shots + "/execute-page.png");
  std::string finished = read_file(shots + "/finished-page.png");
  EXPECT_GT(execute.size(), 1000u);
  EXPECT_GT(finished.size(), 1000u);
  EXPECT_NE(execute, finished);
}

#ifndef PROGRAM_LAUNCHER
// (Only the kernel starts a program with its owner's rights, not an
// emulator: a target build's run leaves this out.)
// Installed set-user-id root and started by an unprivileged user: the
// executor runs as root with the fixed environment, and Qt looks for no
// plug-ins in the caller's paths.
TEST(RunnerProgram, SetUserIdStart) {
  testkit::TempDir dir;
  struct statvfs fs;
  if (statvfs(dir.path().c_str(), &fs) == 0 && (fs.f_flag & ST_NOSUID))
    GTEST_SKIP() << "the temporary directory is mounted nosuid";
  chmod(dir.path().c_str(), 0755);
  std::string logs = dir / "log";
  mkdir(logs.c_str(), 0755);
  std::string plugins = dir / "plugins";
  mkdir(plugins.c_str(), 0755);
  mkdir((plugins + "/platforms").c_str(), 0755);
  std::string runner = dir / "varnel-run-qt5";
  write_file(runner, read_file(RUNNER_BIN), 0755);
  ASSERT_EQ(chown(runner.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(runner.c_str(), 04755), 0);

  std::string fake = dir / "fake-executor";
  std::string steps;
  for (const char *s : {"validate", "disk", "pre-metadata", "net", "pkgdb", "post-metadata"})
    steps += std::string("printf '2026-01-02T03:04:05.006\\tstep-start\\t") + s +
             "\\n2026-01-02T03:04:05.006\\tstep-end\\t" + s + "\\n' >&2\n";
  write_file(fake,
             "#!/bin/sh\n"
             "echo \"$(id -u) $(id -ru) $(id -g) $(id -rg)\" > /var/log/varnel/ids\n"
             "tr '\\0' '\\n' < /proc/$$/environ > /var/log/varnel/env\n" +
                 steps + "exit 0\n",
             0755);

  struct Case {
    const char *name;
    std::vector<std::string> start;  // how the caller starts the runner
    bool setuid;
  } cases[] = {
      // A root caller without set-user-id: Qt does search the caller's path.
      {"plain", {"timeout", "-s", "KILL", "6", runner}, false},
      {"set-user-id",
       {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", runner,
        "--automatic"},
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {PRIVATE_PATHS, "--dir", "/etc/varnel", "--copy", fake,
                                     VARNEL_EXECUTOR_PATH, "--bind", logs,
                                     "/var/log/varnel", "--", WITH_XVFB, "env",
                                     "QT_PLUGIN_PATH=" + plugins, "QT_DEBUG_PLUGINS=1",
                                     "LD_LIBRARY_PATH=" + dir.path() + "/lib",
                                     "CALLER_SECRET=1"};
    argv.insert(argv.end(), c.start.begin(), c.start.end());
    auto options = guiOptions();
    // LSan cannot stop the threads of a process whose ids changed.
    options.env["ASAN_OPTIONS"] = "detect_leaks=0";
    auto r = testkit::run_program(argv, options);
    ASSERT_TRUE(r.exited) << r.err;
    if (!c.setuid) {
      EXPECT_NE(r.err.find(plugins), std::string::npos) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(plugins), std::string::npos) << r.err;
    // Effective and real ids of the executor are the runner's effective ids.
    EXPECT_EQ(read_file(logs + "/ids"), "0 0 65534 65534\n");
    std::vector<std::string> env;
    std::istringstream in(read_file(logs + "/env"));
    for (std::string v; std::getline(in, v);) env.push_back(v);
    std::sort(env.begin(), env.end());
    EXPECT_EQ(env, (std::vector<std::string>{"LANG=C.UTF-8",
                                             "PATH=" VARNEL_EXECUTOR_SEARCH_PATH}));
  }
}

#endif

}  // namespace
