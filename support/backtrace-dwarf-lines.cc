// The DWARF reader's file/line lookup: finds the unit that holds a pc,
// reads its line-number program and its function and inlined-call entries
// on first use, and reports one frame per level of inlining.
#include "support/backtrace-internal.h"

#include <cstring>

// One row of a unit's decoded line table. A row covers the addresses from its pc up to the pc of
// the row after it, so a lookup reads two neighbours, and the table is closed by an extra row with
// the highest address.
struct trace_line {
  // Has the module's base_address added already, so it compares directly with a pc being looked
  // up.
  uintptr_t pc;
  // Borrowed, not owned: it can point at a string read in place, at the unit's own name or at a
  // join_path result.
  const char *filename;
  int lineno;
  int idx;  // position in program order, keeps the sort stable
};

// A function or one inlined call. The caller fields stay null and 0 unless the entry carries call
// attributes. Inlined calls hang below the function they were inlined into and can have inlined
// calls of their own, so the records form a tree.
struct trace_function {
  const char *name;
  const char *caller_filename;
  int caller_lineno;
  // Closed by a sentinel that function_range_count leaves out. Null with a count of 0 when nothing
  // was inlined here.
  trace_function_range *function_ranges;  // inlined calls, sorted
  size_t function_range_count;
};

// A function that covers several separate address ranges has one entry per range, and those
// entries share the same trace_function.
struct trace_function_range {
  uintptr_t low;
  uintptr_t high;  // exclusive
  trace_function *function;
};

