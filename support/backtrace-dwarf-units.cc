// The DWARF reader's compilation units: unit headers, abbreviation tables,
// the address ranges each unit covers (from its entries, .debug_ranges and
// .debug_rnglists), and the sorted map from addresses to units.
#include "support/backtrace-internal.h"

#include <cstring>

namespace {

// Walks .debug_info one unit at a time and publishes an object through which code addresses can be
// traced back to units. For each unit it decodes the header, loads the abbreviation table sorted
// by code, then scans the entries with that table, sending address ranges through a callback into
// one vector shared by the units. An entry's attributes are gathered first and resolved
// afterwards, since an index may depend on a base given later in the same entry. When all units
// are read, the ranges are sorted and handed over with the units; a failure before that frees
// both.
int abbrev_compare(const void *a, const void *b) {
  auto *x = static_cast<const trace_abbrev *>(a);
  auto *y = static_cast<const trace_abbrev *>(b);
  return x->code < y->code ? -1 : x->code > y->code ? 1 : 0;
}

// Leaves the table empty, so a second call does nothing. That matters because read_abbrevs frees a
// partly built table when it fails, and the fail path of trace_dwarf_add then visits the same unit
// again.
void free_abbrevs(trace_state *state, trace_abbrevs *abbrevs,
                  trace_error_callback error_callback, void *data) {
  for (size_t i = 0; i < abbrevs->count; ++i)
    if (abbrevs->abbrevs[i].attrs != nullptr)
      trace_free(state, abbrevs->abbrevs[i].attrs,
                 abbrevs->abbrevs[i].attr_count * sizeof(trace_attr),
                 error_callback, data);
  if (abbrevs->abbrevs != nullptr)
    trace_free(state, abbrevs->abbrevs, abbrevs->count * sizeof(trace_abbrev),
               error_callback, data);
  abbrevs->count = 0;
  abbrevs->abbrevs = nullptr;
}

// Reads the abbreviation table at offset of .debug_abbrev.
int read_abbrevs(trace_state *state, uint64_t offset,
                 const trace_dwarf_sections *sections, int is_bigendian,
                 trace_error_callback error_callback, void *data,
                 trace_abbrevs *abbrevs) {
  // Emptied before any check, so the early returns leave a table that free_abbrevs can handle.
  abbrevs->count = 0;
  abbrevs->abbrevs = nullptr;
  size_t size = sections->size[DEBUG_ABBREV];
  if (offset >= size) {
    error_callback(data, "abbrev offset out of range", 0);
    return 0;
  }
  const unsigned char *start = sections->data[DEBUG_ABBREV];
  trace_dwarf_buf buf;
  trace_dwarf_buf_init(&buf, ".debug_abbrev", start, start + offset,
           size - static_cast<size_t>(offset), is_bigendian, error_callback,
           data);

  // First pass: count.
  trace_dwarf_buf count_buf = buf;
  // Counting on a copy leaves buf at the first entry for the second pass, so the array is
  // allocated once at its exact size. An entry is a code, a tag and a children byte, then name and
  // form pairs up to a 0, 0 pair. Code 0 ends the table.
  size_t count = 0;
  for (;;) {
    if (count_buf.reported_underflow)
      return 0;
    uint64_t code = trace_dwarf_read_uleb128(&count_buf);
    if (code == 0)
      break;
    ++count;
    trace_dwarf_read_uleb128(&count_buf);
    trace_dwarf_read_byte(&count_buf);
    for (;;) {
      uint64_t name = trace_dwarf_read_uleb128(&count_buf);
      uint64_t form = trace_dwarf_read_uleb128(&count_buf);
      // Form 0x21 keeps its value in the table itself, right after the pair. It must be consumed
      // here, or the following pairs would be read out of step.
      if (form == 0x21)
        trace_dwarf_read_sleb128(&count_buf);
      if ((name == 0 && form == 0) || count_buf.reported_underflow)
        break;
    }
  }
  // A table without entries is accepted and returns 1 with count 0, while running off the section
  // returns 0.
  if (count_buf.reported_underflow || count == 0)
    return !count_buf.reported_underflow;

  size_t bytes = count * sizeof(trace_abbrev);
  auto *list = static_cast<trace_abbrev *>(
      trace_alloc(state, bytes, error_callback, data));
  if (list == nullptr)
    return 0;
  // Zeroing gives each entry a null attrs and a zero attr_count, so free_abbrevs can run when only
  // some entries have been filled.
  memset(list, 0, bytes);
  abbrevs->abbrevs = list;
  abbrevs->count = count;

  // Second pass: read.
  for (size_t i = 0; i < count; ++i) {
    trace_abbrev &a = list[i];
    a.code = trace_dwarf_read_uleb128(&buf);
    a.tag = trace_dwarf_read_uleb128(&buf);
    a.has_children = trace_dwarf_read_byte(&buf);
    // Attributes also take two passes: counted on a copy, then read from buf into an array of that
    // size. The closing 0, 0 pair is not stored.
    trace_dwarf_buf attr_buf = buf;
    size_t nattrs = 0;
    for (;;) {
      uint64_t name = trace_dwarf_read_uleb128(&attr_buf);
      uint64_t form = trace_dwarf_read_uleb128(&attr_buf);
      if (name == 0 && form == 0)
        break;
      if (form == 0x21)
        trace_dwarf_read_sleb128(&attr_buf);
      if (attr_buf.reported_underflow)
        break;
      ++nattrs;
    }
    if (nattrs > 0) {
      a.attrs = static_cast<trace_attr *>(trace_alloc(
          state, nattrs * sizeof(trace_attr), error_callback, data));
      if (a.attrs == nullptr) {
        free_abbrevs(state, abbrevs, error_callback, data);
        return 0;
      }
      a.attr_count = nattrs;
    }
    size_t n = 0;
    for (;;) {
      uint64_t name = trace_dwarf_read_uleb128(&buf);
      uint64_t form = trace_dwarf_read_uleb128(&buf);
      if (name == 0 && form == 0)
        break;
      int64_t implicit_const = 0;
      if (form == 0x21)
        implicit_const = trace_dwarf_read_sleb128(&buf);
      // Keeps the writes below within the nattrs slots allocated above; attrs is null when nattrs
      // is 0.
      if (buf.reported_underflow || n >= nattrs)
        break;
      a.attrs[n].name = name;
      a.attrs[n].form = form;
      a.attrs[n].implicit_const = implicit_const;
      ++n;
    }
    if (buf.reported_underflow) {
      free_abbrevs(state, abbrevs, error_callback, data);
      return 0;
    }
  }
  // Both ways of searching in trace_dwarf_lookup_abbrev need this order. Codes 1 to n, in whatever
  // order they were stored, end up at indexes 0 to n - 1.
  trace_sort(list, count, sizeof(trace_abbrev), abbrev_compare);
  return 1;
}

}  // namespace

