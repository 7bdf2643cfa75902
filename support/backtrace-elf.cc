// The symbolizer's ELF reader: checks each file, collects its function and
// object symbols, finds its DWARF sections, follows separate debug files (by
// build-id, by debug link, the alternate debug file) and hands the DWARF
// data on.  Every offset and length read from a file is checked against the
// file before anything is mapped or read there.
#include "support/backtrace-internal.h"

#include "platform/debug-names/debug-names.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The reader takes files of the running program's own class.
#if UINTPTR_MAX == 0xffffffffu
constexpr int kElfClass = 1;
// Header, section and symbol sizes as they lie in the file, used as strides and lengths in place
// of host structures; they must agree with the field offsets that parse_section and the symbol
// loops use for the same class.
constexpr size_t kEhdrSize = 52;
constexpr size_t kShdrSize = 40;
constexpr size_t kSymSize = 16;
#else
constexpr int kElfClass = 2;
constexpr size_t kEhdrSize = 64;
constexpr size_t kShdrSize = 64;
constexpr size_t kSymSize = 24;
#endif

// link.h brings in elf.h, whose macros already own the plain names, so these constants carry a
// suffix; without it the preprocessor would replace the names in these declarations.
constexpr uint16_t ET_DYN_TYPE = 3;
constexpr uint32_t SHT_SYMTAB_TYPE = 2;
constexpr uint32_t SHT_NOBITS_TYPE = 8;
constexpr uint32_t SHT_DYNSYM_TYPE = 11;
constexpr uint64_t SHF_COMPRESSED_FLAG = 0x800;
constexpr uint32_t SHN_XINDEX_VALUE = 0xffff;
constexpr uint32_t NT_BUILD_ID_TYPE = 3;

// Separate debug files found inside separate debug files are followed this
// deep at most, so a file naming itself as its alternate cannot recurse
// without end.
constexpr int kMaxDebugFileDepth = 4;
// Counts the trace_elf_add calls now active on this thread. The outermost call counts as 1, so a
// fifth nested reading is the first one refused.
thread_local int elf_add_depth;

// Symbolic links followed when the executable's name is resolved.
constexpr int kMaxLinkHops = 40;
// Limit for the growing readlink buffer: it doubles from 128 up to this size, and a target that
// does not fit even then ends the resolution.
constexpr size_t kMaxLinkLength = 65536;

// A name's position here is its index in rows, zrows, split_views and the arrays given to
// trace_dwarf_add, so the order must match the DEBUG_ constants.
const char *const dwarf_section_names[DEBUG_MAX] = {
    ".debug_info",        ".debug_line",      ".debug_abbrev",
    ".debug_ranges",      ".debug_str",       ".debug_addr",
    ".debug_str_offsets", ".debug_line_str",  ".debug_rnglists",
};

// Reads integers in the file's byte order, whatever the host's. The bytes 00 03 give 3 when big is
// set and 0x0300 when it is not. Values are built byte by byte, so p needs no alignment, but the
// caller must have checked that enough bytes are there.
struct byte_order {
  int big;
  uint16_t u16(const unsigned char *p) const {
    return big ? static_cast<uint16_t>((p[0] << 8) | p[1])
               : static_cast<uint16_t>((p[1] << 8) | p[0]);
  }
  uint32_t u32(const unsigned char *p) const {
    return big ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                     (uint32_t{p[2]} << 8) | p[3]
               : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) |
                     (uint32_t{p[1]} << 8) | p[0];
  }
  uint64_t u64(const unsigned char *p) const {
    return big ? (uint64_t{u32(p)} << 32) | u32(p + 4)
               : (uint64_t{u32(p + 4)} << 32) | u32(p);
  }
  // An address-sized field of the running class.
  uint64_t word(const unsigned char *p) const {
    return kElfClass == 1 ? u32(p) : u64(p);
  }
};

// One section header in host form, with fields widened to 64 bits so that the same code serves
// both classes. The range checks are then done in 64-bit arithmetic, even in a 32-bit process.
struct elf_section {
  uint32_t name;
  uint32_t type;
  uint64_t flags;
  uint64_t addr;
  uint64_t offset;
  uint64_t size;
  uint32_t link;
};

// Decodes the kShdrSize bytes at p. The classes differ in layout from flags onwards, because
// flags, addr, offset and size take four bytes each in class 1 and eight in class 2, which moves
// link from byte 24 to byte 40.
elf_section parse_section(const byte_order &bo, const unsigned char *p) {
  elf_section s;
  s.name = bo.u32(p);
  s.type = bo.u32(p + 4);
  if (kElfClass == 1) {
    s.flags = bo.u32(p + 8);
    s.addr = bo.u32(p + 12);
    s.offset = bo.u32(p + 16);
    s.size = bo.u32(p + 20);
    s.link = bo.u32(p + 24);
  } else {
    s.flags = bo.u64(p + 8);
    s.addr = bo.u64(p + 16);
    s.offset = bo.u64(p + 24);
    s.size = bo.u64(p + 32);
    s.link = bo.u32(p + 40);
  }
  return s;
}

// A region of the file: mapped (to be released) or inside an in-memory file.
struct trace_elf_view {
  trace_view view;
  int mapped;
};

// The name points into the file's string table and is not owned here; the address already includes
// the load base, so it compares directly with a running pc.
struct trace_elf_symbol {
  const char *name;
  uintptr_t address;
  uintptr_t size;
};

// The symbols of one file, sorted by address for the binary search in trace_elf_symbol_lookup.
// Tables are linked in the order they were added and are searched in that order.
struct trace_elf_symbol_table {
  trace_elf_symbol_table *next;
  trace_elf_symbol *symbols;
  size_t count;
};

// Where one ELF file's bytes come from.
struct elf_source {
  // Used only when memory is null; elf_reading sets it to -1 once closed, so that no later exit
  // closes it again.
  int descriptor;
  const unsigned char *memory;
  size_t memory_size;
  uint64_t file_size;  // for a descriptor: its size when the read began
};

// Points view at [offset, offset + size) of the file, refusing any region
// that the file does not hold.
int trace_elf_get_view(trace_state *state, const elf_source &src,
                       uint64_t offset, uint64_t size,
                       trace_error_callback error_callback, void *data,
                       trace_elf_view *view) {
  if (src.memory != nullptr) {
    // Written as a subtraction because offset + size could wrap. With 1000 bytes in the file and
    // offset 900, a size of 100 passes and 101 is refused; the first test keeps the subtraction
    // from going below zero.
    if (offset > src.memory_size || size > src.memory_size - offset) {
      error_callback(data, "out of range for in-memory file", 0);
      return 0;
    }
    // The view borrows the caller's buffer: mapped stays 0, so releasing the view does nothing and
    // the buffer must outlive every pointer taken from it.
    view->view.data = src.memory + offset;
    view->view.map_base = nullptr;
    view->view.map_len = 0;
    view->mapped = 0;
    return 1;
  }
  if (offset > src.file_size || size > src.file_size - offset) {
    // Mapping beyond the end of a file would fault on the first read.
    error_callback(data, "out of range for file", 0);
    return 0;
  }
  if (!trace_view_map(state, src.descriptor, offset, size, error_callback,
                      data, &view->view))
    return 0;
  view->mapped = 1;
  return 1;
}

