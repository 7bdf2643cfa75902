// The DWARF reader's bounded cursor with its fixed-size and LEB128 readers,
// the decoding of one attribute value by its form, and the DWARF 5 address
// and string indirections.
#include "support/backtrace-internal.h"

#include <cstdio>
#include <cstring>

// The start pointer serves only to compute the offset in error messages; reading is bounded by pos
// and left alone. The caller must make sure that left bytes really are readable at pos, since
// nothing here can check it.
void trace_dwarf_buf_init(trace_dwarf_buf *buf, const char *name,
                          const unsigned char *start, const unsigned char *pos,
                          size_t left, int is_bigendian,
                          trace_error_callback error_callback, void *data) {
  buf->name = name;
  buf->start = start;
  buf->pos = pos;
  buf->left = left;
  buf->is_bigendian = is_bigendian;
  buf->error_callback = error_callback;
  buf->data = data;
  // Each cursor starts with a clean flag. It is never cleared afterwards, so one test after
  // several reads tells whether any of them ran short.
  buf->reported_underflow = 0;
}

// The position is the cursor's distance from start at the time of the call, as in "DWARF underflow
// in .debug_addr at 16". Text beyond the 200-byte buffer is cut off.
void trace_dwarf_buf_error(trace_dwarf_buf *buf, const char *msg, int errnum) {
  char b[200];
  snprintf(b, sizeof b, "%s in %s at %d", msg, buf->name,
           static_cast<int>(buf->pos - buf->start));
  buf->error_callback(buf->data, b, errnum);
}

namespace {

// True when count more bytes can be read; else the first overrun of the
// cursor is reported.
bool require(trace_dwarf_buf *buf, size_t count) {
  if (buf->left >= count)
    return true;
  // A failed check leaves the cursor where it was, so later reads may fail again; the flag keeps
  // them from repeating the message.
  if (!buf->reported_underflow) {
    trace_dwarf_buf_error(buf, "DWARF underflow", 0);
    buf->reported_underflow = 1;
  }
  return false;
}

// Returns 0 when too few bytes are left, which looks like a real zero; callers that depend on the
// value test reported_underflow. A count of at most 8 fits the result.
uint64_t read_bytes(trace_dwarf_buf *buf, int count) {
  if (!require(buf, static_cast<size_t>(count)))
    return 0;
  const unsigned char *p = buf->pos;
  uint64_t v = 0;
  // Both loops shift in the most significant byte first; only the direction through memory
  // differs. The bytes 12 34 give 0x1234 when big-endian and 0x3412 when little-endian.
  if (buf->is_bigendian) {
    for (int i = 0; i < count; ++i)
      v = (v << 8) | p[i];
  } else {
    for (int i = count - 1; i >= 0; --i)
      v = (v << 8) | p[i];
  }
  buf->pos += count;
  buf->left -= static_cast<size_t>(count);
  return v;
}

}  // namespace

// Moves all the way or not at all: on 0 the cursor is unchanged and the underflow has been
// reported.
int trace_dwarf_advance(trace_dwarf_buf *buf, size_t count) {
  if (!require(buf, count))
    return 0;
  buf->pos += count;
  buf->left -= count;
  return 1;
}

unsigned char trace_dwarf_read_byte(trace_dwarf_buf *buf) {
  return static_cast<unsigned char>(read_bytes(buf, 1));
}
uint16_t trace_dwarf_read_uint16(trace_dwarf_buf *buf) {
  return static_cast<uint16_t>(read_bytes(buf, 2));
}
// There is no native 24-bit type to load, but the byte-wise reader handles three bytes like any
// other count.
uint32_t trace_dwarf_read_uint24(trace_dwarf_buf *buf) {
  return static_cast<uint32_t>(read_bytes(buf, 3));
}
uint32_t trace_dwarf_read_uint32(trace_dwarf_buf *buf) {
  return static_cast<uint32_t>(read_bytes(buf, 4));
}
uint64_t trace_dwarf_read_uint64(trace_dwarf_buf *buf) {
  return read_bytes(buf, 8);
}
// Offsets are 8 bytes wide in the 64-bit DWARF format and 4 in the 32-bit one, whatever the
// target's address size is.
uint64_t trace_dwarf_read_offset(trace_dwarf_buf *buf, int is_dwarf64) {
  return is_dwarf64 ? trace_dwarf_read_uint64(buf)
                    : trace_dwarf_read_uint32(buf);
}

