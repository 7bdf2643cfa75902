// How a test starts the program it checks.  The build's own programs start
// directly; a target build's run under an emulator.  The build names the
// words to put first as PROGRAM_LAUNCHER, separated by '|' (for example
// "qemu-arm-static|-L|<sysroot>"), so one test source serves both builds.
#pragma once

#include <string>
#include <vector>

namespace testkit {

inline std::vector<std::string> launcher() {
  std::vector<std::string> words;
#ifdef PROGRAM_LAUNCHER
  std::string list = PROGRAM_LAUNCHER, word;
  for (char c : list + "|") {
    if (c != '|') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
#endif
  return words;
}

// The words that start program: the launcher's, then program.
inline std::vector<std::string> launch(const std::string &program) {
  std::vector<std::string> words = launcher();
  words.push_back(program);
  return words;
}

}  // namespace testkit
