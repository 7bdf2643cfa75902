// Test helpers: section layout and symbols of fixture files, marker lines.
#include "elf_fixture.h"

#include "common/run_program.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace backtrace_test {

namespace {

#if UINTPTR_MAX == 0xffffffffu
// Follows the pointer width of this build; the class byte in the file is not consulted.
constexpr bool kElf64 = false;
#else
constexpr bool kElf64 = true;
#endif

// Reads little-endian by starting at the highest byte: bytes 34 12 with width 2 give 0x12, then
// 0x1234. A field past the end reads as 0, which callers cannot tell from a stored zero.
uint64_t get(const std::string &b, uint64_t off, int width) {
  uint64_t v = 0;
  if (off + width > b.size())
    return 0;
  for (int i = width - 1; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(b[off + i]);
  return v;
}

uint64_t word(const std::string &b, uint64_t off) {
  return get(b, off, kElf64 ? 8 : 4);
}

}  // namespace

uint64_t ElfLayout::offset_field() { return kElf64 ? 24 : 16; }
uint64_t ElfLayout::size_field() { return kElf64 ? 32 : 20; }
uint64_t ElfLayout::link_field() { return kElf64 ? 40 : 24; }
// Counted from the start of the file, since this field sits in the ELF header and not in a section
// header like the three above.
uint64_t ElfLayout::shstrndx_field() { return kElf64 ? 62 : 50; }

const Section *ElfLayout::find(const std::string &name) const {
  for (const Section &s : sections)
    if (s.name == name)
      return &s;
  return nullptr;
}

// Needs two passes, as the section that holds the names may come after the sections it names. A
// wrong magic number fails the test but does not stop the parse.
ElfLayout parse_elf(const std::string &b) {
  ElfLayout l;
  EXPECT_EQ(b.compare(0, 4, "\177ELF"), 0);
  l.shoff = kElf64 ? get(b, 40, 8) : get(b, 32, 4);
  l.shnum = static_cast<uint16_t>(get(b, kElf64 ? 60 : 48, 2));
  l.shstrndx = static_cast<uint16_t>(get(b, ElfLayout::shstrndx_field(), 2));
  const uint64_t shsize = kElf64 ? 64 : 40;
  for (uint16_t i = 0; i < l.shnum; ++i) {
    Section s;
    s.header_offset = l.shoff + i * shsize;
    uint64_t h = s.header_offset;
    s.type = static_cast<uint32_t>(get(b, h + 4, 4));
    s.flags = word(b, h + 8);
    s.offset = word(b, h + ElfLayout::offset_field());
    s.size = word(b, h + ElfLayout::size_field());
    s.link = static_cast<uint32_t>(get(b, h + ElfLayout::link_field(), 4));
    s.name = std::to_string(get(b, h, 4));  // resolved below
    l.sections.push_back(s);
  }
  // With an index out of range, the names stay the decimal offsets stored above.
  if (l.shstrndx < l.sections.size()) {
    const Section &names = l.sections[l.shstrndx];
    for (Section &s : l.sections) {
      uint64_t off = names.offset + std::stoull(s.name);
      s.name = off < b.size() ? std::string(b.c_str() + off) : "";
    }
  }
  return l;
}

// The first entry whose name matches wins; 0 can mean a missing symbol as well as a symbol whose
// value is 0.
uint64_t symbol_value(const std::string &b, const std::string &name) {
  ElfLayout l = parse_elf(b);
  const Section *symtab = l.find(".symtab");
  if (symtab == nullptr || symtab->link >= l.sections.size())
    return 0;
  const Section &strtab = l.sections[symtab->link];
  const uint64_t symsize = kElf64 ? 24 : 16;
  for (uint64_t off = symtab->offset; off + symsize <= symtab->offset + symtab->size;
       off += symsize) {
    uint64_t name_off = get(b, off, 4);
    if (strtab.offset + name_off >= b.size())
      continue;
    if (name == b.c_str() + strtab.offset + name_off)
      return kElf64 ? get(b, off + 8, 8) : get(b, off + 4, 4);
  }
  return 0;
}

std::map<std::string, int> marker_lines(const std::string &path,
                                        const std::string &marker) {
  std::map<std::string, int> lines;
  std::istringstream in(testkit::read_file(path));
  std::string line;
  int n = 0;
  const std::string key = marker + ": ";
  while (std::getline(in, line)) {
    ++n;
    size_t at = line.find(key);
    if (at == std::string::npos)
      continue;
    std::string name = line.substr(at + key.size());
    size_t end = name.find_first_of(" */");
    lines[name.substr(0, end)] = n;
  }
  return lines;
}

}  // namespace backtrace_test
