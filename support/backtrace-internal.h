// What the symbolizer's files share: the heap, vectors, files and views,
// the ELF reader's entry points, and the DWARF reader's records.
#pragma once

#include "support/backtrace.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- state

int trace_fileline_init(trace_state *state, trace_error_callback error_callback,
                        void *data);

// Turns a symbol answer into one frame (no file, line 0, the symbol name).
struct trace_syminfo_adapter {
  trace_frame_callback callback;
  trace_error_callback error_callback;
  void *data;
  int ret;
};
void trace_syminfo_to_full(void *adapter, uintptr_t pc, const char *symname,
                           uintptr_t symval, uintptr_t symsize);
void trace_syminfo_to_full_error(void *adapter, const char *msg, int errnum);

// Loads and stores of the shared fields: acquire/release when threaded.
template <typename T> T trace_load(const trace_state *state, T *slot) {
  return state->threaded ? __atomic_load_n(slot, __ATOMIC_ACQUIRE) : *slot;
}
template <typename T> void trace_store(trace_state *state, T *slot, T value) {
  if (state->threaded)
    __atomic_store_n(slot, value, __ATOMIC_RELEASE);
  else
    *slot = value;
}

// ----------------------------------------------------------------- heap

void *trace_alloc(trace_state *state, size_t size,
                  trace_error_callback error_callback, void *data);
void trace_free(trace_state *state, void *p, size_t size,
                trace_error_callback error_callback, void *data);
void trace_free_list_add(trace_state *state, void *p, size_t size);

// A growable byte vector on the heap.  A zeroed vector is empty.
struct trace_vector {
  void *base;
  size_t size;   // bytes in use
  size_t spare;  // bytes allocated after them, not yet used
};
void *trace_vector_grow(trace_state *state, size_t size,
                        trace_error_callback error_callback, void *data,
                        trace_vector *vec);
void *trace_vector_finish(trace_state *state, trace_vector *vec);
int trace_vector_release(trace_state *state, trace_vector *vec,
                         trace_error_callback error_callback, void *data);

int trace_open_file(const char *filename, trace_error_callback error_callback,
                    void *data, int *does_not_exist);
int trace_close_file(int descriptor, trace_error_callback error_callback,
                     void *data);

// A read-only mapped region of a file.
struct trace_view {
  const void *data;  // the first byte asked for
  void *map_base;    // page-aligned start of the mapping
  size_t map_len;
};
int trace_view_map(trace_state *state, int descriptor, uint64_t offset,
                   uint64_t size, trace_error_callback error_callback,
                   void *data, trace_view *view);
void trace_view_release(trace_state *state, trace_view *view,
                        trace_error_callback error_callback, void *data);

void trace_sort(void *base, size_t count, size_t size,
                int (*compare)(const void *, const void *));

// ------------------------------------------------------------------ ELF

int trace_elf_initialize(trace_state *state, const char *filename,
                         int descriptor, trace_error_callback error_callback,
                         void *data, trace_fileline_lookup *fileline_fn);

struct trace_dwarf_data;

// Reads one ELF file, from descriptor (memory null) or from memory holding
// the whole file (descriptor -1).  Returns 1, 0 on failure, or -1 when
// is_executable is set and the file is position independent (the descriptor
// then stays open).  Otherwise the descriptor is closed before returning.
int trace_elf_add(trace_state *state, const char *filename, int descriptor,
                  const unsigned char *memory, size_t memory_size,
                  uintptr_t base_address, trace_error_callback error_callback,
                  void *data, trace_fileline_lookup *fileline_fn,
                  int *found_sym, int *found_dwarf,
                  trace_dwarf_data **fileline_entry, int is_executable,
                  int is_debug_file, const char *with_buildid_data,
                  uint32_t with_buildid_size);

void trace_elf_symbol_lookup(trace_state *state, uintptr_t pc,
                             trace_symbol_callback callback,
                             trace_error_callback error_callback, void *data);
void trace_elf_no_symbols(trace_state *state, uintptr_t pc,
                          trace_symbol_callback callback,
                          trace_error_callback error_callback, void *data);