namespace {

// The decoded header of one line-number program. It is needed while the program runs and also
// while the functions are read, since call_file numbers index its files array, and is dropped
// after that.
struct trace_line_header {
  int version;
  int addrsize;
  unsigned min_insn_len;
  unsigned max_ops_per_insn;
  int line_base;
  unsigned line_range;
  unsigned opcode_base;
  const unsigned char *opcode_lengths;
  // Counts slot 0 as well. For versions 2 to 4 slot 0 is filled from the unit itself and the
  // listed entries start at 1, so numbers found in the program can index dirs and files without
  // adjustment.
  size_t dirs_count;
  const char **dirs;
  size_t files_count;
  const char **files;
};

// count is in rows, while the vector inside keeps its sizes in bytes.
struct line_vector {
  trace_vector vec;
  size_t count;
};

// dir + "/" + name in heap memory that lives as long as the state.
const char *join_path(trace_state *state, const char *dir, const char *name,
                      trace_error_callback error_callback, void *data) {
  size_t dlen = strlen(dir), nlen = strlen(name);
  // The two extra bytes are the slash and the closing NUL: "/src" and "a.c" need 4 + 3 + 2 = 9
  // bytes for "/src/a.c". The last copy takes nlen + 1 bytes to bring the NUL along.
  char *s = static_cast<char *>(
      trace_alloc(state, dlen + nlen + 2, error_callback, data));
  if (s == nullptr)
    return nullptr;
  memcpy(s, dir, dlen);
  s[dlen] = '/';
  memcpy(s + dlen + 1, name, nlen + 1);
  return s;
}

// Reads a NUL-terminated string of the cursor; null on overrun.
const char *read_string(trace_dwarf_buf *buf) {
  // The search is bounded by what is left, so a string without its NUL cannot lead past the end of
  // the buffer.
  const void *end = memchr(buf->pos, '\0', buf->left);
  if (end == nullptr) {
    trace_dwarf_advance(buf, buf->left + 1);  // reports the overrun
    return nullptr;
  }
  // The result points into the section data itself; nothing is copied. The cursor moves past the
  // NUL too, so "abc" advances it by 4.
  const char *s = reinterpret_cast<const char *>(buf->pos);
  trace_dwarf_advance(
      buf, static_cast<size_t>(static_cast<const unsigned char *>(end) -
                               buf->pos) +
               1);
  return s;
}

// Frees the two arrays but not the strings in them, because line rows and functions go on pointing
// at those. The sizes are worked out from the counts, which must therefore still match the
// allocations. Null arrays are skipped, so a header that failed halfway can be passed in.
void free_header(trace_state *state, trace_line_header *hdr,
                 trace_error_callback error_callback, void *data) {
  if (hdr->dirs != nullptr)
    trace_free(state, hdr->dirs, hdr->dirs_count * sizeof(const char *),
               error_callback, data);
  if (hdr->files != nullptr)
    trace_free(state, hdr->files, hdr->files_count * sizeof(const char *),
               error_callback, data);
  hdr->dirs = hdr->files = nullptr;
}

// Directories and files of a version 2-4 header.
int read_v2_paths(trace_state *state, trace_unit *u, trace_dwarf_buf *hdr_buf,
                  trace_line_header *hdr, trace_error_callback error_callback,
                  void *data) {
  // Each table is read twice: the copy b walks it to count the entries, then hdr_buf walks the
  // same bytes to fill an array of exactly that size. The copy leaves hdr_buf at the start of the
  // table.
  trace_dwarf_buf b = *hdr_buf;
  size_t ndirs = 0;
  for (;;) {
    const char *s = read_string(&b);
    if (s == nullptr)
      return 0;
    if (*s == '\0')
      break;
    ++ndirs;
  }
  hdr->dirs_count = ndirs + 1;
  hdr->dirs = static_cast<const char **>(trace_alloc(
      state, hdr->dirs_count * sizeof(const char *), error_callback, data));
  if (hdr->dirs == nullptr)
    return 0;
  // Directory 0 means the compilation directory and is not listed in the table. With comp_dir
  // "/build", a file "a.c" in directory 0 becomes "/build/a.c".
  hdr->dirs[0] = u->comp_dir;
  for (size_t i = 1; i <= ndirs; ++i)
    hdr->dirs[i] = read_string(hdr_buf);
  read_string(hdr_buf);  // the empty end

  b = *hdr_buf;
  size_t nfiles = 0;
  for (;;) {
    const char *s = read_string(&b);
    if (s == nullptr)
      return 0;
    if (*s == '\0')
      break;
    // Three numbers follow each name. The counting pass has no use for them but must step over
    // them to reach the next name.
    trace_dwarf_read_uleb128(&b);
    trace_dwarf_read_uleb128(&b);
    trace_dwarf_read_uleb128(&b);
    if (b.reported_underflow)
      return 0;
    ++nfiles;
  }
  hdr->files_count = nfiles + 1;
  hdr->files = static_cast<const char **>(trace_alloc(
      state, hdr->files_count * sizeof(const char *), error_callback, data));
  if (hdr->files == nullptr)
    return 0;
  // File 0 is not listed either; the unit's own name takes the slot so that the listed files keep
  // their numbers from 1.
  hdr->files[0] = u->filename;
  for (size_t i = 1; i <= nfiles; ++i) {
    const char *name = read_string(hdr_buf);
    uint64_t dir_index = trace_dwarf_read_uleb128(hdr_buf);
    trace_dwarf_read_uleb128(hdr_buf);
    trace_dwarf_read_uleb128(hdr_buf);
    if (name == nullptr || hdr_buf->reported_underflow)
      return 0;
    if (name[0] == '/') {
      hdr->files[i] = name;
      continue;
    }
    // dirs_count includes slot 0: with two listed directories it is 3, and the indexes 0, 1 and 2
    // are accepted.
    if (dir_index >= hdr->dirs_count) {
      trace_dwarf_buf_error(
          hdr_buf, "invalid directory index in line number program header", 0);
      return 0;
    }
    const char *dir = hdr->dirs[dir_index];
    // A unit without a compilation directory leaves dirs[0] null. The name is then kept as written
    // instead of failing the whole table.
    if (dir == nullptr) {
      hdr->files[i] = name;
    } else {
      hdr->files[i] = join_path(state, dir, name, error_callback, data);
      if (hdr->files[i] == nullptr)
        return 0;
    }
  }
  read_string(hdr_buf);  // the empty end
  return !hdr_buf->reported_underflow;
}

// A DWARF 5 directory or file table.
int trace_dwarf_read_file_entries(trace_state *state, trace_dwarf_data *ddata,
                                  trace_unit *u, trace_dwarf_buf *buf,
                                  trace_line_header *hdr, int is_dwarf64,
                                  size_t *count_out, const char ***names_out) {
  // The number of columns is a single byte, so it cannot exceed the 255 rows of the formats array.
  // Each pair holds what a column means and the form it is stored in, and the same columns repeat
  // for every entry.
  unsigned format_count = trace_dwarf_read_byte(buf);
  uint64_t formats[255][2];
  for (unsigned i = 0; i < format_count; ++i) {
    formats[i][0] = trace_dwarf_read_uleb128(buf);
    formats[i][1] = trace_dwarf_read_uleb128(buf);
  }
  uint64_t count = trace_dwarf_read_uleb128(buf);
  if (buf->reported_underflow)
    return 0;
  *count_out = 0;
  *names_out = nullptr;
  if (count == 0)
    return 1;
  // Every entry takes at least one byte; a larger count is corrupt and must
  // not size an allocation.
  if (count > buf->left) {
    trace_dwarf_advance(buf, SIZE_MAX);
    return 0;
  }
  // The array is handed to the caller before its entries are filled, so that free_header can
  // release it when a later entry turns out to be malformed.
  auto **names = static_cast<const char **>(
      trace_alloc(state, static_cast<size_t>(count) * sizeof(const char *),
                  buf->error_callback, buf->data));
  if (names == nullptr)
    return 0;
  *names_out = names;
  *count_out = static_cast<size_t>(count);
  for (uint64_t e = 0; e < count; ++e) {
    const char *path = nullptr;
    const char *dir = nullptr;
    for (unsigned i = 0; i < format_count; ++i) {
      trace_attr_value val;
      // Columns that are of no use here are still read, because reading is what moves the cursor
      // to the next column.
      if (!trace_dwarf_read_attribute(formats[i][1], 0, buf, is_dwarf64,
                                      hdr->version, hdr->addrsize,
                                      &ddata->sections, ddata->altlink, &val))
        return 0;
      if (formats[i][0] == 1) {  // path
        if (!trace_dwarf_resolve_string(&ddata->sections, is_dwarf64,
                                        ddata->is_bigendian,
                                        u->string_offsets_base, &val,
                                        buf->error_callback, buf->data, &path))
          return 0;
      } else if (formats[i][0] == 2 && val.kind == ATTR_VAL_UINT) {
        if (val.u.uint >= hdr->dirs_count) {
          trace_dwarf_buf_error(
              buf, "invalid directory index in line number program header", 0);
          return 0;
        }
        dir = hdr->dirs[val.u.uint];
      }
    }
    if (path == nullptr) {
      trace_dwarf_buf_error(buf, "missing file name in line number program header",
                            0);
      return 0;
    }
    // An absolute name stays as it is, as in the older versions' tables:
    // joined to its directory it would name no file.
    if (dir != nullptr && path[0] != '/') {
      path = join_path(state, dir, path, buf->error_callback, buf->data);
      if (path == nullptr)
        return 0;
    }
    names[e] = path;
  }
  return 1;
}

// The registers of the line-number machine. The initial values are the state at the start of a
// sequence, so assigning a fresh object resets them.
struct line_program_state {
  uint64_t address = 0;
  uint64_t op_index = 0;
  uint64_t lineno = 1;  // wraps instead of overflowing a signed type
};

// Moves the address on by a number of operations and keeps the remainder in op_index, which stays
// below max_ops_per_insn. With max_ops_per_insn 1 the remainder is 0: min_insn_len 4 and an
// advance of 3 add 12 to the address. The divisor must not be 0, which the header reader checks
// before the program runs.
void advance(const trace_line_header *hdr, line_program_state *s,
             uint64_t op_advance) {
  uint64_t ops = s->op_index + op_advance;
  s->address += (uint64_t{hdr->min_insn_len} * ops) / hdr->max_ops_per_insn;
  s->op_index = ops % hdr->max_ops_per_insn;
}

// Appends a row unless it repeats the previous one exactly. A dropped repeat still returns 1,
// since 0 is reserved for a failed allocation.
int add_line(trace_state *state, trace_dwarf_data *ddata, uint64_t pc,
             const char *filename, uint64_t lineno,
             trace_error_callback error_callback, void *data,
             line_vector *vec) {
  uintptr_t address = static_cast<uintptr_t>(pc) + ddata->base_address;
  int line = static_cast<int>(static_cast<uint32_t>(lineno));
  if (vec->count > 0) {
    trace_line *last = static_cast<trace_line *>(vec->vec.base) + vec->count - 1;
    // File names are compared by pointer. Rows that use the same file table entry share it; equal
    // text at two addresses only costs an extra row.
    if (last->pc == address && last->filename == filename &&
        last->lineno == line)
      return 1;
  }
  auto *ln = static_cast<trace_line *>(trace_vector_grow(
      state, sizeof(trace_line), error_callback, data, &vec->vec));
  if (ln == nullptr)
    return 0;
  ln->pc = address;
  ln->filename = filename;
  ln->lineno = line;
  // Taken before count goes up, so the first row gets 0. The sort later relies on these numbers to
  // keep rows of equal pc in program order.
  ln->idx = static_cast<int>(vec->count);
  ++vec->count;
  return 1;
}

// Executes the opcodes up to the end of the buffer and collects rows in vec. The current file is
// held as a string rather than a number. A return of 0 means malformed input or lack of memory,
// and the caller then discards the rows gathered so far.
int run_line_program(trace_state *state, trace_dwarf_data *ddata,
                     const trace_line_header *hdr, trace_dwarf_buf *buf,
                     trace_error_callback error_callback, void *data,
                     line_vector *vec) {
  // A sequence starts with file 1 as its current file. When the table has no such entry an empty
  // name stands in, so the index stays within the array.
  const char *reset_filename = hdr->files_count >= 2 ? hdr->files[1] : "";
  line_program_state s;
  const char *filename = reset_filename;
  while (buf->left > 0) {
    unsigned op = trace_dwarf_read_byte(buf);
    // A special opcode moves address and line together and adds a row. With opcode_base 13,
    // line_base -5 and line_range 14, opcode 75 gives adjusted 62: the operation advance is 62 /
    // 14 = 4 and the line changes by -5 + 62 % 14 = 1.
    if (op >= hdr->opcode_base) {
      unsigned adjusted = op - hdr->opcode_base;
      advance(hdr, &s, adjusted / hdr->line_range);
      // The sum is formed as a signed 64-bit value so that a negative line_base survives the
      // unsigned remainder. Converted to unsigned and added, a negative step wraps around to a
      // subtraction.
      s.lineno += static_cast<uint64_t>(
          static_cast<int64_t>(hdr->line_base) + adjusted % hdr->line_range);
      if (!add_line(state, ddata, s.address, filename, s.lineno,
                    error_callback, data, vec))
        return 0;
      continue;
    }
    switch (op) {
    case 0: {  // extended
      uint64_t len = trace_dwarf_read_uleb128(buf);
      if (buf->reported_underflow)
        return 0;
      if (len == 0)
        break;
      // The whole extended instruction must lie within the buffer. Advancing by SIZE_MAX cannot
      // succeed and serves to report the overrun.
      if (len > buf->left) {
        trace_dwarf_advance(buf, SIZE_MAX);
        return 0;
      }
      unsigned sub = trace_dwarf_read_byte(buf);
      switch (sub) {
      case 1:  // end_sequence
        // The next sequence starts from the initial registers and the initial file. No row is
        // added here.
        s = line_program_state();
        filename = reset_filename;
        break;
      case 2:  // set_address
        s.address = trace_dwarf_read_address(buf, hdr->addrsize);
        break;
      case 3: {  // define_file
        const char *name = read_string(buf);
        uint64_t dir_index = trace_dwarf_read_uleb128(buf);
        trace_dwarf_read_uleb128(buf);
        trace_dwarf_read_uleb128(buf);
        if (name == nullptr || buf->reported_underflow)
          return 0;
        if (name[0] != '/') {
          if (dir_index >= hdr->dirs_count) {
            trace_dwarf_buf_error(
                buf, "invalid directory index in line number program", 0);
            return 0;
          }
          const char *dir = hdr->dirs[dir_index];
          if (dir != nullptr) {
            name = join_path(state, dir, name, error_callback, data);
            if (name == nullptr)
              return 0;
          }
        }
        filename = name;
        break;
      }
      case 4:  // set_discriminator
        trace_dwarf_read_uleb128(buf);
        break;
      default:
        // The length counts the sub-opcode byte, which has been read already, so one less remains
        // to be skipped.
        if (!trace_dwarf_advance(buf, static_cast<size_t>(len - 1)))
          return 0;
        break;
      }
      break;
    }
    case 1:  // copy
      if (!add_line(state, ddata, s.address, filename, s.lineno,
                    error_callback, data, vec))
        return 0;
      break;
    case 2:  // advance_pc
      advance(hdr, &s, trace_dwarf_read_uleb128(buf));
      break;
    case 3:  // advance_line
      s.lineno += static_cast<uint64_t>(trace_dwarf_read_sleb128(buf));
      break;
    case 4: {  // set_file
      uint64_t index = trace_dwarf_read_uleb128(buf);
      if (buf->reported_underflow)
        return 0;
      // Checked before use because the number comes straight from the program. It may be 0, which
      // the file table also has a slot for.
      if (index >= hdr->files_count) {
        trace_dwarf_buf_error(buf, "invalid file number in line number program",
                              0);
        return 0;
      }
      filename = hdr->files[index];
      break;
    }
    case 5:   // set_column
    case 12:  // set_isa
      trace_dwarf_read_uleb128(buf);
      break;
    case 6:
    case 7:
    case 10:
    case 11:
      break;
    case 8:  // const_add_pc
      // Advances the address as special opcode 255 would, but leaves the line alone and adds no
      // row. With opcode_base 13 and line_range 14 that is (255 - 13) / 14 = 17 operations.
      advance(hdr, &s, (255 - hdr->opcode_base) / hdr->line_range);
      break;
    case 9:  // fixed_advance_pc
      // The operand is added as it stands, without scaling by min_insn_len, and the position
      // within an instruction starts over.
      s.address += trace_dwarf_read_uint16(buf);
      s.op_index = 0;
      break;
    default:
      // An opcode without a case of its own can still be stepped over, because the header says how
      // many operands it has. The lengths start with opcode 1, hence op - 1, and op is below
      // opcode_base here, which keeps the index inside the array.
      for (unsigned i = 0; i < hdr->opcode_lengths[op - 1]; ++i)
        trace_dwarf_read_uleb128(buf);
      break;
    }
    if (buf->reported_underflow)
      return 0;
  }
  return !buf->reported_underflow;
}

int line_compare(const void *a, const void *b) {
  auto *x = static_cast<const trace_line *>(a);
  auto *y = static_cast<const trace_line *>(b);
  if (x->pc != y->pc)
    return x->pc < y->pc ? -1 : 1;
  return x->idx < y->idx ? -1 : x->idx > y->idx ? 1 : 0;
}

// Orders ranges by start, and for equal starts puts the longer one first, so that an inner range
// follows the one around it. search_ranges depends on this: it starts from the last of equal
// starts and walks back outwards. Names settle the remaining ties, with unnamed entries last.
int function_range_compare(const void *a, const void *b) {
  auto *x = static_cast<const trace_function_range *>(a);
  auto *y = static_cast<const trace_function_range *>(b);
  if (x->low != y->low)
    return x->low < y->low ? -1 : 1;
  if (x->high != y->high)
    return x->high > y->high ? -1 : 1;
  const char *xn = x->function != nullptr ? x->function->name : nullptr;
  const char *yn = y->function != nullptr ? y->function->name : nullptr;
  if (xn == yn)
    return 0;
  if (xn == nullptr)
    return 1;
  if (yn == nullptr)
    return -1;
  return strcmp(xn, yn);
}

// The callback handed to trace_dwarf_add_ranges, which passes the function and the target vector
// through untyped. Both casts must match what trace_dwarf_read_functions supplies.
int trace_dwarf_add_function_range(trace_state *state, void *rdata,
                                   uintptr_t low, uintptr_t high,
                                   trace_error_callback error_callback,
                                   void *data, void *pvec) {
  auto *function = static_cast<trace_function *>(rdata);
  auto *vec = static_cast<trace_function_vector *>(pvec);
  return trace_append_range(state, vec, function,
                            &trace_function_range::function, low, high,
                            error_callback, data);
}

// Appends the sentinel, gives the spare room back and sorts.
int finish_ranges(trace_state *state, trace_function_vector *vec,
                  trace_error_callback error_callback, void *data) {
  // The extra entry is not added to count, so the sort leaves it alone and it stays at index
  // count. search_ranges reads the entry after the one it tests and needs it there.
  auto *r = static_cast<trace_function_range *>(trace_vector_grow(
      state, sizeof(trace_function_range), error_callback, data, &vec->vec));
  if (r == nullptr)
    return 0;
  r->low = ~uintptr_t{0};
  r->high = ~uintptr_t{0};
  r->function = nullptr;
  trace_sort(vec->vec.base, vec->count, sizeof(trace_function_range),
             function_range_compare);
  return 1;
}

// Declared ahead because the two name functions call each other: an entry found by offset can
// itself refer to a further entry.
const char *trace_dwarf_referenced_name(trace_dwarf_data *ddata, trace_unit *u,
                                        const trace_attr *attr,
                                        const trace_attr_value *val,
                                        trace_error_callback error_callback,
                                        void *data, int hops);

// The unit of ddata holding a .debug_info offset, or null.
trace_unit *find_unit(trace_dwarf_data *ddata, uint64_t offset) {
  // Expects the units in ascending order of offset without overlap. Bounds are half-open: with
  // units [0, 100) and [100, 250), offset 100 belongs to the second.
  size_t lo = 0, hi = ddata->unit_count;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    trace_unit *u = ddata->units[mid];
    if (offset < u->low_offset)
      hi = mid;
    else if (offset >= u->high_offset)
      lo = mid + 1;
    else
      return u;
  }
  return nullptr;
}

