// What the program that loads the script library provides to it.  The
// library writes its log lines through these, so the program and the
// library share one line layout and one colour setting.
#pragma once

#include <string>

// Colour escapes on or off for every log line.
extern bool pretty;

// Writes one "log" line (time stamp, "log", and the payload
// "where: type: message[: detail]") to standard error and flushes it.
void output_log(const std::string &type, const std::string &colour,
                const std::string &where, const std::string &message,
                const std::string &detail);