int trace_elf_no_debug_info(trace_state *state, uintptr_t pc,
                            trace_frame_callback callback,
                            trace_error_callback error_callback, void *data);
int trace_find_debug_file(trace_state *state, const char *exe_name,
                          const char *link_name,
                          trace_error_callback error_callback, void *data);

// ----------------------------------------------------------------- zlib

// Work areas the caller supplies: for old-style ".zdebug" sections, and for
// sections with the compressed-section flag.
constexpr size_t TRACE_ZLIB_WORK_SIZE = 5044;
constexpr size_t TRACE_ZLIB_COMPRESSED_WORK_SIZE = 16384;

// Inflates a zlib stream (or several back to back) into exactly output_len
// bytes; 1 on success.
int trace_zlib_inflate(const unsigned char *input, size_t input_len,
                       void *work, unsigned char *output, size_t output_len);
// Builds a decoding table (768 entries) from count code lengths; 0 when
// the lengths cannot form one.
int trace_zlib_build_table(const unsigned char *lengths, size_t count,
                           uint16_t *table);
int trace_adler32_check(const unsigned char *stored, const unsigned char *data,
                        size_t length);
// Decompresses a ".zdebug" section; *out stays null when the section is not
// usable.  0 only when memory failed.
int trace_zdebug_uncompress(trace_state *state, const unsigned char *section,
                            size_t section_size, void *work,
                            trace_error_callback error_callback, void *data,
                            unsigned char **out, size_t *out_size);
int trace_zdebug_uncompress_alloc(trace_state *state,
                                  const unsigned char *section,
                                  size_t section_size,
                                  trace_error_callback error_callback,
                                  void *data, unsigned char **out,
                                  size_t *out_size);

// ------------------------------------------------------------- Zstandard

// Decodes one single-segment Zstandard frame into exactly output_len bytes
// (work: TRACE_ZLIB_COMPRESSED_WORK_SIZE bytes); 1 on success.
int trace_zstd_decompress(const unsigned char *in, size_t in_len, void *work,
                          unsigned char *out, size_t out_len);
int trace_zstd_decompress_alloc(trace_state *state, const unsigned char *in,
                                size_t in_len,
                                trace_error_callback error_callback,
                                void *data, unsigned char *out,
                                size_t out_len);

// ------------------------------------------------------------------- xz

// The CRC-32 of the debug-link convention and of xz (reflected 0xEDB88320);
// crc 0 to start.
uint32_t trace_crc32(uint32_t crc, const unsigned char *p, size_t len);
// Decompresses one xz stream with one LZMA2 block into a new heap buffer;
// 1 on success (an empty stream gives a null buffer of length 0).
int trace_xz_decompress(trace_state *state, const unsigned char *in,
                        size_t in_len, trace_error_callback error_callback,
                        void *data, unsigned char **out_ptr,
                        size_t *out_len_ptr);
int trace_xz_decompress_entry(trace_state *state, const unsigned char *in,
                              size_t in_len,
                              trace_error_callback error_callback, void *data,
                              unsigned char **out_ptr, size_t *out_len_ptr);

// ---------------------------------------------------------------- DWARF

enum trace_dwarf_section {
  DEBUG_INFO,
  DEBUG_LINE,
  DEBUG_ABBREV,
  DEBUG_RANGES,
  DEBUG_STR,
  DEBUG_ADDR,
  DEBUG_STR_OFFSETS,
  DEBUG_LINE_STR,
  DEBUG_RNGLISTS,
  DEBUG_MAX
};

struct trace_dwarf_sections {
  const unsigned char *data[DEBUG_MAX];
  size_t size[DEBUG_MAX];
};

// A bounded reading cursor: never reads past its section, reports its first
// overrun once and then delivers zeros.
struct trace_dwarf_buf {
  const char *name;
  const unsigned char *start;
  const unsigned char *pos;
  size_t left;
  int is_bigendian;
  trace_error_callback error_callback;
  void *data;
  int reported_underflow;
};

// Points BUF at LEFT bytes from POS of the section NAME that begins at START.
void trace_dwarf_buf_init(trace_dwarf_buf *buf, const char *name,
                          const unsigned char *start, const unsigned char *pos,
                          size_t left, int is_bigendian,
                          trace_error_callback error_callback, void *data);