namespace {

// Reads a LEB128 number; sets *last to its final byte.
uint64_t read_leb128(trace_dwarf_buf *buf, const char *overflow_msg,
                     unsigned *shift_out, unsigned char *last) {
  // Each byte adds seven bits, lowest group first, and its top bit says that another follows. The
  // bytes e5 8e 26 give 0x65 + (0x0e << 7) + (0x26 << 14) = 624485, with a final shift of 21.
  uint64_t ret = 0;
  unsigned shift = 0;
  bool overflow = false;
  unsigned char b;
  do {
    // On underflow the outputs shift_out and last stay unset, so a caller that reads them must
    // initialise them first.
    if (!require(buf, 1))
      return 0;
    b = *buf->pos;
    // Shifting a 64-bit value by 64 or more is undefined, so later groups are dropped. Their bytes
    // are still consumed, which leaves the cursor behind the number.
    if (shift < 64) {
      ret |= static_cast<uint64_t>(b & 0x7f) << shift;
    } else if (!overflow) {
      trace_dwarf_buf_error(buf, overflow_msg, 0);  // at the first lost byte
      overflow = true;
    }
    ++buf->pos;
    --buf->left;
    shift += 7;
  } while ((b & 0x80) != 0);
  *shift_out = shift;
  *last = b;
  return ret;
}

}  // namespace

uint64_t trace_dwarf_read_uleb128(trace_dwarf_buf *buf) {
  unsigned shift;
  unsigned char last;
  return read_leb128(buf, "LEB128 overflows uint64_t", &shift, &last);
}

int64_t trace_dwarf_read_sleb128(trace_dwarf_buf *buf) {
  // The zeros matter when the read runs short: last then has no sign bit, and the result stays 0.
  unsigned shift = 0;
  unsigned char last = 0;
  uint64_t v = read_leb128(buf, "signed LEB128 overflows uint64_t", &shift,
                           &last);
  // Bit 6 of the final byte is the sign, and it is copied into all bits above those read. The
  // single byte 7f gives 0x7f with shift 7, which becomes -1. At a shift of 64 or more there is
  // nothing left to fill.
  if ((last & 0x40) != 0 && shift < 64)
    v |= ~uint64_t{0} << shift;
  return static_cast<int64_t>(v);
}

uint64_t trace_dwarf_read_address(trace_dwarf_buf *buf, int addrsize) {
  switch (addrsize) {
  case 1:
  case 2:
  case 4:
  case 8:
    return read_bytes(buf, addrsize);
  default:
    // An unknown size consumes no bytes and does not set reported_underflow; only the callback
    // hears of it.
    trace_dwarf_buf_error(buf, "unrecognized address size", 0);
    return 0;
  }
}

// The result points into the section data, so it lives no longer than that data. Null stands for a
// missing section, an offset at or past its end, or a string without a terminator; no error is
// reported here, as callers have the better message.
const char *trace_dwarf_section_string(const trace_dwarf_sections *sections,
                                       trace_dwarf_section which,
                                       uint64_t offset) {
  size_t size = sections->size[which];
  if (sections->data[which] == nullptr || offset >= size)
    return nullptr;
  const char *p = reinterpret_cast<const char *>(sections->data[which]) + offset;
  // A string must end inside its section, or reading it would run off the
  // mapping.
  if (memchr(p, '\0', size - static_cast<size_t>(offset)) == nullptr)
    return nullptr;
  return p;
}

