// The symbolizer's Zstandard decompressor for debug sections with the
// compressed-section flag and type 2: one frame with its content size, decoded
// into an output buffer of exactly the expected size, with its tables in a
// work area that the caller supplies.  It reports nothing: a failure only
// returns 0.
#include "support/backtrace-internal.h"

#include <cstring>

namespace {

// One state of a sequence-code table.
struct seq_entry {
  // The value a code stands for is this baseline plus extra_bits further bits from the stream, so
  // a 32-bit baseline is needed for offset code 31.
  uint32_t baseline;
  uint8_t extra_bits;
  uint8_t nbits;      // bits read for the next state
  // The next state is next_base plus the nbits bits read. Because build_fse picks both so that the
  // sum stays below the table size, the decoder indexes its tables without a bounds check.
  uint16_t next_base;
};

// One state of a plain FSE table (Huffman weights).
struct fse_entry {
  uint8_t symbol;
  uint8_t nbits;
  uint16_t next_base;
};

// These bounds size the tables in work_area. trace_zstd_read_fse_table rejects a larger accuracy
// before a table is built, and read_huffman_table rejects a longer code, so raising one of them
// means rechecking the work area's size as well.
constexpr int kMaxLLAccuracy = 9, kMaxOFAccuracy = 8, kMaxMLAccuracy = 9;
constexpr int kMaxHuffmanBits = 11;

// Everything that outlives one block sits here: a later block may reuse the sequence tables and
// the Huffman table of an earlier one. The scratch arrays at the end hold nothing between calls of
// the builders. The area arrives uninitialized, so trace_zstd_decompress clears the accuracies and
// huf_max_bits first.
struct work_area {
  seq_entry ll[1 << kMaxLLAccuracy];
  seq_entry of[1 << kMaxOFAccuracy];
  seq_entry ml[1 << kMaxMLAccuracy];
  // A value of -1 stands for a table with a single state, which takes no bits; state_bits turns it
  // into 0. Keep 0 reserved for "no table", since mode 3 tests for it.
  int ll_accuracy, of_accuracy, ml_accuracy;  // 0 while no table exists
  // Indexed by the next huf_max_bits bits of the stream. A code of n bits fills 2^(huf_max_bits -
  // n) neighbouring slots, so one lookup gives both the symbol and, in huf_bits, how many bits to
  // drop.
  uint8_t huf_symbol[1 << kMaxHuffmanBits];
  uint8_t huf_bits[1 << kMaxHuffmanBits];
  int huf_max_bits;  // 0 while no table exists
  // Scratch of the table builders.
  int16_t norm[256];  // up to 256 symbols: the Huffman weights
  // The symbol that owns each state, sized for the largest accuracy of 9. The weights table, with
  // accuracy of at most 6, uses only the first 64 cells.
  uint8_t spread[1 << kMaxLLAccuracy];
  fse_entry weights_table[1 << 6];
  // Holds up to 255 weights read from the input plus the implied last one.
  uint8_t weights[256];
};
static_assert(sizeof(work_area) <= TRACE_ZLIB_COMPRESSED_WORK_SIZE,
              "the tables fit in the 16384-byte work area");

// Baselines and extra bits go together: a code covers base to base + 2^bits - 1, and the next code
// starts right after. Code 24 has base 48 and 4 bits, so it covers 48 to 63, and code 25 starts at
// 64.
const uint32_t ll_base[36] = {0,  1,  2,   3,   4,   5,    6,    7,    8,    9,
                              10, 11, 12,  13,  14,  15,   16,   18,   20,   22,
                              24, 28, 32,  40,  48,  64,   128,  256,  512,  1024,
                              2048, 4096, 8192, 16384, 32768, 65536};
const uint8_t ll_bits[36] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3,
                             4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Match lengths start at 3, so code 0 already means three bytes. Code 42 has base 99 and 5 bits,
// covering 99 to 130, and code 43 starts at 131.
const uint32_t ml_base[53] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  14,  15,   16,   17,   18,   19,   20,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30,  31,  32,  33,   34,   35,   37,   39,   41,
    43, 47, 51, 59, 67, 83, 99, 131, 259, 515, 1027, 2051, 4099, 8195, 16387, 32771, 65539};
const uint8_t ml_bits[53] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
                             2, 2, 3, 3, 4, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Predefined distributions for mode 0. With -1 counted as one state, the literal and match length
// counts add up to 64 (accuracy 6) and the offset counts to 32 (accuracy 5). build_fse depends on
// those sums.
const int16_t ll_default[36] = {4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,
                                2, 3, 2, 1, 1, 1, 1, 1, -1, -1, -1, -1};
const int16_t ml_default[53] = {1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1,
                                1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1};