// Finds the entry for a code, by direct index where possible, else by binary search. With codes 1,
// 2, 5, code 2 is found at index 1, while 5 exceeds the count of 3 and is searched: mid 1 holds 2,
// so lo becomes 2 and the next probe matches. An absent code is reported and gives null. The
// returned pointer points into the table and lasts only as long as it does.
const trace_abbrev *trace_dwarf_lookup_abbrev(const trace_abbrevs *abbrevs,
                                              uint64_t code,
                                              trace_error_callback error_callback,
                                              void *data) {
  // The stored code is compared as well, because in a table with gaps the slot at code - 1 can
  // hold another entry.
  if (code <= UINT32_MAX && code >= 1 && code <= abbrevs->count &&
      abbrevs->abbrevs[code - 1].code == code)
    return &abbrevs->abbrevs[code - 1];
  size_t lo = 0, hi = abbrevs->count;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    const trace_abbrev &a = abbrevs->abbrevs[mid];
    if (code < a.code)
      hi = mid;
    else if (code > a.code)
      lo = mid + 1;
    else
      return &a;
  }
  error_callback(data, "invalid abbreviation code", 0);
  return nullptr;
}

// Records one address attribute without resolving it: an index stays an index and a length stays a
// length, each marked by a flag. trace_dwarf_add_ranges interprets them once the whole entry has
// been read. The caller must zero pcrange first, since flags are set here but not cleared. Values
// of other kinds are ignored.
void trace_dwarf_update_pc_range(uint64_t name, const trace_attr_value *val,
                                 trace_pc_range *pcrange) {
  switch (name) {
  case 0x11:  // low_pc
    if (val->kind == ATTR_VAL_ADDRESS) {
      pcrange->lowpc = val->u.uint;
      pcrange->have_lowpc = 1;
    } else if (val->kind == ATTR_VAL_ADDRESS_INDEX) {
      pcrange->lowpc = val->u.uint;
      pcrange->have_lowpc = 1;
      pcrange->lowpc_is_addr_index = 1;
    }
    break;
  case 0x12:  // high_pc
    if (val->kind == ATTR_VAL_ADDRESS) {
      pcrange->highpc = val->u.uint;
      pcrange->have_highpc = 1;
    } else if (val->kind == ATTR_VAL_UINT) {
      // A plain constant is a length counted from low_pc, not an address.
      pcrange->highpc = val->u.uint;
      pcrange->have_highpc = 1;
      pcrange->highpc_is_relative = 1;
    } else if (val->kind == ATTR_VAL_ADDRESS_INDEX) {
      pcrange->highpc = val->u.uint;
      pcrange->have_highpc = 1;
      pcrange->highpc_is_addr_index = 1;
    }
    break;
  case 0x55:  // ranges
    if (val->kind == ATTR_VAL_UINT || val->kind == ATTR_VAL_REF_SECTION) {
      pcrange->ranges = val->u.uint;
      pcrange->have_ranges = 1;
    } else if (val->kind == ATTR_VAL_RNGLISTS_INDEX) {
      pcrange->ranges = val->u.uint;
      pcrange->have_ranges = 1;
      pcrange->ranges_is_index = 1;
    }
    break;
  default:
    break;
  }
}

