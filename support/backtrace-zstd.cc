// The symbolizer's Zstandard decoder for debug sections with the
// compressed-section flag and compression type 2.  It accepts the frame
// shapes such sections use (one frame with its content size, no
// dictionary), decodes into an output buffer of exactly that size with
// every length checked against the buffer and the input, keeps its tables
// in a work area that the caller supplies, and reports nothing: a failure
// only returns 0.
#include "support/backtrace-internal.h"

#include <cstring>

namespace {

// One entry of a sequence decoding table: the code's baseline value and
// extra bits, and how the state moves on (bits to read, base of the next
// state).  While a table is built, `baseline` holds the code itself.
struct seq_entry {
  uint32_t baseline;
  uint8_t extra;
  uint8_t bits;
  uint16_t next;
};

struct huf_entry {
  uint8_t symbol;
  uint8_t bits;
};

constexpr unsigned kMaxLitLenCode = 35, kMaxMatchLenCode = 52,
                   kMaxOffsetCode = 31;
constexpr unsigned kMaxHufBits = 11;
constexpr size_t kMaxBlock = 128 * 1024;

// Everything the decoder keeps: the three sequence tables and the literal
// table, which later blocks may repeat, and the builders' scratch space.
struct zstd_work {
  seq_entry litlen[1 << 9];
  seq_entry offset[1 << 8];
  seq_entry matchlen[1 << 9];
  huf_entry huf[1 << kMaxHufBits];
  seq_entry weights[1 << 6];
  int16_t counts[kMaxMatchLenCode + 1];
  uint16_t next_state[kMaxMatchLenCode + 1];
  uint8_t weight[256];
  unsigned litlen_log, offset_log, matchlen_log, huf_bits;
  bool have_litlen, have_offset, have_matchlen, have_huf;
  uint32_t rep[3];
};
static_assert(sizeof(zstd_work) <= TRACE_ZSTD_WORK_SIZE,
              "the decoder's state fits in the caller's work area");
static_assert(TRACE_ZSTD_WORK_SIZE == TRACE_ZLIB_COMPRESSED_WORK_SIZE,
              "the ELF reader shares one work area between both decoders");

// The predefined code distributions.
constexpr int16_t kLitLenDefault[36] = {4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                    2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,
                                    2, 3, 2, 1, 1, 1, 1, 1, -1, -1, -1, -1};
constexpr int16_t kMatchLenDefault[53] = {
    1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1};
constexpr int16_t kOffsetDefault[29] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1,
                                    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                    1, 1, 1, 1, -1, -1, -1, -1, -1};

constexpr int distribution_total(const int16_t *c, size_t n) {
  int t = 0;
  for (size_t i = 0; i < n; ++i)
    t += c[i] < 0 ? 1 : c[i];
  return t;
}
static_assert(distribution_total(kLitLenDefault, 36) == 64, "accuracy 6");
static_assert(distribution_total(kMatchLenDefault, 53) == 64, "accuracy 6");
static_assert(distribution_total(kOffsetDefault, 29) == 32, "accuracy 5");

// Baselines and extra bits of the literal-length codes from 16 on, and of
// the match-length codes from 32 on.
const uint32_t kLitLenBase[20] = {16,  18,  20,   22,   24,   28,   32,
                                  40,  48,  64,   128,  256,  512,  1024,
                                  2048, 4096, 8192, 16384, 32768, 65536};