const int16_t of_default[29] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1,
                                1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1};

// Index of the highest set bit, or -1 for 0: 1 gives 0 and 12 gives 3.
int highest_bit(uint32_t v) {
  int n = -1;
  while (v != 0) {
    v >>= 1;
    ++n;
  }
  return n;
}

// Reads count bits (at most 57) at bit position pos of a little-endian
// byte string; bits outside [0, size) read as 0.
uint64_t bits_at(const unsigned char *p, size_t size, int64_t pos, int count) {
  if (count == 0)
    return 0;
  // A backward read may run past the start of the data. The bits that exist become the high part
  // of the result: for pos -3 and count 5, the two bits at position 0 are read and shifted up by
  // 3.
  if (pos < 0) {
    // Missing low bits read as 0.
    if (pos + count <= 0)
      return 0;
    return bits_at(p, size, 0, static_cast<int>(pos + count)) << -pos;
  }
  // Eight bytes are gathered and then shifted by up to 7 bits, which leaves 57 usable bits; that
  // is where the limit on count comes from. Bytes past the end are skipped, not read.
  uint64_t first = static_cast<uint64_t>(pos) >> 3;
  unsigned shift = static_cast<unsigned>(pos & 7);
  uint64_t v = 0;
  for (unsigned i = 0; i < 8; ++i)
    if (first + i < size)
      v |= uint64_t{p[first + i]} << (8 * i);
  v >>= shift;
  return v & ((uint64_t{1} << count) - 1);
}

// A backward bit stream: read from the end towards the start.
struct backward_stream {
  const unsigned char *p;
  size_t size;
  int64_t offset;  // bits not yet read; negative once overread

  bool init(const unsigned char *data, size_t len) {
    p = data;
    size = len;
    // The highest set bit of the last byte marks the end of the data, so an empty stream or a zero
    // last byte has no valid start.
    if (len == 0 || data[len - 1] == 0)
      return false;
    // Places offset just below the marker bit. A single byte 0x16 has its highest bit at index 4,
    // so offset becomes 4 and the four bits 0110 remain to be read.
    offset = static_cast<int64_t>(len) * 8 - (8 - highest_bit(data[len - 1]));
    return true;
  }
  uint64_t read(int count) {
    if (count == 0)
      return 0;
    // Moving offset down first makes the field end where the previous one began; within the field
    // the bits keep their normal order.
    offset -= count;
    return bits_at(p, size, offset, count);
  }
};

// Spreads a distribution over 1 << accuracy states; calls make(state,
// symbol, nbits, next_base) for each.  False when the counts do not add up.
template <typename Make>
bool build_fse(work_area *w, const int16_t *norm, int nsym, int accuracy,
               Make make) {
  // The counts, with -1 taken as 1, must add up to size, and nsym may be at most 256. Accuracy is
  // at least 5 in the calls here, which the step below relies on.
  const int size = 1 << accuracy;
  int high = size - 1;
  uint16_t next[256];
  for (int s = 0; s < nsym; ++s) {
    // A count of -1 marks a symbol rarer than one state's share. It gets one cell from the top of
    // the table, and the cells above high are then closed to the other symbols.
    if (norm[s] == -1) {
      if (high < 0)
        return false;
      w->spread[high--] = static_cast<uint8_t>(s);
      next[s] = 1;
    } else {
      next[s] = static_cast<uint16_t>(norm[s] > 0 ? norm[s] : 0);
    }
  }
  // For sizes of 32 and up the step is odd (23 for 32), so it shares no factor with the
  // power-of-two size. The walk therefore visits all the cells once and returns to 0, skipping
  // those above high.
  const int step = (size >> 1) + (size >> 3) + 3, mask = size - 1;
  int pos = 0;
  for (int s = 0; s < nsym; ++s) {
    for (int i = 0; i < norm[s]; ++i) {
      w->spread[pos] = static_cast<uint8_t>(s);
      do
        pos = (pos + step) & mask;
      while (pos > high);
    }
  }
  // Ending anywhere but 0 means the free cells were not filled exactly once.
  if (pos != 0)
    return false;
  for (int u = 0; u < size; ++u) {
    int s = w->spread[u];
    // A symbol with count c numbers its states c to 2c - 1 in table order. With accuracy 5 and
    // count 3, these numbers are 3, 4 and 5: they read 4, 3 and 3 bits from bases 16, 0 and 8,
    // which together cover all 32 next states once.
    uint16_t n = next[s]++;
    if (n == 0)
      return false;
    int nbits = accuracy - highest_bit(n);
    make(u, s, nbits, static_cast<uint16_t>((n << nbits) - size));
  }
  return true;
}