// Clearing mapped makes a second release harmless. That lets trace_elf_add release views early and
// still call fail() later, which goes over all of them again. A zero-initialized view can be
// released too.
void trace_elf_release_view(trace_state *state, trace_elf_view *view,
                            trace_error_callback error_callback, void *data) {
  if (view->mapped)
    trace_view_release(state, &view->view, error_callback, data);
  view->mapped = 0;
}

const unsigned char *bytes(const trace_elf_view &v) {
  return static_cast<const unsigned char *>(v.view.data);
}

}  // namespace

// The CRC-32 of the debug-link convention (reflected 0xEDB88320, all ones
// at the start, inverted at the end).
uint32_t trace_crc32(uint32_t crc, const unsigned char *p, size_t len) {
  // Built once, safely also when threads meet here first.
  static const struct crc_table {
    uint32_t v[256];
    crc_table() {
      for (uint32_t i = 0; i < 256; ++i) {
        // Each table entry is the effect of eight single-bit steps on one byte value, so the main
        // loop can take a whole byte at a time.
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
          c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        v[i] = c;
      }
    }
  } crc_table_instance;
  const uint32_t *table = crc_table_instance.v;
  // Inverting on entry as well as on exit lets a caller pass one block's result as the crc of the
  // next block. Starting from 0, the nine bytes "123456789" give 0xcbf43926.
  crc = ~crc;
  for (size_t i = 0; i < len; ++i)
    crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

namespace {

// The CRC-32 of a whole file, or 0 when it cannot be read (reported).
uint32_t trace_elf_crc32_file(trace_state *state, int descriptor,
                              trace_error_callback error_callback,
                              void *data) {
  struct stat st;
  if (fstat(descriptor, &st) < 0) {
    error_callback(data, "fstat", errno);
    return 0;
  }
  // An empty file has no bytes to map. The CRC of no bytes is 0, as the two inversions cancel.
  if (st.st_size <= 0)
    return trace_crc32(0, nullptr, 0);
  trace_view file_view;
  if (!trace_view_map(state, descriptor, 0, static_cast<uint64_t>(st.st_size),
                      error_callback, data, &file_view))
    return 0;
  uint32_t crc =
      trace_crc32(0, static_cast<const unsigned char *>(file_view.data),
                   static_cast<size_t>(st.st_size));
  trace_view_release(state, &file_view, error_callback, data);
  return crc;
}

// A section name of the name table: its bytes up to the NUL, or an empty
// range when the table ends before the NUL.
struct name_ref {
  // Not NUL-terminated as far as users of this type may assume: the length decides, and a match
  // needs equal length, so ".debug_line" does not match ".debug_line_str".
  const char *p;
  size_t len;
  bool is(const char *s) const {
    size_t n = strlen(s);
    return n == len && memcmp(p, s, n) == 0;
  }
};

// Appends item at the tail without a lock. The item must be completely filled in, with a null
// next, before the call, because a concurrent reader can reach it as soon as the exchange
// succeeds; the release order makes its fields visible to that reader.
template <typename T>
bool list_append(trace_state *state, T **head, T *item) {
  T **pp = head;
  if (!state->threaded) {
    while (*pp != nullptr)
      pp = &(*pp)->next;
    *pp = item;
    return true;
  }
  for (;;) {
    T *cur = __atomic_load_n(pp, __ATOMIC_ACQUIRE);
    while (cur != nullptr) {
      pp = &cur->next;
      cur = __atomic_load_n(pp, __ATOMIC_ACQUIRE);
    }
    // The exchange succeeds only if the tail link is still null. When another thread has appended
    // first, the loop goes on from the same link, walks over the new items and tries again at the
    // new end, so neither item is lost.
    T *expected = nullptr;
    if (__atomic_compare_exchange_n(pp, &expected, item, false,
                                    __ATOMIC_RELEASE, __ATOMIC_RELAXED))
      return true;
  }
}

// Compares instead of subtracting, since the difference of two addresses need not fit in an int.
// Symbols at equal addresses compare as equal, so their relative order is not fixed here.
int symbol_compare(const void *a, const void *b) {
  auto *x = static_cast<const trace_elf_symbol *>(a);
  auto *y = static_cast<const trace_elf_symbol *>(b);
  if (x->address < y->address)
    return -1;
  if (x->address > y->address)
    return 1;
  return 0;
}

// Looks at the low four bits only, so callers pass byte >> 4 for the first digit and the whole
// byte for the second: 0xab gives 'a', then 'b'.
char hex_digit(unsigned v) { return "0123456789abcdef"[v & 0xf]; }

// Opens prefix + middle + link_name, quietly when it does not exist.
int trace_try_debug_path(trace_state *state, const char *prefix,
                         size_t prefix_len, const char *middle,
                         size_t middle_len, const char *link_name,
                         trace_error_callback error_callback, void *data) {
  // The three lengths plus one byte for the NUL, which the last memcpy brings along from
  // link_name. The prefix and middle are copied by length, so the prefix may be just the directory
  // part of a longer string.
  size_t link_len = strlen(link_name);
  size_t len = prefix_len + middle_len + link_len + 1;
  char *path =
      static_cast<char *>(trace_alloc(state, len, error_callback, data));
  if (path == nullptr)
    return -1;
  memcpy(path, prefix, prefix_len);
  memcpy(path + prefix_len, middle, middle_len);
  memcpy(path + prefix_len + middle_len, link_name, link_len + 1);
  // Passing this to trace_open_file tells it that a missing file is an expected outcome here; the
  // flag itself is not looked at, as a negative descriptor is enough for the caller to try the
  // next place.
  int does_not_exist;
  int descriptor = trace_open_file(path, error_callback, data, &does_not_exist);
  trace_free(state, path, len, error_callback, data);
  return descriptor;
}

}  // namespace

// Searches each published table in turn and stops at the first symbol whose range holds pc. When
// none does, the callback still runs once, with a null name and zero address and size, so a caller
// gets exactly one answer.
void trace_elf_symbol_lookup(trace_state *state, uintptr_t pc,
                             trace_symbol_callback callback,
                             trace_error_callback, void *data) {
  auto **head = reinterpret_cast<trace_elf_symbol_table **>(
      &state->symbol_lookup_data);
  for (trace_elf_symbol_table *t = trace_load(state, head); t != nullptr;
       t = trace_load(state, &t->next)) {
    // The candidates are the half-open range [lo, hi). A symbol at 0x1000 of size 0x20 covers
    // 0x1000 to 0x101f; a pc of 0x1020 moves lo past it. Subtracting only after pc < s.address has
    // failed keeps the difference from wrapping, and a symbol of size zero matches nothing.
    size_t lo = 0, hi = t->count;
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      const trace_elf_symbol &s = t->symbols[mid];
      if (pc < s.address)
        hi = mid;
      else if (pc - s.address >= s.size)
        lo = mid + 1;
      else {
        callback(data, pc, s.name, s.address, s.size);
        return;
      }
    }
  }
  callback(data, pc, nullptr, 0, 0);
}