const uint8_t kLitLenExtra[20] = {1, 1, 1, 1, 2, 2, 3,  3,  4,  6,
                                  7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint32_t kMatchLenBase[21] = {35,   37,   39,   41,    43,    47,   51,
                                    59,   67,   83,   99,    131,   259,  515,
                                    1027, 2051, 4099, 8195,  16387, 32771, 65539};
const uint8_t kMatchLenExtra[21] = {1, 1, 1, 1, 2, 2, 3,  3,  4,  4, 5,
                                    7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

unsigned high_bit(uint32_t v) {  // v > 0
  return 31 - static_cast<unsigned>(__builtin_clz(v));
}

// Forward bit reader for the code distributions.
struct forward_bits {
  const unsigned char *p;
  size_t size;
  size_t pos;  // in bits
  bool get(unsigned n, uint32_t *v) {
    if (n > size * 8 || pos > size * 8 - n)
      return false;
    uint32_t r = 0;
    for (unsigned i = 0; i < n; ++i, ++pos)
      r |= uint32_t{(p[pos >> 3] >> (pos & 7)) & 1u} << i;
    *v = r;
    return true;
  }
  bool peek(unsigned n, uint32_t *v) {
    size_t save = pos;
    // Bits past the end read as zeros: the last field may end early.
    uint32_t r = 0;
    for (unsigned i = 0; i < n; ++i, ++pos)
      if (pos < size * 8)
        r |= uint32_t{(p[pos >> 3] >> (pos & 7)) & 1u} << i;
    pos = save;
    *v = r;
    return true;
  }
};

// Backward bit reader: the stream is read from its last byte down, after
// the padding that ends at that byte's highest set bit.  Bits below the
// start read as zeros; `left` going negative tells that they were used.
struct backward_bits {
  const unsigned char *p;
  size_t size;
  int64_t left;

  bool init(const unsigned char *data, size_t n) {
    p = data;
    size = n;
    if (n == 0 || data[n - 1] == 0)
      return false;
    left = static_cast<int64_t>(n - 1) * 8 + high_bit(data[n - 1]);
    return true;
  }
  uint64_t load(int64_t byte) const {
    if (byte >= 0 && static_cast<uint64_t>(byte) + 8 <= size) {
      uint64_t v = 0;
      for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[byte + i];
      return v;
    }
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
      int64_t at = byte + i;
      v = (v << 8) | (at >= 0 && static_cast<uint64_t>(at) < size ? p[at] : 0);
    }
    return v;
  }
  // The n (at most 32) bits below the current position.
  uint32_t peek(unsigned n) const {
    if (n == 0)
      return 0;
    int64_t lo = left - n;
    uint64_t v;
    if (lo >= 0)
      v = load(lo >> 3) >> (lo & 7);
    else if (left > 0)
      v = load(0) << (-lo);
    else
      v = 0;
    return static_cast<uint32_t>(v & ((uint64_t{1} << n) - 1));
  }
  uint32_t read(unsigned n) {
    uint32_t v = peek(n);
    left -= n;
    return v;
  }
};

// Reads one code distribution: the accuracy (low 4 bits + 5, at most
// *accuracy on entry, the value found on return) and the normalized counts
// of the symbols 0 to max_symbol; *cursor moves past it.
int trace_zstd_read_fse_table(const unsigned char **cursor,
                              const unsigned char *end, int16_t *counts,
                              unsigned max_symbol, unsigned *accuracy) {
  forward_bits in{*cursor, static_cast<size_t>(end - *cursor), 0};
  uint32_t v;
  if (!in.get(4, &v))
    return 0;
  const unsigned log = v + 5;
  if (log > *accuracy)
    return 0;
  int remaining = (1 << log) + 1;
  int threshold = 1 << log;
  unsigned bits = log + 1;
  unsigned symbol = 0;
  bool previous_zero = false;
  while (remaining > 1 && symbol <= max_symbol) {
    if (previous_zero) {
      unsigned n = symbol;
      for (;;) {
        if (!in.get(2, &v))
          return 0;
        n += v;
        if (v != 3)
          break;
      }
      if (n > max_symbol)
        return 0;
      while (symbol < n)
        counts[symbol++] = 0;
      previous_zero = false;
      if (symbol > max_symbol)
        break;
    }
    const int max = (2 * threshold - 1) - remaining;
    in.peek(bits, &v);
    int count;
    if (static_cast<int>(v & (threshold - 1)) < max) {
      count = static_cast<int>(v & (threshold - 1));
      if (!in.get(bits - 1, &v))
        return 0;
    } else {
      count = static_cast<int>(v & (2 * threshold - 1));
      if (count >= threshold)
        count -= max;
      if (!in.get(bits, &v))
        return 0;
    }
    --count;  // -1 stands for "less than one"
    remaining -= count < 0 ? -count : count;
    if (remaining < 1)
      return 0;
    counts[symbol++] = static_cast<int16_t>(count);
    previous_zero = count == 0;
    while (remaining < threshold) {
      --bits;
      threshold >>= 1;
    }
  }
  if (remaining != 1)
    return 0;
  while (symbol <= max_symbol)
    counts[symbol++] = 0;
  *cursor += (in.pos + 7) / 8;
  *accuracy = log;
  return 1;
}

// Spreads a distribution over a table of 2^log entries; `baseline` of each
// entry receives the symbol.  0 when the counts do not fill the table.
int build_fse(const int16_t *counts, unsigned symbols, unsigned log,
              uint16_t *next_state, seq_entry *table) {
  const uint32_t size = 1u << log;
  uint32_t high = size - 1;
  for (unsigned s = 0; s < symbols; ++s) {
    if (counts[s] == -1) {
      table[high].baseline = s;
      if (high == 0)
        return 0;
      --high;
      next_state[s] = 1;
    } else {
      next_state[s] = static_cast<uint16_t>(counts[s]);
    }
  }
  const uint32_t step = (size >> 1) + (size >> 3) + 3;
  uint32_t pos = 0;
  for (unsigned s = 0; s < symbols; ++s) {
    for (int i = 0; i < counts[s]; ++i) {
      table[pos].baseline = s;
      do
        pos = (pos + step) & (size - 1);
      while (pos > high);
    }
  }
  if (pos != 0)
    return 0;
  for (uint32_t u = 0; u < size; ++u) {
    unsigned s = table[u].baseline;
    uint32_t n = next_state[s]++;
    if (high_bit(n) > log)
      return 0;
    unsigned bits = log - high_bit(n);
    table[u].bits = static_cast<uint8_t>(bits);
    table[u].next = static_cast<uint16_t>((n << bits) - size);
    table[u].extra = 0;
  }
  return 1;
}

typedef int (*table_converter)(seq_entry *table, uint32_t size);

int convert_litlen(seq_entry *t, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) {
    uint32_t code = t[i].baseline;
    if (code > kMaxLitLenCode)
      return 0;
    if (code >= 16) {
      t[i].baseline = kLitLenBase[code - 16];
      t[i].extra = kLitLenExtra[code - 16];
    }
  }
  return 1;
}

