// Reads the log that the phase stubs write: one record per program run.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace testkit {

struct PhaseRun {
  std::string program;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::vector<std::string> response_lines;
};

// Reverses the stub's escaping in one pass from left to right, so an escaped backslash followed by
// n comes back as those two characters and not as a newline. A single backslash at the end is
// kept.
inline std::string phase_unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      out += s[i] == 'n' ? '\n' : s[i];
    } else {
      out += s[i];
    }
  }
  return out;
}

// A record counts once its end line is read, so one cut short is dropped; a log that cannot be
// opened gives no runs.
inline std::vector<PhaseRun> read_phase_log(const std::string &path) {
  std::vector<PhaseRun> runs;
  std::ifstream in(path);
  std::string line;
  PhaseRun cur;
  while (std::getline(in, line)) {
    if (line.rfind("program ", 0) == 0) {
      cur = PhaseRun();
      cur.program = line.substr(8);
    } else if (line.rfind("arg ", 0) == 0) {
      cur.args.push_back(phase_unescape(line.substr(4)));
    } else if (line.rfind("env ", 0) == 0) {
      std::string kv = phase_unescape(line.substr(4));
      // Splits at the first =, since a value may hold more of them.
      size_t eq = kv.find('=');
      cur.env[kv.substr(0, eq)] = kv.substr(eq + 1);
    } else if (line.rfind("rsp ", 0) == 0) {
      cur.response_lines.push_back(line.substr(4));
    } else if (line == "end") {
      runs.push_back(cur);
    }
  }
  return runs;
}

}  // namespace testkit