// Installed as the lookup when no symbols were found. Its address also serves as a marker:
// trace_elf_no_debug_info compares against it to learn that there is nothing to fall back on.
void trace_elf_no_symbols(trace_state *, uintptr_t,
                          trace_symbol_callback,
                          trace_error_callback error_callback, void *data) {
  error_callback(data, "no symbol table in ELF executable", -1);
}

// Tries three places in order: the executable's directory, its .debug subdirectory, and the same
// directory below /usr/lib/debug. For /opt/bin/app and app.debug these are /opt/bin/app.debug,
// /opt/bin/.debug/app.debug and /usr/lib/debug//opt/bin/app.debug. Returns an open descriptor that
// the caller must close, or a negative value.
int trace_find_debug_file(trace_state *state, const char *exe_name,
                          const char *link_name,
                          trace_error_callback error_callback, void *data) {
  // Resolve the executable's symbolic links, so the debug file is looked for
  // beside the real file.
  char *resolved = nullptr;
  size_t resolved_size = 0;
  const char *name = exe_name;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    // Stops at the first name that is not a link or cannot be examined; the last name reached is
    // then used. A chain of links that leads back to itself ends after kMaxLinkHops rounds.
    if (lstat(name, &st) < 0 || !S_ISLNK(st.st_mode))
      break;
    char *buf = nullptr;
    size_t bufsize = 128;
    ssize_t got = -1;
    for (;;) {
      buf = static_cast<char *>(
          trace_alloc(state, bufsize, error_callback, data));
      if (buf == nullptr)
        break;
      got = readlink(name, buf, bufsize);
      // readlink neither adds a NUL nor reports truncation, so a result that fills the buffer may
      // be cut short. Requiring got < bufsize - 1 rules that out and leaves room for the NUL: with
      // 128 bytes, 126 is accepted, while 127 leads to a retry with 256.
      if (got < 0 || static_cast<size_t>(got) < bufsize - 1)
        break;
      trace_free(state, buf, bufsize, error_callback, data);
      buf = nullptr;
      if (bufsize >= kMaxLinkLength)
        break;
      bufsize *= 2;
    }
    if (buf == nullptr)
      break;
    if (got < 0) {
      trace_free(state, buf, bufsize, error_callback, data);
      break;
    }
    buf[got] = '\0';
    char *next;
    size_t next_size;
    const char *slash = strrchr(name, '/');
    // A relative target counts from the directory that holds the link, not from the working
    // directory. A link /opt/bin/app to ../lib/app becomes /opt/bin/../lib/app. With no slash in
    // the current name, the target can stand as it is.
    if (buf[0] != '/' && slash != nullptr) {
      size_t dirlen = static_cast<size_t>(slash - name) + 1;
      next_size = dirlen + static_cast<size_t>(got) + 1;
      next = static_cast<char *>(
          trace_alloc(state, next_size, error_callback, data));
      if (next == nullptr) {
        trace_free(state, buf, bufsize, error_callback, data);
        break;
      }
      memcpy(next, name, dirlen);
      memcpy(next + dirlen, buf, static_cast<size_t>(got) + 1);
      trace_free(state, buf, bufsize, error_callback, data);
    } else {
      next = buf;
      next_size = bufsize;
    }
    // The old name is freed only now, because name may point to it and was needed for the readlink
    // call and the directory copy above.
    if (resolved != nullptr)
      trace_free(state, resolved, resolved_size, error_callback, data);
    resolved = next;
    resolved_size = next_size;
    name = resolved;
  }

  const char *slash = strrchr(name, '/');
  // Includes the trailing slash, so a file name can be appended directly. It is 0 when the name
  // has no directory part, and the first two attempts are then relative to the working directory.
  size_t dirlen = slash != nullptr ? static_cast<size_t>(slash - name) + 1 : 0;
  static const char debug_dir[] = ".debug/";
  static const char system_dir[] = "/usr/lib/debug/";
  int descriptor = trace_try_debug_path(state, name, dirlen, "", 0, link_name,
                                        error_callback, data);
  if (descriptor < 0)
    descriptor = trace_try_debug_path(state, name, dirlen, debug_dir,
                                      sizeof debug_dir - 1, link_name,
                                      error_callback, data);
  if (descriptor < 0)
    descriptor = trace_try_debug_path(state, system_dir, sizeof system_dir - 1,
                                      name, dirlen, link_name, error_callback,
                                      data);
  if (resolved != nullptr)
    trace_free(state, resolved, resolved_size, error_callback, data);
  return descriptor;
}

// Stands in for the DWARF lookup while no file has supplied line data: it asks the symbol lookup
// for the function and lets the adapter pass that on in the form of a full frame.
int trace_elf_no_debug_info(trace_state *state, uintptr_t pc,
                            trace_frame_callback callback,
                            trace_error_callback error_callback, void *data) {
  trace_symbol_lookup lookup = trace_load(state, &state->symbol_lookup);
  if (lookup == nullptr || lookup == trace_elf_no_symbols) {
    error_callback(data, "no debug info in ELF executable", -1);
    return 0;
  }
  // The adapter lives on the stack, so the lookup must finish with it before returning. Its ret
  // starts at 0 and is read after the lookup, which carries the frame callback's result back
  // through a function that returns nothing.
  trace_syminfo_adapter adapter = {callback, error_callback, data, 0};
  lookup(state, pc, trace_syminfo_to_full, trace_syminfo_to_full_error,
         &adapter);
  return adapter.ret;
}

namespace {

// Position and state of one DWARF section. While compressed is set, data and size describe the
// bytes as stored in the file; after successful decompression they describe the new buffer
// instead. Only rows with present set take part.
struct section_row {
  uint64_t offset;
  uint64_t size;
  const unsigned char *data;
  int compressed;
  int present;
};

// Everything one reading of a file holds, so that every exit can give back
// what it took.
struct elf_reading {
  trace_state *state;
  trace_error_callback error_callback;
  void *data;
  elf_source src;
  trace_elf_view shdrs_view{}, names_view{}, symtab_view{}, strtab_view{};
  trace_elf_view buildid_view{}, debuglink_view{}, altlink_view{};
  trace_elf_view debug_view{};
  trace_elf_view split_views[DEBUG_MAX]{};
  // Set once published symbols hold names inside the string table; fail() must then leave
  // strtab_view mapped, since those symbols stay in the list even if a later step fails.
  bool keep_strtab = false;

  void release(trace_elf_view &v) {
    trace_elf_release_view(state, &v, error_callback, data);
  }
  void close_descriptor() {
    if (src.descriptor >= 0) {
      trace_close_file(src.descriptor, error_callback, data);
      src.descriptor = -1;
    }
  }
  // Common exit for failures: gives back every view still held, closes the descriptor and returns
  // 0, so callers can write return r.fail(). There is no destructor, so the other exits release or
  // keep things explicitly; a successful reading leaves its DWARF views in place.
  int fail() {
    release(shdrs_view);
    release(names_view);
    release(symtab_view);
    if (!keep_strtab)
      release(strtab_view);
    release(buildid_view);
    release(debuglink_view);
    release(altlink_view);
    release(debug_view);
    for (auto &v : split_views)
      release(v);
    close_descriptor();
    return 0;
  }
};

// Keeps elf_add_depth right on every return path of trace_elf_add, including the early ones.
struct depth_guard {
  depth_guard() { ++elf_add_depth; }
  ~depth_guard() { --elf_add_depth; }
};

}  // namespace