// Finds the name of the entry at an offset counted from the start of unit u. A linkage name is
// returned as soon as it is met; otherwise a name from a specification replaces a plain one, and a
// plain one is taken when nothing else was found before it.
const char *trace_dwarf_name_at_offset(trace_dwarf_data *ddata, trace_unit *u,
                                       uint64_t offset,
                                       trace_error_callback error_callback,
                                       void *data, int hops) {
  // Offsets count from the start of the unit, whose header comes before die_data. With die_offset
  // 11 an offset of 45 lies 34 bytes into the entries, and anything below 11 would point into the
  // header.
  if (offset < u->die_offset || offset - u->die_offset >= u->die_len) {
    error_callback(data, "abstract origin or specification out of range", 0);
    return nullptr;
  }
  size_t skip = static_cast<size_t>(offset - u->die_offset);
  trace_dwarf_buf buf;
  trace_dwarf_buf_init(&buf, ".debug_info", ddata->sections.data[DEBUG_INFO],
           u->die_data + skip, u->die_len - skip, ddata->is_bigendian,
           error_callback, data);
  // Code 0 closes a list of siblings and describes no entry, so a reference cannot lead to it.
  uint64_t code = trace_dwarf_read_uleb128(&buf);
  if (code == 0) {
    trace_dwarf_buf_error(&buf, "invalid abstract origin or specification", 0);
    return nullptr;
  }
  const trace_abbrev *abbrev =
      trace_dwarf_lookup_abbrev(&u->abbrevs, code, error_callback, data);
  if (abbrev == nullptr)
    return nullptr;
  const char *ret = nullptr;
  for (size_t i = 0; i < abbrev->attr_count; ++i) {
    trace_attr_value val;
    if (!trace_dwarf_read_attribute(abbrev->attrs[i].form,
                                    abbrev->attrs[i].implicit_const, &buf,
                                    u->is_dwarf64, u->version, u->addrsize,
                                    &ddata->sections, ddata->altlink, &val))
      return nullptr;
    switch (abbrev->attrs[i].name) {
    case 0x03:  // name
      // Skipped when a specification has already supplied a name, so the result does not depend on
      // the order of the two attributes.
      if (ret == nullptr &&
          !trace_dwarf_resolve_string(&ddata->sections, u->is_dwarf64,
                                      ddata->is_bigendian,
                                      u->string_offsets_base, &val,
                                      error_callback, data, &ret))
        return nullptr;
      break;
    case 0x6e:
    case 0x2007: {  // linkage name
      const char *s = nullptr;
      if (!trace_dwarf_resolve_string(&ddata->sections, u->is_dwarf64,
                                      ddata->is_bigendian,
                                      u->string_offsets_base, &val,
                                      error_callback, data, &s))
        return nullptr;
      if (s != nullptr)
        return s;
      break;
    }
    case 0x47: {  // specification
      // One more hop is counted for each reference followed, which is how the callee can end a
      // chain that runs in a circle.
      const char *s = trace_dwarf_referenced_name(
          ddata, u, &abbrev->attrs[i], &val, error_callback, data, hops + 1);
      if (s != nullptr)
        ret = s;
      break;
    }
    default:
      break;
    }
  }
  return ret;
}