// Reads one FSE distribution from the front of [*p, end) into w->norm.
bool trace_zstd_read_fse_table(const unsigned char **p, const unsigned char *end,
                               work_area *w, int max_symbol, int max_accuracy,
                               int *accuracy, int *nsym) {
  // On success *p moves past the distribution, rounded up to a whole byte, and unlisted symbols
  // after the last one are left out through *nsym rather than zeroed in norm.
  size_t avail = static_cast<size_t>(end - *p);
  if (avail == 0)
    return false;
  int64_t pos = 0;
  const int al = static_cast<int>(bits_at(*p, avail, 0, 4)) + 5;
  pos = 4;
  if (al > max_accuracy)
    return false;
  // remaining is kept one above the states still to hand out, so it ends at 1. threshold is the
  // largest power of two not above it, and nbits is the width of a full-length count.
  int remaining = (1 << al) + 1, threshold = 1 << al, nbits = al + 1;
  int sym = 0;
  while (remaining > 1 && sym <= max_symbol) {
    // Counts take nbits - 1 bits where possible. At accuracy 5, remaining is 33 and max is 30:
    // values 0 to 29 take five bits, and the rest take six, with 62 and 63 reduced to 32 and 33.
    int max = 2 * threshold - 1 - remaining;
    int count;
    uint64_t v = bits_at(*p, avail, pos, nbits);
    if (static_cast<int>(v & (threshold - 1)) < max) {
      count = static_cast<int>(v & (threshold - 1));
      pos += nbits - 1;
    } else {
      count = static_cast<int>(v & (2 * threshold - 1));
      if (count >= threshold)
        count -= max;
      pos += nbits;
    }
    // The stored value is one more than the count, so 0 means -1. That still uses up one state,
    // which is why the absolute value is subtracted.
    --count;
    remaining -= count < 0 ? -count : count;
    w->norm[sym++] = static_cast<int16_t>(count);
    if (count == 0) {
      // After a zero count, two-bit fields tell how many more zeros follow, and a 3 means that
      // another field comes. Fields 3 and 1 add four zeros to the first. The limit on sym keeps
      // norm in bounds.
      for (;;) {
        int repeat = static_cast<int>(bits_at(*p, avail, pos, 2));
        pos += 2;
        for (int i = 0; i < repeat; ++i) {
          if (sym > max_symbol)
            return false;
          w->norm[sym++] = 0;
        }
        if (repeat != 3)
          break;
      }
    }
    // Counts get narrower as the states run out. From 33, a count of 20 leaves 13, so threshold
    // falls from 32 to 8 and nbits from 6 to 4.
    while (remaining < threshold && threshold > 1) {
      --nbits;
      threshold >>= 1;
    }
    // bits_at returns zeros past the end, so truncated input shows up only here, as a position
    // beyond the available bits.
    if (static_cast<uint64_t>(pos) > avail * 8)
      return false;
  }
  // The loop can also stop because the symbols ran out while states were left; only an exact total
  // gives a usable table.
  if (remaining != 1 || sym > max_symbol + 1)
    return false;
  *p += (pos + 7) / 8;
  *accuracy = al;
  *nsym = sym;
  return true;
}

// The values index max_symbol and max_accuracy in trace_zstd_select_table, so their order must
// match those arrays.
enum table_kind { LL, OF, ML };

// The converters: codes to baselines and extra bits.
bool code_value(table_kind kind, int code, uint32_t *base, uint8_t *extra) {
  switch (kind) {
  case LL:
    if (code > 35)
      return false;
    *base = ll_base[code];
    *extra = ll_bits[code];
    return true;
  case ML:
    if (code > 52)
      return false;
    *base = ml_base[code];
    *extra = ml_bits[code];
    return true;
  // Offset codes need no table: code n covers 2^n to 2^(n+1) - 1. The limit of 31 keeps both the
  // shift and the resulting value within 32 bits.
  case OF:
    if (code > 31)
      return false;
    *base = uint32_t{1} << code;
    *extra = static_cast<uint8_t>(code);
    return true;
  }
  return false;
}

bool build_seq_table(work_area *w, table_kind kind, const int16_t *norm,
                     int nsym, int accuracy, seq_entry *table) {
  // The callback cannot stop build_fse, so a code out of range is remembered in ok and fails the
  // whole table afterwards.
  bool ok = true;
  bool built = build_fse(w, norm, nsym, accuracy,
                         [&](int u, int s, int nbits, uint16_t next_base) {
                           seq_entry &e = table[u];
                           ok = ok && code_value(kind, s, &e.baseline, &e.extra_bits);
                           e.nbits = static_cast<uint8_t>(nbits);
                           e.next_base = next_base;
                         });
  return built && ok;
}