int convert_matchlen(seq_entry *t, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) {
    uint32_t code = t[i].baseline;
    if (code > kMaxMatchLenCode)
      return 0;
    if (code >= 32) {
      t[i].baseline = kMatchLenBase[code - 32];
      t[i].extra = kMatchLenExtra[code - 32];
    } else {
      t[i].baseline = code + 3;
    }
  }
  return 1;
}

// Offset codes give the offset value 2^code plus `code` extra bits; values
// 1 to 3 then select the repeated offsets.
int convert_offset(seq_entry *t, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) {
    uint32_t code = t[i].baseline;
    if (code > kMaxOffsetCode)
      return 0;
    t[i].baseline = uint32_t{1} << code;
    t[i].extra = static_cast<uint8_t>(code);
  }
  return 1;
}

// Sets up one sequence table by its mode: 0 predefined, 1 a single symbol
// (the next byte), 2 a distribution read from the block, 3 the previous
// block's table (0 when there is none).
int trace_zstd_select_table(unsigned mode, const unsigned char **cursor,
                            const unsigned char *end, const int16_t *predefined,
                            unsigned predefined_symbols,
                            unsigned predefined_log, zstd_work *w,
                            unsigned max_symbol, seq_entry *table,
                            unsigned max_log, table_converter convert,
                            bool *have, unsigned *log) {
  switch (mode) {
  case 0:
    if (!build_fse(predefined, predefined_symbols, predefined_log,
                   w->next_state, table) ||
        !convert(table, 1u << predefined_log))
      return 0;
    *log = predefined_log;
    break;
  case 1:
    if (*cursor >= end)
      return 0;
    table[0] = {**cursor, 0, 0, 0};
    ++*cursor;
    if (!convert(table, 1))
      return 0;
    *log = 0;
    break;
  case 2: {
    unsigned accuracy = max_log;
    if (!trace_zstd_read_fse_table(cursor, end, w->counts, max_symbol,
                                   &accuracy) ||
        !build_fse(w->counts, max_symbol + 1, accuracy, w->next_state, table) ||
        !convert(table, 1u << accuracy))
      return 0;
    *log = accuracy;
    break;
  }
  default:
    if (!*have)
      return 0;
    return 1;
  }
  *have = true;
  return 1;
}