// Reads one ELF file from a descriptor, or from memory when that is not null. Returns 1 when done,
// 0 on failure, and -1 for a position-independent executable whose load address must be known
// first. The descriptor belongs to this function except when it returns -1, where it stays open
// for the caller.
int trace_elf_add(trace_state *state, const char *filename, int descriptor,
                  const unsigned char *memory, size_t memory_size,
                  uintptr_t base_address, trace_error_callback error_callback,
                  void *data, trace_fileline_lookup *fileline_fn,
                  int *found_sym, int *found_dwarf,
                  trace_dwarf_data **fileline_entry, int is_executable,
                  int is_debug_file, const char *with_buildid_data,
                  uint32_t with_buildid_size) {
  depth_guard guard;
  elf_reading r;
  r.state = state;
  r.error_callback = error_callback;
  r.data = data;
  r.src.descriptor = descriptor;
  r.src.memory = memory;
  r.src.memory_size = memory_size;
  r.src.file_size = memory_size;

  // A separate debug file shares its parent's flags, and the parent may already have set
  // found_sym, so only a main file starts them at zero.
  if (!is_debug_file) {
    *found_sym = 0;
    *found_dwarf = 0;
  }
  if (elf_add_depth > kMaxDebugFileDepth) {
    error_callback(data, "separate debug files nested too deeply", 0);
    return r.fail();
  }
  if (memory == nullptr) {
    struct stat st;
    if (fstat(descriptor, &st) < 0) {
      error_callback(data, "fstat", errno);
      return r.fail();
    }
    r.src.file_size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }

  // The file header.
  unsigned char ehdr[kEhdrSize];
  {
    trace_elf_view ehdr_view{};
    if (!trace_elf_get_view(state, r.src, 0, kEhdrSize, error_callback, data,
                            &ehdr_view))
      return r.fail();
    // Copied out so that the view can be released at once and the header fields stay readable
    // throughout.
    memcpy(ehdr, ehdr_view.view.data, kEhdrSize);
    trace_elf_release_view(state, &ehdr_view, error_callback, data);
  }
  if (memcmp(ehdr, "\177ELF", 4) != 0) {
    error_callback(data, "executable file is not ELF", 0);
    return r.fail();
  }
  if (ehdr[6] != 1) {
    error_callback(data, "executable file is unrecognized ELF version", 0);
    return r.fail();
  }
  // Checked before any wider field is read, because the layout of everything after the
  // identification bytes depends on the class.
  if (ehdr[4] != kElfClass) {
    error_callback(data, "executable file is unexpected ELF class", 0);
    return r.fail();
  }
  if (ehdr[5] != 1 && ehdr[5] != 2) {
    error_callback(data, "executable file has unknown endianness", 0);
    return r.fail();
  }
  const byte_order bo{ehdr[5] == 2};
  const int is_bigendian = bo.big;

  // A position-independent executable has addresses relative to a load base that is not known yet.
  // Returning directly, without fail(), leaves the descriptor open so that trace_elf_phdr_callback
  // can read the same file again with the real base.
  if (is_executable && bo.u16(ehdr + 16) == ET_DYN_TYPE)
    return -1;

  uint64_t shoff;
  uint64_t shnum;
  uint64_t shstrndx;
  if (kElfClass == 1) {
    shoff = bo.u32(ehdr + 32);
    shnum = bo.u16(ehdr + 48);
    shstrndx = bo.u16(ehdr + 50);
  } else {
    shoff = bo.u64(ehdr + 40);
    shnum = bo.u16(ehdr + 60);
    shstrndx = bo.u16(ehdr + 62);
  }
  // Counts and indexes too large for the 16-bit header fields are kept in section header 0: the
  // section count in its size and the name table's index in its link.
  if (shoff != 0 && (shnum == 0 || shstrndx == SHN_XINDEX_VALUE)) {
    trace_elf_view shdr0{};
    if (!trace_elf_get_view(state, r.src, shoff, kShdrSize, error_callback,
                            data, &shdr0))
      return r.fail();
    elf_section s0 = parse_section(bo, bytes(shdr0));
    trace_elf_release_view(state, &shdr0, error_callback, data);
    if (shnum == 0)
      shnum = s0.size;
    if (shstrndx == SHN_XINDEX_VALUE)
      shstrndx = s0.link;
    // Old binary tools wrote large section indexes 0x100 too high. With 70000 sections, an index
    // of 70050 is out of range and becomes 69794; the general range check below still applies to
    // the corrected value.
    if (shstrndx >= shnum && shstrndx >= 0x10000)
      shstrndx -= 0x100;
  }
  // Without section headers or a name table there is nothing to find by name. This ends the
  // reading without a report, unlike the malformed cases below.
  if (shnum == 0 || shstrndx == 0)
    return r.fail();
  if (shstrndx >= shnum) {
    error_callback(data, "ELF section name out of range", 0);
    return r.fail();
  }
  // Bounds the count before it is multiplied. A 64-bit product can wrap: 2^58 headers of 64 bytes
  // come to 0 and would pass the range check as an empty region.
  if (shnum > UINT32_MAX / kShdrSize) {
    error_callback(data, memory != nullptr ? "out of range for in-memory file"
                                           : "out of range for file",
                   0);
    return r.fail();
  }

  // Section headers 1 to shnum - 1 and the name table.
  if (shnum > 1 &&
      (shoff > UINT64_MAX - kShdrSize ||
       !trace_elf_get_view(state, r.src, shoff + kShdrSize,
                           (shnum - 1) * kShdrSize, error_callback, data,
                           &r.shdrs_view)))
    return r.fail();
  // Header 0 is not part of the view, so index 1 lies at its start. The index must be from 1 to
  // shnum - 1, and the lambda may be used only while shdrs_view is held.
  auto section = [&](uint64_t index) {
    return parse_section(bo, bytes(r.shdrs_view) + (index - 1) * kShdrSize);
  };
  const elf_section names_section = section(shstrndx);
  if (!trace_elf_get_view(state, r.src, names_section.offset,
                          names_section.size, error_callback, data,
                          &r.names_view))
    return r.fail();
  const char *names = static_cast<const char *>(r.names_view.view.data);
  const uint64_t names_size = names_section.size;

  section_row rows[DEBUG_MAX] = {};
  section_row zrows[DEBUG_MAX] = {};
  uint64_t symtab_index = 0, dynsym_index = 0;
  bool buildid_seen = false, debuglink_seen = false, altlink_seen = false;
  const unsigned char *buildid_data = nullptr;
  uint32_t buildid_size = 0;
  const char *debuglink_name = nullptr;
  uint32_t debuglink_crc = 0;
  bool debugdata_seen = false;
  uint64_t debugdata_offset = 0, debugdata_size = 0;
  const char *altlink_name = nullptr;
  const char *altlink_buildid = nullptr;
  uint32_t altlink_buildid_size = 0;

  // One pass over all sections only records where things are. Decisions wait until the loop has
  // ended, because sections may come in any order.
  for (uint64_t i = 1; i < shnum; ++i) {
    const elf_section s = section(i);
    if (s.type == SHT_SYMTAB_TYPE)
      symtab_index = i;
    else if (s.type == SHT_DYNSYM_TYPE)
      dynsym_index = i;
    if (s.name >= names_size) {
      error_callback(data, "ELF section name out of range", 0);
      return r.fail();
    }
    // The scan for the NUL is limited to what is left of the table. A length equal to that
    // remainder means that no NUL was found.
    name_ref name{names + s.name,
                  strnlen(names + s.name, names_size - s.name)};
    if (name.len == names_size - s.name)
      continue;  // no NUL inside the table: no name we know
    bool is_dwarf = false;
    for (int j = 0; j < DEBUG_MAX; ++j) {
      if (name.is(dwarf_section_names[j])) {
        // A section of this type occupies no bytes in the file, so its offset and size say nothing
        // about data to read. It is still recognized as DWARF, which keeps it from being compared
        // with the other names.
        if (s.type != SHT_NOBITS_TYPE) {
          rows[j] = {s.offset, s.size, nullptr,
                     (s.flags & SHF_COMPRESSED_FLAG) != 0, 1};
        }
        is_dwarf = true;
        break;
      }
      // Matches the old compressed names: for ".zdebug_info", skipping ".z" leaves "debug_info",
      // the same as ".debug_info" without its dot.
      if (name.len > 2 && name.p[0] == '.' && name.p[1] == 'z' &&
          name_ref{name.p + 2, name.len - 2}.is(dwarf_section_names[j] + 1)) {
        if (s.type != SHT_NOBITS_TYPE)
          zrows[j] = {s.offset, s.size, nullptr, 0, 1};
        is_dwarf = true;
        break;
      }
    }
    if (is_dwarf)
      continue;
    // The build-id matters for a main file, which may lead to a debug file, and for a file whose
    // expected build-id the caller supplied. A debug file opened by its build-id is given no
    // expected one, so it does not look itself up again.
    if ((!is_debug_file || with_buildid_data != nullptr) && !buildid_seen &&
        name.is(debug_names::kBuildIdSection)) {
      buildid_seen = true;
      if (!trace_elf_get_view(state, r.src, s.offset, s.size, error_callback,
                              data, &r.buildid_view))
        return r.fail();
      const unsigned char *note = bytes(r.buildid_view);
      // Three 4-byte fields (name size, content size, type) and a 4-byte owner name precede the
      // identifier. The section must hold exactly this one note, so a 20-byte identifier needs a
      // section of 36 bytes. The size test comes first because the fixed part is read at once.
      if (s.size >= 16) {
        uint32_t namesz = bo.u32(note);
        uint32_t descsz = bo.u32(note + 4);
        uint32_t type = bo.u32(note + 8);
        if (type == NT_BUILD_ID_TYPE && namesz == 4 &&
            memcmp(note + 12, debug_names::kBuildIdOwner, 4) == 0 &&
            s.size == 16 + uint64_t{descsz}) {
          buildid_data = note + 16;
          buildid_size = descsz;
        }
      }
      // The caller asked for a particular build. Lengths are compared before the bytes, so memcmp
      // stays inside both buffers; a mismatch rejects the file without a report.
      if (with_buildid_size != 0 &&
          (buildid_data == nullptr || buildid_size != with_buildid_size ||
           memcmp(buildid_data, with_buildid_data, buildid_size) != 0))
        return r.fail();
    } else if (!is_debug_file && !debuglink_seen &&
               name.is(debug_names::kDebugLinkSection)) {
      debuglink_seen = true;
      if (!trace_elf_get_view(state, r.src, s.offset, s.size, error_callback,
                              data, &r.debuglink_view))
        return r.fail();
      const char *text = static_cast<const char *>(r.debuglink_view.view.data);
      size_t len = strnlen(text, s.size);
      // The name, its NUL, padding to a 4-byte boundary, then the CRC.
      uint64_t crc_offset = (uint64_t{len} + 1 + 3) & ~uint64_t{3};
      if (len < s.size && crc_offset + 4 <= s.size) {
        debuglink_name = text;
        debuglink_crc = bo.u32(bytes(r.debuglink_view) + crc_offset);
      }
    } else if (!altlink_seen && name.is(debug_names::kDebugAltLinkSection)) {
      altlink_seen = true;
      if (!trace_elf_get_view(state, r.src, s.offset, s.size, error_callback,
                              data, &r.altlink_view))
        return r.fail();
      const char *text = static_cast<const char *>(r.altlink_view.view.data);
      size_t len = strnlen(text, s.size);
      // The file name and its NUL are followed directly by the raw build-id, without padding. In a
      // section of 40 bytes with a 19-byte name, the identifier starts at byte 20 and has 20
      // bytes.
      if (len < s.size) {
        altlink_name = text;
        altlink_buildid = text + len + 1;
        altlink_buildid_size = static_cast<uint32_t>(s.size - len - 1);
      }
    } else if (!debugdata_seen && name.is(debug_names::kDebugDataSection)) {
      debugdata_seen = true;  // the xz-compressed mini debug information
      debugdata_offset = s.offset;
      debugdata_size = s.size;
    }
  }

  // Symbols.
  uint64_t sym_index = symtab_index != 0 ? symtab_index : dynsym_index;
  if (!is_debug_file && sym_index != 0) {
    const elf_section symtab = section(sym_index);
    if (symtab.link == 0 || symtab.link >= shnum) {
      error_callback(data, "ELF symbol table strtab link out of range", 0);
      return r.fail();
    }
    const elf_section strtab = section(symtab.link);
    if (!trace_elf_get_view(state, r.src, symtab.offset, symtab.size,
                            error_callback, data, &r.symtab_view) ||
        !trace_elf_get_view(state, r.src, strtab.offset, strtab.size,
                            error_callback, data, &r.strtab_view))
      return r.fail();
    const unsigned char *syms = bytes(r.symtab_view);
    const char *strings = static_cast<const char *>(r.strtab_view.view.data);
    // The division drops a trailing piece smaller than one symbol, so the loops stay within the
    // view.
    size_t count = static_cast<size_t>(symtab.size / kSymSize);
    size_t kept = 0;
    for (size_t k = 0; k < count; ++k) {
      const unsigned char *sym = syms + k * kSymSize;
      unsigned char info = kElfClass == 1 ? sym[12] : sym[4];
      uint16_t shndx = bo.u16(kElfClass == 1 ? sym + 14 : sym + 6);
      int type = info & 0xf;
      // Keeps data objects (1) and functions (2) that are defined in this file; section index 0
      // marks a symbol defined elsewhere. The filling loop below must use the same test, as this
      // count sets the size of its array.
      if ((type == 1 || type == 2) && shndx != 0)
        ++kept;
    }
    trace_elf_symbol *table = nullptr;
    size_t table_size = kept * sizeof(trace_elf_symbol);
    if (kept > 0) {
      table = static_cast<trace_elf_symbol *>(
          trace_alloc(state, table_size, error_callback, data));
      if (table == nullptr)
        return r.fail();
    }
    size_t n = 0;
    for (size_t k = 0; k < count && n < kept; ++k) {
      const unsigned char *sym = syms + k * kSymSize;
      unsigned char info = kElfClass == 1 ? sym[12] : sym[4];
      uint16_t shndx = bo.u16(kElfClass == 1 ? sym + 14 : sym + 6);
      int type = info & 0xf;
      if (!((type == 1 || type == 2) && shndx != 0))
        continue;
      uint32_t name_off = bo.u32(sym);
      // Names are later used as C strings straight from the table, so the offset must lie inside
      // it and a NUL must follow before its end. One bad name rejects the file, before any of its
      // symbols are published.
      if (name_off >= strtab.size ||
          strnlen(strings + name_off, strtab.size - name_off) ==
              strtab.size - name_off) {
        error_callback(data, "symbol string index out of range", 0);
        trace_free(state, table, table_size, error_callback, data);
        return r.fail();
      }
      uint64_t value = kElfClass == 1 ? bo.u32(sym + 4) : bo.u64(sym + 8);
      uint64_t size = kElfClass == 1 ? bo.u32(sym + 8) : bo.u64(sym + 16);
      table[n].name = strings + name_off;
      table[n].address = static_cast<uintptr_t>(value) + base_address;
      table[n].size = static_cast<uintptr_t>(size);
      ++n;
    }
    // The lookup's binary search depends on this order, so the table must be sorted before
    // list_append makes it reachable.
    trace_sort(table, n, sizeof(trace_elf_symbol), symbol_compare);
    auto *entry = static_cast<trace_elf_symbol_table *>(trace_alloc(
        state, sizeof(trace_elf_symbol_table), error_callback, data));
    if (entry == nullptr) {
      trace_free(state, table, table_size, error_callback, data);
      return r.fail();
    }
    // next must be null before publication, since readers and other appenders take it as the end
    // of the list. An entry with no symbols is still added and counts as found.
    entry->next = nullptr;
    entry->symbols = table;
    entry->count = n;
    list_append(state,
                reinterpret_cast<trace_elf_symbol_table **>(
                    &state->symbol_lookup_data),
                entry);
    r.release(r.symtab_view);
    r.keep_strtab = true;  // the names point into it
    *found_sym = 1;
  }

  // Section headers and names are not used beyond this point. The views for the build-id and both
  // links stay, as the pointers collected in the loop still lead into them.
  r.release(r.shdrs_view);
  r.release(r.names_view);

  // A separate debug file named by the build-id.
  if (buildid_data != nullptr && buildid_size > 0) {
    static const char prefix[] = "/usr/lib/debug/.build-id/";
    static const char suffix[] = ".debug";
    // Room for the prefix, two digits per byte, one slash and the suffix with its NUL. For 20
    // bytes that is 25 + 40 + 1 + 7 = 73. The first byte names the directory and the rest the
    // file, so ab cd ... becomes ab/cd... .
    size_t len = sizeof prefix - 1 + 2 * buildid_size + 1 + sizeof suffix;
    char *path =
        static_cast<char *>(trace_alloc(state, len, error_callback, data));
    if (path == nullptr)
      return r.fail();
    char *t = path;
    memcpy(t, prefix, sizeof prefix - 1);
    t += sizeof prefix - 1;
    *t++ = hex_digit(buildid_data[0] >> 4);
    *t++ = hex_digit(buildid_data[0]);
    *t++ = '/';
    for (uint32_t k = 1; k < buildid_size; ++k) {
      *t++ = hex_digit(buildid_data[k] >> 4);
      *t++ = hex_digit(buildid_data[k]);
    }
    memcpy(t, suffix, sizeof suffix);
    int does_not_exist;
    int d = trace_open_file(path, error_callback, data, &does_not_exist);
    trace_free(state, path, len, error_callback, data);
    if (d >= 0) {
      r.release(r.buildid_view);
      r.release(r.debuglink_view);
      r.release(r.altlink_view);
      // The debug file replaces this file's own DWARF data: its result is returned as it is, and
      // its sections are placed at this file's base address. It is read as a debug file, so its
      // symbol table is not listed a second time. The nested call takes over d.
      int ret = trace_elf_add(state, "", d, nullptr, 0, base_address,
                              error_callback, data, fileline_fn, found_sym,
                              found_dwarf, nullptr, 0, 1, nullptr, 0);
      r.close_descriptor();
      return ret;
    }
  }

  // A separate debug file named by the debug link, checked by its CRC-32.
  if (debuglink_name != nullptr && filename != nullptr) {
    int d = trace_find_debug_file(state, filename, debuglink_name,
                                  error_callback, data);
    if (d >= 0) {
      bool ok = debuglink_crc == 0 ||
                trace_elf_crc32_file(state, d, error_callback, data) ==
                    debuglink_crc;
      if (ok) {
        r.release(r.buildid_view);
        r.release(r.debuglink_view);
        r.release(r.altlink_view);
        int ret = trace_elf_add(state, "", d, nullptr, 0, base_address,
                                error_callback, data, fileline_fn, found_sym,
                                found_dwarf, nullptr, 0, 1, nullptr, 0);
        r.close_descriptor();
        return ret;
      }
      // The name matched but the contents belong to another build, whose line data would not fit
      // this code. The search goes no further, and the reading continues with this file's own
      // sections.
      trace_close_file(d, error_callback, data);
    }
  }

  // The alternate debug file, whose DWARF data this file's may refer to.
  trace_dwarf_data *alt_dwarf = nullptr;
  if (altlink_name != nullptr && filename != nullptr) {
    int d = trace_find_debug_file(state, filename, altlink_name,
                                  error_callback, data);
    if (d >= 0) {
      int alt_found_sym = 0, alt_found_dwarf = 0;
      // altlink_buildid points into altlink_view, so that view can be released only after this
      // call. The flags are separate because the alternate file alone does not mean that line data
      // was found. If it fails with 0, alt_dwarf stays null and reading goes on without it.
      int ret = trace_elf_add(state, filename, d, nullptr, 0, base_address,
                              error_callback, data, fileline_fn,
                              &alt_found_sym, &alt_found_dwarf, &alt_dwarf, 0,
                              1, altlink_buildid, altlink_buildid_size);
      if (ret < 0)
        return r.fail(), ret;
    }
  }
  r.release(r.buildid_view);
  r.release(r.debuglink_view);
  r.release(r.altlink_view);

  // The mini debug information: a small ELF file of symbols, read from
  // memory in place of this file's own debug data.
  if (debugdata_seen) {
    trace_elf_view view{};
    if (!trace_elf_get_view(state, r.src, debugdata_offset, debugdata_size,
                            error_callback, data, &view))
      return r.fail();
    // Symbol names found in the decompressed file point into this buffer, so it must stay
    // allocated after the nested reading. If decompression gives no buffer, the file's own DWARF
    // sections are used below.
    unsigned char *mini = nullptr;
    size_t mini_size = 0;
    int ok = trace_xz_decompress(state, bytes(view),
                                 static_cast<size_t>(debugdata_size),
                                 error_callback, data, &mini, &mini_size);
    trace_elf_release_view(state, &view, error_callback, data);
    if (ok && mini != nullptr) {
      // Flags of its own, OR-ed in: reading it as a main file clears the
      // flags it is given, and this file's own symbols are already listed.
      int mini_sym = 0, mini_dwarf = 0;
      int ret = trace_elf_add(state, filename, -1, mini, mini_size,
                              base_address, error_callback, data, fileline_fn,
                              &mini_sym, &mini_dwarf, nullptr, 0, 0, nullptr,
                              0);
      *found_sym |= mini_sym;
      *found_dwarf |= mini_dwarf;
      if (ret >= 0)
        r.close_descriptor();
      return ret;
    }
  }

  // The DWARF sections: one view over all of them when they lie close
  // together, else one each.  An old ".z" section is used only where its
  // standard one is absent.
  for (int j = 0; j < DEBUG_MAX; ++j)
    if (rows[j].present)
      zrows[j].present = 0;
  // min_offset and max_end enclose all the sections present, and total adds up their sizes.
  // Sections at 0x1000 (size 0x500) and 0x2000 (size 0x100) give a span of 0x1100 and a total of
  // 0x600.
  uint64_t min_offset = UINT64_MAX, max_end = 0, total = 0;
  bool any = false;
  for (section_row *table : {rows, zrows}) {
    for (int j = 0; j < DEBUG_MAX; ++j) {
      const section_row &row = table[j];
      if (!row.present)
        continue;
      any = true;
      uint64_t end = row.offset + row.size;
      if (end < row.offset) {
        error_callback(data, memory != nullptr
                                 ? "out of range for in-memory file"
                                 : "out of range for file",
                       0);
        return r.fail();
      }
      min_offset = row.offset < min_offset ? row.offset : min_offset;
      max_end = end > max_end ? end : max_end;
      total += row.size;
    }
  }
  // A file without DWARF sections is still read successfully; found_dwarf is simply left as it
  // was, and symbols already published stay usable.
  if (!any) {
    r.close_descriptor();
    return 1;
  }
  uint64_t span = max_end - min_offset;
  // One view is used when the span is below 512 MiB, or when the gaps between sections waste less
  // than 64 KiB. Only large files with widely scattered sections get separate views, so that
  // little unrelated data is mapped.
  if (span < 0x20000000 || span < total + 0x10000) {
    if (!trace_elf_get_view(state, r.src, min_offset, span, error_callback,
                            data, &r.debug_view))
      return r.fail();
    for (section_row *table : {rows, zrows})
      for (int j = 0; j < DEBUG_MAX; ++j)
        if (table[j].present)
          table[j].data = bytes(r.debug_view) + (table[j].offset - min_offset);
  } else {
    for (int j = 0; j < DEBUG_MAX; ++j) {
      section_row &row = rows[j].present ? rows[j] : zrows[j];
      if (!row.present)
        continue;
      if (!trace_elf_get_view(state, r.src, row.offset, row.size,
                              error_callback, data, &r.split_views[j]))
        return r.fail();
      row.data = bytes(r.split_views[j]);
    }
  }
  if (r.src.descriptor >= 0) {
    int d = r.src.descriptor;
    // Cleared before the close, so that fail() does not close the same descriptor again if the
    // close reports an error. The views remain usable without the descriptor.
    r.src.descriptor = -1;
    if (!trace_close_file(d, error_callback, data))
      return r.fail();
  }

  // Compressed sections are decompressed into buffers of their own; one
  // that cannot be decompressed is left absent.
  void *zwork = nullptr, *cwork = nullptr;
  // Returns whichever work buffers were allocated and clears the pointers, so it can be called on
  // every exit. Each buffer is allocated only when the first section needs it and is then reused
  // for the rest.
  auto give_back_work = [&]() {
    if (zwork != nullptr)
      trace_free(state, zwork, TRACE_ZLIB_WORK_SIZE, error_callback, data);
    if (cwork != nullptr)
      trace_free(state, cwork, TRACE_ZLIB_COMPRESSED_WORK_SIZE, error_callback,
                 data);
    zwork = cwork = nullptr;
  };
  for (int j = 0; j < DEBUG_MAX; ++j) {
    if (!zrows[j].present)
      continue;
    if (zwork == nullptr) {
      zwork = trace_alloc(state, TRACE_ZLIB_WORK_SIZE, error_callback, data);
      if (zwork == nullptr)
        return r.fail();
    }
    unsigned char *out;
    size_t out_size;
    if (!trace_zdebug_uncompress(state, zrows[j].data,
                                 static_cast<size_t>(zrows[j].size), zwork,
                                 error_callback, data, &out, &out_size)) {
      give_back_work();
      return r.fail();
    }
    // The call can succeed without producing a buffer; the section then stays absent. Otherwise
    // the result takes the standard section's row, which is free because zrows was cleared
    // wherever a standard one exists, and with compressed at 0 the next loop passes over it.
    if (out != nullptr)
      rows[j] = {zrows[j].offset, out_size, out, 0, 1};
    zrows[j].present = 0;
  }
  // The compression header of the running class: type, size, alignment.
  const size_t chdr_size = kElfClass == 1 ? 12 : 24;
  for (int j = 0; j < DEBUG_MAX; ++j) {
    section_row &row = rows[j];
    if (!row.present || !row.compressed)
      continue;
    row.compressed = 0;
    // Checked before any header field is read. It also keeps the subtraction of chdr_size from
    // wrapping and ensures that the last four bytes read for the checksum lie inside the section.
    if (row.size < chdr_size) {
      row.present = 0;
      continue;
    }
    uint32_t type = bo.u32(row.data);
    uint64_t size = kElfClass == 1 ? bo.u32(row.data + 4) : bo.u64(row.data + 8);
    // The size comes from the file and sets an allocation, so a section that claims more than 32
    // bits can express is dropped rather than attempted.
    if (size > UINT32_MAX) {
      row.present = 0;
      continue;
    }
    if (cwork == nullptr) {
      cwork = trace_alloc(state, TRACE_ZLIB_COMPRESSED_WORK_SIZE,
                          error_callback, data);
      if (cwork == nullptr) {
        give_back_work();
        return r.fail();
      }
    }
    // At least one byte, so that an empty section also gets a buffer of its own. The same value
    // must go to trace_free, which is why it is kept apart from size.
    size_t alloc_size = size > 0 ? static_cast<size_t>(size) : 1;
    auto *out = static_cast<unsigned char *>(
        trace_alloc(state, alloc_size, error_callback, data));
    if (out == nullptr) {
      give_back_work();
      return r.fail();
    }
    bool ok = false;
    // Type 1 is a zlib stream, whose last four bytes are an Adler-32 checksum of the output; both
    // the inflation and the checksum must succeed. Type 2 is zstd. With any other type ok stays
    // false and the section is dropped.
    if (type == 1)
      ok = trace_zlib_inflate(row.data + chdr_size,
                              static_cast<size_t>(row.size) - chdr_size, cwork,
                              out, static_cast<size_t>(size)) &&
           trace_adler32_check(row.data + row.size - 4, out,
                               static_cast<size_t>(size));
    else if (type == 2)
      ok = trace_zstd_decompress(row.data + chdr_size,
                                 static_cast<size_t>(row.size) - chdr_size,
                                 cwork, out, static_cast<size_t>(size));
    if (ok) {
      row.data = out;
      row.size = size;
    } else {
      trace_free(state, out, alloc_size, error_callback, data);
      row.present = 0;
    }
  }
  give_back_work();
  // A view that no section points into any more is given back.
  if (r.debug_view.mapped) {
    // Decompressed sections now point to their own buffers. If all of them did, nothing refers to
    // the mapping; a single section still stored plainly keeps the whole view.
    const unsigned char *vs = bytes(r.debug_view);
    bool used = false;
    for (const section_row &row : rows)
      if (row.present && row.data >= vs && row.data < vs + span)
        used = true;
    if (!used)
      r.release(r.debug_view);
  }

  trace_dwarf_sections sections;
  for (int j = 0; j < DEBUG_MAX; ++j) {
    // An absent section is passed on as a null pointer with size 0, whatever its row still holds
    // from an abandoned decompression.
    sections.data[j] = rows[j].present ? rows[j].data : nullptr;
    sections.size[j] = rows[j].present ? static_cast<size_t>(rows[j].size) : 0;
  }
  if (!trace_dwarf_add(state, base_address, &sections, is_bigendian, alt_dwarf,
                       error_callback, data, fileline_fn, fileline_entry))
    return r.fail();
  *found_dwarf = 1;
  return 1;
}

