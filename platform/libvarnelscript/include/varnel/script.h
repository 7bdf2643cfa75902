// VarnelScript: loading and executing an installation script.
//
// This is the interface that vscript-executor builds against.  Our layer
// parses and checks a script and executes it as a dry run: it reports what
// each step would do and changes nothing on the machine.
#pragma once

#include <bitset>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Varnel {

// Bits of the option set handed to Script::load.
enum ScriptOptionFlag : std::size_t {
  // Report every bad line of the script instead of stopping at the first.
  ReportAll = 0,
  // Write an "info" log line for each command saying what it would do.
  Narrate = 1,
  // Require the commands that no installation can do without.
  StrictMode = 2,
  // Write "step-start" and "step-end" lines around each step.
  StepLines = 3,
  // Bits 4 to 6 are reserved and have no effect.
};

using ScriptOptions = std::bitset<7>;

// One command of a script: its keyword and blank-separated arguments.
struct Command {
  std::size_t line = 0;  // 1-based line number in the file
  std::string keyword;
  std::vector<std::string> args;
};

class Script {
public:
  // Reads and checks the script at path.  Returns a new script object, or
  // nullptr when the file cannot be read or a line is not valid; each
  // problem is reported as a log line naming the line number.
  static Script *load(const std::string &path, const ScriptOptions &options);

  // Executes the script's steps in order: validate, disk, pre-metadata,
  // net, pkgdb, post-metadata.  True when every step succeeded.
  bool execute() const;

  ~Script();

  const std::vector<Command> &commands() const { return commands_; }

private:
  Script() = default;
  Script(const Script &) = delete;
  Script &operator=(const Script &) = delete;

  ScriptOptions options_;
  std::vector<Command> commands_;
};

}  // namespace Varnel