uint32_t le_bytes(const unsigned char *p, unsigned n) {
  uint32_t v = 0;
  for (unsigned i = n; i-- > 0;)
    v = (v << 8) | p[i];
  return v;
}

// Reads a Huffman tree description at [*cursor, end) into w->huf.
int read_huffman_tree(zstd_work *w, const unsigned char **cursor,
                      const unsigned char *end) {
  if (*cursor >= end)
    return 0;
  unsigned header = *(*cursor)++;
  unsigned count = 0;
  if (header >= 128) {
    count = header - 127;
    size_t bytes = (count + 1) / 2;
    if (static_cast<size_t>(end - *cursor) < bytes)
      return 0;
    for (unsigned i = 0; i < count; ++i) {
      unsigned char b = (*cursor)[i / 2];
      w->weight[i] = i % 2 == 0 ? b >> 4 : b & 15;
    }
    *cursor += bytes;
  } else {
    if (header == 0 || static_cast<size_t>(end - *cursor) < header)
      return 0;
    const unsigned char *stream_end = *cursor + header;
    unsigned accuracy = 6;
    if (!trace_zstd_read_fse_table(cursor, stream_end, w->counts, 12,
                                   &accuracy) ||
        !build_fse(w->counts, 13, accuracy, w->next_state, w->weights))
      return 0;
    backward_bits in;
    if (*cursor > stream_end ||
        !in.init(*cursor, static_cast<size_t>(stream_end - *cursor)))
      return 0;
    uint32_t s1 = in.read(accuracy), s2 = in.read(accuracy);
    if (in.left < 0)
      return 0;
    // Two states take turns; when the bits run out, the other state's
    // symbol is the last one.
    for (;;) {
      if (count + 2 > 255)
        return 0;
      w->weight[count++] = static_cast<uint8_t>(w->weights[s1].baseline);
      s1 = w->weights[s1].next + in.read(w->weights[s1].bits);
      if (in.left < 0) {
        w->weight[count++] = static_cast<uint8_t>(w->weights[s2].baseline);
        break;
      }
      w->weight[count++] = static_cast<uint8_t>(w->weights[s2].baseline);
      s2 = w->weights[s2].next + in.read(w->weights[s2].bits);
      if (in.left < 0) {
        w->weight[count++] = static_cast<uint8_t>(w->weights[s1].baseline);
        break;
      }
    }
    *cursor = stream_end;
  }
  // The last weight is implied: it completes the total to a power of two.
  uint32_t total = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (w->weight[i] > kMaxHufBits)
      return 0;
    if (w->weight[i] > 0)
      total += uint32_t{1} << (w->weight[i] - 1);
  }
  if (total == 0 || count >= 256)
    return 0;
  const unsigned bits = high_bit(total) + 1;
  if (bits > kMaxHufBits)
    return 0;
  const uint32_t rest = (uint32_t{1} << bits) - total;
  if ((rest & (rest - 1)) != 0)
    return 0;
  w->weight[count++] = static_cast<uint8_t>(high_bit(rest) + 1);
  // Codes by increasing weight, then by symbol: a weight's symbols take
  // 2^(weight-1) consecutive entries each.
  uint32_t start[kMaxHufBits + 2] = {};
  uint32_t per_weight[kMaxHufBits + 2] = {};
  for (unsigned i = 0; i < count; ++i)
    ++per_weight[w->weight[i]];
  uint32_t at = 0;
  for (unsigned wt = 1; wt <= kMaxHufBits; ++wt) {
    start[wt] = at;
    at += per_weight[wt] << (wt - 1);
  }
  if (at != (uint32_t{1} << bits))
    return 0;
  for (unsigned s = 0; s < count; ++s) {
    unsigned wt = w->weight[s];
    if (wt == 0)
      continue;
    huf_entry e{static_cast<uint8_t>(s), static_cast<uint8_t>(bits + 1 - wt)};
    for (uint32_t k = 0; k < (uint32_t{1} << (wt - 1)); ++k)
      w->huf[start[wt] + k] = e;
    start[wt] += uint32_t{1} << (wt - 1);
  }
  w->huf_bits = bits;
  w->have_huf = true;
  return 1;
}