// Follows an attribute that refers to another entry and returns that entry's name, or null when
// there is none to be had. Callers treat null as "no better name" and carry on, so an unresolved
// reference does not stop the unit from being read.
const char *trace_dwarf_referenced_name(trace_dwarf_data *ddata, trace_unit *u,
                                        const trace_attr *attr,
                                        const trace_attr_value *val,
                                        trace_error_callback error_callback,
                                        void *data, int hops) {
  if (attr->name != 0x31 && attr->name != 0x47)
    return nullptr;
  if (attr->form == 0x20)  // a type signature names no entry here
    return nullptr;
  if (hops > TRACE_DWARF_MAX_REFERENCE_HOPS) {
    // A specification that leads back to itself would never end.
    error_callback(data, "abstract origin or specification nested too deeply",
                   0);
    return nullptr;
  }
  // The first two kinds already count from the start of the unit. The others count from the start
  // of the section, so the holding unit is looked up and its start taken off: with low_offset 1000
  // a value of 1045 becomes offset 45.
  switch (val->kind) {
  case ATTR_VAL_UINT:
  case ATTR_VAL_REF_UNIT:
    return trace_dwarf_name_at_offset(ddata, u, val->u.uint, error_callback,
                                      data, hops);
  case ATTR_VAL_REF_INFO: {
    trace_unit *unit = find_unit(ddata, val->u.uint);
    if (unit == nullptr)
      return nullptr;
    return trace_dwarf_name_at_offset(ddata, unit,
                                      val->u.uint - unit->low_offset,
                                      error_callback, data, hops);
  }
  case ATTR_VAL_REF_ALT_INFO: {
    // The alternate debug data has its own units and sections, so alt and the unit found in it are
    // passed on together in place of ddata and u.
    trace_dwarf_data *alt = ddata->altlink;
    if (alt == nullptr)
      return nullptr;
    trace_unit *unit = find_unit(alt, val->u.uint);
    if (unit == nullptr)
      return nullptr;
    return trace_dwarf_name_at_offset(alt, unit,
                                      val->u.uint - unit->low_offset,
                                      error_callback, data, hops);
  }
  default:
    return nullptr;
  }
}