namespace {

// Reads one DWARF 5 range list and passes each range to add_range. base starts as the caller's
// value and is replaced by base entries along the way. Returns 1 at the end-of-list byte, and 0 on
// malformed data or when add_range returns 0; ranges passed on before a failure are not taken back
// here.
int add_rnglists(trace_state *state, const trace_dwarf_sections *sections,
                 uintptr_t base_address, int is_bigendian, trace_unit *u,
                 uintptr_t base, const trace_pc_range *pcrange,
                 trace_add_range_fn add_range, void *rdata,
                 trace_error_callback error_callback, void *data, void *vec) {
  size_t size = sections->size[DEBUG_RNGLISTS];
  uint64_t offset;
  if (!pcrange->ranges_is_index) {
    offset = pcrange->ranges;
  } else {
    // An index selects a slot in the offset table at rnglists_base. In a 32-bit unit with base 12,
    // index 2 is at 12 + 2 * 4 = 20. Dividing in the check below detects overflow before the
    // multiplication can wrap.
    uint64_t width = u->is_dwarf64 ? 8 : 4;
    if (pcrange->ranges > (UINT64_MAX - u->rnglists_base) / width) {
      error_callback(data, "rnglists offset out of range", 0);
      return 0;
    }
    offset = u->rnglists_base + pcrange->ranges * width;
  }
  if (offset >= size) {
    error_callback(data, "rnglists offset out of range", 0);
    return 0;
  }
  const unsigned char *start = sections->data[DEBUG_RNGLISTS];
  trace_dwarf_buf buf;
  trace_dwarf_buf_init(&buf, ".debug_rnglists", start, start + offset,
           size - static_cast<size_t>(offset), is_bigendian, error_callback,
           data);
  if (pcrange->ranges_is_index) {
    offset = trace_dwarf_read_offset(&buf, u->is_dwarf64);
    if (buf.reported_underflow)
      return 0;
    // The slot's value is itself relative to rnglists_base: 32 read with base 12 puts the list at
    // 44. A sum below the base means that the addition wrapped.
    offset += u->rnglists_base;
    if (offset < u->rnglists_base || offset >= size) {
      error_callback(data, "rnglists index offset out of range", 0);
      return 0;
    }
    // pos and left have to move together, since left tells the reader how many bytes remain from
    // pos.
    buf.pos = start + offset;
    buf.left = size - static_cast<size_t>(offset);
  }

  auto resolve = [&](uint64_t index, uintptr_t *out) {
    return trace_dwarf_resolve_addr_index(sections, u->addr_base, u->addrsize,
                                          is_bigendian, index, error_callback,
                                          data, out);
  };
  for (;;) {
    unsigned char rle = trace_dwarf_read_byte(&buf);
    if (buf.reported_underflow)
      return 0;
    if (rle == 0)  // end_of_list
      return 1;
    uintptr_t low, high;
    switch (rle) {
    case 1:  // base_addressx
      // Base entries yield no range, so they skip the underflow check below; a truncated operand
      // is noticed after the next kind byte is read.
      if (!resolve(trace_dwarf_read_uleb128(&buf), &base))
        return 0;
      continue;
    case 2:  // startx_endx
      // The || operator evaluates left to right, so the start index is read before the end index,
      // matching their order in the data.
      if (!resolve(trace_dwarf_read_uleb128(&buf), &low) ||
          !resolve(trace_dwarf_read_uleb128(&buf), &high))
        return 0;
      break;
    case 3: {  // startx_length
      if (!resolve(trace_dwarf_read_uleb128(&buf), &low))
        return 0;
      high = low + static_cast<uintptr_t>(trace_dwarf_read_uleb128(&buf));
      break;
    }
    case 4:  // offset_pair
      // With base 0x1000, the offsets 0x10 and 0x30 give 0x1010 to 0x1030. base_address is not
      // part of base; it is added once, in the add_range call below.
      low = base + static_cast<uintptr_t>(trace_dwarf_read_uleb128(&buf));
      high = base + static_cast<uintptr_t>(trace_dwarf_read_uleb128(&buf));
      break;
    case 5:  // base_address
      base = static_cast<uintptr_t>(trace_dwarf_read_address(&buf, u->addrsize));
      continue;
    case 6:  // start_end
      low = static_cast<uintptr_t>(trace_dwarf_read_address(&buf, u->addrsize));
      high = static_cast<uintptr_t>(trace_dwarf_read_address(&buf, u->addrsize));
      break;
    case 7:  // start_length
      low = static_cast<uintptr_t>(trace_dwarf_read_address(&buf, u->addrsize));
      high = low + static_cast<uintptr_t>(trace_dwarf_read_uleb128(&buf));
      break;
    default:
      // The operands depend on the kind, so an unknown kind cannot be skipped and the list is
      // abandoned.
      trace_dwarf_buf_error(&buf, "unrecognized DW_RLE value", -1);
      return 0;
    }
    if (buf.reported_underflow)
      return 0;
    if (!add_range(state, rdata, low + base_address, high + base_address,
                   error_callback, data, vec))
      return 0;
  }
}

// Reads a .debug_ranges list, used for units before version 5. It consists of address pairs: 0, 0
// ends the list, a pair whose first value is the largest address sets a new base, and other pairs
// are offsets from the current base.
int add_ranges_v4(trace_state *state, const trace_dwarf_sections *sections,
                  uintptr_t base_address, int is_bigendian, trace_unit *u,
                  uintptr_t base, const trace_pc_range *pcrange,
                  trace_add_range_fn add_range, void *rdata,
                  trace_error_callback error_callback, void *data, void *vec) {
  size_t size = sections->size[DEBUG_RANGES];
  if (pcrange->ranges >= size) {
    error_callback(data, "ranges offset out of range", 0);
    return 0;
  }
  const unsigned char *start = sections->data[DEBUG_RANGES];
  trace_dwarf_buf buf;
  trace_dwarf_buf_init(&buf, ".debug_ranges", start, start + pcrange->ranges,
           size - static_cast<size_t>(pcrange->ranges), is_bigendian,
           error_callback, data);
  // For 4-byte addresses this gives 0xffffffff. Eight bytes are handled apart because shifting a
  // 64-bit value by 64 is undefined, and a size of 0 is treated as 1.
  uint64_t largest =
      u->addrsize >= 8 ? ~uint64_t{0}
                       : (uint64_t{1} << (8 * (u->addrsize > 0 ? u->addrsize : 1))) - 1;
  for (;;) {
    uint64_t low = trace_dwarf_read_address(&buf, u->addrsize);
    uint64_t high = trace_dwarf_read_address(&buf, u->addrsize);
    if (buf.reported_underflow)
      return 0;
    // Tested on the raw values, before any base is added, because the terminator is defined by
    // what is stored.
    if (low == 0 && high == 0)
      return 1;
    if (low == largest) {
      base = static_cast<uintptr_t>(high);
      continue;
    }
    if (!add_range(state, rdata, static_cast<uintptr_t>(low) + base + base_address,
                   static_cast<uintptr_t>(high) + base + base_address,
                   error_callback, data, vec))
      return 0;
  }
}

}  // namespace