// Decodes one Huffman stream of exactly n literals into out.
int decode_huffman_stream(const zstd_work *w, const unsigned char *in,
                          size_t in_len, unsigned char *out, size_t n) {
  backward_bits bits;
  if (!bits.init(in, in_len))
    return 0;
  const unsigned max = w->huf_bits;
  for (size_t i = 0; i < n; ++i) {
    const huf_entry &e = w->huf[bits.peek(max)];
    out[i] = e.symbol;
    bits.left -= e.bits;
    if (bits.left < 0)
      return 0;
  }
  return bits.left == 0;
}

// Decodes a block's literals section into [lit, lit + *count) at the end of
// the output; *cursor moves past the section.
int read_literals(zstd_work *w, const unsigned char **cursor,
                  const unsigned char *end, unsigned char *out_pos,
                  unsigned char *out_end, unsigned char **lit,
                  size_t *count) {
  const unsigned char *p = *cursor;
  if (p >= end)
    return 0;
  const unsigned type = p[0] & 3, format = (p[0] >> 2) & 3;
  size_t regenerated, compressed = 0;
  unsigned streams = 1;
  if (type < 2) {
    unsigned header = format == 1 ? 2 : format == 3 ? 3 : 1;
    if (static_cast<size_t>(end - p) < header)
      return 0;
    regenerated = format == 1   ? le_bytes(p, 2) >> 4
                  : format == 3 ? le_bytes(p, 3) >> 4
                                : uint32_t{p[0]} >> 3;
    p += header;
  } else {
    unsigned header = format < 2 ? 3 : format == 2 ? 4 : 5;
    unsigned field = format < 2 ? 10 : format == 2 ? 14 : 18;
    if (static_cast<size_t>(end - p) < header)
      return 0;
    uint64_t h = 0;
    for (unsigned i = header; i-- > 0;)
      h = (h << 8) | p[i];
    regenerated = static_cast<size_t>((h >> 4) & ((1u << field) - 1));
    compressed = static_cast<size_t>((h >> (4 + field)) & ((1u << field) - 1));
    streams = format == 0 ? 1 : 4;
    p += header;
  }
  if (regenerated > kMaxBlock ||
      regenerated > static_cast<size_t>(out_end - out_pos))
    return 0;
  unsigned char *dest = out_end - regenerated;
  if (type == 0) {
    if (static_cast<size_t>(end - p) < regenerated)
      return 0;
    memmove(dest, p, regenerated);
    p += regenerated;
  } else if (type == 1) {
    if (p >= end)
      return 0;
    memset(dest, *p++, regenerated);
  } else {
    if (static_cast<size_t>(end - p) < compressed)
      return 0;
    const unsigned char *section_end = p + compressed;
    if (type == 2) {
      if (!read_huffman_tree(w, &p, section_end))
        return 0;
    } else if (!w->have_huf) {
      return 0;
    }
    size_t rest = static_cast<size_t>(section_end - p);
    if (streams == 1) {
      if (!decode_huffman_stream(w, p, rest, dest, regenerated))
        return 0;
    } else {
      if (rest < 6)
        return 0;
      size_t sizes[4] = {le_bytes(p, 2), le_bytes(p + 2, 2), le_bytes(p + 4, 2),
                         0};
      p += 6;
      rest -= 6;
      if (sizes[0] + sizes[1] + sizes[2] > rest)
        return 0;
      sizes[3] = rest - sizes[0] - sizes[1] - sizes[2];
      const size_t segment = (regenerated + 3) / 4;
      if (3 * segment > regenerated)
        return 0;
      for (unsigned k = 0; k < 4; ++k) {
        size_t n = k < 3 ? segment : regenerated - 3 * segment;
        if (!decode_huffman_stream(w, p, sizes[k], dest + k * segment, n))
          return 0;
        p += sizes[k];
      }
    }
    p = section_end;
  }
  *cursor = p;
  *lit = dest;
  *count = regenerated;
  return 1;
}