// The arguments that stay the same at every level of the entry walk. The header is borrowed and
// must stay allocated until the walk is over.
struct function_context {
  trace_state *state;
  trace_dwarf_data *ddata;
  trace_unit *u;
  const trace_line_header *hdr;
  trace_error_callback error_callback;
  void *data;
};

// Reads one list of sibling entries and calls itself for children. Functions go to fvec at
// whatever depth they are found, inlined calls to ivec, which belongs to the nearest enclosing
// function that was kept. A return of 0 makes the caller drop the functions of the whole unit.
int trace_dwarf_read_functions(function_context &c, uintptr_t base,
                               trace_dwarf_buf *buf,
                               trace_function_vector *fvec,
                               trace_function_vector *ivec, int depth) {
  // The nesting comes from the input, so it is limited to keep the recursion from exhausting the
  // stack.
  if (depth > TRACE_DWARF_MAX_DEPTH) {
    trace_dwarf_buf_error(buf, "DWARF entries nested too deeply", 0);
    return 0;
  }
  trace_unit *u = c.u;
  trace_dwarf_data *ddata = c.ddata;
  while (buf->left > 0) {
    uint64_t code = trace_dwarf_read_uleb128(buf);
    // Code 0 ends this list of siblings; the cursor now stands at whatever follows the parent
    // entry.
    if (code == 0)
      return 1;
    const trace_abbrev *abbrev =
        trace_dwarf_lookup_abbrev(&u->abbrevs, code, c.error_callback, c.data);
    if (abbrev == nullptr)
      return 0;
    const bool is_function =
        abbrev->tag == 0x2e || abbrev->tag == 0x03 || abbrev->tag == 0x1d;
    trace_function_vector *vec = abbrev->tag == 0x1d ? ivec : fvec;
    trace_function *function = nullptr;
    if (is_function) {
      function = static_cast<trace_function *>(trace_alloc(
          c.state, sizeof(trace_function), c.error_callback, c.data));
      if (function == nullptr)
        return 0;
      // Unset fields must read as null or 0: a null name is tested below, and absent call
      // attributes are reported as they are.
      memset(function, 0, sizeof *function);
    }
    trace_pc_range pcrange;
    memset(&pcrange, 0, sizeof pcrange);
    bool have_linkage_name = false;
    for (size_t i = 0; i < abbrev->attr_count; ++i) {
      const trace_attr &attr = abbrev->attrs[i];
      trace_attr_value val;
      // Read for entries that are not functions as well, since the attributes have to be consumed
      // to reach the next entry.
      if (!trace_dwarf_read_attribute(attr.form, attr.implicit_const, buf,
                                      u->is_dwarf64, u->version, u->addrsize,
                                      &ddata->sections, ddata->altlink, &val))
        return 0;
      // The unit's own address becomes the base that is passed along with its range attributes.
      // Since base is passed by value, the new value holds for the rest of this list and for
      // children, not for the caller.
      if ((abbrev->tag == 0x11 || abbrev->tag == 0x4a) && attr.name == 0x11) {
        if (val.kind == ATTR_VAL_ADDRESS) {
          base = static_cast<uintptr_t>(val.u.uint);
        } else if (val.kind == ATTR_VAL_ADDRESS_INDEX) {
          if (!trace_dwarf_resolve_addr_index(
                  &ddata->sections, u->addr_base, u->addrsize,
                  ddata->is_bigendian, val.u.uint, c.error_callback, c.data,
                  &base))
            return 0;
        }
      }
      if (!is_function)
        continue;
      switch (attr.name) {
      case 0x58:  // call_file
        if (val.kind == ATTR_VAL_UINT) {
          // Rejected before indexing. This ends the function walk for the unit, while the line
          // rows that were already read are kept.
          if (val.u.uint >= c.hdr->files_count) {
            c.error_callback(c.data,
                             "invalid file number in DW_AT_call_file attribute",
                             0);
            return 0;
          }
          function->caller_filename = c.hdr->files[val.u.uint];
        }
        break;
      case 0x59:  // call_line
        if (val.kind == ATTR_VAL_UINT)
          function->caller_lineno =
              static_cast<int>(static_cast<uint32_t>(val.u.uint));
        break;
      case 0x31:  // abstract_origin
      case 0x47:  // specification
        // A referenced name replaces a plain one but not a linkage name, in whichever order the
        // attributes come. The flag is needed because function->name does not tell where its text
        // came from.
        if (!have_linkage_name) {
          const char *name = trace_dwarf_referenced_name(
              ddata, u, &attr, &val, c.error_callback, c.data, 0);
          if (name != nullptr)
            function->name = name;
        }
        break;
      case 0x03:  // name
        // A plain name is the last choice and is not even resolved when a better one is set.
        if (function->name == nullptr &&
            !trace_dwarf_resolve_string(&ddata->sections, u->is_dwarf64,
                                        ddata->is_bigendian,
                                        u->string_offsets_base, &val,
                                        c.error_callback, c.data,
                                        &function->name))
          return 0;
        break;
      case 0x6e:
      case 0x2007: {  // linkage name
        const char *s = nullptr;
        if (!trace_dwarf_resolve_string(&ddata->sections, u->is_dwarf64,
                                        ddata->is_bigendian,
                                        u->string_offsets_base, &val,
                                        c.error_callback, c.data, &s))
          return 0;
        if (s != nullptr) {
          function->name = s;
          have_linkage_name = true;
        }
        break;
      }
      case 0x11:
      case 0x12:
      case 0x55:
        trace_dwarf_update_pc_range(attr.name, &val, &pcrange);
        break;
      default:
        break;
      }
    }

    if (is_function) {
      // Without a name or a complete address range an entry cannot answer a lookup. Either a range
      // list or both a low and a high address will do.
      if (function->name != nullptr &&
          (pcrange.have_ranges ||
           (pcrange.have_lowpc && pcrange.have_highpc))) {
        if (!trace_dwarf_add_ranges(c.state, &ddata->sections,
                                    ddata->base_address, ddata->is_bigendian,
                                    u, base, &pcrange,
                                    trace_dwarf_add_function_range, function,
                                    c.error_callback, c.data, vec))
          return 0;
      } else {
        // No range entry points at the record yet, so it can be freed at once. The null pointer
        // also steers the handling of children below.
        trace_free(c.state, function, sizeof(trace_function),
                   c.error_callback, c.data);
        function = nullptr;
      }
    }

    if (abbrev->has_children) {
      // Children of an entry that was not kept report to the current ivec, so an inlined call
      // inside a plain block still reaches the function around that block.
      if (function == nullptr) {
        if (!trace_dwarf_read_functions(c, base, buf, fvec, ivec, depth + 1))
          return 0;
      } else {
        // A kept function collects its inlined calls in a vector of its own, while nested
        // functions still go to the shared fvec.
        trace_function_vector inlined;
        memset(&inlined, 0, sizeof inlined);
        if (!trace_dwarf_read_functions(c, base, buf, fvec, &inlined,
                                        depth + 1))
          return 0;
        if (inlined.count > 0) {
          if (!finish_ranges(c.state, &inlined, c.error_callback, c.data))
            return 0;
          trace_vector_release(c.state, &inlined.vec, c.error_callback,
                               c.data);
          // The function takes over the array. Its base is read after the release, which is free
          // to move the memory.
          function->function_ranges =
              static_cast<trace_function_range *>(inlined.vec.base);
          function->function_range_count = inlined.count;
        }
      }
    }
  }
  return 1;
}