// Turns the attributes gathered for one entry into calls of add_range. A low and high pair takes
// precedence over a range list, and an entry with neither returns 1, as having no addresses is not
// an error. rdata and vec are handed through untouched for add_range to interpret.
int trace_dwarf_add_ranges(trace_state *state,
                           const trace_dwarf_sections *sections,
                           uintptr_t base_address, int is_bigendian,
                           trace_unit *u, uint64_t base,
                           const trace_pc_range *pcrange,
                           trace_add_range_fn add_range, void *rdata,
                           trace_error_callback error_callback, void *data,
                           void *vec) {
  if (pcrange->have_lowpc && pcrange->have_highpc) {
    uintptr_t low = static_cast<uintptr_t>(pcrange->lowpc);
    uintptr_t high = static_cast<uintptr_t>(pcrange->highpc);
    if (pcrange->lowpc_is_addr_index &&
        !trace_dwarf_resolve_addr_index(sections, u->addr_base, u->addrsize,
                                        is_bigendian, pcrange->lowpc,
                                        error_callback, data, &low))
      return 0;
    if (pcrange->highpc_is_addr_index &&
        !trace_dwarf_resolve_addr_index(sections, u->addr_base, u->addrsize,
                                        is_bigendian, pcrange->highpc,
                                        error_callback, data, &high))
      return 0;
    // Done after the low index is resolved, so the length is added to a real address: low 0x400
    // and length 0x20 give 0x420.
    if (pcrange->highpc_is_relative)
      high += low;
    return add_range(state, rdata, low + base_address, high + base_address,
                     error_callback, data, vec);
  }
  if (!pcrange->have_ranges)
    return 1;
  if (u->version >= 5)
    return add_rnglists(state, sections, base_address, is_bigendian, u,
                        static_cast<uintptr_t>(base), pcrange, add_range,
                        rdata, error_callback, data, vec);
  return add_ranges_v4(state, sections, base_address, is_bigendian, u,
                       static_cast<uintptr_t>(base), pcrange, add_range, rdata,
                       error_callback, data, vec);
}