// Decodes the value at the cursor and moves past it, so that the next attribute can be read.
// Indexes and references are only stored with their kind; trace_dwarf_resolve_addr_index and
// trace_dwarf_resolve_string turn address and string indexes into values later. Strings are
// pointers into section data, not copies.
int trace_dwarf_read_attribute(uint64_t form, int64_t implicit_val,
                               trace_dwarf_buf *buf, int is_dwarf64,
                               int version, int addrsize,
                               const trace_dwarf_sections *sections,
                               trace_dwarf_data *altlink,
                               trace_attr_value *val) {
  memset(val, 0, sizeof *val);
  // Always gives 1, even when the read that produced v ran short and yielded 0; for these forms
  // underflow shows only in buf->reported_underflow.
  auto set_uint = [&](trace_attr_kind kind, uint64_t v) {
    val->kind = kind;
    val->u.uint = v;
    return 1;
  };
  // The contents of a block are skipped, not kept: only the kind tells that one was there.
  auto skip_block = [&](uint64_t len) {
    val->kind = ATTR_VAL_BLOCK;
    // Compared in 64 bits before the cast, since a length above SIZE_MAX would otherwise be cut to
    // a small one on a 32-bit host. Requesting SIZE_MAX bytes then serves to report the underflow.
    if (len > buf->left) {
      require(buf, SIZE_MAX);
      return 0;
    }
    return trace_dwarf_advance(buf, static_cast<size_t>(len));
  };
  switch (form) {
  case 0x01:  // addr
    return set_uint(ATTR_VAL_ADDRESS, trace_dwarf_read_address(buf, addrsize));
  case 0x03:  // block2
    // When the length itself cannot be read it comes back as 0, and skipping 0 bytes succeeds; the
    // flag test turns that into a failure. The other block forms need the same test.
    return skip_block(trace_dwarf_read_uint16(buf)) &&
           !buf->reported_underflow;
  case 0x04:  // block4
    return skip_block(trace_dwarf_read_uint32(buf)) &&
           !buf->reported_underflow;
  case 0x05:  // data2
    return set_uint(ATTR_VAL_UINT, trace_dwarf_read_uint16(buf));
  case 0x06:  // data4
    return set_uint(ATTR_VAL_UINT, trace_dwarf_read_uint32(buf));
  case 0x07:  // data8
    return set_uint(ATTR_VAL_UINT, trace_dwarf_read_uint64(buf));
  case 0x08: {  // string
    // The search is limited to the bytes left, so an unterminated string cannot lead past the end
    // of the buffer.
    const void *end = memchr(buf->pos, '\0', buf->left);
    if (end == nullptr) {
      // One byte more than is left, the missing terminator, so this call fails and reports the
      // underflow.
      require(buf, buf->left + 1);
      return 0;
    }
    val->kind = ATTR_VAL_STRING;
    val->u.string = reinterpret_cast<const char *>(buf->pos);
    // The extra 1 covers the terminator: for "abc" the cursor moves 4 bytes.
    return trace_dwarf_advance(
        buf, static_cast<size_t>(static_cast<const unsigned char *>(end) -
                                 buf->pos) +
                 1);
  }
  case 0x09:  // block
    return skip_block(trace_dwarf_read_uleb128(buf)) &&
           !buf->reported_underflow;
  case 0x0a:  // block1
    return skip_block(trace_dwarf_read_byte(buf)) && !buf->reported_underflow;
  case 0x0b:  // data1
  case 0x0c:  // flag
    return set_uint(ATTR_VAL_UINT, trace_dwarf_read_byte(buf));
  case 0x0d:  // sdata
    val->kind = ATTR_VAL_SINT;
    val->u.sint = trace_dwarf_read_sleb128(buf);
    return 1;
  case 0x0e: {  // strp
    uint64_t offset = trace_dwarf_read_offset(buf, is_dwarf64);
    // A failed read gives offset 0, which could be a valid string, so it must be caught before the
    // lookup.
    if (buf->reported_underflow)
      return 0;
    const char *s = trace_dwarf_section_string(sections, DEBUG_STR, offset);
    if (s == nullptr) {
      trace_dwarf_buf_error(buf, "DW_FORM_strp out of range", 0);
      return 0;
    }
    val->kind = ATTR_VAL_STRING;
    val->u.string = s;
    return 1;
  }
  case 0x0f:  // udata
    return set_uint(ATTR_VAL_UINT, trace_dwarf_read_uleb128(buf));
  case 0x10:  // ref_addr
    // DWARF 2 gave this form the size of an address; later versions use the size of an offset. The
    // wrong width would misplace every attribute after it.
    if (version == 2)
      return set_uint(ATTR_VAL_REF_INFO,
                      trace_dwarf_read_address(buf, addrsize));
    return set_uint(ATTR_VAL_REF_INFO,
                    trace_dwarf_read_offset(buf, is_dwarf64));
  // These five forms differ only in width and share a kind for references relative to their unit,
  // unlike ref_addr above.
  case 0x11:  // ref1
    return set_uint(ATTR_VAL_REF_UNIT, trace_dwarf_read_byte(buf));
  case 0x12:  // ref2
    return set_uint(ATTR_VAL_REF_UNIT, trace_dwarf_read_uint16(buf));
  case 0x13:  // ref4
    return set_uint(ATTR_VAL_REF_UNIT, trace_dwarf_read_uint32(buf));
  case 0x14:  // ref8
    return set_uint(ATTR_VAL_REF_UNIT, trace_dwarf_read_uint64(buf));
  case 0x15:  // ref_udata
    return set_uint(ATTR_VAL_REF_UNIT, trace_dwarf_read_uleb128(buf));
  // The real form precedes the value in the data itself, so it is read first and decoded by a
  // second call.
  case 0x16: {  // indirect
    uint64_t real_form = trace_dwarf_read_uleb128(buf);
    if (buf->reported_underflow)
      return 0;
    // An implicit constant has its value in the abbreviation, not in the data, so there would be
    // none to pass on here.
    if (real_form == 0x21) {
      trace_dwarf_buf_error(buf, "DW_FORM_indirect to DW_FORM_implicit_const",
                            0);
      return 0;
    }
    if (real_form == 0x16) {
      // An indirect form naming itself again would recurse without end.
      trace_dwarf_buf_error(buf, "unrecognized DWARF form", -1);
      return 0;
    }
    // With a nested indirect form refused above, the recursion is at most one level deep.
    return trace_dwarf_read_attribute(real_form, 0, buf, is_dwarf64, version,
                                      addrsize, sections, altlink, val);
  }
  case 0x17:  // sec_offset
    return set_uint(ATTR_VAL_REF_SECTION,
                    trace_dwarf_read_offset(buf, is_dwarf64));
  case 0x18: {  // exprloc
    uint64_t len = trace_dwarf_read_uleb128(buf);
    int ok = skip_block(len) && !buf->reported_underflow;
    // Replaces the block kind set by skip_block, also when the skip failed.
    val->kind = ATTR_VAL_EXPR;
    return ok;
  }
  case 0x19:  // flag_present
    // The presence of the attribute is the value; no bytes are consumed.
    return set_uint(ATTR_VAL_UINT, 1);
  case 0x1a:  // strx
    return set_uint(ATTR_VAL_STRING_INDEX, trace_dwarf_read_uleb128(buf));
  case 0x1b:  // addrx
    return set_uint(ATTR_VAL_ADDRESS_INDEX, trace_dwarf_read_uleb128(buf));
  case 0x1c:  // ref_sup4
    return set_uint(ATTR_VAL_REF_SECTION, trace_dwarf_read_uint32(buf));
  case 0x1d:     // strp_sup
  case 0x1f21: {  // the older spelling of strp_sup
    uint64_t offset = trace_dwarf_read_offset(buf, is_dwarf64);
    if (buf->reported_underflow)
      return 0;
    // Without an alternate file the string cannot be looked up, but this is no error: the offset
    // has been consumed, so reading goes on with the next attribute.
    if (altlink == nullptr) {
      val->kind = ATTR_VAL_NONE;
      return 1;
    }
    const char *s =
        trace_dwarf_section_string(&altlink->sections, DEBUG_STR, offset);
    if (s == nullptr) {
      trace_dwarf_buf_error(buf, "DW_FORM_strp_sup out of range", 0);
      return 0;
    }
    val->kind = ATTR_VAL_STRING;
    val->u.string = s;
    return 1;
  }
  case 0x1e:  // data16
    // Sixteen bytes do not fit the 64-bit value, so they are skipped like a block.
    val->kind = ATTR_VAL_BLOCK;
    return trace_dwarf_advance(buf, 16);
  case 0x1f: {  // line_strp
    uint64_t offset = trace_dwarf_read_offset(buf, is_dwarf64);
    if (buf->reported_underflow)
      return 0;
    const char *s =
        trace_dwarf_section_string(sections, DEBUG_LINE_STR, offset);
    if (s == nullptr) {
      trace_dwarf_buf_error(buf, "DW_FORM_line_strp out of range", 0);
      return 0;
    }
    val->kind = ATTR_VAL_STRING;
    val->u.string = s;
    return 1;
  }
  case 0x20:  // ref_sig8
    return set_uint(ATTR_VAL_REF_TYPE, trace_dwarf_read_uint64(buf));
  case 0x21:  // implicit_const
    // Takes the caller's implicit_val and leaves the cursor alone.
    val->kind = ATTR_VAL_UINT;
    val->u.sint = implicit_val;
    return 1;
  case 0x22:    // loclistx
  case 0x1f01:  // older address-index form
  case 0x1f02:  // older string-index form
    // Kept as section references, not as index kinds, so trace_dwarf_resolve_string leaves the
    // older string-index form unresolved.
    return set_uint(ATTR_VAL_REF_SECTION, trace_dwarf_read_uleb128(buf));
  case 0x23:  // rnglistx
    return set_uint(ATTR_VAL_RNGLISTS_INDEX, trace_dwarf_read_uleb128(buf));
  case 0x24:  // ref_sup8
    return set_uint(ATTR_VAL_REF_SECTION, trace_dwarf_read_uint64(buf));
  case 0x25:  // strx1
    return set_uint(ATTR_VAL_STRING_INDEX, trace_dwarf_read_byte(buf));
  case 0x26:  // strx2
    return set_uint(ATTR_VAL_STRING_INDEX, trace_dwarf_read_uint16(buf));
  case 0x27:  // strx3
    // The fixed-width index forms yield the same kinds as strx and addrx, so the resolvers need
    // not know the width.
    return set_uint(ATTR_VAL_STRING_INDEX, trace_dwarf_read_uint24(buf));
  case 0x28:  // strx4
    return set_uint(ATTR_VAL_STRING_INDEX, trace_dwarf_read_uint32(buf));
  case 0x29:  // addrx1
    return set_uint(ATTR_VAL_ADDRESS_INDEX, trace_dwarf_read_byte(buf));
  case 0x2a:  // addrx2
    return set_uint(ATTR_VAL_ADDRESS_INDEX, trace_dwarf_read_uint16(buf));
  case 0x2b:  // addrx3
    return set_uint(ATTR_VAL_ADDRESS_INDEX, trace_dwarf_read_uint24(buf));
  case 0x2c:  // addrx4
    return set_uint(ATTR_VAL_ADDRESS_INDEX, trace_dwarf_read_uint32(buf));
  case 0x1f20:  // reference into the alternate file
    if (altlink == nullptr) {
      // The value is dropped, but it must be read to move the cursor past it.
      trace_dwarf_read_offset(buf, is_dwarf64);
      val->kind = ATTR_VAL_NONE;
      return !buf->reported_underflow;
    }
    return set_uint(ATTR_VAL_REF_ALT_INFO,
                    trace_dwarf_read_offset(buf, is_dwarf64));
  default:
    trace_dwarf_buf_error(buf, "unrecognized DWARF form", -1);
    return 0;
  }
}

