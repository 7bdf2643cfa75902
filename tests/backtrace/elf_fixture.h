// Test helpers: where the sections and symbols of a fixture file lie (the
// host's own ELF class and byte order), so that tests can damage exactly
// the bytes they mean to, and the marker lines of the fixture sources.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace backtrace_test {

struct Section {
  std::string name;
  uint64_t header_offset = 0;  // where its section header is in the file
  uint32_t type = 0;
  uint64_t flags = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
};

struct ElfLayout {
  uint64_t shoff = 0;
  uint16_t shnum = 0;
  uint16_t shstrndx = 0;
  std::vector<Section> sections;
  const Section *find(const std::string &name) const;
  // Offsets inside the section header of the fields a test may damage.
  static uint64_t offset_field();
  static uint64_t size_field();
  static uint64_t link_field();
  static uint64_t shstrndx_field();
};

// The layout of a file's bytes; fails the current test when unreadable.
ElfLayout parse_elf(const std::string &bytes);

// The value of symbol name in the file, or 0.
uint64_t symbol_value(const std::string &bytes, const std::string &name);

// "marker: NAME" comments of a source file: NAME -> line number.
std::map<std::string, int> marker_lines(const std::string &path,
                                        const std::string &marker);

}  // namespace backtrace_test