// Decodes a compressed block at [p, end) into the output from *op.
int decode_block(zstd_work *w, const unsigned char *p, const unsigned char *end,
                 unsigned char *out, unsigned char **op,
                 unsigned char *out_end) {
  unsigned char *lit;
  size_t lit_count;
  if (!read_literals(w, &p, end, *op, out_end, &lit, &lit_count))
    return 0;
  if (p >= end)
    return 0;
  size_t sequences = *p++;
  if (sequences >= 128) {
    if (sequences == 255) {
      if (end - p < 2)
        return 0;
      sequences = le_bytes(p, 2) + 0x7f00;
      p += 2;
    } else {
      if (p >= end)
        return 0;
      sequences = ((sequences - 128) << 8) + *p++;
    }
  }
  unsigned char *o = *op;
  if (sequences > 0) {
    if (p >= end)
      return 0;
    const unsigned modes = *p++;
    if ((modes & 3) != 0)
      return 0;
    if (!trace_zstd_select_table(modes >> 6, &p, end, kLitLenDefault, 36, 6,
                                 w, kMaxLitLenCode, w->litlen, 9,
                                 convert_litlen, &w->have_litlen,
                                 &w->litlen_log) ||
        !trace_zstd_select_table((modes >> 4) & 3, &p, end, kOffsetDefault, 29,
                                 5, w, kMaxOffsetCode, w->offset, 8,
                                 convert_offset, &w->have_offset,
                                 &w->offset_log) ||
        !trace_zstd_select_table((modes >> 2) & 3, &p, end, kMatchLenDefault,
                                 53, 6, w, kMaxMatchLenCode, w->matchlen, 9,
                                 convert_matchlen, &w->have_matchlen,
                                 &w->matchlen_log))
      return 0;
    backward_bits in;
    if (!in.init(p, static_cast<size_t>(end - p)))
      return 0;
    uint32_t ll_state = in.read(w->litlen_log);
    uint32_t of_state = in.read(w->offset_log);
    uint32_t ml_state = in.read(w->matchlen_log);
    for (size_t i = 0; i < sequences; ++i) {
      const seq_entry &of = w->offset[of_state];
      const seq_entry &ml = w->matchlen[ml_state];
      const seq_entry &ll = w->litlen[ll_state];
      uint32_t offset_value = of.baseline + in.read(of.extra);
      size_t match = ml.baseline + in.read(ml.extra);
      size_t literals = ll.baseline + in.read(ll.extra);
      if (i + 1 < sequences) {
        ll_state = ll.next + in.read(ll.bits);
        ml_state = ml.next + in.read(ml.bits);
        of_state = of.next + in.read(of.bits);
      }
      if (in.left < 0)
        return 0;
      size_t offset;
      if (offset_value > 3) {
        offset = offset_value - 3;
        w->rep[2] = w->rep[1];
        w->rep[1] = w->rep[0];
        w->rep[0] = static_cast<uint32_t>(offset);
      } else {
        unsigned k = offset_value - 1 + (literals == 0 ? 1 : 0);
        if (k == 0) {
          offset = w->rep[0];
        } else {
          offset = k == 3 ? w->rep[0] - 1 : w->rep[k];
          if (offset == 0)
            return 0;
          if (k != 1)
            w->rep[2] = w->rep[1];
          w->rep[1] = w->rep[0];
          w->rep[0] = static_cast<uint32_t>(offset);
        }
      }
      // The literals, then the match, each checked against what is left.
      if (literals > lit_count || literals > static_cast<size_t>(out_end - o))
        return 0;
      memmove(o, lit, literals);
      o += literals;
      lit += literals;
      lit_count -= literals;
      if (offset > static_cast<size_t>(o - out) ||
          match > static_cast<size_t>(out_end - o))
        return 0;
      while (match > 0) {
        size_t piece = match < offset ? match : offset;
        memcpy(o, o - offset, piece);
        o += piece;
        match -= piece;
      }
    }
    if (in.left != 0)
      return 0;
  } else if (p != end) {
    return 0;
  }
  if (lit_count > static_cast<size_t>(out_end - o))
    return 0;
  memmove(o, lit, lit_count);
  *op = o + lit_count;
  return 1;
}

}  // namespace