// Entry addr_index starts at addr_base + addr_index * addrsize: with base 8, size 8 and index 3
// that is offset 32, and the section must hold at least 40 bytes.
int trace_dwarf_resolve_addr_index(const trace_dwarf_sections *sections,
                                   uint64_t addr_base, int addrsize,
                                   int is_bigendian, uint64_t addr_index,
                                   trace_error_callback error_callback,
                                   void *data, uintptr_t *address) {
  size_t size = sections->size[DEBUG_ADDR];
  // A zero or negative size becomes 0, which the next test rejects before it divides by it.
  uint64_t asize = addrsize > 0 ? static_cast<uint64_t>(addrsize) : 0;
  // Checked without overflow: a huge index must not wrap into range.
  if (asize == 0 || addr_index > (UINT64_MAX - addr_base) / asize ||
      addr_base + addr_index * asize > size ||
      asize > size - (addr_base + addr_index * asize)) {
    error_callback(data, "DW_FORM_addrx value out of range", 0);
    return 0;
  }
  uint64_t offset = addr_base + addr_index * asize;
  trace_dwarf_buf buf;
  // The cursor starts at the entry but keeps the section's start, so errors name offsets within
  // the section.
  trace_dwarf_buf_init(&buf, ".debug_addr", sections->data[DEBUG_ADDR],
                       sections->data[DEBUG_ADDR] + offset,
                       size - static_cast<size_t>(offset), is_bigendian,
                       error_callback, data);
  *address = static_cast<uintptr_t>(trace_dwarf_read_address(&buf, addrsize));
  return !buf.reported_underflow;
}

