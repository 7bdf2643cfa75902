#include "executor-log.h"

#include <time.h>

bool pretty = false;

void colour(std::FILE *stream, const std::string &code) {
  if (!pretty) return;
  std::string escape = "\033[" + code + ";1m";
  std::fwrite(escape.data(), 1, escape.size(), stream);
}

std::string log_time_stamp(long long nanoseconds) {
  time_t seconds = static_cast<time_t>(nanoseconds / 1000000000LL);
  tm utc;
  gmtime_r(&seconds, &utc);
  char text[64];
  std::size_t n = strftime(text, sizeof text, "%FT%T", &utc);
  std::snprintf(text + n, sizeof text - n, ".%03lld",
                (nanoseconds / 1000000LL) % 1000);
  return text;
}

void output_log(const std::string &type, const std::string &colour_code,
                const std::string &where, const std::string &message,
                const std::string &detail) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  long long ns =
      static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;

  // The whole line is assembled first and written in one go, so lines of
  // the program and of the script library never mix within a line.
  std::string line = log_time_stamp(ns) + "\tlog\t" + where + ": ";
  if (pretty) line += "\033[" + colour_code + ";1m";
  line += type + ": ";
  if (pretty) line += "\033[0;1m";
  line += message;
  if (pretty) line += "\033[0m";
  if (!detail.empty()) line += ": " + detail;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