namespace {

// vec tracks its storage in bytes, so the number of ranges is kept beside it for sorting and for
// the published table.
struct unit_range_vector {
  trace_vector vec;
  size_t count;
};

// Adapts trace_append_range to the callback type. rdata must be the trace_unit and pvec the
// unit_range_vector, since the casts are not checked.
int trace_dwarf_add_unit_range(trace_state *state, void *rdata, uintptr_t low,
                               uintptr_t high,
                               trace_error_callback error_callback, void *data,
                               void *pvec) {
  auto *u = static_cast<trace_unit *>(rdata);
  auto *vec = static_cast<unit_range_vector *>(pvec);
  return trace_append_range(state, vec, u, &trace_unit_range::unit, low, high,
                            error_callback, data);
}

// Holds what stays the same while find_address_ranges recurses through one unit, so each level
// passes a single reference. It owns none of what it points to.
struct scan_context {
  trace_state *state;
  uintptr_t base_address;
  const trace_dwarf_sections *sections;
  int is_bigendian;
  trace_dwarf_data *altlink;
  trace_error_callback error_callback;
  void *data;
  trace_unit *u;
  unit_range_vector *vec;
};

// Scans sibling entries and recurses into their children until code 0 closes the list or the data
// ends. Entries for a unit also fill in the trace_unit. An early return can leave buf in the
// middle of the unit, which is fine because the caller has already moved its own buffer past it.
// unit_tag, when not null, receives the tag of the first entry.
int find_address_ranges(scan_context &c, trace_dwarf_buf *buf,
                        uint64_t *unit_tag, int depth) {
  // The nesting comes from the input and each level uses stack, so the recursion is bounded.
  if (depth > TRACE_DWARF_MAX_DEPTH) {
    trace_dwarf_buf_error(buf, "DWARF entries nested too deeply", 0);
    return 0;
  }
  trace_unit *u = c.u;
  while (buf->left > 0) {
    uint64_t code = trace_dwarf_read_uleb128(buf);
    if (code == 0)
      return 1;
    const trace_abbrev *abbrev =
        trace_dwarf_lookup_abbrev(&u->abbrevs, code, c.error_callback, c.data);
    if (abbrev == nullptr)
      return 0;
    if (unit_tag != nullptr) {
      *unit_tag = abbrev->tag;
      unit_tag = nullptr;
    }
    const bool is_unit = abbrev->tag == 0x11 || abbrev->tag == 0x4a;
    trace_pc_range pcrange;
    memset(&pcrange, 0, sizeof pcrange);
    trace_attr_value name_val{}, comp_dir_val{};
    bool have_name = false, have_comp_dir = false;
    for (size_t i = 0; i < abbrev->attr_count; ++i) {
      trace_attr_value val;
      // Attributes of no interest are read too, because an entry does not store its length and
      // reading them is how the next one is reached.
      if (!trace_dwarf_read_attribute(abbrev->attrs[i].form,
                                      abbrev->attrs[i].implicit_const, buf,
                                      u->is_dwarf64, u->version, u->addrsize,
                                      c.sections, c.altlink, &val))
        return 0;
      switch (abbrev->attrs[i].name) {
      case 0x11:
      case 0x12:
      case 0x55:
        trace_dwarf_update_pc_range(abbrev->attrs[i].name, &val, &pcrange);
        break;
      case 0x03:
        // Functions and variables have names as well; the is_unit tests keep them from replacing
        // the unit's own values.
        if (is_unit) {
          name_val = val;
          have_name = true;
        }
        break;
      case 0x1b:
        if (is_unit) {
          comp_dir_val = val;
          have_comp_dir = true;
        }
        break;
      case 0x10:
        if (is_unit && (val.kind == ATTR_VAL_REF_SECTION ||
                        val.kind == ATTR_VAL_UINT))
          u->lineoff = val.u.uint;
        break;
      case 0x72:
        if (is_unit && val.kind == ATTR_VAL_REF_SECTION)
          u->string_offsets_base = val.u.uint;
        break;
      case 0x73:
        if (is_unit && val.kind == ATTR_VAL_REF_SECTION)
          u->addr_base = val.u.uint;
        break;
      case 0x74:
        if (is_unit && val.kind == ATTR_VAL_REF_SECTION)
          u->rnglists_base = val.u.uint;
        break;
      default:
        break;
      }
    }
    // Strings wait until the loop is done because they may be indexes that need
    // string_offsets_base, and that attribute can come after the name.
    if (have_name &&
        !trace_dwarf_resolve_string(c.sections, u->is_dwarf64, c.is_bigendian,
                                    u->string_offsets_base, &name_val,
                                    c.error_callback, c.data, &u->filename))
      return 0;
    if (have_comp_dir &&
        !trace_dwarf_resolve_string(c.sections, u->is_dwarf64, c.is_bigendian,
                                    u->string_offsets_base, &comp_dir_val,
                                    c.error_callback, c.data, &u->comp_dir))
      return 0;

    if (is_unit || abbrev->tag == 0x2e) {
      if (!trace_dwarf_add_ranges(c.state, c.sections, c.base_address,
                                  c.is_bigendian, u, pcrange.lowpc, &pcrange,
                                  trace_dwarf_add_unit_range, u,
                                  c.error_callback, c.data, c.vec))
        return 0;
      // Ranges given by the unit itself cover its functions, so the children are skipped. Without
      // them, for example with low_pc alone, the scan goes on and the subprogram entries, tag
      // 0x2e, supply the ranges.
      if (is_unit && (pcrange.have_ranges ||
                      (pcrange.have_lowpc && pcrange.have_highpc)))
        return 1;
    }
    if (abbrev->has_children &&
        !find_address_ranges(c, buf, nullptr, depth + 1))
      return 0;
  }
  return 1;
}

// Sorts by low ascending, then high descending, so of two ranges with the same start the wider
// comes first: 0x100 to 0x200 precedes 0x100 to 0x180. Equal ranges are ordered by line offset,
// which makes the result independent of how the sort treats ties between units with different
// offsets.
int unit_range_compare(const void *a, const void *b) {
  auto *x = static_cast<const trace_unit_range *>(a);
  auto *y = static_cast<const trace_unit_range *>(b);
  if (x->low != y->low)
    return x->low < y->low ? -1 : 1;
  if (x->high != y->high)
    return x->high > y->high ? -1 : 1;
  uint64_t xl = x->unit != nullptr ? x->unit->lineoff : ~uint64_t{0};
  uint64_t yl = y->unit != nullptr ? y->unit->lineoff : ~uint64_t{0};
  return xl < yl ? -1 : xl > yl ? 1 : 0;
}

}  // namespace

