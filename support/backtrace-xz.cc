// The symbolizer's xz decoder for the mini debug information: a small ELF
// file kept xz-compressed in a section of the object.  Only the shape that
// such sections use is accepted (one stream, one block, one LZMA2 filter);
// the stream, index and block headers are checked by their CRC-32, and the
// block check when it is a CRC-32.  Nothing is reported except allocation
// failures (by the heap); every other failure returns 0.
#include "support/backtrace-internal.h"

#include <cstring>

namespace {

constexpr unsigned kTopValue = 1u << 24;
constexpr unsigned kProbBits = 11;
constexpr uint16_t kProbInit = 1u << (kProbBits - 1);
constexpr unsigned kMoveBits = 5;

// Where each group of probabilities lies in the probability area.
constexpr size_t kStates = 12;
constexpr size_t kPosStatesMax = 16;
constexpr size_t kIsMatch = 0;
constexpr size_t kIsRep = kIsMatch + kStates * kPosStatesMax;
constexpr size_t kIsRepG0 = kIsRep + kStates;
constexpr size_t kIsRepG1 = kIsRepG0 + kStates;
constexpr size_t kIsRepG2 = kIsRepG1 + kStates;
constexpr size_t kIsRep0Long = kIsRepG2 + kStates;
constexpr size_t kPosSlot = kIsRep0Long + kStates * kPosStatesMax;
constexpr size_t kSpecPos = kPosSlot + 4 * 64;
constexpr size_t kEndPosModel = 14;
constexpr size_t kFullDistances = 128;
constexpr size_t kAlign = kSpecPos + kFullDistances - kEndPosModel;
constexpr size_t kLenCoder = kAlign + 16;
// A length coder: two choice bits, the low and middle trees per position
// state, the high tree.
constexpr size_t kLenChoice = 0;
constexpr size_t kLenChoice2 = 1;
constexpr size_t kLenLow = 2;
constexpr size_t kLenMid = kLenLow + kPosStatesMax * 8;
constexpr size_t kLenHigh = kLenMid + kPosStatesMax * 8;
constexpr size_t kLenCoderSize = kLenHigh + 256;
constexpr size_t kRepLenCoder = kLenCoder + kLenCoderSize;
constexpr size_t kLiteral = kRepLenCoder + kLenCoderSize;
constexpr size_t kLiteralCoderSize = 0x300;
constexpr size_t kProbCount = kLiteral + (kLiteralCoderSize << 4);
static_assert(kProbCount * 2 == TRACE_XZ_PROB_SIZE,
              "the probability area holds literal coders for lc + lp = 4");

// Reads a multi-byte number (7 bits a byte, at most 9 bytes); 0 when it
// does not end inside [*pos, end).
int read_number(const unsigned char *in, size_t end, size_t *pos,
                uint64_t *value) {
  uint64_t v = 0;
  for (unsigned i = 0; i < 9; ++i) {
    if (*pos >= end)
      return 0;
    unsigned char b = in[(*pos)++];
    v |= static_cast<uint64_t>(b & 0x7f) << (7 * i);
    if ((b & 0x80) == 0) {
      *value = v;
      return 1;
    }
  }
  return 0;
}

uint32_t le32(const unsigned char *p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}

// One LZMA range decoder over a chunk's compressed bytes; *pos is the next
// byte.  Reading past the chunk sets `bad` and feeds zeros, so the decoding
// loop fails at its next check instead of reading outside the input.
struct range_decoder {
  const unsigned char *in;
  size_t end;
  size_t pos;
  uint32_t range;
  uint32_t code;
  bool bad;
};

inline void normalize(range_decoder &rc) {
  if (rc.range < kTopValue) {
    rc.range <<= 8;
    unsigned char b = 0;
    if (rc.pos < rc.end)
      b = rc.in[rc.pos++];
    else
      rc.bad = true;
    rc.code = (rc.code << 8) | b;
  }
}

inline unsigned decode_bit(range_decoder &rc, uint16_t *prob) {
  size_t pos = rc.pos;
  unsigned bit = trace_lzma_decode_bit(rc.in, rc.end, prob, &pos, &rc.range,
                                       &rc.code);
  if (pos > rc.end)  // the decoder's way of saying the input ran out
    rc.bad = true;
  rc.pos = pos > rc.end ? rc.end : pos;
  return bit;
}

unsigned decode_tree(range_decoder &rc, uint16_t *probs, unsigned bits) {
  unsigned m = 1;
  for (unsigned i = 0; i < bits; ++i)
    m = (m << 1) | decode_bit(rc, probs + m);
  return m - (1u << bits);
}

unsigned decode_reverse_tree(range_decoder &rc, uint16_t *probs,
                             unsigned bits) {
  unsigned m = 1, symbol = 0;
  for (unsigned i = 0; i < bits; ++i) {
    unsigned bit = decode_bit(rc, probs + m);
    m = (m << 1) | bit;
    symbol |= bit << i;
  }
  return symbol;
}

uint32_t decode_direct(range_decoder &rc, unsigned bits) {
  uint32_t result = 0;
  for (unsigned i = 0; i < bits; ++i) {
    normalize(rc);
    rc.range >>= 1;
    uint32_t bit = rc.code >= rc.range ? 1 : 0;
    if (bit)
      rc.code -= rc.range;
    result = (result << 1) | bit;
  }
  return result;
}

// The LZMA state that lives across chunks.
struct lzma_state {
  uint16_t *probs;
  unsigned lc = 0, lp = 0, pb = 0;
  bool have_props = false;
  unsigned state = 0;
  uint32_t rep[4] = {};
};

void reset_state(lzma_state &s) {
  size_t count = kLiteral + (kLiteralCoderSize << (s.lc + s.lp));
  for (size_t i = 0; i < count; ++i)
    s.probs[i] = kProbInit;
  s.state = 0;
  for (uint32_t &r : s.rep)
    r = 0;
}

// Decodes one LZMA chunk: `size` bytes of output at *out_pos from the
// compressed bytes [in_pos, in_end).  Matches reach back no further than
// dict_start.  0 on a damaged chunk.
int decode_chunk(lzma_state &s, const unsigned char *in, size_t in_pos,
                 size_t in_end, unsigned char *out, size_t *out_pos,
                 size_t size, size_t dict_start) {
  if (in_end - in_pos < 5 || in[in_pos] != 0)
    return 0;
  range_decoder rc{in, in_end, in_pos + 5, 0xffffffffu,
                   uint32_t{in[in_pos + 1]} << 24 |
                       uint32_t{in[in_pos + 2]} << 16 |
                       uint32_t{in[in_pos + 3]} << 8 | in[in_pos + 4],
                   false};
  size_t pos = *out_pos;
  const size_t end = pos + size;
  const unsigned pb_mask = (1u << s.pb) - 1;
  const unsigned lp_mask = (1u << s.lp) - 1;
  uint16_t *const p = s.probs;
  while (pos < end) {
    if (rc.bad)
      return 0;
    const size_t dict_pos = pos - dict_start;
    const unsigned pos_state = static_cast<unsigned>(dict_pos) & pb_mask;
    unsigned st = s.state;
    if (!decode_bit(rc, p + kIsMatch + st * kPosStatesMax + pos_state)) {
      // A literal, coded against the byte at rep0 after a match.
      unsigned prev = dict_pos > 0 ? out[pos - 1] : 0;
      uint16_t *lit =
          p + kLiteral +
          kLiteralCoderSize *
              (((static_cast<unsigned>(dict_pos) & lp_mask) << s.lc) +
               (prev >> (8 - s.lc)));
      unsigned symbol = 1;
      if (st >= 7) {
        if (s.rep[0] >= dict_pos)
          return 0;
        unsigned match_byte = out[pos - s.rep[0] - 1];
        while (symbol < 0x100) {
          unsigned match_bit = (match_byte >> 7) & 1;
          match_byte <<= 1;
          unsigned bit =
              decode_bit(rc, lit + 0x100 + (match_bit << 8) + symbol);
          symbol = (symbol << 1) | bit;
          if (bit != match_bit)
            break;
        }
      }
      while (symbol < 0x100)
        symbol = (symbol << 1) | decode_bit(rc, lit + symbol);
      out[pos++] = static_cast<unsigned char>(symbol);
      s.state = st < 4 ? 0 : st < 10 ? st - 3 : st - 6;
      continue;
    }
    unsigned len;
    size_t in_cursor = rc.pos;
    if (!decode_bit(rc, p + kIsRep + st)) {
      // A new match: its length, then its distance.
      s.rep[3] = s.rep[2];
      s.rep[2] = s.rep[1];
      s.rep[1] = s.rep[0];
      in_cursor = rc.pos;
      len = trace_lzma_decode_length(in, in_end, p + kLenCoder, 0, pos_state,
                                     &in_cursor, &rc.range, &rc.code);
      if (in_cursor > in_end)
        return 0;
      rc.pos = in_cursor;
      s.state = st < 7 ? 7 : 10;
      unsigned len_state = len - 2 < 3 ? len - 2 : 3;
      unsigned slot = decode_tree(rc, p + kPosSlot + len_state * 64, 6);
      uint32_t dist;
      if (slot < 4) {
        dist = slot;
      } else {
        unsigned direct = (slot >> 1) - 1;
        dist = (2 | (slot & 1)) << direct;
        if (slot < kEndPosModel) {
          dist += decode_reverse_tree(rc, p + kSpecPos + dist - slot - 1,
                                      direct);
        } else {
          dist += decode_direct(rc, direct - 4) << 4;
          dist += decode_reverse_tree(rc, p + kAlign, 4);
        }
      }
      s.rep[0] = dist;
    } else {
      if (!decode_bit(rc, p + kIsRepG0 + st)) {
        if (!decode_bit(rc, p + kIsRep0Long + st * kPosStatesMax + pos_state)) {
          // A single byte from rep0.
          if (s.rep[0] >= dict_pos)
            return 0;
          out[pos] = out[pos - s.rep[0] - 1];
          ++pos;
          s.state = st < 7 ? 9 : 11;
          continue;
        }
      } else {
        uint32_t dist;
        if (!decode_bit(rc, p + kIsRepG1 + st)) {
          dist = s.rep[1];
        } else {
          if (!decode_bit(rc, p + kIsRepG2 + st)) {
            dist = s.rep[2];
          } else {
            dist = s.rep[3];
            s.rep[3] = s.rep[2];
          }
          s.rep[2] = s.rep[1];
        }
        s.rep[1] = s.rep[0];
        s.rep[0] = dist;
      }
      in_cursor = rc.pos;
      len = trace_lzma_decode_length(in, in_end, p + kRepLenCoder, 1,
                                     pos_state, &in_cursor, &rc.range,
                                     &rc.code);
      if (in_cursor > in_end)
        return 0;
      rc.pos = in_cursor;
      s.state = st < 7 ? 8 : 11;
    }
    // The match must lie inside the dictionary and end inside the chunk
    // (this also refuses the end marker, whose distance is all ones).
    if (rc.bad || s.rep[0] >= dict_pos || len > end - pos)
      return 0;
    const size_t distance = size_t{s.rep[0]} + 1;
    while (len > 0) {
      size_t piece = len < distance ? len : distance;
      memcpy(out + pos, out + pos - distance, piece);
      pos += piece;
      len -= static_cast<unsigned>(piece);
    }
  }
  if (rc.bad)
    return 0;
  *out_pos = pos;
  return 1;
}

// Decodes the LZMA2 chunks of a block from [*pos, end) into exactly
// out_len bytes; *pos ends after the end-of-data control byte.
int decode_lzma2(lzma_state &s, const unsigned char *in, size_t *pos,
                 size_t end, unsigned char *out, size_t out_len) {
  size_t out_pos = 0, dict_start = 0;
  bool dict_ready = false;
  for (;;) {
    if (*pos >= end)
      return 0;
    unsigned control = in[(*pos)++];
    if (control == 0)
      break;
    if (control < 0x80) {
      if (control > 2 || end - *pos < 2)
        return 0;
      if (control == 1) {
        dict_start = out_pos;
        dict_ready = true;
      } else if (!dict_ready) {
        return 0;
      }
      size_t size = (size_t{in[*pos]} << 8 | in[*pos + 1]) + 1;
      *pos += 2;
      if (size > end - *pos || size > out_len - out_pos)
        return 0;
      memcpy(out + out_pos, in + *pos, size);
      *pos += size;
      out_pos += size;
      continue;
    }
    if (end - *pos < 4)
      return 0;
    size_t size = (size_t{control & 0x1fu} << 16 | size_t{in[*pos]} << 8 |
                   in[*pos + 1]) +
                  1;
    size_t packed = (size_t{in[*pos + 2]} << 8 | in[*pos + 3]) + 1;
    *pos += 4;
    if (control >= 0xe0) {
      dict_start = out_pos;
      dict_ready = true;
    } else if (!dict_ready) {
      return 0;
    }
    if (control >= 0xc0) {
      if (*pos >= end)
        return 0;
      unsigned props = in[(*pos)++];
      if (props > 224)
        return 0;
      unsigned lc = props % 9, lp = (props / 9) % 5, pb = props / 45;
      if (lc + lp > 4)
        return 0;
      s.lc = lc;
      s.lp = lp;
      s.pb = pb;
      s.have_props = true;
    }
    if (!s.have_props)
      return 0;
    if (control >= 0xa0)
      reset_state(s);
    if (packed > end - *pos || size > out_len - out_pos)
      return 0;
    if (!decode_chunk(s, in, *pos, *pos + packed, out, &out_pos, size,
                      dict_start))
      return 0;
    *pos += packed;
  }
  return out_pos == out_len;
}

struct xz_buffers {
  trace_state *state;
  trace_error_callback error_callback;
  void *data;
  unsigned char *out = nullptr;
  size_t out_size = 0;
  uint16_t *probs = nullptr;

