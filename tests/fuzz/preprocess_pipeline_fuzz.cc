// Fuzz target: the whole preprocessor as a user meets it, through the staged
// driver: "vexel -E" runs vexcomp, whose engine reports through the real
// diagnostic hook into our diagnostics (quoted text or SARIF) over the real
// line maps, and whose text writer writes the output.
//
// Input: the main file, then after the first NUL byte a header "h.h" that
// the main file can include (its directory is given with -I, or with
// -isystem).  A leading byte 1 makes the next byte the option bits below;
// any other input picks them from its length, so that the corpora of the
// engine's own targets run in every mode.  A sanitizer report in vexcomp
// (which the driver turns into a plain error status), an internal error
// (status 4) or any status other than 0 and 1 is a finding.
#include "fuzz/run_child.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <utility>

namespace {

// The child's coverage does not reach libFuzzer, so what the child said is
// made into coverage here: each kind of message (its text up to the first
// name, number or quote) reaches one of these functions, so an input that
// draws a new message is kept in the corpus.
template <size_t N>
__attribute__((noinline)) void message_seen() {
  static volatile unsigned count;
  count = count + 1;
}

template <size_t... I>
constexpr std::array<void (*)(), sizeof...(I)> message_functions(
    std::index_sequence<I...>) {
  return {&message_seen<I>...};
}

constexpr auto message_hits =
    message_functions(std::make_index_sequence<256>());

void note_messages(const std::string &text) {
  static const char *const markers[] = {"error: ", "warning: ", "note: ",
                                        "\"message\": {\"text\": \""};
  for (size_t m = 0; m < 4; ++m) {
    const std::string marker = markers[m];
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + 1)) {
      uint32_t h = 2166136261u ^ (uint32_t)m;
      for (size_t i = at + marker.size(); i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'' || c == '\n' || c == '\\' ||
            (c >= '0' && c <= '9'))
          break;
        h = (h ^ (unsigned char)c) * 16777619u;
      }
      message_hits[(h ^ (h >> 8) ^ (h >> 16)) & 255]();
    }
  }
}

enum : unsigned {
  SARIF = 1,
  TRADITIONAL = 2,
  NO_MARKERS = 4,
  WARNINGS = 8,
  DIRECTIVES_ONLY = 16,
  COMMENTS = 32,
  SYSTEM_HEADER = 64,
  NO_TRACKING = 128,
};

void write(const std::string &path, const uint8_t *data, size_t size) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(data), (std::streamsize)size);
}

// The scratch directory goes when the fuzzing process ends; its name is
// kept where the exit handler can still read it after the statics are gone.
char scratch_dir[256];

void remove_scratch() {
  char path[300];
  for (const char *f : {"/in.c", "/inc/h.h", "/stderr", "/inc", ""}) {
    snprintf(path, sizeof path, "%s%s", scratch_dir, f);
    if (unlink(path) != 0)
      rmdir(path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384)
    return 0;
  unsigned bits = (unsigned)(size * 37u) & 0xff;
  if (size >= 2 && data[0] == 1) {
    bits = data[1];
    data += 2;
    size -= 2;
  }
  size_t main_size = 0;
  while (main_size < size && data[main_size] != 0)
    main_size++;

  static const std::string dir = [] {
    std::string d = fuzzrun::scratch("pp");
    mkdir(d.c_str(), 0700);
    mkdir((d + "/inc").c_str(), 0700);
    snprintf(scratch_dir, sizeof scratch_dir, "%s", d.c_str());
    atexit(remove_scratch);
    return d;
  }();
  const std::string main_file = dir + "/in.c", header = dir + "/inc/h.h";
  const std::string reports = dir + "/sanitizer", errors = dir + "/stderr";
  write(main_file, data, main_size);
  if (main_size < size)
    write(header, data + main_size + 1, size - main_size - 1);
  else
    unlink(header.c_str());

  std::vector<std::string> argv = {STAGED_VEXEL, "-E", main_file, "-o",
                                   "/dev/null"};
  argv.push_back(bits & SYSTEM_HEADER ? "-isystem" : "-I");
  argv.push_back(dir + "/inc");
  if (bits & SARIF)
    argv.push_back("-fdiagnostics-format=sarif-stderr");
  if (bits & TRADITIONAL)
    argv.push_back("-traditional-cpp");
  if (bits & NO_MARKERS)
    argv.push_back("-P");
  if (bits & WARNINGS)
    argv.insert(argv.end(), {"-Wall", "-Wextra", "-Wunused-macros",
                             "-Wpedantic", "-Wtraditional", "-Wundef"});
  if (bits & DIRECTIVES_ONLY)
    argv.push_back("-fdirectives-only");
  if (bits & COMMENTS)
    argv.push_back(bits & WARNINGS ? "-CC" : "-C");
  if (bits & NO_TRACKING)
    argv.push_back("-ftrack-macro-expansion=0");

  int status = fuzzrun::run(argv, reports, errors, 20);
  if (status == -1) {
    // Too slow to tell; a sanitizer may have been stopped midway.
    fuzzrun::reported(reports);
    return 0;
  }
  // The driver ends with vexcomp's status 4 after an internal error.
  bool expected = WIFEXITED(status) &&
                  (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
  std::ifstream in(errors, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  if (!expected)
    fwrite(text.data(), 1, text.size(), stderr);
  note_messages(text);
  fuzzrun::reported(reports);
  fuzzrun::check(status, {0, 1});
  return 0;
}
