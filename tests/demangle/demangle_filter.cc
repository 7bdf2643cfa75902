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
#include <iostream>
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
  std::string line;
  while (std::getline(std::cin, line)) {
    if (xtor) {
      std::cout << ctor_kind_of(line.c_str()) << ' ' << dtor_kind_of(line.c_str()) << '\n';
      continue;
    }
    if (show_pieces) {
      pieces p;
      int ok = java ? demangle_java_callback(line.c_str(), collect, &p)
                    : demangle_with_callback(line.c_str(), options, collect, &p);
      if (ok)
        std::cout << p.lengths << '\t' << p.text << '\n';
      else
        std::cout << '!' << line << '\n';
      continue;
    }
    char *text = java ? demangle_java_style(line.c_str()) : demangle_to_string(line.c_str(), options);
    if (text)
      std::cout << text << '\n';
    else
      std::cout << '!' << line << '\n';
    std::free(text);
  }
  return 0;
}