  int fail() {
    if (out != nullptr)
      trace_free(state, out, out_size, error_callback, data);
    if (probs != nullptr)
      trace_free(state, probs, TRACE_XZ_PROB_SIZE, error_callback, data);
    out = nullptr;
    probs = nullptr;
    return 0;
  }
};

}  // namespace

unsigned trace_lzma_decode_bit(const unsigned char *input, size_t input_len,
                               uint16_t *prob, size_t *pos, uint32_t *range,
                               uint32_t *code) {
  if (*range < kTopValue) {
    *range <<= 8;
    unsigned char b = 0;
    if (*pos < input_len)
      b = input[*pos];
    ++*pos;  // past the end marks the input as exhausted
    *code = (*code << 8) | b;
  }
  uint32_t bound = (*range >> kProbBits) * *prob;
  if (*code < bound) {
    *range = bound;
    *prob = static_cast<uint16_t>(*prob + (((1u << kProbBits) - *prob) >> kMoveBits));
    return 0;
  }
  *range -= bound;
  *code -= bound;
  *prob = static_cast<uint16_t>(*prob - (*prob >> kMoveBits));
  return 1;
}

unsigned trace_lzma_decode_length(const unsigned char *input,
                                  size_t input_len, uint16_t *probs,
                                  int is_repeat, unsigned pos_state,
                                  size_t *pos, uint32_t *range,
                                  uint32_t *code) {
  (void)is_repeat;  // both coders have the same shape; probs tells them apart
  auto tree = [&](uint16_t *t, unsigned bits) {
    unsigned m = 1;
    for (unsigned i = 0; i < bits; ++i)
      m = (m << 1) |
          trace_lzma_decode_bit(input, input_len, t + m, pos, range, code);
    return m - (1u << bits);
  };
  if (!trace_lzma_decode_bit(input, input_len, probs + kLenChoice, pos, range,
                             code))
    return 2 + tree(probs + kLenLow + pos_state * 8, 3);
  if (!trace_lzma_decode_bit(input, input_len, probs + kLenChoice2, pos,
                             range, code))
    return 2 + 8 + tree(probs + kLenMid + pos_state * 8, 3);
  return 2 + 16 + tree(probs + kLenHigh, 8);
}

