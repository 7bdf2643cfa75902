// Running the command lists that the spec engine builds: program lookup,
// the -wrapper program, the -v and -### echo, the process pipeline, -time
// reports and the judgement of every child's exit status or signal.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Hooks of the command runner.  Everything else it reads where it lives:
// -v (verbose_flag), -###, -time=FILE and --help from the command-line
// processing, -wrapper, -time and -freport-bug from the option state, the
// programs from the exec prefixes.
struct command_run_settings {
  // Reproduction of a compiler proper that reported an internal error under
  // -freport-bug; gets the words of the first command.
  void (*report_bug)(const char *const *argv) = nullptr;
};

extern command_run_settings run_settings;

// Runs the command list held by spec_argv: one command, or several joined
// into a pipeline by "|" words.  0 when every command exited with 0 (or
// nothing ran under -###), -1 when any command failed or died of a broken
// pipe.  A program that cannot be started, a child killed by an interrupt,
// quit, kill or terminate signal, and a failed wait are fatal errors; other
// signals are internal errors.
int execute();

// Puts the words of WRAPPER (cut at commas) in front of ARGV.
void insert_wrapper(std::vector<const char *> &argv, const char *wrapper);

// The words a -wrapper text stands for: a run of commas separates like one
// comma, leading commas are dropped, a trailing comma gives an empty word.
std::vector<std::string> split_wrapper_words(const char *wrapper);