// Mode 0 predefined, 1 one symbol, 2 a distribution, 3 the previous table.
bool trace_zstd_select_table(int mode, const unsigned char **p,
                             const unsigned char *end, work_area *w,
                             table_kind kind, seq_entry *table,
                             int *accuracy) {
  static const int max_symbol[3] = {35, 31, 52};
  static const int max_accuracy[3] = {kMaxLLAccuracy, kMaxOFAccuracy,
                                      kMaxMLAccuracy};
  switch (mode) {
  case 0: {
    const int16_t *norm = kind == LL ? ll_default : kind == OF ? of_default : ml_default;
    int nsym = kind == LL ? 36 : kind == OF ? 29 : 53;
    int al = kind == OF ? 5 : 6;
    if (!build_seq_table(w, kind, norm, nsym, al, table))
      return false;
    *accuracy = al;
    return true;
  }
  // One byte names the only code. The table has a single state that reads no bits and leads back
  // to itself, so the sequence loop needs no special case for it.
  case 1: {
    if (*p >= end)
      return false;
    int code = *(*p)++;
    seq_entry &e = table[0];
    if (!code_value(kind, code, &e.baseline, &e.extra_bits))
      return false;
    e.nbits = 0;
    e.next_base = 0;
    *accuracy = 0;
    // An accuracy of 0 is a one-state table; mark it as existing.
    *accuracy = -1;
    return true;
  }
  case 2: {
    int al, nsym;
    if (!trace_zstd_read_fse_table(p, end, w, max_symbol[kind],
                                   max_accuracy[kind], &al, &nsym) ||
        !build_seq_table(w, kind, w->norm, nsym, al, table))
      return false;
    *accuracy = al;
    return true;
  }
  // Mode 3 keeps the table and accuracy from the last block that set them, including a predefined
  // or one-symbol table, and fails if there has been none.
  default:
    return *accuracy != 0;
  }
}

int state_bits(int accuracy) { return accuracy < 0 ? 0 : accuracy; }

