// The input of the regular-expression fuzz targets: a first byte of flags,
// then the pattern up to the first newline and the subject after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Splits DATA into PATTERN and SUBJECT; false for inputs the targets leave
// alone: a NUL, a text longer than MAX_LENGTH, more than MAX_COPIES "+" or
// intervals (each copies its operand, so a run of them doubles the tree
// again and again), or a number of more than MAX_DIGITS digits (long
// intervals make long chains of optional copies whose closures grow with
// the square of their length).  Those are the engine's limits, not what
// the targets look for.
inline bool regex_fuzz_input(const uint8_t *data, size_t size,
                             size_t max_length, int max_copies, int max_digits,
                             std::string *pattern, std::string *subject) {
  if (size < 1)
    return false;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  if (text.find('\0') != std::string::npos)
    return false;
  size_t newline = text.find('\n');
  *pattern = text.substr(0, newline);
  *subject = newline == std::string::npos ? "" : text.substr(newline + 1);
  if (pattern->size() > max_length || subject->size() > max_length)
    return false;
  int copies = 0, digits = 0;
  for (char c : *pattern) {
    copies += c == '+' || c == '{';
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits > max_digits)
      return false;
  }
  return copies <= max_copies;
}