// Reads the unit's line table and functions; 0 when the line table failed.
int trace_dwarf_read_line_program(trace_state *state, trace_dwarf_data *ddata,
                                  trace_unit *u,
                                  trace_error_callback error_callback,
                                  void *data) {
  trace_line_header hdr;
  memset(&hdr, 0, sizeof hdr);
  line_vector lines;
  memset(&lines, 0, sizeof lines);
  // The common way out on failure. It marks the unit as failed, so later lookups do not parse the
  // same data again. The row buffer is freed with its used and spare bytes together, which is the
  // size it was allocated with.
  auto fail = [&]() {
    free_header(state, &hdr, error_callback, data);
    if (lines.vec.base != nullptr)
      trace_free(state, lines.vec.base, lines.vec.size + lines.vec.spare,
                 error_callback, data);
    trace_store(state, &u->lines, TRACE_LINES_FAILED);
    return 0;
  };

  size_t section_size = ddata->sections.size[DEBUG_LINE];
  if (u->lineoff >= section_size) {
    error_callback(data, "unit line offset out of range", 0);
    return fail();
  }
  const unsigned char *start = ddata->sections.data[DEBUG_LINE];
  trace_dwarf_buf buf;
  trace_dwarf_buf_init(&buf, ".debug_line", start, start + u->lineoff,
           section_size - static_cast<size_t>(u->lineoff), ddata->is_bigendian,
           error_callback, data);
  int is_dwarf64 = 0;
  uint64_t len = trace_dwarf_read_uint32(&buf);
  // This value is an escape: the real length follows in 64 bits, and offsets inside this program
  // are then 64 bits wide as well.
  if (len == 0xffffffff) {
    len = trace_dwarf_read_uint64(&buf);
    is_dwarf64 = 1;
  }
  if (buf.reported_underflow)
    return fail();
  if (len > buf.left) {
    trace_dwarf_advance(&buf, SIZE_MAX);
    return fail();
  }
  // Ends the buffer at this unit's program. Without it the opcode loop would run on into the
  // program of the next unit.
  buf.left = static_cast<size_t>(len);

  hdr.version = trace_dwarf_read_uint16(&buf);
  if (buf.reported_underflow)
    return fail();
  if (hdr.version < 2 || hdr.version > 5) {
    trace_dwarf_buf_error(&buf, "unsupported line number version", -1);
    return fail();
  }
  // Version 5 stores the address size in the header itself; for older versions the unit's value is
  // used.
  if (hdr.version >= 5) {
    hdr.addrsize = trace_dwarf_read_byte(&buf);
    if (trace_dwarf_read_byte(&buf) != 0) {
      trace_dwarf_buf_error(&buf, "non-zero segment_selector_size not supported",
                            -1);
      return fail();
    }
  } else {
    hdr.addrsize = u->addrsize;
  }
  uint64_t hdrlen = trace_dwarf_read_offset(&buf, is_dwarf64);
  if (buf.reported_underflow)
    return fail();
  if (hdrlen > buf.left) {
    trace_dwarf_advance(&buf, SIZE_MAX);
    return fail();
  }
  // From here two cursors are used: hdr_buf is confined to the header, while buf jumps over it to
  // the first opcode. Header bytes that are not understood are thereby skipped as well.
  trace_dwarf_buf hdr_buf = buf;
  hdr_buf.left = static_cast<size_t>(hdrlen);
  trace_dwarf_advance(&buf, static_cast<size_t>(hdrlen));

  hdr.min_insn_len = trace_dwarf_read_byte(&hdr_buf);
  // The field exists from version 4 on. Older headers count as one operation per instruction, and
  // no byte may be consumed for them.
  hdr.max_ops_per_insn = hdr.version < 4 ? 1 : trace_dwarf_read_byte(&hdr_buf);
  trace_dwarf_read_byte(&hdr_buf);  // default_is_stmt
  hdr.line_base = static_cast<signed char>(trace_dwarf_read_byte(&hdr_buf));
  hdr.line_range = trace_dwarf_read_byte(&hdr_buf);
  hdr.opcode_base = trace_dwarf_read_byte(&hdr_buf);
  hdr.opcode_lengths = hdr_buf.pos;
  // Opcode 0 has no length, so there are opcode_base - 1 bytes: an opcode_base of 10 is followed
  // by 9. An opcode_base of 0 is tested for because the subtraction would wrap.
  if (hdr.opcode_base > 0 &&
      !trace_dwarf_advance(&hdr_buf, hdr.opcode_base - 1))
    return fail();
  if (hdr_buf.reported_underflow)
    return fail();
  if (hdr.line_range == 0 || hdr.max_ops_per_insn == 0) {
    // Both are divisors of the address and line advances.
    trace_dwarf_buf_error(&hdr_buf,
                          "zero line_range or maximum_operations_per_instruction "
                          "in line number program header",
                          0);
    return fail();
  }

  if (hdr.version < 5) {
    if (!read_v2_paths(state, u, &hdr_buf, &hdr, error_callback, data))
      return fail();
  } else {
    if (!trace_dwarf_read_file_entries(state, ddata, u, &hdr_buf, &hdr,
                                       is_dwarf64, &hdr.dirs_count,
                                       &hdr.dirs))
      return fail();
    // DWARF 5 gives the other directories relative to the compilation
    // directory, entry 0 (the unit's own when entry 0 is itself relative).
    const char *base = hdr.dirs_count > 0 ? hdr.dirs[0] : nullptr;
    if (base == nullptr || base[0] != '/')
      base = u->comp_dir;
    // Done before the files are read, since they are joined to these entries. With entry 0
    // "/build" and entry 1 "src", a file "a.cc" in directory 1 becomes "/build/src/a.cc". Absolute
    // directories are left alone.
    for (size_t i = 1; base != nullptr && i < hdr.dirs_count; ++i)
      if (hdr.dirs[i][0] != '/') {
        const char *whole =
            join_path(state, base, hdr.dirs[i], error_callback, data);
        if (whole == nullptr)
          return fail();
        hdr.dirs[i] = whole;
      }
    if (!trace_dwarf_read_file_entries(state, ddata, u, &hdr_buf, &hdr,
                                       is_dwarf64, &hdr.files_count,
                                       &hdr.files))
      return fail();
  }

  // A program that ran but produced no rows counts as a failure too, so a unit marked as read has
  // at least one row.
  if (!run_line_program(state, ddata, &hdr, &buf, error_callback, data,
                        &lines) ||
      lines.count == 0)
    return fail();

  // The closing row is not added to lines.count. It gives the last real row an end, and lets the
  // search read the row after the one it tests.
  auto *sentinel = static_cast<trace_line *>(trace_vector_grow(
      state, sizeof(trace_line), error_callback, data, &lines.vec));
  if (sentinel == nullptr)
    return fail();
  sentinel->pc = ~uintptr_t{0};
  sentinel->filename = nullptr;
  sentinel->lineno = 0;
  sentinel->idx = static_cast<int>(lines.count);
  // Comes before the sort and the final store, both of which take the base pointer afresh, in case
  // giving back the spare room moves the array.
  trace_vector_release(state, &lines.vec, error_callback, data);
  trace_sort(lines.vec.base, lines.count, sizeof(trace_line), line_compare);

  // The functions.  A failure here keeps the lines and drops the functions.
  trace_function_vector fresh;
  memset(&fresh, 0, sizeof fresh);
  // With threads, two lookups may read units at the same time, so each collects into a local
  // vector. Without threads the vector of ddata is reused and its leftover room serves the next
  // unit.
  trace_function_vector *fvec =
      state->threaded ? &fresh : &ddata->function_vector;
  function_context c{state, ddata, u, &hdr, error_callback, data};
  trace_dwarf_buf die_buf;
  trace_dwarf_buf_init(&die_buf, ".debug_info", ddata->sections.data[DEBUG_INFO],
           u->die_data, u->die_len, ddata->is_bigendian, error_callback, data);
  trace_function_vector unit_inlined;
  memset(&unit_inlined, 0, sizeof unit_inlined);
  trace_function_range *ranges = nullptr;
  size_t range_count = 0;
  if (trace_dwarf_read_functions(c, 0, &die_buf, fvec, &unit_inlined, 0) &&
      fvec->count > 0 && finish_ranges(state, fvec, error_callback, data)) {
    range_count = fvec->count;
    // A local vector is trimmed and given away whole. The shared one hands over just the finished
    // part and keeps the remainder for later units.
    if (state->threaded) {
      trace_vector_release(state, &fvec->vec, error_callback, data);
      ranges = static_cast<trace_function_range *>(fvec->vec.base);
    } else {
      ranges = static_cast<trace_function_range *>(
          trace_vector_finish(state, &fvec->vec));
    }
    fvec->count = 0;
  } else {
    // Whatever was collected is abandoned; the room is used again.
    fvec->vec.spare += fvec->vec.size;
    fvec->vec.size = 0;
    fvec->count = 0;
  }

  // Must wait until the functions are read, because they look up call_file numbers in the header.
  // The names survive, as only the arrays are freed.
  free_header(state, &hdr, error_callback, data);
  trace_store(state, &u->function_ranges, ranges);
  trace_store(state, &u->function_range_count, range_count);
  trace_store(state, &u->lines_count, lines.count);
  // Stored last on purpose: a lookup takes a usable lines pointer as the sign that the counts and
  // the function ranges are in place.
  trace_store(state, &u->lines, static_cast<trace_line *>(lines.vec.base));
  return 1;
}

