// The executor log line: "<UTC time>.<ms>\t<kind>\t<payload>\n" on
// standard error, flushed at once.
#pragma once

#include <cstdio>
#include <string>

#include "varnel/host.h"  // pretty, output_log

// Writes ESC "[" code ";1m" to stream when pretty is set, nothing otherwise.
void colour(std::FILE *stream, const std::string &code);

// The time stamp of a line written at the given wall-clock time in
// nanoseconds since the epoch: "%FT%T" in UTC, ".", three-digit ms.
std::string log_time_stamp(long long nanoseconds);
