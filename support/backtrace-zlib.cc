// The symbolizer's zlib decompressor for compressed debug sections: old
// ".zdebug" sections ("ZLIB" and a big-endian size) and sections with the
// compressed-section flag of type 1.  It writes into an output buffer of
// exactly the expected size, builds its Huffman tables in a work area that
// the caller supplies, and reports nothing: a failure only returns 0.
#include "support/backtrace-internal.h"

#include <cstring>

namespace {

// Table entries: value in bits 0-8, length - 1 in bits 9-11; bit 12 marks a
// pointer to a secondary table (position after the first 256 entries in
// bits 0-8, its index bits - 1 in bits 9-11); bit 13 marks an unused slot.
constexpr uint16_t kSecondary = 0x1000;
constexpr uint16_t kUnused = 0x2000;
constexpr size_t kFirstLevel = 256;
constexpr size_t kSecondaryRoom = 512;
constexpr size_t kTableEntries = kFirstLevel + kSecondaryRoom;

// The work area: the literal/length and distance tables and the code
// lengths being read.
struct work_area {
  uint16_t lit[kTableEntries];
  uint16_t dist[kTableEntries];
  unsigned char lengths[288 + 32];
};
static_assert(sizeof(work_area) <= TRACE_ZLIB_WORK_SIZE,
              "the work area fits in what callers supply");

const uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10,  11, 13,
                                  15, 17, 19, 23, 27, 31, 35, 43,  51, 59,
                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
const unsigned char length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                        1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                        4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t dist_base[30] = {1,    2,    3,    4,    5,    7,     9,
                                13,   17,   25,   33,   49,   65,    97,
                                129,  193,  257,  385,  513,  769,   1025,
                                1537, 2049, 3073, 4097, 6145, 8193,  12289,
                                16385, 24577};
const unsigned char dist_extra[30] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,
                                      4, 4, 5, 5, 6, 6, 7,  7,  8,  8,
                                      9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

unsigned reverse_bits(unsigned code, unsigned len) {
  unsigned r = 0;
  for (unsigned i = 0; i < len; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

}  // namespace

int trace_zlib_build_table(const unsigned char *lengths, size_t count,
                           uint16_t *table) {
  if (count > 512)
    return 0;
  unsigned counts[16] = {};
  for (size_t i = 0; i < count; ++i) {
    if (lengths[i] > 15)
      return 0;
    ++counts[lengths[i]];
  }
  counts[0] = 0;
  // Canonical codes: by length, then by symbol.
  unsigned next_code[16] = {};
  unsigned code = 0;
  for (unsigned len = 1; len <= 15; ++len) {
    code = (code + counts[len - 1]) << 1;
    next_code[len] = code;
    if (counts[len] > (1u << len) || next_code[len] + counts[len] > (1u << len))
      return 0;  // more codes than the length can hold
  }
  for (size_t i = 0; i < kTableEntries; ++i)
    table[i] = kUnused;

  // The widest code under each first-level prefix sizes its secondary table.
  unsigned char widest[kFirstLevel] = {};
  unsigned codes[512];
  {
    unsigned nc[16];
    memcpy(nc, next_code, sizeof nc);
    for (size_t i = 0; i < count; ++i) {
      unsigned len = lengths[i];
      if (len == 0)
        continue;
      codes[i] = reverse_bits(nc[len]++, len);
      if (len > 8) {
        unsigned prefix = codes[i] & 0xff;
        if (len - 8 > widest[prefix])
          widest[prefix] = static_cast<unsigned char>(len - 8);
      }
    }
  }
  size_t next_secondary = 0;
  for (size_t i = 0; i < count; ++i) {
    unsigned len = lengths[i];
    if (len == 0)
      continue;
    unsigned rev = codes[i];
    if (len <= 8) {
      for (unsigned k = rev; k < kFirstLevel; k += 1u << len) {
        if (table[k] != kUnused)
          return 0;
        table[k] = static_cast<uint16_t>(i | ((len - 1) << 9));
      }
      continue;
    }
    unsigned prefix = rev & 0xff;
    unsigned bits = widest[prefix];
    uint16_t &head = table[prefix];
    if (head == kUnused) {
      if (next_secondary + (size_t{1} << bits) > kSecondaryRoom)
        return 0;
      head = static_cast<uint16_t>(kSecondary | next_secondary |
                                   ((bits - 1) << 9));
      next_secondary += size_t{1} << bits;
    } else if ((head & kSecondary) == 0) {
      return 0;
    }
    size_t base = kFirstLevel + (head & 0x1ff);
    unsigned extra = len - 8;
    for (unsigned k = rev >> 8; k < (1u << bits); k += 1u << extra) {
      if (table[base + k] != kUnused)
        return 0;
      table[base + k] = static_cast<uint16_t>(i | ((extra - 1) << 9));
    }
  }
  return 1;
}

namespace {

// Tables of the fixed codes, built once.
struct fixed_tables {
  uint16_t lit[kTableEntries];
  uint16_t dist[kTableEntries];
  fixed_tables() {
    unsigned char lengths[288];
    for (int i = 0; i < 288; ++i)
      lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    trace_zlib_build_table(lengths, 288, lit);
    unsigned char d[32];
    memset(d, 5, sizeof d);
    trace_zlib_build_table(d, 32, dist);
  }
};

const fixed_tables &fixed() {
  static const fixed_tables tables;
  return tables;
}

// The input and its bit buffer.
struct bit_reader {
  const unsigned char *p;
  const unsigned char *end;
  uint64_t val = 0;
  unsigned bits = 0;

  // Keeps at least 15 bits buffered; false when the input ran out (a zlib
  // stream always ends with its 4-byte checksum, so real data never does).
  bool refill() {
    while (bits <= 14) {
      if (end - p < 4)
        return false;
      if ((reinterpret_cast<uintptr_t>(p) & 3) != 0) {
        val |= uint64_t{*p++} << bits;
        bits += 8;
        continue;
      }
      uint32_t w = uint32_t{p[0]} | (uint32_t{p[1]} << 8) |
                   (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
      val |= uint64_t{w} << bits;
      bits += 32;
      p += 4;
    }
    return true;
  }
  unsigned take(unsigned n) {
    unsigned v = static_cast<unsigned>(val & ((uint64_t{1} << n) - 1));
    val >>= n;
    bits -= n;
    return v;
  }
  // Gives back the whole buffered bytes, after dropping a partial one.
  void to_byte_boundary() {
    take(bits & 7);
    p -= bits / 8;
    val = 0;
    bits = 0;
  }
};

// One symbol through a table; -1 for an unused code.
int decode(bit_reader &in, const uint16_t *table) {
  if (!in.refill())
    return -1;
  uint16_t t = table[in.val & 0xff];
  if (t & kUnused)
    return -1;
  if ((t & kSecondary) == 0) {
    in.take(((t >> 9) & 7) + 1);
    return t & 0x1ff;
  }
  unsigned bits = ((t >> 9) & 7) + 1;
  uint16_t s = table[kFirstLevel + (t & 0x1ff) +
                     ((in.val >> 8) & ((1u << bits) - 1))];
  if (s & kUnused)
    return -1;
  in.take(8 + ((s >> 9) & 7) + 1);
  return s & 0x1ff;
}

// Reads the code lengths of a dynamic block and builds its two tables.
bool read_dynamic_tables(bit_reader &in, work_area *w) {
  static const unsigned char order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
  if (!in.refill())
    return false;
  unsigned hlit = in.take(5) + 257;
  unsigned hdist = in.take(5) + 1;
  unsigned hclen = in.take(4) + 4;
  if (hlit > 286 || hdist > 30)
    return false;
  unsigned char clen[19] = {};
  for (unsigned i = 0; i < hclen; ++i) {
    if (!in.refill())
      return false;
    clen[order[i]] = static_cast<unsigned char>(in.take(3));
  }
  // The code-length code's table borrows the distance table's room.
  if (!trace_zlib_build_table(clen, 19, w->dist))
    return false;
  unsigned total = hlit + hdist;
  unsigned n = 0;
  while (n < total) {
    int sym = decode(in, w->dist);
    if (sym < 0 || !in.refill())
      return false;
    if (sym < 16) {
      w->lengths[n++] = static_cast<unsigned char>(sym);
      continue;
    }
    unsigned repeat;
    unsigned char value = 0;
    if (sym == 16) {
      if (n == 0)
        return false;
      value = w->lengths[n - 1];
      repeat = 3 + in.take(2);
    } else if (sym == 17) {
      repeat = 3 + in.take(3);
    } else if (sym == 18) {
      repeat = 11 + in.take(7);
    } else {
      return false;
    }
    if (repeat > total - n)
      return false;
    memset(w->lengths + n, value, repeat);
    n += repeat;
  }
  return trace_zlib_build_table(w->lengths, hlit, w->lit) &&
         trace_zlib_build_table(w->lengths + hlit, hdist, w->dist);
}

bool inflate_codes(bit_reader &in, const uint16_t *lit, const uint16_t *dist,
                   unsigned char *out, size_t out_len, size_t *pos) {
  for (;;) {
    int sym = decode(in, lit);
    if (sym < 0)
      return false;
    if (sym < 256) {
      if (*pos >= out_len)
        return false;
      out[(*pos)++] = static_cast<unsigned char>(sym);
      continue;
    }
    if (sym == 256)
      return true;
    if (sym > 285)
      return false;
    if (!in.refill())
      return false;
    size_t len = length_base[sym - 257] + in.take(length_extra[sym - 257]);
    int dsym = decode(in, dist);
    if (dsym < 0 || dsym > 29 || !in.refill())
      return false;
    size_t d = dist_base[dsym] + in.take(dist_extra[dsym]);
    if (d > *pos || len > out_len - *pos)
      return false;
    // An overlapping copy goes in pieces of at most the distance.
    while (len > 0) {
      size_t piece = len < d ? len : d;
      memcpy(out + *pos, out + *pos - d, piece);
      *pos += piece;
      len -= piece;
    }
  }
}

}  // namespace

int trace_zlib_inflate(const unsigned char *input, size_t input_len,
                       void *work, unsigned char *output, size_t output_len) {
  if (input_len <= 4)
    return output_len == 0;
  // An empty output may come without a buffer; zero-length copies still
  // need a valid pointer.
  unsigned char no_output;
  if (output_len == 0)
    output = &no_output;
  auto *w = static_cast<work_area *>(work);
  bit_reader in{input, input + input_len};
  size_t pos = 0;
  for (;;) {
    // The zlib header.
    if (in.end - in.p < 2)
      return 0;
    unsigned cmf = in.p[0], flg = in.p[1];
    if ((cmf & 0xf) != 8 || cmf >= 0x80 || (flg & 0x20) != 0 ||
        ((cmf << 8) | flg) % 31 != 0)
      return 0;
    in.p += 2;
    bool last = false;
    while (!last) {
      if (!in.refill())
        return 0;
      last = in.take(1) != 0;
      unsigned type = in.take(2);
      if (type == 0) {
        in.to_byte_boundary();
        if (in.end - in.p < 4)
          return 0;
        unsigned len = in.p[0] | (in.p[1] << 8);
        unsigned nlen = in.p[2] | (in.p[3] << 8);
        in.p += 4;
        if (len != (~nlen & 0xffff))
          return 0;
        if (static_cast<size_t>(in.end - in.p) < len || len > output_len - pos)
          return 0;
        memcpy(output + pos, in.p, len);
        in.p += len;
        pos += len;
      } else if (type == 1) {
        if (!inflate_codes(in, fixed().lit, fixed().dist, output, output_len,
                           &pos))
          return 0;
      } else if (type == 2) {
        if (!read_dynamic_tables(in, w) ||
            !inflate_codes(in, w->lit, w->dist, output, output_len, &pos))
          return 0;
      } else {
        return 0;
      }
    }
    in.to_byte_boundary();
    // More than the checksum left: another stream follows it.
    if (in.end - in.p > 4) {
      in.p += 4;
      continue;
    }
    return pos == output_len;
  }
}

int trace_adler32_check(const unsigned char *stored, const unsigned char *data,
                        size_t length) {
  uint32_t a = 1, b = 0;
  while (length > 0) {
    size_t run = length < 5552 ? length : 5552;
    for (size_t i = 0; i < run; ++i) {
      a += data[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
    data += run;
    length -= run;
  }
  uint32_t want = (uint32_t{stored[0]} << 24) | (uint32_t{stored[1]} << 16) |
                  (uint32_t{stored[2]} << 8) | stored[3];
  return ((b << 16) | a) == want;
}

int trace_zdebug_uncompress(trace_state *state, const unsigned char *section,
                            size_t section_size, void *work,
                            trace_error_callback error_callback, void *data,
                            unsigned char **out, size_t *out_size) {
  *out = nullptr;
  *out_size = 0;
  if (section_size < 12 || memcmp(section, "ZLIB", 4) != 0)
    return 1;
  size_t size = (size_t{section[8]} << 24) | (size_t{section[9]} << 16) |
                (size_t{section[10]} << 8) | section[11];
  auto *buf = static_cast<unsigned char *>(
      trace_alloc(state, size > 0 ? size : 1, error_callback, data));
  if (buf == nullptr)
    return 0;
  if (trace_zlib_inflate(section + 12, section_size - 12, work, buf, size) &&
      trace_adler32_check(section + section_size - 4, buf, size)) {
    *out = buf;
    *out_size = size;
  } else {
    trace_free(state, buf, size > 0 ? size : 1, error_callback, data);
  }
  return 1;
}

int trace_zdebug_uncompress_alloc(trace_state *state,
                                  const unsigned char *section,
                                  size_t section_size,
                                  trace_error_callback error_callback,
                                  void *data, unsigned char **out,
                                  size_t *out_size) {
  void *work = trace_alloc(state, TRACE_ZLIB_COMPRESSED_WORK_SIZE,
                           error_callback, data);
  if (work == nullptr)
    return 0;
  int ret = trace_zdebug_uncompress(state, section, section_size, work,
                                    error_callback, data, out, out_size);
  trace_free(state, work, TRACE_ZLIB_COMPRESSED_WORK_SIZE, error_callback,
             data);
  return ret;
}
