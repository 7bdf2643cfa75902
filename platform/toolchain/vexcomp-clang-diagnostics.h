// clang's messages about the C code, read back from clang and reported
// through our own diagnostics, so that every format and every setting of
// ours (-fmax-errors=, -Werror=, -fdiagnostics-format=...) covers them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Where clang's error stream goes while it runs: a private unnamed file.
struct clang_messages {
  FILE *file = nullptr;
  std::string text_file;  // the text clang reads, for its line markers
  // The same text when clang reads it from a pipe (then TEXT_FILE is
  // unused).
  const std::string *text = nullptr;
};

// The file name of the line marker TEXT begins with ("# 1 "NAME""), as
// clang takes it; false when TEXT begins with no line marker.
bool leading_marker_name(const std::string &text, std::string *name);

// Adds the words that make clang write its messages in the plain form
// read back here (no colour, parseable fix-its, source ranges), and that
// leave the error limit and -Wfatal-errors to us.
void add_clang_message_words(std::vector<std::string> &words);

// Before the fork: makes the file; false when it cannot be made (clang's
// messages then go to our error stream as they are).
bool clang_messages_open(clang_messages *messages);
// In the child: points its error stream at the file.
void clang_messages_redirect(const clang_messages &messages);
// After clang ended with WAIT_STATUS (null: it was never started): reports
// each of its messages through our diagnostics and closes the file.  When
// clang crashed, was killed or failed without a message we can read, the
// lines it wrote that are no message about the code are kept for
// report_clang_crash.
void clang_messages_report(clang_messages *messages,
                           const int *wait_status = nullptr);
// After the run cleaned up: a crash of clang's as our internal error, at the
// place clang was at (exits with the internal errors' status); nothing when
// clang did not crash.
void report_clang_crash();