// Collects everything in local vectors and links the result into the state as its last step, so a
// failed call adds nothing to the list. Returns 1 on success and 0 after cleaning up.
int trace_dwarf_add(trace_state *state, uintptr_t base_address,
                    const trace_dwarf_sections *sections, int is_bigendian,
                    trace_dwarf_data *altlink,
                    trace_error_callback error_callback, void *data,
                    trace_fileline_lookup *fileline_fn,
                    trace_dwarf_data **fileline_entry) {
  // Zeroed because fail tests the base pointers to learn whether there is anything to free.
  unit_range_vector ranges;
  memset(&ranges, 0, sizeof ranges);
  trace_vector units_vec;
  memset(&units_vec, 0, sizeof units_vec);
  size_t unit_count = 0;

  // Releases the units, their abbreviations and both vectors. It returns 0 so that callers can
  // write return fail(). It must not run once the vectors belong to a trace_dwarf_data.
  auto fail = [&]() {
    auto **units = static_cast<trace_unit **>(units_vec.base);
    for (size_t i = 0; i < unit_count; ++i) {
      free_abbrevs(state, &units[i]->abbrevs, error_callback, data);
      trace_free(state, units[i], sizeof(trace_unit), error_callback, data);
    }
    if (units_vec.base != nullptr)
      trace_free(state, units_vec.base, units_vec.size + units_vec.spare,
                 error_callback, data);
    if (ranges.vec.base != nullptr)
      trace_free(state, ranges.vec.base, ranges.vec.size + ranges.vec.spare,
                 error_callback, data);
    return 0;
  };

  trace_dwarf_buf info;
  trace_dwarf_buf_init(&info, ".debug_info", sections->data[DEBUG_INFO],
           sections->data[DEBUG_INFO], sections->size[DEBUG_INFO],
           is_bigendian, error_callback, data);
  while (info.left > 0) {
    const unsigned char *unit_data_start = info.pos;
    int is_dwarf64 = 0;
    uint64_t len = trace_dwarf_read_uint32(&info);
    // This value is the escape for 64-bit DWARF: the real length follows in 8 bytes, and offsets
    // in the unit are then 8 bytes wide. The length does not count the length field itself.
    if (len == 0xffffffff) {
      len = trace_dwarf_read_uint64(&info);
      is_dwarf64 = 1;
    }
    if (info.reported_underflow)
      return fail();
    if (len > info.left) {
      trace_dwarf_advance(&info, SIZE_MAX);  // reports the overrun
      return fail();
    }
    // unit_buf is confined to this unit, while info moves on to the next one at once. The next
    // iteration thus starts correctly however little of the unit gets read.
    trace_dwarf_buf unit_buf = info;
    unit_buf.left = static_cast<size_t>(len);
    trace_dwarf_advance(&info, static_cast<size_t>(len));

    int version = trace_dwarf_read_uint16(&unit_buf);
    if (unit_buf.reported_underflow)
      return fail();
    if (version < 2 || version > 5) {
      trace_dwarf_buf_error(&unit_buf, "unrecognized DWARF version", -1);
      return fail();
    }
    int unit_type = 0;
    if (version == 5) {
      unit_type = trace_dwarf_read_byte(&unit_buf);
      // Clearing bit 4 turns 6 into 2, so types 2 and 6 are both skipped. Nothing has been
      // allocated for the unit yet, so there is nothing to undo.
      if ((unit_type & ~4) == 2)
        continue;  // a type unit: no code addresses
    }

    auto *u = static_cast<trace_unit *>(
        trace_alloc(state, sizeof(trace_unit), error_callback, data));
    if (u == nullptr)
      return fail();
    memset(u, 0, sizeof *u);
    auto **slot = static_cast<trace_unit **>(trace_vector_grow(
        state, sizeof(trace_unit *), error_callback, data, &units_vec));
    // The unit is not in units_vec yet, so fail would miss it and it is freed by hand.
    if (slot == nullptr) {
      trace_free(state, u, sizeof(trace_unit), error_callback, data);
      return fail();
    }
    *slot = u;
    // Raised only after the slot is filled, because fail follows the first unit_count pointers.
    ++unit_count;

    // Version 5 stores the address size before the abbreviation offset, older versions after it,
    // hence the two reads.
    int addrsize = 0;
    if (version == 5)
      addrsize = trace_dwarf_read_byte(&unit_buf);
    uint64_t abbrev_offset = trace_dwarf_read_offset(&unit_buf, is_dwarf64);
    if (unit_buf.reported_underflow)
      return fail();
    if (abbrev_offset >= sections->size[DEBUG_ABBREV]) {
      error_callback(data, "abbrev offset out of range", 0);
      return fail();
    }
    if (!read_abbrevs(state, abbrev_offset, sections, is_bigendian,
                      error_callback, data, &u->abbrevs))
      return fail();
    if (version < 5)
      addrsize = trace_dwarf_read_byte(&unit_buf);
    // Unit types 4 and 5 carry an 8-byte id at the end of the header, which must be passed to
    // reach the first entry.
    if (version == 5 && (unit_type == 4 || unit_type == 5))
      trace_dwarf_advance(&unit_buf, 8);
    if (unit_buf.reported_underflow)
      return fail();

    // Recorded before the scan below consumes unit_buf.
    u->die_data = unit_buf.pos;
    u->die_len = unit_buf.left;
    // The header size, length field included: 4 + 2 + 4 + 1 = 11 for a 32-bit version 4 unit.
    u->die_offset = static_cast<size_t>(unit_buf.pos - unit_data_start);
    u->low_offset = static_cast<uint64_t>(unit_data_start - info.start);
    // info is already past the unit, so this is the exclusive end. A 32-bit unit at 0x40 with
    // length 0x30 ends at 0x40 + 4 + 0x30 = 0x74.
    u->high_offset = static_cast<uint64_t>(info.pos - info.start);
    u->version = version;
    u->is_dwarf64 = is_dwarf64;
    u->addrsize = addrsize;

    scan_context c{state,  base_address,   sections, is_bigendian, altlink,
                   error_callback, data, u,        &ranges};
    uint64_t unit_tag = 0;
    if (!find_address_ranges(c, &unit_buf, &unit_tag, 0) ||
        unit_buf.reported_underflow)
      return fail();
  }

  // The sentinel closes the table for the binary search.
  auto *sentinel = static_cast<trace_unit_range *>(trace_vector_grow(
      state, sizeof(trace_unit_range), error_callback, data, &ranges.vec));
  if (sentinel == nullptr)
    return fail();
  // ranges.count is not raised for the sentinel, so the sort leaves it in place behind the last
  // range.
  sentinel->low = ~uintptr_t{0};
  sentinel->high = ~uintptr_t{0};
  sentinel->unit = nullptr;
  trace_vector_release(state, &ranges.vec, error_callback, data);
  trace_vector_release(state, &units_vec, error_callback, data);
  trace_sort(ranges.vec.base, ranges.count, sizeof(trace_unit_range),
             unit_range_compare);

  auto *ddata = static_cast<trace_dwarf_data *>(
      trace_alloc(state, sizeof(trace_dwarf_data), error_callback, data));
  if (ddata == nullptr)
    return fail();
  memset(ddata, 0, sizeof *ddata);
  ddata->altlink = altlink;
  ddata->base_address = base_address;
  // From here ddata holds both arrays, and no later step can fail.
  ddata->unit_ranges = static_cast<trace_unit_range *>(ranges.vec.base);
  ddata->unit_range_count = ranges.count;
  ddata->units = static_cast<trace_unit **>(units_vec.base);
  ddata->unit_count = unit_count;
  // Copies the structure but not the section bytes, which must stay available as long as ddata is
  // used.
  ddata->sections = *sections;
  ddata->is_bigendian = is_bigendian;

  // The state keeps a linked list of these objects. pp points at the link to fill, so an empty
  // list and a longer one are handled alike.
  auto **pp = reinterpret_cast<trace_dwarf_data **>(&state->fileline_lookup_data);
  if (!state->threaded) {
    while (*pp != nullptr)
      pp = &(*pp)->next;
    *pp = ddata;
  } else {
    for (;;) {
      // Threads may append at the same time. Each walks to the null link and tries to swap ddata
      // in; if another thread got there first, the walk resumes from that link. The release store
      // pairs with these acquire loads, so whoever sees ddata also sees its fields filled in.
      trace_dwarf_data *cur = __atomic_load_n(pp, __ATOMIC_ACQUIRE);
      while (cur != nullptr) {
        pp = &cur->next;
        cur = __atomic_load_n(pp, __ATOMIC_ACQUIRE);
      }
      // Reset on each attempt, because a failed exchange overwrites it with the value found.
      trace_dwarf_data *expected = nullptr;
      if (__atomic_compare_exchange_n(pp, &expected, ddata, false,
                                      __ATOMIC_RELEASE, __ATOMIC_RELAXED))
        break;
    }
  }
  // fileline_entry is optional, but fileline_fn is written without a check and must not be null.
  if (fileline_entry != nullptr)
    *fileline_entry = ddata;
  *fileline_fn = trace_dwarf_fileline;
  return 1;
}
