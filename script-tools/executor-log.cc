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

namespace {

// Texts of a log line come from the install file too: a control byte (C0,
// DEL, or a C1 control encoded in UTF-8) is written as \xHH, so a script can
// neither start a terminal escape nor break the line's tab-separated layout.
std::string escaped(const std::string &text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  auto put = [&](unsigned char c) {
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      put(c);
    } else if (c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      put(c);
      put(static_cast<unsigned char>(text[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

void output_log(const std::string &type, const std::string &colour_code,
                const std::string &where, const std::string &message,
                const std::string &detail) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  long long ns =
      static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;

  // The whole line is assembled first and written in one go, so lines of
  // the program and of the script library never mix within a line.
  std::string line = log_time_stamp(ns) + "\tlog\t" + escaped(where) + ": ";
  if (pretty) line += "\033[" + colour_code + ";1m";
  line += type + ": ";
  if (pretty) line += "\033[0;1m";
  line += escaped(message);
  if (pretty) line += "\033[0m";
  if (!detail.empty()) line += ": " + escaped(detail);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
