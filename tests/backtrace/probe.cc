// Test client of the ELF and DWARF readers: reads one file the way the
// symbolizer reads a loaded object and reports what a pc lookup across its
// units gives, or reads many corrupted copies of it.
//
//   probe lookup FILE             FRAME/ERROR lines for sampled pcs
//   probe pc FILE HEXPC...        FRAME/ERROR lines for the given pcs
//   probe mutate FILE SEED COUNT  COUNT copies with random bytes changed
#include "read_all.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool quiet;
unsigned long messages;

void on_error(void *, const char *msg, int errnum) {
  ++messages;
  if (!quiet)
    printf("ERROR %d %s\n", errnum, msg);
}

int on_frame(void *, uintptr_t pc, const char *file, int line,
             const char *function) {
  if (!quiet)
    printf("FRAME %#lx %s|%s|%d\n", static_cast<unsigned long>(pc),
           function ? function : "", file ? file : "", line);
  return 0;
}

std::vector<unsigned char> slurp(const char *path) {
  std::vector<unsigned char> bytes;
  FILE *f = fopen(path, "rb");
  if (f == nullptr) {
    perror(path);
    exit(2);
  }
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  return bytes;
}

void look_up(const backtrace_test::Reader &r, const std::vector<uintptr_t> &pcs) {
  for (uintptr_t pc : pcs)
    r.state->fileline_lookup(r.state, pc, on_frame, on_error, nullptr);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3)
    return 2;
  std::string mode = argv[1];
  const char *file = argv[2];
  if (mode == "lookup" || mode == "pc") {
    int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      perror(file);
      return 2;
    }
    backtrace_test::Reader r =
        backtrace_test::read_elf(file, fd, nullptr, 0, on_error, nullptr);
    printf("RESULT %d sym=%d dwarf=%d\n", r.result, r.found_sym, r.found_dwarf);
    if (r.result != 1)
      return 0;
    std::vector<uintptr_t> pcs;
    if (mode == "pc") {
      for (int i = 3; i < argc; ++i)
        pcs.push_back(static_cast<uintptr_t>(strtoull(argv[i], nullptr, 16)));
    } else {
      pcs = backtrace_test::sample_pcs(r.state, 3000);
    }
    look_up(r, pcs);
    return 0;
  }
  if (mode == "mutate" && argc == 5) {
    quiet = true;
    std::vector<unsigned char> original = slurp(file);
    uint64_t seed = strtoull(argv[3], nullptr, 10) | 1;
    long count = strtol(argv[4], nullptr, 10);
    auto next = [&seed]() {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      return seed;
    };
    long read_ok = 0;
    for (long i = 0; i < count; ++i) {
      unsigned char *copy =
          backtrace_test::lasting_copy(original.data(), original.size());
      if (copy == nullptr)
        return 2;
      int changes = 1 + static_cast<int>(next() % 8);
      for (int k = 0; k < changes; ++k)
        copy[next() % original.size()] = static_cast<unsigned char>(next());
      size_t size = original.size();
      if (next() % 4 == 0)
        size = next() % original.size();  // truncated as well
      backtrace_test::Reader r =
          backtrace_test::read_elf("", -1, copy, size, on_error, nullptr);
      if (r.result == 1) {
        ++read_ok;
        look_up(r, backtrace_test::sample_pcs(r.state, 300));
      }
    }
    printf("MUTATED %ld read=%ld messages=%lu\n", count, read_ok, messages);
    return 0;
  }
  return 2;
}