namespace {

// Carried through dl_iterate_phdr to each callback. exe_descriptor holds the executable while it
// still waits to be read, and is -1 once it has been taken, closed, or was read before the
// iteration.
struct phdr_data {
  trace_state *state;
  trace_error_callback error_callback;
  void *data;
  trace_fileline_lookup *fileline_fn;
  int *found_sym;
  int *found_dwarf;
  const char *exe_filename;
  int exe_descriptor;
};

// Reads one loaded object at its real load address. It returns 0 on every path, as any other value
// would stop dl_iterate_phdr; an object that cannot be opened or read therefore does not keep the
// later ones from being tried.
int trace_elf_phdr_callback(struct dl_phdr_info *info, size_t, void *vdata) {
  auto *pd = static_cast<phdr_data *>(vdata);
  const char *filename;
  int descriptor;
  if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') {
    // An empty name stands for the main program, but other objects, such as the kernel's, may have
    // one too. Only the first takes the descriptor; later ones, or the program itself when it was
    // already read, find -1 and are skipped.
    if (pd->exe_descriptor == -1)
      return 0;
    filename = pd->exe_filename;
    descriptor = pd->exe_descriptor;
    pd->exe_descriptor = -1;
  } else {
    // A named object has come while the executable's descriptor is still waiting, so it is given
    // up here instead of being held for the rest of the iteration.
    if (pd->exe_descriptor != -1) {
      trace_close_file(pd->exe_descriptor, pd->error_callback, pd->data);
      pd->exe_descriptor = -1;
    }
    filename = info->dlpi_name;
    int does_not_exist;
    descriptor = trace_open_file(info->dlpi_name, pd->error_callback,
                                 pd->data, &does_not_exist);
    if (descriptor < 0)
      return 0;
  }
  // Fresh for each object, because trace_elf_add clears the flags it is given; the shared ones are
  // only ever raised, so an object without symbols or DWARF data cannot undo what an earlier one
  // found.
  int found_sym = 0, found_dwarf = 0;
  trace_fileline_lookup elf_fileline_fn = trace_elf_no_debug_info;
  if (trace_elf_add(pd->state, filename, descriptor, nullptr, 0,
                    info->dlpi_addr, pd->error_callback, pd->data,
                    &elf_fileline_fn, &found_sym, &found_dwarf, nullptr, 0, 0,
                    nullptr, 0) == 1) {
    if (found_sym)
      *pd->found_sym = 1;
    if (found_dwarf) {
      *pd->found_dwarf = 1;
      *pd->fileline_fn = elf_fileline_fn;
    }
  }
  return 0;
}

}  // namespace