// Reads a Huffman tree description and builds the literal table.
bool read_huffman_table(const unsigned char **p, const unsigned char *end,
                        work_area *w) {
  // On success *p is left at the first byte after the description, where the Huffman streams or
  // their size header begin.
  if (*p >= end)
    return false;
  unsigned header = *(*p)++;
  int nweights;
  // Weights stored directly, two per byte with the first in the high half. A header of 130
  // announces three weights in two bytes.
  if (header >= 128) {
    nweights = static_cast<int>(header) - 127;
    size_t bytes = static_cast<size_t>(nweights + 1) / 2;
    if (static_cast<size_t>(end - *p) < bytes)
      return false;
    for (int i = 0; i < nweights; ++i) {
      unsigned char b = (*p)[i / 2];
      w->weights[i] = static_cast<uint8_t>(i % 2 == 0 ? b >> 4 : b & 0xf);
    }
    *p += bytes;
  } else {
    if (static_cast<size_t>(end - *p) < header)
      return false;
    // The header gives the compressed size. Both the distribution and the bit stream must stay
    // inside it, and *p is set to its end whatever the reading used.
    const unsigned char *stream_end = *p + header;
    int al, nsym;
    if (!trace_zstd_read_fse_table(p, stream_end, w, 255, 6, &al, &nsym))
      return false;
    fse_entry *t = w->weights_table;
    if (!build_fse(w, w->norm, nsym, al,
                   [&](int u, int s, int nbits, uint16_t next_base) {
                     t[u] = {static_cast<uint8_t>(s), static_cast<uint8_t>(nbits),
                             next_base};
                   }))
      return false;
    backward_stream bs;
    if (!bs.init(*p, static_cast<size_t>(stream_end - *p)))
      return false;
    uint32_t s1 = static_cast<uint32_t>(bs.read(al));
    uint32_t s2 = static_cast<uint32_t>(bs.read(al));
    nweights = 0;
    // Two interleaved states, until the stream runs out.
    for (;;) {
      // A round can add two weights, so this keeps the list at 255 or fewer and leaves room for
      // the implied one.
      if (nweights > 253)
        return false;
      w->weights[nweights++] = t[s1].symbol;
      s1 = t[s1].next_base + static_cast<uint32_t>(bs.read(t[s1].nbits));
      // An overread state update means the input is used up. The other state still holds one
      // decoded weight, which is added before stopping.
      if (bs.offset < 0) {
        w->weights[nweights++] = t[s2].symbol;
        break;
      }
      w->weights[nweights++] = t[s2].symbol;
      s2 = t[s2].next_base + static_cast<uint32_t>(bs.read(t[s2].nbits));
      if (bs.offset < 0) {
        w->weights[nweights++] = t[s1].symbol;
        break;
      }
    }
    *p = stream_end;
  }
  // Weights to code lengths; the last weight is implied.
  uint32_t sum = 0;
  for (int i = 0; i < nweights; ++i) {
    if (w->weights[i] > kMaxHuffmanBits)
      return false;
    // A weight w stands for 2^(w - 1) slots of the table and weight 0 for an unused symbol.
    if (w->weights[i] > 0)
      sum += uint32_t{1} << (w->weights[i] - 1);
  }
  if (sum == 0)
    return false;
  // The table size is the next power of two above sum, and the last symbol takes what is left,
  // which must itself be a power of two. Weights 4, 3, 2, 0, 1 give 15, so max_bits is 4, one slot
  // is left and the implied weight is 1.
  int max_bits = highest_bit(sum) + 1;
  if (max_bits > kMaxHuffmanBits)
    return false;
  uint32_t left = (uint32_t{1} << max_bits) - sum;
  if ((left & (left - 1)) != 0 || nweights >= 256)
    return false;
  w->weights[nweights++] = static_cast<uint8_t>(highest_bit(left) + 1);
  uint16_t rank_count[kMaxHuffmanBits + 1] = {};
  uint8_t nbits[256];
  for (int i = 0; i < nweights; ++i) {
    // A larger weight means a shorter code: with max_bits 4, weight 4 gives a one-bit code and
    // weight 1 a four-bit code.
    nbits[i] = static_cast<uint8_t>(w->weights[i] ? max_bits + 1 - w->weights[i] : 0);
    ++rank_count[nbits[i]];
  }
  uint32_t rank_idx[kMaxHuffmanBits + 2] = {};
  rank_idx[max_bits] = 0;
  // Longest codes come first in the table. For lengths 1, 2, 3, 4 and 4, the four-bit codes start
  // at 0, the three-bit one at 2, the two-bit one at 4 and the one-bit one at 8, and the total is
  // 16.
  for (int i = max_bits; i >= 1; --i) {
    rank_idx[i - 1] = rank_idx[i] + rank_count[i] * (uint32_t{1} << (max_bits - i));
    if (rank_idx[i - 1] > (uint32_t{1} << max_bits))
      return false;
    memset(w->huf_bits + rank_idx[i], i, rank_idx[i - 1] - rank_idx[i]);
  }
  if (rank_idx[0] != (uint32_t{1} << max_bits))
    return false;
  // Within one length, symbols take their slots in ascending order. rank_idx serves as the running
  // start here, so its earlier values are gone afterwards.
  for (int i = 0; i < nweights; ++i) {
    if (nbits[i] == 0)
      continue;
    uint32_t code = rank_idx[nbits[i]];
    uint32_t len = uint32_t{1} << (max_bits - nbits[i]);
    memset(w->huf_symbol + code, i, len);
    rank_idx[nbits[i]] += len;
  }
  // Set only after the whole table is valid, since a nonzero value lets later blocks reuse it.
  w->huf_max_bits = max_bits;
  return true;
}

bool decode_huffman_stream(const work_area *w, const unsigned char *src,
                           size_t len, unsigned char *out, size_t count) {
  backward_stream bs;
  if (!bs.init(src, len))
    return false;
  // state holds the next max_bits bits as lookahead, so the read position runs max_bits ahead of
  // what has been decoded.
  const int max_bits = w->huf_max_bits;
  const uint32_t mask = (uint32_t{1} << max_bits) - 1;
  uint32_t state = static_cast<uint32_t>(bs.read(max_bits));
  for (size_t i = 0; i < count; ++i) {
    // Past this point the lookahead would consist only of padding, so further symbols would be
    // made up from zeros.
    if (bs.offset < -max_bits)
      return false;
    out[i] = w->huf_symbol[state];
    int bits = w->huf_bits[state];
    state = ((state << bits) + static_cast<uint32_t>(bs.read(bits))) & mask;
  }
  // The stream must end exactly with the last symbol. The lookahead then lies wholly before the
  // start of the data, which puts offset at -max_bits.
  return bs.offset == -max_bits;
}

