// Test-only filter over the demangler: reads mangled names from standard
// input, one a line, and writes one line for each: the demangled text, or
// "!" followed by the input when it cannot be demangled.
//
//   demangle_filter [OPTIONS] [--java] [--pieces] [--xtor]
//
// OPTIONS is the option bit set (decimal or 0x hex; default 0x1).
// --java uses the Java-style entry point; --pieces prefixes each text with
// the lengths of the pieces the sink received ("255,255,12\t..."); --xtor
// writes "ctor_kind dtor_kind" instead of the text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/demangle.h"

namespace {

struct pieces {
  std::string text;
  std::string lengths;
};

void collect(const char *text, size_t length, void *arg) {
  pieces *p = static_cast<pieces *>(arg);
  if (std::strlen(text) != length) std::abort();  // every piece is NUL-terminated
  p->text.append(text, length);
  if (!p->lengths.empty()) p->lengths += ',';
  p->lengths += std::to_string(length);
}

}  // namespace

int main(int argc, char **argv) {
  int options = DEMANGLE_PARAMETERS;
  bool java = false, show_pieces = false, xtor = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--java") {
      java = true;
    } else if (arg == "--pieces") {
      show_pieces = true;
    } else if (arg == "--xtor") {
      xtor = true;
    } else {
      char *end = nullptr;
      long value = std::strtol(arg.c_str(), &end, 0);
      if (arg.empty() || *end) {
        std::fprintf(stderr, "demangle_filter: bad option set '%s'\n", arg.c_str());
        return 2;
      }
      options = static_cast<int>(value);
    }
  }
  // The input is read and the output gathered in large blocks: the filter
  // also serves the benchmark, where line-at-a-time stream I/O would cost
  // more than the demangling.
  std::string out;
  auto flush_out = [&out]() {
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  };
  // Each whole line of INPUT from POS on; the last one ends in a newline.
  auto each_line = [&](std::string &input, size_t &pos) {
    for (size_t end; (end = input.find('\n', pos)) != std::string::npos;) {
      input[end] = '\0';
      const char *line = input.data() + pos;
      size_t line_length = end - pos;
      pos = end + 1;
      if (xtor) {
        out += std::to_string(ctor_kind_of(line));
        out += ' ';
        out += std::to_string(dtor_kind_of(line));
        out += '\n';
      } else if (show_pieces) {
        pieces p;
        int ok = java ? demangle_java_callback(line, collect, &p)
                      : demangle_with_callback(line, options, collect, &p);
        if (ok) {
          out += p.lengths;
          out += '\t';
          out += p.text;
        } else {
          out += '!';
          out.append(line, line_length);
        }
        out += '\n';
      } else {
        char *text = java ? demangle_java_style(line) : demangle_to_string(line, options);
        if (text) {
          out += text;
        } else {
          out += '!';
          out.append(line, line_length);
        }
        out += '\n';
        std::free(text);
      }
      if (out.size() >= 65536) flush_out();
    }
  };
  std::string input;
  size_t pos = 0;
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, stdin)) > 0) {
    input.erase(0, pos);
    pos = 0;
    input.append(block, got);
    each_line(input, pos);
  }
  input.erase(0, pos);
  pos = 0;
  if (!input.empty()) {
    input += '\n';
    each_line(input, pos);
  }
  flush_out();
  return 0;
}