int trace_zstd_decompress(const unsigned char *in, size_t in_len, void *work,
                          unsigned char *output, size_t output_len) {
  if (in_len <= 3 || le_bytes(in, 4) != 0xfd2fb528u || in_len < 5)
    return 0;
  const unsigned char *p = in + 4;
  const unsigned char *const end = in + in_len;
  const unsigned descriptor = *p++;
  if ((descriptor & 0x0b) != 0)  // a dictionary, or the reserved bit
    return 0;
  const unsigned size_flag = descriptor >> 6;
  if ((descriptor & 0x20) == 0) {
    // Sections larger than the compressor's window come with a window
    // descriptor.  The whole output is kept, so the window size does not
    // matter; the content size still must be there.
    if (size_flag == 0 || p >= end)
      return 0;
    ++p;
  }
  const unsigned size_bytes = size_flag == 0 ? 1 : size_flag == 1 ? 2
                              : size_flag == 2 ? 4 : 8;
  if (static_cast<size_t>(end - p) < size_bytes)
    return 0;
  uint64_t content = 0;
  if (size_bytes == 8) {
    if (le_bytes(p + 4, 4) != 0)
      return 0;
    content = le_bytes(p, 4);
  } else {
    content = le_bytes(p, size_bytes) + (size_bytes == 2 ? 256 : 0);
  }
  p += size_bytes;
  if (content != output_len)
    return 0;

  // An empty output may come without a buffer; zero-length copies still
  // need a valid pointer.
  unsigned char no_output;
  if (output_len == 0)
    output = &no_output;
  zstd_work *w = static_cast<zstd_work *>(work);
  w->have_litlen = w->have_offset = w->have_matchlen = w->have_huf = false;
  w->rep[0] = 1;
  w->rep[1] = 4;
  w->rep[2] = 8;
  unsigned char *o = output;
  unsigned char *const out_end = output + output_len;
  for (;;) {
    if (end - p < 3)
      return 0;
    const uint32_t header = le_bytes(p, 3);
    p += 3;
    const bool last = header & 1;
    const unsigned type = (header >> 1) & 3;
    const size_t size = header >> 3;
    if (type == 0) {
      if (size > static_cast<size_t>(end - p) ||
          size > static_cast<size_t>(out_end - o))
        return 0;
      memcpy(o, p, size);
      o += size;
      p += size;
    } else if (type == 1) {
      if (p >= end || size > static_cast<size_t>(out_end - o))
        return 0;
      memset(o, *p++, size);
      o += size;
    } else if (type == 2) {
      if (size > kMaxBlock || size > static_cast<size_t>(end - p) ||
          !decode_block(w, p, p + size, output, &o, out_end))
        return 0;
      p += size;
    } else {
      return 0;
    }
    if (last)
      break;
  }
  if (descriptor & 0x04) {
    // The content checksum is not compared.
    if (end - p < 4)
      return 0;
    p += 4;
  }
  return p == end && o == out_end;
}

int trace_zstd_decompress_alloc(trace_state *state, const unsigned char *in,
                                size_t in_len,
                                trace_error_callback error_callback,
                                void *data, unsigned char *output,
                                size_t output_len) {
  void *work = trace_alloc(state, TRACE_ZSTD_WORK_SIZE, error_callback, data);
  if (work == nullptr)
    return 0;
  int ok = trace_zstd_decompress(in, in_len, work, output, output_len);
  trace_free(state, work, TRACE_ZSTD_WORK_SIZE, error_callback, data);
  return ok;
}