// Decodes the literals of a compressed block into the end of the output
// buffer; *lits points at them afterwards.
bool read_literals(const unsigned char **p, const unsigned char *end,
                   work_area *w, unsigned char *out, size_t out_room_end,
                   size_t pos, const unsigned char **lits, size_t *nlits) {
  // pos must not exceed out_room_end, because the room left is computed by unsigned subtraction.
  if (*p >= end)
    return false;
  const unsigned char *h = *p;
  unsigned type = h[0] & 3, format = (h[0] >> 2) & 3;
  size_t avail = static_cast<size_t>(end - h);
  if (type <= 1) {
    size_t hsize, regen;
    if (format == 0 || format == 2) {
      hsize = 1;
      regen = h[0] >> 3;
    } else if (format == 1) {
      if (avail < 2)
        return false;
      hsize = 2;
      regen = (h[0] >> 4) + (size_t{h[1]} << 4);
    } else {
      if (avail < 3)
        return false;
      hsize = 3;
      regen = (h[0] >> 4) + (size_t{h[1]} << 4) + (size_t{h[2]} << 12);
    }
    if (regen > out_room_end - pos)
      return false;
    *p += hsize;
    // Stored literals are not copied: *lits points into the input. Repeated and Huffman-coded ones
    // go to the end of the output buffer, so no separate literal buffer is needed.
    if (type == 0) {
      if (static_cast<size_t>(end - *p) < regen)
        return false;
      *lits = *p;
      *p += regen;
    } else {
      if (*p >= end)
        return false;
      unsigned char *dst = out + out_room_end - regen;
      memset(dst, **p, regen);
      ++*p;
      *lits = dst;
    }
    *nlits = regen;
    return true;
  }
  size_t hsize, regen, csize;
  // Format 0 means one stream and the others four; formats 0 and 1 share the same three-byte
  // header with 10-bit sizes.
  int streams = format == 0 ? 1 : 4;
  if (format <= 1) {
    if (avail < 3)
      return false;
    uint32_t v = h[0] | (uint32_t{h[1]} << 8) | (uint32_t{h[2]} << 16);
    hsize = 3;
    regen = (v >> 4) & 0x3ff;
    csize = (v >> 14) & 0x3ff;
  } else if (format == 2) {
    if (avail < 4)
      return false;
    uint32_t v = h[0] | (uint32_t{h[1]} << 8) | (uint32_t{h[2]} << 16) |
                 (uint32_t{h[3]} << 24);
    hsize = 4;
    regen = (v >> 4) & 0x3fff;
    csize = (v >> 18) & 0x3fff;
  } else {
    if (avail < 5)
      return false;
    uint64_t v = h[0] | (uint64_t{h[1]} << 8) | (uint64_t{h[2]} << 16) |
                 (uint64_t{h[3]} << 24) | (uint64_t{h[4]} << 32);
    hsize = 5;
    regen = static_cast<size_t>((v >> 4) & 0x3ffff);
    csize = static_cast<size_t>((v >> 22) & 0x3ffff);
  }
  // csize covers the tree description, if there is one, together with the streams.
  if (csize > avail - hsize || regen > out_room_end - pos)
    return false;
  const unsigned char *c = h + hsize, *cend = c + csize;
  if (type == 2) {
    if (!read_huffman_table(&c, cend, w))
      return false;
  } else if (w->huf_max_bits == 0) {
    return false;  // treeless literals need an earlier table
  }
  unsigned char *dst = out + out_room_end - regen;
  size_t left = static_cast<size_t>(cend - c);
  if (streams == 1) {
    if (!decode_huffman_stream(w, c, left, dst, regen))
      return false;
  } else {
    if (left < 6)
      return false;
    // Three 16-bit sizes precede the four streams, and the fourth stream gets whatever is left.
    size_t s1 = c[0] | (size_t{c[1]} << 8), s2 = c[2] | (size_t{c[3]} << 8),
           s3 = c[4] | (size_t{c[5]} << 8);
    if (s1 + s2 + s3 > left - 6)
      return false;
    size_t s4 = left - 6 - s1 - s2 - s3;
    // The first three streams yield a quarter each, rounded up, and the last the remainder: 10
    // literals split into 3, 3, 3 and 1. For 5 the rounded quarters already exceed the total, so
    // that is rejected.
    size_t seg = (regen + 3) / 4;
    if (3 * seg > regen)
      return false;
    const unsigned char *q = c + 6;
    size_t sizes[4] = {s1, s2, s3, s4};
    size_t counts[4] = {seg, seg, seg, regen - 3 * seg};
    unsigned char *o = dst;
    for (int i = 0; i < 4; ++i) {
      if (!decode_huffman_stream(w, q, sizes[i], o, counts[i]))
        return false;
      q += sizes[i];
      o += counts[i];
    }
  }
  *p = cend;
  *lits = dst;
  *nlits = regen;
  return true;
}

bool copy_match(unsigned char *out, size_t out_len, size_t *pos, size_t offset,
                size_t len) {
  // offset may reach back over the whole output so far but not before its start.
  if (offset == 0 || offset > *pos || len > out_len - *pos)
    return false;
  while (len > 0) {
    // A match longer than its offset repeats bytes it has just written. Pieces of at most offset
    // bytes keep source and target apart for memcpy: offset 2 and length 5 copy 2, 2 and 1.
    size_t piece = len < offset ? len : offset;
    memcpy(out + *pos, out + *pos - offset, piece);
    *pos += piece;
    len -= piece;
  }
  return true;
}