// Reads the executable first, then the shared libraries, and then installs the lookups. A result
// of 0 for the executable ends the setup; failures in libraries do not.
int trace_elf_initialize(trace_state *state, const char *filename,
                         int descriptor, trace_error_callback error_callback,
                         void *data, trace_fileline_lookup *fileline_fn) {
  int found_sym = 0, found_dwarf = 0;
  trace_fileline_lookup elf_fileline_fn = trace_elf_no_debug_info;
  int ret = trace_elf_add(state, filename, descriptor, nullptr, 0, 0,
                          error_callback, data, &elf_fileline_fn, &found_sym,
                          &found_dwarf, nullptr, 1, 0, nullptr, 0);
  if (ret == 0)
    return 0;

  phdr_data pd;
  pd.state = state;
  pd.error_callback = error_callback;
  pd.data = data;
  pd.fileline_fn = &elf_fileline_fn;
  pd.found_sym = &found_sym;
  pd.found_dwarf = &found_dwarf;
  pd.exe_filename = filename;
  // After -1 the executable is still unread and its descriptor open, so both pass to the callback;
  // after 1 the descriptor is already closed.
  pd.exe_descriptor = ret < 0 ? descriptor : -1;
  dl_iterate_phdr(trace_elf_phdr_callback, &pd);
  // Still set only if no callback took or closed it, for instance when there was nothing to
  // iterate over.
  if (pd.exe_descriptor != -1)
    trace_close_file(pd.exe_descriptor, error_callback, data);

  if (found_sym) {
    trace_store(state, &state->symbol_lookup, &trace_elf_symbol_lookup);
  } else if (!state->threaded) {
    if (state->symbol_lookup == nullptr)
      state->symbol_lookup = trace_elf_no_symbols;
  } else {
    // Installs the reporting stub only where no lookup is set, in one atomic step, so it cannot
    // overwrite a working lookup that another thread has just stored.
    trace_symbol_lookup expected = nullptr;
    trace_symbol_lookup none = trace_elf_no_symbols;
    __atomic_compare_exchange_n(&state->symbol_lookup, &expected, none, false,
                                __ATOMIC_RELEASE, __ATOMIC_RELAXED);
  }

  // A working line lookup that is already in the state is kept; the one found here, or the
  // fallback to symbols, is handed back only when there is none.
  trace_fileline_lookup current = trace_load(state, &state->fileline_lookup);
  if (current != nullptr && current != trace_elf_no_debug_info)
    *fileline_fn = current;
  else
    *fileline_fn = elf_fileline_fn;
  return 1;
}