void trace_dwarf_buf_error(trace_dwarf_buf *buf, const char *msg, int errnum);
unsigned char trace_dwarf_read_byte(trace_dwarf_buf *buf);
uint16_t trace_dwarf_read_uint16(trace_dwarf_buf *buf);
uint32_t trace_dwarf_read_uint24(trace_dwarf_buf *buf);
uint32_t trace_dwarf_read_uint32(trace_dwarf_buf *buf);
uint64_t trace_dwarf_read_uint64(trace_dwarf_buf *buf);
uint64_t trace_dwarf_read_offset(trace_dwarf_buf *buf, int is_dwarf64);
uint64_t trace_dwarf_read_uleb128(trace_dwarf_buf *buf);
int64_t trace_dwarf_read_sleb128(trace_dwarf_buf *buf);
int trace_dwarf_advance(trace_dwarf_buf *buf, size_t count);
uint64_t trace_dwarf_read_address(trace_dwarf_buf *buf, int addrsize);

enum trace_attr_kind {
  ATTR_VAL_NONE,
  ATTR_VAL_ADDRESS,
  ATTR_VAL_ADDRESS_INDEX,
  ATTR_VAL_UINT,
  ATTR_VAL_SINT,
  ATTR_VAL_STRING,
  ATTR_VAL_STRING_INDEX,
  ATTR_VAL_REF_UNIT,
  ATTR_VAL_REF_INFO,
  ATTR_VAL_REF_ALT_INFO,
  ATTR_VAL_REF_SECTION,
  ATTR_VAL_REF_TYPE,
  ATTR_VAL_RNGLISTS_INDEX,
  ATTR_VAL_BLOCK,
  ATTR_VAL_EXPR,
};

struct trace_attr_value {
  trace_attr_kind kind;
  union {
    uint64_t uint;
    int64_t sint;
    const char *string;
  } u;
};

int trace_dwarf_read_attribute(uint64_t form, int64_t implicit_val,
                               trace_dwarf_buf *buf, int is_dwarf64,
                               int version, int addrsize,
                               const trace_dwarf_sections *sections,
                               trace_dwarf_data *altlink,
                               trace_attr_value *val);
int trace_dwarf_resolve_addr_index(const trace_dwarf_sections *sections,
                                   uint64_t addr_base, int addrsize,
                                   int is_bigendian, uint64_t addr_index,
                                   trace_error_callback error_callback,
                                   void *data, uintptr_t *address);
int trace_dwarf_resolve_string(const trace_dwarf_sections *sections,
                               int is_dwarf64, int is_bigendian,
                               uint64_t string_offsets_base,
                               const trace_attr_value *val,
                               trace_error_callback error_callback, void *data,
                               const char **string);
// A NUL-terminated string at offset of a section, or null when the offset or
// the string's end lies outside it.
const char *trace_dwarf_section_string(const trace_dwarf_sections *sections,
                                       trace_dwarf_section which,
                                       uint64_t offset);

// Deepest nesting of entries (children of children...) and longest chain of
// specification references that the readers follow; beyond them the data is
// treated as corrupt rather than exhausting the stack.
constexpr int TRACE_DWARF_MAX_DEPTH = 256;
constexpr int TRACE_DWARF_MAX_REFERENCE_HOPS = 16;

struct trace_attr {
  uint64_t name;
  uint64_t form;
  int64_t implicit_const;
};

struct trace_abbrev {
  uint64_t code;
  uint64_t tag;
  int has_children;
  size_t attr_count;
  trace_attr *attrs;
};

struct trace_abbrevs {
  size_t count;
  trace_abbrev *abbrevs;
};

struct trace_line;
struct trace_function_range;

struct trace_unit {
  const unsigned char *die_data;
  size_t die_len;
  size_t die_offset;
  uint64_t low_offset;
  uint64_t high_offset;
  int version;
  int is_dwarf64;
  int addrsize;
  uint64_t lineoff;
  uint64_t string_offsets_base;
  uint64_t addr_base;
  uint64_t rnglists_base;
  const char *filename;
  const char *comp_dir;
  const char *abs_filename;
  trace_abbrevs abbrevs;
  trace_line *lines;  // null until read; TRACE_LINES_FAILED once reading failed
  size_t lines_count;
  trace_function_range *function_ranges;
  size_t function_range_count;
};

