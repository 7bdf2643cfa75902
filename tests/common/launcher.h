// How a test starts the program it checks.  The build's own programs start
// directly; a target build's run under an emulator.  The build names the
// words to put first as PROGRAM_LAUNCHER, separated by '|' (for example
// "qemu-arm-static|-L|<sysroot>"), so one test source serves both builds.
#pragma once

#include <string>
#include <vector>

#include "common/run_program.h"

namespace testkit {

// Splits a '|'-separated list of words.
inline std::vector<std::string> split_words(const std::string &list) {
  std::vector<std::string> words;
  std::string word;
  for (char c : list + "|") {
    if (c != '|') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

inline std::vector<std::string> launcher() {
#ifdef PROGRAM_LAUNCHER
  return split_words(PROGRAM_LAUNCHER);
#else
  return {};
#endif
}

// The words that start program: the launcher's, then program.
inline std::vector<std::string> launch(const std::string &program) {
  std::vector<std::string> words = launcher();
  words.push_back(program);
  return words;
}

// A Qt program under the emulator runs in a PID namespace of its own, below
// a shell that stays process 1 there: the emulator lacks CLONE_PIDFD, so
// QProcess keeps -1 as its child's pid, and the kill(pid, SIGKILL) of a
// process object destroyed while its child runs becomes kill(-1, SIGKILL),
// which must reach nothing outside.  Programs that start directly keep
// running as they are.
inline std::vector<std::string> isolated(const std::vector<std::string> &command) {
  if (launcher().empty()) return command;
  std::vector<std::string> words = {"unshare", "--pid", "--fork", "--kill-child",
                                    "/bin/sh", "-c", "\"$@\"; exit $?", "sh"};
  words.insert(words.end(), command.begin(), command.end());
  return words;
}

// Where a program is started by a fixed path with a fixed environment (the
// runner's executor), a launcher cannot be put in front: this is the path
// to install there, program itself or, when it needs launcher words, a
// script in dir that starts it with them.
inline std::string startable(const std::string &dir, const std::string &program,
                             const std::string &launcher_words) {
  const std::vector<std::string> words = split_words(launcher_words);
  if (words.empty()) return program;
  std::string script = "#!/bin/sh\nexec";
  for (const std::string &w : words) script += " '" + w + "'";
  script += " '" + program + "' \"$@\"\n";
  const std::string path = dir + "/start-" + program.substr(program.rfind('/') + 1);
  write_file(path, script, 0755);
  return path;
}

}  // namespace testkit