bool decode_block(const unsigned char *p, const unsigned char *end, work_area *w,
                  unsigned char *out, size_t out_len, size_t *pos,
                  uint32_t rep[3]) {
  // *pos and rep carry over from block to block, so matches may reach into earlier blocks.
  const unsigned char *lits;
  size_t nlits;
  if (!read_literals(&p, end, w, out, out_len, *pos, &lits, &nlits))
    return false;
  if (p >= end)
    return false;
  size_t nseq = *p++;
  // The count takes one to three bytes. A first byte below 128 is the count itself; bytes 0x81 and
  // 0x02 give 258; a first byte of 255 adds 0x7f00 to the next two.
  if (nseq >= 128) {
    if (nseq < 255) {
      if (p >= end)
        return false;
      nseq = ((nseq - 128) << 8) + *p++;
    } else {
      if (end - p < 2)
        return false;
      nseq = p[0] + (size_t{p[1]} << 8) + 0x7f00;
      p += 2;
    }
  }
  auto copy_literals = [&](size_t n) {
    if (n > nlits || n > out_len - *pos)
      return false;
    // The literals may lie at the end of this same buffer, so source and target can overlap and
    // memcpy would not do. As long as the block's output fits, the write position stays at or
    // before the unread literals, because they are part of what is still to be written.
    memmove(out + *pos, lits, n);
    *pos += n;
    lits += n;
    nlits -= n;
    return true;
  };
  // Without sequences the block is just its literals, and nothing may follow them.
  if (nseq == 0)
    return p == end && copy_literals(nlits);
  if (p >= end)
    return false;
  unsigned modes = *p++;
  if ((modes & 3) != 0)
    return false;
  // The table descriptions follow one another in this order, and each call advances p, so the
  // calls cannot be swapped. What remains after them is the sequence bit stream.
  if (!trace_zstd_select_table(modes >> 6, &p, end, w, LL, w->ll, &w->ll_accuracy) ||
      !trace_zstd_select_table((modes >> 4) & 3, &p, end, w, OF, w->of,
                               &w->of_accuracy) ||
      !trace_zstd_select_table((modes >> 2) & 3, &p, end, w, ML, w->ml,
                               &w->ml_accuracy))
    return false;
  backward_stream bs;
  if (!bs.init(p, static_cast<size_t>(end - p)))
    return false;
  // The initial states are stored in the order literal length, offset, match length, which differs
  // from the order of the updates at the end of the loop.
  uint32_t ll_state = static_cast<uint32_t>(bs.read(state_bits(w->ll_accuracy)));
  uint32_t of_state = static_cast<uint32_t>(bs.read(state_bits(w->of_accuracy)));
  uint32_t ml_state = static_cast<uint32_t>(bs.read(state_bits(w->ml_accuracy)));
  for (size_t i = 0; i < nseq; ++i) {
    const seq_entry &lle = w->ll[ll_state], &ofe = w->of[of_state],
                    &mle = w->ml[ml_state];
    // The extra bits come in the order offset, match length, literal length. Reading them in
    // separate statements fixes that order.
    uint64_t offset_value = ofe.baseline + bs.read(ofe.extra_bits);
    size_t ml = mle.baseline + static_cast<size_t>(bs.read(mle.extra_bits));
    size_t ll = lle.baseline + static_cast<size_t>(bs.read(lle.extra_bits));
    uint64_t offset;
    // Values above 3 are new offsets stored with 3 added. The two latest older offsets shift down
    // and the oldest drops out.
    if (offset_value > 3) {
      offset = offset_value - 3;
      rep[2] = rep[1];
      rep[1] = rep[0];
      rep[0] = static_cast<uint32_t>(offset);
    } else {
      // Values 1 to 3 pick a recent offset, moved on by one when no literals precede the match.
      // With rep 10, 20, 30 and ll 0, value 1 picks 20 and leaves 20, 10, 30; value 3 gives 10 - 1
      // = 9 and leaves 9, 10, 20.
      uint32_t idx = static_cast<uint32_t>(offset_value) - 1;
      if (ll == 0)
        ++idx;
      if (idx == 0) {
        offset = rep[0];
      } else {
        offset = idx < 3 ? rep[idx] : uint64_t{rep[0]} - 1;
        if (idx > 1)
          rep[2] = rep[1];
        rep[1] = rep[0];
        rep[0] = static_cast<uint32_t>(offset);
      }
    }
    // Literals go before the match, whose offset is counted from the position after them.
    // copy_match also rejects an offset of 0, which a recent offset of 1 less one would give.
    if (!copy_literals(ll) || !copy_match(out, out_len, pos, static_cast<size_t>(offset), ml))
      return false;
    // The last sequence has no state update in the stream, so reading one would overrun it and
    // fail the block.
    if (i + 1 < nseq) {
      ll_state = lle.next_base + static_cast<uint32_t>(bs.read(lle.nbits));
      ml_state = mle.next_base + static_cast<uint32_t>(bs.read(mle.nbits));
      of_state = ofe.next_base + static_cast<uint32_t>(bs.read(ofe.nbits));
    }
    if (bs.offset < 0)
      return false;
  }
  // All bits must be used up exactly; literals that no sequence claimed then end the block.
  return bs.offset == 0 && copy_literals(nlits);
}

}  // namespace