trace_line *const TRACE_LINES_FAILED = reinterpret_cast<trace_line *>(~uintptr_t{0});

struct trace_unit_range {
  uintptr_t low;
  uintptr_t high;  // exclusive
  trace_unit *unit;
};

struct trace_pc_range {
  uint64_t lowpc;
  int have_lowpc;
  int lowpc_is_addr_index;
  uint64_t highpc;
  int have_highpc;
  int highpc_is_relative;
  int highpc_is_addr_index;
  uint64_t ranges;
  int have_ranges;
  int ranges_is_index;
};

// Appends [LOW, HIGH) owned by OWNER to a vector of ranges (RANGE has
// low, high and the owner member MEMBER), merging it into the last range
// when that has the same owner and ends where this one starts.  1 on
// success, 0 when the vector could not grow.
template <typename Range, typename Owner, typename Vector>
int trace_append_range(trace_state *state, Vector *vec, Owner *owner,
                       Owner *Range::*member, uintptr_t low, uintptr_t high,
                       trace_error_callback error_callback, void *data) {
  // An empty range holds no pc; kept, it would win the search for the pcs
  // after its start over the range around it, and stretch the next range
  // of its owner back to its start.
  if (low >= high)
    return 1;
  if (vec->count > 0) {
    Range *last = static_cast<Range *>(vec->vec.base) + vec->count - 1;
    if (last->*member == owner &&
        (low == last->high || low == last->high + 1)) {
      if (high > last->high)
        last->high = high;
      return 1;
    }
  }
  auto *r = static_cast<Range *>(trace_vector_grow(
      state, sizeof(Range), error_callback, data, &vec->vec));
  if (r == nullptr)
    return 0;
  r->low = low;
  r->high = high;
  r->*member = owner;
  ++vec->count;
  return 1;
}

struct trace_function_vector {
  trace_vector vec;
  size_t count;
};

struct trace_dwarf_data {
  trace_dwarf_data *next;
  trace_dwarf_data *altlink;
  uintptr_t base_address;
  trace_unit_range *unit_ranges;  // sorted, with a trailing sentinel
  size_t unit_range_count;        // without the sentinel
  trace_unit **units;             // in file order
  size_t unit_count;
  trace_dwarf_sections sections;
  int is_bigendian;
  trace_function_vector function_vector;
};

int trace_dwarf_add(trace_state *state, uintptr_t base_address,
                    const trace_dwarf_sections *sections, int is_bigendian,
                    trace_dwarf_data *altlink,
                    trace_error_callback error_callback, void *data,
                    trace_fileline_lookup *fileline_fn,
                    trace_dwarf_data **fileline_entry);

const trace_abbrev *trace_dwarf_lookup_abbrev(const trace_abbrevs *abbrevs,
                                              uint64_t code,
                                              trace_error_callback error_callback,
                                              void *data);

typedef int (*trace_add_range_fn)(trace_state *state, void *rdata,
                                  uintptr_t low, uintptr_t high,
                                  trace_error_callback error_callback,
                                  void *data, void *vec);
int trace_dwarf_add_ranges(trace_state *state,
                           const trace_dwarf_sections *sections,
                           uintptr_t base_address, int is_bigendian,
                           trace_unit *u, uint64_t base,
                           const trace_pc_range *pcrange,
                           trace_add_range_fn add_range, void *rdata,
                           trace_error_callback error_callback, void *data,
                           void *vec);
void trace_dwarf_update_pc_range(uint64_t name, const trace_attr_value *val,
                                 trace_pc_range *pcrange);

int trace_dwarf_fileline(trace_state *state, uintptr_t pc,
                         trace_frame_callback callback,
                         trace_error_callback error_callback, void *data);
int trace_dwarf_lookup_pc(trace_state *state, trace_dwarf_data *ddata,
                          uintptr_t pc, trace_frame_callback callback,
                          trace_error_callback error_callback, void *data,
                          int *found);
