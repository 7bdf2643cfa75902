// varnel-qt5 walked as a user walks it: the program itself on an X display,
// from its first page to Install with the X server's own keys, clicks and
// typing (walk-wizard.sh), pictures of every page; the install file it
// writes is checked by vscript-executor, and varnel-run-qt5 then runs on it
// in automatic mode.  The machine's /etc is never touched: every run is in
// a private mount namespace.  The build names the programs and how they
// start (tests/common/launcher.h), so this serves the build's own programs
// and the target's under qemu-arm alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/launcher.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "fixture.h"
#include "runner-settings.h"

namespace {

using Words = std::vector<std::string>;

Words lines(const std::string &text) {
  Words out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The words that start the executor, from EXECUTOR_LAUNCHER ('|'-separated).
Words executorWords() {
  Words words = testkit::split_words(EXECUTOR_LAUNCHER);
  words.push_back(EXECUTOR_BIN);
  return words;
}

const char *const kSteps[] = {"validate", "disk", "pre-metadata", "net", "pkgdb",
                              "post-metadata"};

TEST(WizardProgramWalk, FromTheFirstPageToInstallAndTheRunnerOnTheFile) {
  testkit::TempDir dir;
  // One blank disk, /dev/sda, as the disk library sees it.
  spindletest::FixtureRoot disks;
  spindletest::FakeDisk disk;
  disk.kind = spindletest::Kind::Usb;
  disk.model = "Test Disk";
  disk.sizeMiB = 20480;
  ASSERT_EQ(disks.add(disk), "");
  // Stand-ins for the programs that the wizard starts on the way.
  const std::string fakes = dir / "bin";
  mkdir(fakes.c_str(), 0755);
  for (const char *name : {"varnel-xauth-helper", "setxkbmap"})
    testkit::write_file(fakes + "/" + name, "#!/bin/sh\nexit 0\n", 0755);
  const std::string etc = dir / "etc-varnel";
  mkdir(etc.c_str(), 0755);
  const std::string shots = SHOT_DIR;
  testkit::run_program({"rm", "-rf", shots});

  // The wizard may not set the machine's clock: the right is gone from the
  // start.
  Words wizard = {"setpriv", "--bounding-set=-sys_time"};
  for (const std::string &w : testkit::launch(WIZARD_BIN)) wizard.push_back(w);
  Words walk = {PRIVATE_PATHS, "--bind", etc, "/etc/varnel", "--dir", "/packages",
                "--", WITH_XVFB, WALK_WIZARD, shots};
  for (const std::string &w : testkit::isolated(wizard)) walk.push_back(w);
  testkit::RunOptions gui;
  gui.env["PATH"] = fakes + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
  gui.env["SPINDLE_ROOT"] = disks.path();
  gui.env["QT_XCB_GL_INTEGRATION"] = "none";
  gui.timeout_seconds = 300;
  const testkit::RunResult walked = testkit::run_program(walk, gui);
  ASSERT_TRUE(walked.exited) << walked.err;
  ASSERT_EQ(walked.status, 0) << walked.out << walked.err;

  const std::string text = testkit::read_file(etc + "/installfile");
  const Words expected = {
      "network false", "hostname walked-pc", "arch armv7",
      "disklabel /dev/sda mbr", "partition /dev/sda 1 256M boot", "fs /dev/sda1 ext2",
      "mount /dev/sda1 /boot", "partition /dev/sda 2 fill", "fs /dev/sda2 ext4",
      "mount /dev/sda2 /", "version stable",
      "pkginstall pelmora-base-posix bluez docs firefox-esr",
      "pkginstall x11 kde calligra", "svcenable bluetooth",
      "pkginstall pelmora-base netsurf featherpad sddm x11",
      "pkginstall pelmora-kde-theme plasma-desktop", "svcenable elogind",
      "svcenable sddm", "pkginstall openrc", "bootloader /dev/sda",
      "pkginstall dracut dravo-boot", "pkginstall dash-binsh",
      "pkginstall s6-linux-init", "pkginstall eudev", "svcenable udev boot",
      "svcenable udev-trigger boot", "pkginstall sysklogd", "svcenable sysklogd",
      "pkginstall dravo-kernel dravo-kernel-modules", "ROOTPW",
      "language en_US.UTF-8", "rootshell /bin/zsh", "keymap ua", "firmware false",
      "timezone Europe/Lisbon", "username jqpublic",
      "useralias jqpublic Jane Q Public", "USERPW",
      "usergroups jqpublic users,lp,audio,cdrom,cdrw,video,games,usb,kvm,wheel"};
  const Words got = lines(text);
  ASSERT_EQ(got.size(), expected.size()) << text;
  // The hashes are checked for their form: their salts are random.
  const std::regex hash(R"(\$6\$[+/0-9A-Za-z]{11}\$[./0-9A-Za-z]{86})");
  for (size_t i = 0; i < got.size(); ++i) {
    if (expected[i] == "ROOTPW") {
      EXPECT_TRUE(got[i].rfind("rootpw ", 0) == 0 &&
                  std::regex_match(got[i].substr(7), hash)) << got[i];
    } else if (expected[i] == "USERPW") {
      EXPECT_TRUE(got[i].rfind("userpw jqpublic ", 0) == 0 &&
                  std::regex_match(got[i].substr(16), hash)) << got[i];
    } else {
      EXPECT_EQ(got[i], expected[i]);
    }
  }
  EXPECT_EQ(text.find("correct horse"), std::string::npos);
  EXPECT_EQ(text.find("jane's secret"), std::string::npos);

  // The first and the last page were photographed, and they differ.
  const std::string first = testkit::read_file(shots + "/first-page.png");
  const std::string last = testkit::read_file(shots + "/last-page.png");
  EXPECT_GT(first.size(), 1000u);
  EXPECT_GT(last.size(), 1000u);
  EXPECT_NE(first, last);

  // The executor accepts the file: every step ends, no error.
  const std::string installfile = dir / "installfile";
  testkit::write_file(installfile, text);
  Words check = {PRIVATE_PATHS, "--dir", "/etc/varnel", "--copy", installfile,
                 "/etc/varnel/installfile", "--"};
  for (const std::string &w : executorWords()) check.push_back(w);
  const testkit::RunResult run = testkit::run_program(check);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  for (const char *step : kSteps)
    EXPECT_NE(run.err.find(std::string("step-end\t") + step), std::string::npos)
        << step << "\n" << run.err;
  EXPECT_EQ(run.err.find(": error: "), std::string::npos) << run.err;

  // The runner on it, as the installation environment starts it: it runs
  // the executor at its installed path and ends by itself.
  const std::string executor =
      testkit::startable(dir.path(), EXECUTOR_BIN, EXECUTOR_LAUNCHER);
  const std::string logs = dir / "log";
  mkdir(logs.c_str(), 0755);
  Words runner = {PRIVATE_PATHS, "--dir", "/etc/varnel", "--copy", installfile,
                  "/etc/varnel/installfile", "--copy", executor, VARNEL_EXECUTOR_PATH,
                  "--bind", logs, "/var/log/varnel", "--", WITH_XVFB};
  Words start = testkit::launch(RUNNER_BIN);
  start.push_back("--automatic");
  for (const std::string &w : testkit::isolated(start)) runner.push_back(w);
  testkit::RunOptions runnerOptions;
  runnerOptions.env["QT_XCB_GL_INTEGRATION"] = "none";
  runnerOptions.timeout_seconds = 120;
  const testkit::RunResult ran = testkit::run_program(runner, runnerOptions);
  ASSERT_TRUE(ran.exited) << ran.err;
  EXPECT_EQ(ran.status, 0) << ran.err;
  const std::string log = testkit::read_file(logs + "/executor.log");
  for (const char *step : kSteps)
    EXPECT_NE(log.find(std::string("\tstep-end\t") + step), std::string::npos)
        << step << "\n" << log;
  EXPECT_NE(log.find("\tlog\tinternal: info: Installation completed successfully.\n"),
            std::string::npos) << log;
}

}  // namespace