// Binary search of a sorted, sentinel-closed range array for an entry
// containing pc, preferring the innermost of equal starts.
template <typename R> R *search_ranges(R *ranges, size_t count, uintptr_t pc) {
  if (count == 0)
    return nullptr;
  size_t lo = 0, hi = count;
  R *entry = nullptr;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (pc < ranges[mid].low)
      hi = mid;
    else if (pc > ranges[mid + 1].low)
      lo = mid + 1;
    else {
      entry = &ranges[mid];
      break;
    }
  }
  if (entry == nullptr)
    return nullptr;
  // The search may stop at an earlier one of several entries with equal starts, or just before an
  // entry that starts exactly at pc. Moving on to the last entry with a start not above pc makes
  // the result independent of where it stopped.
  while (static_cast<size_t>(entry - ranges) + 1 < count &&
         pc >= entry[1].low)
    ++entry;
  // Walks back through entries with the same start until one reaches beyond pc. For [100, 200) and
  // [100, 140) a pc of 120 gives the second; for 150 the second is too short and the first is
  // returned.
  for (;;) {
    if (pc < entry->high)
      return entry;
    if (entry == ranges || entry[-1].low != entry->low)
      return nullptr;
    --entry;
  }
}

// Reports the inlined calls that cover pc, innermost first, and leaves in filename and lineno the
// place where the outermost was called. A nonzero return comes from the callback and ends the
// report.
int trace_dwarf_report_inlined(uintptr_t pc, const trace_function *function,
                               trace_frame_callback callback, void *data,
                               const char **filename, int *lineno) {
  if (function->function_range_count == 0 || pc == ~uintptr_t{0})
    return 0;
  trace_function_range *r = search_ranges(
      function->function_ranges, function->function_range_count, pc);
  if (r == nullptr)
    return 0;
  const trace_function *inlined = r->function;
  // The deeper level goes first, since it is the innermost frame. On return filename and lineno
  // hold the position inside this call.
  int ret =
      trace_dwarf_report_inlined(pc, inlined, callback, data, filename, lineno);
  if (ret != 0)
    return ret;
  // Suppose g at b.c:3 is inlined into f at a.c:5, and f into main at main.c:10. The frames are g
  // with b.c:3, then f with a.c:5, and the caller of this function reports main with main.c:10.
  // Each step uses the position and then replaces it with its own call site.
  ret = callback(data, pc, *filename, *lineno, inlined->name);
  if (ret != 0)
    return ret;
  *filename = inlined->caller_filename;
  *lineno = inlined->caller_lineno;
  return 0;
}

}  // namespace