int trace_zstd_decompress(const unsigned char *in, size_t in_len, void *work,
                          unsigned char *out, size_t out_len) {
  auto *w = static_cast<work_area *>(work);
  w->ll_accuracy = w->of_accuracy = w->ml_accuracy = 0;
  w->huf_max_bits = 0;
  // The four magic bytes of a Zstandard frame, 0xfd2fb528 in little-endian order.
  if (in_len <= 3 || in[0] != 0x28 || in[1] != 0xb5 || in[2] != 0x2f ||
      in[3] != 0xfd)
    return 0;
  const unsigned char *p = in + 4, *end = in + in_len;
  if (p >= end)
    return 0;
  unsigned fhd = *p++;
  if ((fhd & 0x03) != 0 || (fhd & 0x08) != 0)  // a dictionary, reserved bit
    return 0;
  // With bit 0x20 set there is no window descriptor, and a size flag of 0 then means a one-byte
  // content size.
  if ((fhd & 0x20) == 0) {
    // Sections larger than the compressor's window (objcopy's level keeps
    // 2 MiB) come with a window descriptor instead.  The whole output is
    // kept, so the window size does not matter; the content size still
    // must be there.
    if ((fhd >> 6) == 0 || p >= end)
      return 0;
    ++p;
  }
  static const int fcs_size[4] = {1, 2, 4, 8};
  int n = fcs_size[fhd >> 6];
  if (end - p < n)
    return 0;
  uint64_t content = 0;
  for (int i = n - 1; i >= 0; --i)
    content = (content << 8) | p[i];
  // The two-byte form is stored less 256, so bytes 0 and 1 mean 512.
  if (n == 2)
    content += 256;
  if (n == 8 && (content >> 32) != 0)
    return 0;
  p += n;
  if (content != out_len)
    return 0;
  // Recent offsets at the start of a frame, as the format defines them. They are set once here and
  // not again for later blocks.
  uint32_t rep[3] = {1, 4, 8};
  size_t pos = 0;
  for (;;) {
    if (end - p < 3)
      return 0;
    // The 24-bit header holds the last-block flag in bit 0, the type in bits 1 and 2 and the size
    // above them. For a repeated byte the size counts output, not input: only one byte follows the
    // header.
    uint32_t bh = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    p += 3;
    bool last = bh & 1;
    unsigned type = (bh >> 1) & 3;
    size_t size = bh >> 3;
    if (type == 0) {
      if (static_cast<size_t>(end - p) < size || size > out_len - pos)
        return 0;
      memcpy(out + pos, p, size);
      p += size;
      pos += size;
    } else if (type == 1) {
      if (p >= end || size > out_len - pos)
        return 0;
      memset(out + pos, *p, size);
      ++p;
      pos += size;
    } else if (type == 2) {
      if (static_cast<size_t>(end - p) < size)
        return 0;
      if (!decode_block(p, p + size, w, out, out_len, &pos, rep))
        return 0;
      p += size;
    } else {
      return 0;
    }
    if (last)
      break;
  }
  if (fhd & 0x04) {
    if (end - p < 4)
      return 0;
    p += 4;  // the content checksum is not compared
  }
  // Nothing may follow the frame, and the blocks must have filled the buffer exactly. On failure
  // the output may already be partly written.
  return p == end && pos == out_len;
}

// Wraps trace_zstd_decompress with a temporary work area, released on success and on failure
// alike. A 0 can mean either bad input or no memory for the area.
int trace_zstd_decompress_alloc(trace_state *state, const unsigned char *in,
                                size_t in_len,
                                trace_error_callback error_callback,
                                void *data, unsigned char *out,
                                size_t out_len) {
  void *work = trace_alloc(state, TRACE_ZLIB_COMPRESSED_WORK_SIZE,
                           error_callback, data);
  if (work == nullptr)
    return 0;
  int ret = trace_zstd_decompress(in, in_len, work, out, out_len);
  trace_free(state, work, TRACE_ZLIB_COMPRESSED_WORK_SIZE, error_callback,
             data);
  return ret;
}