int trace_xz_decompress(trace_state *state, const unsigned char *in,
                        size_t in_len, trace_error_callback error_callback,
                        void *data, unsigned char **out, size_t *out_len) {
  static const unsigned char kMagic[6] = {0xfd, '7', 'z', 'X', 'Z', 0};
  *out = nullptr;
  *out_len = 0;
  // Stream header and footer.
  if (in_len < 24 || memcmp(in, kMagic, 6) != 0)
    return 0;
  if (in[6] != 0 || in[7] > 7 || trace_crc32(0, in + 6, 2) != le32(in + 8))
    return 0;
  const unsigned char *footer = in + in_len - 12;
  if (footer[10] != 'Y' || footer[11] != 'Z' || footer[8] != in[6] ||
      footer[9] != in[7] || trace_crc32(0, footer + 4, 6) != le32(footer))
    return 0;
  const unsigned check_type = in[7];
  const uint64_t index_size = (uint64_t{le32(footer + 4)} + 1) * 4;
  // The index lies between the block and the footer.
  if (index_size > in_len - 24)
    return 0;
  const size_t index_start = in_len - 12 - static_cast<size_t>(index_size);
  const size_t index_end = in_len - 12;
  size_t pos = index_start;
  uint64_t records, unpadded = 0, uncompressed = 0;
  if (in[pos++] != 0 || !read_number(in, index_end, &pos, &records))
    return 0;
  if (records > 1)
    return 0;
  if (records == 1 && (!read_number(in, index_end, &pos, &unpadded) ||
                       !read_number(in, index_end, &pos, &uncompressed)))
    return 0;
  while ((pos - index_start) % 4 != 0) {
    if (pos >= index_end || in[pos] != 0)
      return 0;
    ++pos;
  }
  if (index_end - pos != 4 ||
      trace_crc32(0, in + index_start, pos - index_start) != le32(in + pos))
    return 0;
  if (records == 0)
    return index_start == 12;
  if (uncompressed == 0 || uncompressed > SIZE_MAX / 2)
    return 0;

  // The output is allocated before the block is read, so a damaged block
  // can cost an allocation of the size the index claims; that is what the
  // index is for.
  xz_buffers b{state, error_callback, data};
  b.out_size = static_cast<size_t>(uncompressed);
  b.out = static_cast<unsigned char *>(
      trace_alloc(state, b.out_size, error_callback, data));
  if (b.out == nullptr)
    return 0;
  b.probs = static_cast<uint16_t *>(
      trace_alloc(state, TRACE_XZ_PROB_SIZE, error_callback, data));
  if (b.probs == nullptr)
    return b.fail();

  // Block header.
  const size_t block_start = 12;
  if (block_start >= index_start)
    return b.fail();
  const size_t header_size = (size_t{in[block_start]} + 1) * 4;
  if (in[block_start] == 0 || header_size > index_start - block_start)
    return b.fail();
  const size_t header_end = block_start + header_size;
  const unsigned flags = in[block_start + 1];
  if ((flags & 0x3c) != 0 || (flags & 0x03) != 0)  // reserved; one filter
    return b.fail();
  pos = block_start + 2;
  uint64_t ignored;
  if ((flags & 0x40) && !read_number(in, header_end - 4, &pos, &ignored))
    return b.fail();
  if ((flags & 0x80) && !read_number(in, header_end - 4, &pos, &ignored))
    return b.fail();
  uint64_t filter, prop_size;
  if (!read_number(in, header_end - 4, &pos, &filter) || filter != 0x21 ||
      !read_number(in, header_end - 4, &pos, &prop_size) || prop_size != 1 ||
      pos >= header_end - 4 || in[pos] > 40)
    return b.fail();
  ++pos;
  for (; pos < header_end - 4; ++pos)
    if (in[pos] != 0)
      return b.fail();
  if (trace_crc32(0, in + block_start, header_size - 4) !=
      le32(in + header_end - 4))
    return b.fail();

  // Block data, padding and check.
  lzma_state s;
  s.probs = b.probs;
  pos = header_end;
  if (!decode_lzma2(s, in, &pos, index_start, b.out, b.out_size))
    return b.fail();
  const size_t check_size = check_type == 0 ? 0 : check_type == 1 ? 4
                            : check_type == 4 ? 8 : SIZE_MAX;
  if (check_size == SIZE_MAX)
    return b.fail();
  if (pos - block_start + check_size != unpadded)
    return b.fail();
  while ((pos - block_start) % 4 != 0) {
    if (pos >= index_start || in[pos] != 0)
      return b.fail();
    ++pos;
  }
  if (index_start - pos != check_size)
    return b.fail();
  if (check_type == 1 &&
      trace_crc32(0, b.out, b.out_size) != le32(in + pos))
    return b.fail();

  trace_free(state, b.probs, TRACE_XZ_PROB_SIZE, error_callback, data);
  *out = b.out;
  *out_len = b.out_size;
  return 1;
}

int trace_xz_decompress_entry(trace_state *state, const unsigned char *in,
                              size_t in_len,
                              trace_error_callback error_callback, void *data,
                              unsigned char **out, size_t *out_len) {
  return trace_xz_decompress(state, in, in_len, error_callback, data, out,
                             out_len);
}