// Looks for pc in one module. found is 0 when the search should go on with the next module;
// otherwise the return value is that of the callback. Line data is read on the first lookup that
// reaches a unit.
int trace_dwarf_lookup_pc(trace_state *state, trace_dwarf_data *ddata,
                          uintptr_t pc, trace_frame_callback callback,
                          trace_error_callback error_callback, void *data,
                          int *found) {
  *found = 1;
  // The highest address is refused because the sentinels use it.
  if (ddata->unit_range_count == 0 || pc == ~uintptr_t{0}) {
    *found = 0;
    return 0;
  }
  trace_unit_range *entry =
      search_ranges(ddata->unit_ranges, ddata->unit_range_count, pc);
  if (entry == nullptr) {
    *found = 0;
    return 0;
  }
  trace_unit *u = entry->unit;
  trace_line *lines = trace_load(state, &u->lines);
  // When the innermost unit has no usable line table, earlier entries that also contain pc are
  // tried. The walk ends at the first unit that has not failed, at the start of the array, or at
  // an entry that does not contain pc.
  while (lines == TRACE_LINES_FAILED && entry > ddata->unit_ranges &&
         pc >= entry[-1].low && pc < entry[-1].high) {
    --entry;
    u = entry->unit;
    lines = trace_load(state, &u->lines);
  }
  if (lines == TRACE_LINES_FAILED)
    return callback(data, pc, nullptr, 0, nullptr);
  if (lines == nullptr) {
    // The pc is known to lie in this module even if its lines cannot be read, so a bare frame is
    // reported and found stays 1.
    if (!trace_dwarf_read_line_program(state, ddata, u, error_callback, data))
      return callback(data, pc, nullptr, 0, nullptr);
    lines = trace_load(state, &u->lines);
  }

  // Read after lines, in keeping with the order in which the reader stores them.
  size_t count = u->lines_count;
  trace_line *ln = nullptr;
  {
    size_t lo = 0, hi = count;
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      // Looks for the row with its own pc not above pc and the next row's pc above it. Of rows
      // with equal pc this accepts the last, and mid + 1 can reach the closing row.
      if (pc < lines[mid].pc)
        hi = mid;
      else if (pc >= lines[mid + 1].pc)
        lo = mid + 1;
      else {
        ln = &lines[mid];
        break;
      }
    }
  }
  if (ln == nullptr) {
    if (u->abs_filename == nullptr) {
      const char *filename = u->filename;
      if (filename != nullptr && filename[0] != '/' && u->comp_dir != nullptr) {
        filename = join_path(state, u->comp_dir, filename, error_callback, data);
        if (filename == nullptr) {
          *found = 0;
          return 0;
        }
      }
      // Kept in the unit so that later lookups do not join the path again. A relative name stays
      // relative when there is no compilation directory.
      u->abs_filename = filename;
    }
    return callback(data, pc, u->abs_filename, 0, nullptr);
  }

  const char *filename = ln->filename;
  int lineno = ln->lineno;
  // The count is also 0 when reading the functions failed, so file and line are still reported in
  // that case.
  if (u->function_range_count == 0)
    return callback(data, pc, filename, lineno, nullptr);
  trace_function_range *fr =
      search_ranges(u->function_ranges, u->function_range_count, pc);
  if (fr == nullptr)
    return callback(data, pc, filename, lineno, nullptr);
  const trace_function *function = fr->function;
  // Passes the position by address: after the inlined frames are reported it holds the call site
  // within function itself, which the last callback then uses.
  int ret = trace_dwarf_report_inlined(pc, function, callback, data, &filename,
                                       &lineno);
  if (ret != 0)
    return ret;
  return callback(data, pc, filename, lineno, function->name);
}

// Tries the modules in list order until one claims the pc or a callback returns nonzero. A pc that
// belongs to none still produces one frame, without file or function, so the caller gets at least
// one report.
int trace_dwarf_fileline(trace_state *state, uintptr_t pc,
                         trace_frame_callback callback,
                         trace_error_callback error_callback, void *data) {
  auto **head =
      reinterpret_cast<trace_dwarf_data **>(&state->fileline_lookup_data);
  for (trace_dwarf_data *ddata = trace_load(state, head); ddata != nullptr;
       ddata = trace_load(state, &ddata->next)) {
    int found;
    int ret = trace_dwarf_lookup_pc(state, ddata, pc, callback, error_callback,
                                    data, &found);
    if (ret != 0 || found)
      return ret;
  }
  return callback(data, pc, nullptr, 0, nullptr);
}