// On failure, and for kinds that are not strings, *string is left untouched, so callers must set
// it beforehand.
int trace_dwarf_resolve_string(const trace_dwarf_sections *sections,
                               int is_dwarf64, int is_bigendian,
                               uint64_t string_offsets_base,
                               const trace_attr_value *val,
                               trace_error_callback error_callback, void *data,
                               const char **string) {
  switch (val->kind) {
  case ATTR_VAL_STRING:
    *string = val->u.string;
    return 1;
  case ATTR_VAL_STRING_INDEX: {
    // Entries of the offset table are as wide as the unit's offsets. With 4-byte entries, base 8
    // and index 2, the entry is at offset 16.
    uint64_t width = is_dwarf64 ? 8 : 4;
    size_t size = sections->size[DEBUG_STR_OFFSETS];
    uint64_t index = val->u.uint;
    // The tests build on each other: the first rules out wrapping in the sum, the second keeps the
    // subtraction in the third from going below zero, and the third asks for one whole entry.
    if (index > (UINT64_MAX - string_offsets_base) / width ||
        string_offsets_base + index * width > size ||
        width > size - (string_offsets_base + index * width)) {
      error_callback(data, "DW_FORM_strx value out of range", 0);
      return 0;
    }
    uint64_t offset = string_offsets_base + index * width;
    trace_dwarf_buf buf;
    trace_dwarf_buf_init(&buf, ".debug_str_offsets", sections->data[DEBUG_STR_OFFSETS],
                         sections->data[DEBUG_STR_OFFSETS] + offset,
                         size - static_cast<size_t>(offset), is_bigendian,
                         error_callback, data);
    uint64_t str_off = trace_dwarf_read_offset(&buf, is_dwarf64);
    // The entry is itself only an offset into the string section and comes from the file, so it
    // gets its own range check.
    const char *s = trace_dwarf_section_string(sections, DEBUG_STR, str_off);
    if (s == nullptr) {
      trace_dwarf_buf_error(&buf, "DW_FORM_strx offset out of range", 0);
      return 0;
    }
    *string = s;
    return 1;
  }
  default:
    // A value of another kind is no error here, so an attribute that merely is not a string does
    // not stop the caller.
    return 1;
  }
}
