// The symbolizer's xz decompressor for the mini debug information: one xz
// stream with one LZMA2 block, decoded into a buffer of the size its index
// records.  Only allocation failures are reported (by the heap); every
// format or check failure returns 0.
#include "support/backtrace-internal.h"

#include <cstring>

namespace {

// Probabilities are 11-bit fractions of 2048, and kProbInit is 1024, an even chance. With a shift
// of 5, a zero bit moves 1024 up by 32 to 1056, and a one bit moves it down to 992.
constexpr uint32_t kTop = 1u << 24;
constexpr int kProbBits = 11;
constexpr uint16_t kProbInit = 1u << (kProbBits - 1);
constexpr int kMoveBits = 5;
constexpr int kStates = 12;
constexpr int kPosStatesMax = 16;

// The adaptive probabilities of the LZMA coder.
struct lzma_probs {
  // Indexed by coder state times 16 plus position state. The struct must hold nothing but uint16_t
  // arrays, because lzma_state::reset fills it as one flat array.
  uint16_t is_match[kStates * kPosStatesMax];
  uint16_t is_rep[kStates];
  uint16_t is_rep_g0[kStates];
  uint16_t is_rep_g1[kStates];
  uint16_t is_rep_g2[kStates];
  uint16_t is_rep0_long[kStates * kPosStatesMax];
  uint16_t pos_slot[4][64];
  uint16_t pos_special[115];
  uint16_t align[16];
  // Two choice bits, then the short and middle trees with 8 slots for each of 16 position states,
  // then one shared 256-slot tree. decode_length computes its pointers from this layout.
  uint16_t match_len[2 + 2 * kPosStatesMax * 8 + 256];
  uint16_t rep_len[2 + 2 * kPosStatesMax * 8 + 256];
  uint16_t literal[0x300 << 4];  // literal context + position bits <= 4
};

struct range_decoder {
  const unsigned char *p, *end;
  uint32_t range = 0xffffffff, code = 0;
  bool overrun = false;

  // Past the end this yields zeros and sets overrun instead of failing, so the bit readers need no
  // error path; decode_chunk must check the flag.
  unsigned char next() {
    if (p >= end) {
      overrun = true;
      return 0;
    }
    return *p++;
  }
  void normalize() {
    if (range < kTop) {
      range <<= 8;
      code = (code << 8) | next();
    }
  }
  // Splits the range in proportion to *prob, the chance of a zero bit, then moves *prob towards
  // the bit seen. Adaptation stops at 31 and 2017, so neither part becomes empty, and the single
  // byte shift in normalize is enough to bring the range back to kTop.
  unsigned bit(uint16_t *prob) {
    uint32_t bound = (range >> kProbBits) * *prob;
    unsigned b;
    if (code < bound) {
      range = bound;
      *prob = static_cast<uint16_t>(*prob + (((1u << kProbBits) - *prob) >> kMoveBits));
      b = 0;
    } else {
      range -= bound;
      code -= bound;
      *prob = static_cast<uint16_t>(*prob - (*prob >> kMoveBits));
      b = 1;
    }
    normalize();
    return b;
  }
  // Reads the highest bit first. m starts at 1 and doubles as the node index, so slot 0 is unused:
  // bits 1, 0, 1 take m to 13, and 13 - 8 gives 5.
  unsigned tree(uint16_t *probs, int bits) {
    unsigned m = 1;
    for (int i = 0; i < bits; ++i)
      m = (m << 1) | bit(probs + m);
    return m - (1u << bits);
  }
  // The same walk, but the first bit read is the lowest of the result: bits 1, 1, 0 give 3, where
  // tree would give 6.
  unsigned reverse_tree(uint16_t *probs, int bits) {
    unsigned m = 1, sym = 0;
    for (int i = 0; i < bits; ++i) {
      unsigned b = bit(probs + m);
      m = (m << 1) | b;
      sym |= b << i;
    }
    return sym;
  }
  // Reads bits at even odds by halving the range, with no probability to adapt.
  unsigned direct(int bits) {
    unsigned v = 0;
    for (int i = 0; i < bits; ++i) {
      range >>= 1;
      unsigned b = 0;
      if (code >= range) {
        code -= range;
        b = 1;
      }
      v = (v << 1) | b;
      normalize();
    }
    return v;
  }
};

// A match length, 2 to 273, from the choice bits and the three trees.
unsigned decode_length(range_decoder &rc, uint16_t *len, unsigned pos_state) {
  uint16_t *choice = len, *choice2 = len + 1;
  uint16_t *low = len + 2, *mid = low + kPosStatesMax * 8, *high = mid + kPosStatesMax * 8;
  // The three trees cover lengths 2 to 9, 10 to 17 and 18 to 273; only the first two depend on the
  // position state.
  if (rc.bit(choice) == 0)
    return 2 + rc.tree(low + pos_state * 8, 3);
  if (rc.bit(choice2) == 0)
    return 2 + 8 + rc.tree(mid + pos_state * 8, 3);
  return 2 + 16 + rc.tree(high, 8);
}

// The LZMA state that lasts across the chunks of one block.
struct lzma_state {
  lzma_probs *probs;
  unsigned lc = 0, lp = 0, pb = 0;
  bool have_props = false;
  unsigned state = 0;
  uint32_t rep[4] = {0, 0, 0, 0};

  void reset() {
    uint16_t *p = reinterpret_cast<uint16_t *>(probs);
    for (size_t i = 0; i < sizeof(lzma_probs) / 2; ++i)
      p[i] = kProbInit;
    state = 0;
    rep[0] = rep[1] = rep[2] = rep[3] = 0;
  }
};

// Decodes one LZMA chunk of in[0, in_len) into out[*pos, chunk_end).
bool decode_chunk(lzma_state &s, const unsigned char *in, size_t in_len,
                  unsigned char *out, size_t dict_start, size_t *pos,
                  size_t chunk_end) {
  range_decoder rc;
  rc.p = in;
  rc.end = in + in_len;
  // Each chunk starts a fresh range decoder, primed by a zero byte and four code bytes, while
  // probabilities, state and distances carry over in s.
  if (rc.next() != 0)
    return false;
  for (int i = 0; i < 4; ++i)
    rc.code = (rc.code << 8) | rc.next();
  lzma_probs *pr = s.probs;
  const unsigned pb_mask = (1u << s.pb) - 1, lp_mask = (1u << s.lp) - 1;
  while (*pos < chunk_end) {
    // Without this test a truncated chunk would go on decoding the zeros that next() supplies
    // until the output was full.
    if (rc.overrun)
      return false;
    // Positions count from the last dictionary reset, so this is also the number of bytes a
    // distance may reach back over.
    size_t dpos = *pos - dict_start;
    unsigned pos_state = static_cast<unsigned>(dpos) & pb_mask;
    if (rc.bit(&pr->is_match[s.state * kPosStatesMax + pos_state]) == 0) {
      unsigned prev = dpos > 0 ? out[*pos - 1] : 0;
      // The literal table is chosen by the low lp position bits and the top lc bits of the
      // previous byte. With lc 3, lp 0 and previous byte 0x41, the index is 0x41 >> 5 = 2, so the
      // table starts at 0x600.
      uint16_t *probs =
          pr->literal + 0x300 * (((static_cast<unsigned>(dpos) & lp_mask) << s.lc) +
                                 (prev >> (8 - s.lc)));
      // The leading 1 marks how many bits have been read: sym reaches 0x100 after eight, and the
      // cast to a byte drops the marker.
      unsigned sym = 1;
      // States 7 and up mean the last step was a copy. The byte at the last distance then helps to
      // pick the probabilities, until a decoded bit differs from it; offs then becomes 0 and the
      // plain table takes over.
      if (s.state >= 7) {
        if (s.rep[0] >= dpos)
          return false;
        unsigned match_byte = out[*pos - s.rep[0] - 1];
        unsigned offs = 0x100;
        do {
          match_byte <<= 1;
          unsigned bitv = match_byte & offs;
          unsigned b = rc.bit(probs + offs + bitv + sym);
          sym = (sym << 1) | b;
          offs = b ? (offs & bitv) : (offs & ~bitv);
        } while (sym < 0x100);
      } else {
        while (sym < 0x100)
          sym = (sym << 1) | rc.bit(probs + sym);
      }
      out[(*pos)++] = static_cast<unsigned char>(sym);
      s.state = s.state < 4 ? 0 : s.state < 10 ? s.state - 3 : s.state - 6;
      continue;
    }
    unsigned len;
    if (rc.bit(&pr->is_rep[s.state]) == 0) {
      len = decode_length(rc, pr->match_len, pos_state);
      s.state = s.state < 7 ? 7 : 10;
      unsigned slot = rc.tree(pr->pos_slot[len - 2 < 3 ? len - 2 : 3], 6);
      uint32_t dist;
      if (slot < 4) {
        dist = slot;
      } else {
        // Slots from 4 up give the top two bits of the distance and the count of bits below them.
        // Slot 10 gives 4 bits and a base of 32, so distances 32 to 47. From slot 14 the middle
        // bits are read directly and only the lowest 4 are modelled.
        int direct_bits = static_cast<int>(slot >> 1) - 1;
        dist = (2u | (slot & 1)) << direct_bits;
        if (slot < 14) {
          dist += rc.reverse_tree(pr->pos_special + dist - slot, direct_bits);
        } else {
          dist += rc.direct(direct_bits - 4) << 4;
          dist += rc.reverse_tree(pr->align, 4);
        }
      }
      s.rep[3] = s.rep[2];
      s.rep[2] = s.rep[1];
      s.rep[1] = s.rep[0];
      s.rep[0] = dist;
    } else {
      if (rc.bit(&pr->is_rep_g0[s.state]) == 0) {
        if (rc.bit(&pr->is_rep0_long[s.state * kPosStatesMax + pos_state]) == 0) {
          // One byte from the last distance.
          s.state = s.state < 7 ? 9 : 11;
          if (s.rep[0] >= dpos)
            return false;
          out[*pos] = out[*pos - s.rep[0] - 1];
          ++*pos;
          continue;
        }
      } else {
        // The chosen older distance moves to the front and those ahead of it shift back: with 5,
        // 9, 12, 20, picking the last leaves 20, 5, 9, 12.
        uint32_t dist;
        if (rc.bit(&pr->is_rep_g1[s.state]) == 0) {
          dist = s.rep[1];
        } else {
          if (rc.bit(&pr->is_rep_g2[s.state]) == 0) {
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
      len = decode_length(rc, pr->rep_len, pos_state);
      s.state = s.state < 7 ? 8 : 11;
    }
    // A distance reaching before the dictionary, or a length past the
    // chunk, is corrupt.
    if (s.rep[0] >= dpos || len > chunk_end - *pos)
      return false;
    // Distances are stored less one, so 0 means the previous byte. The copy must go forward byte
    // by byte because source and target may overlap: distance 0 with length 5 repeats the last
    // byte five times.
    size_t from = *pos - s.rep[0] - 1;
    for (unsigned i = 0; i < len; ++i)
      out[*pos + i] = out[from + i];
    *pos += len;
  }
  return !rc.overrun;
}

// A multi-byte number of the xz format (at most 9 bytes).
bool read_number(const unsigned char *&p, const unsigned char *end,
                 uint64_t *value) {
  *value = 0;
  // Seven bits per byte, lowest group first, with the high bit meaning more follow: 0x80 0x01 is
  // 128. Nine bytes give at most 63 bits, so the shift cannot overflow. A final zero byte after
  // others is refused as an overlong form.
  for (int i = 0; i < 9; ++i) {
    if (p >= end)
      return false;
    unsigned char b = *p++;
    *value |= uint64_t{b & 0x7fu} << (7 * i);
    if ((b & 0x80) == 0)
      return !(i > 0 && b == 0);
  }
  return false;
}

uint32_t le32(const unsigned char *p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
         (uint32_t{p[3]} << 24);
}

}  // namespace

// Validates the header, footer, index and block header before allocating anything. When it returns
// 1 with a non-null buffer, the caller owns memory from trace_alloc, sized out_len or 1 byte if
// that is 0.
int trace_xz_decompress(trace_state *state, const unsigned char *in,
                        size_t in_len, trace_error_callback error_callback,
                        void *data, unsigned char **out_ptr,
                        size_t *out_len_ptr) {
  static const unsigned char magic[6] = {0xfd, '7', 'z', 'X', 'Z', 0};
  // The length test must come first: 24 bytes are the 12-byte header plus the 12-byte footer,
  // which the fixed offsets below rely on.
  if (in_len < 24 || memcmp(in, magic, 6) != 0 || in[6] != 0 || in[7] > 7 ||
      trace_crc32(0, in + 6, 2) != le32(in + 8))
    return 0;
  const unsigned check_type = in[7];
  const unsigned char *footer = in + in_len - 12;
  if (footer[10] != 'Y' || footer[11] != 'Z' || footer[8] != in[6] ||
      footer[9] != in[7] || trace_crc32(0, footer + 4, 6) != le32(footer))
    return 0;
  // The footer stores the index size in four-byte units less one, so 1 means 8 bytes. Widening
  // before the addition keeps the largest value from wrapping.
  uint64_t backward = (uint64_t{le32(footer + 4)} + 1) * 4;
  if (backward > in_len - 24)
    return 0;
  const unsigned char *index = footer - backward;
  const unsigned char *p = index;
  if (*p++ != 0)
    return 0;
  uint64_t records, unpadded = 0, usize = 0;
  if (!read_number(p, footer, &records) || records > 1)
    return 0;
  if (records == 1 && (!read_number(p, footer, &unpadded) ||
                       !read_number(p, footer, &usize)))
    return 0;
  while ((p - index) % 4 != 0) {
    if (p >= footer || *p++ != 0)
      return 0;
  }
  if (footer - p != 4 ||
      trace_crc32(0, index, static_cast<size_t>(p - index)) != le32(p))
    return 0;
  if (records == 0) {
    *out_ptr = nullptr;
    *out_len_ptr = 0;
    // With no records there is no block, so the index must directly follow the header.
    return index == in + 12;
  }
  if (usize > UINT32_MAX)
    return 0;

  // The block header.
  const unsigned char *block = in + 12;
  if (block >= index)
    return 0;
  size_t header_size = (size_t{block[0]} + 1) * 4;
  if (header_size > static_cast<size_t>(index - block))
    return 0;
  const unsigned char *hend = block + header_size - 4;
  if (trace_crc32(0, block, header_size - 4) != le32(hend))
    return 0;
  unsigned flags = block[1];
  if ((flags & 0x3c) != 0 || (flags & 0x03) != 0)
    return 0;  // one filter only
  p = block + 2;
  uint64_t skip;
  // The optional sizes are read only to step past them; the sizes used later come from the index.
  if ((flags & 0x40) && !read_number(p, hend, &skip))
    return 0;
  if ((flags & 0x80) && !read_number(p, hend, &skip))
    return 0;
  uint64_t filter, prop_size;
  // The one filter must be LZMA2 with a single property byte, the dictionary size code. It is only
  // range checked, since the output buffer itself serves as the dictionary.
  if (!read_number(p, hend, &filter) || filter != 0x21 ||
      !read_number(p, hend, &prop_size) || prop_size != 1 || p >= hend ||
      *p++ > 40)
    return 0;
  for (; p < hend; ++p)
    if (*p != 0)
      return 0;

  size_t out_len = static_cast<size_t>(usize);
  auto *out = static_cast<unsigned char *>(
      trace_alloc(state, out_len > 0 ? out_len : 1, error_callback, data));
  if (out == nullptr)
    return 0;
  auto *probs = static_cast<lzma_probs *>(
      trace_alloc(state, sizeof(lzma_probs), error_callback, data));
  if (probs == nullptr) {
    trace_free(state, out, out_len > 0 ? out_len : 1, error_callback, data);
    return 0;
  }
  // Every failure from here on must leave through this, so that both buffers go back with the
  // sizes they were allocated with.
  auto fail = [&]() {
    trace_free(state, probs, sizeof(lzma_probs), error_callback, data);
    trace_free(state, out, out_len > 0 ? out_len : 1, error_callback, data);
    return 0;
  };

  // The LZMA2 chunks.
  lzma_state s;
  s.probs = probs;
  s.reset();
  p = block + header_size;
  size_t pos = 0, dict_start = 0;
  for (;;) {
    if (p >= index)
      return fail();
    unsigned control = *p++;
    if (control == 0)
      break;
    // A stored chunk, copied as is without touching the coder state. Control 1 also starts a new
    // dictionary, so later distances cannot reach earlier output.
    if (control == 1 || control == 2) {
      if (index - p < 2)
        return fail();
      size_t size = ((size_t{p[0]} << 8) | p[1]) + 1;
      p += 2;
      if (control == 1)
        dict_start = pos;
      // pos never exceeds out_len, so the subtraction cannot wrap.
      if (static_cast<size_t>(index - p) < size || size > out_len - pos)
        return fail();
      memcpy(out + pos, p, size);
      p += size;
      pos += size;
      continue;
    }
    if (control < 0x80)
      return fail();
    if (index - p < 4)
      return fail();
    // The low five control bits extend the output size to 21 bits: control 0x81 with two zero size
    // bytes means 65537 bytes.
    size_t usz = ((size_t{control & 0x1fu} << 16) | (size_t{p[0]} << 8) | p[1]) + 1;
    size_t csz = ((size_t{p[2]} << 8) | p[3]) + 1;
    p += 4;
    if (control >= 0xc0) {
      if (p >= index)
        return fail();
      unsigned props = *p++;
      if (props > 224)
        return fail();
      // One byte packs all three as (pb * 5 + lp) * 9 + lc: 93 gives lc 3, lp 0, pb 2. The limits
      // of 224 here and 4 for lc + lp below keep indexes inside the arrays of lzma_probs.
      s.lc = props % 9;
      s.lp = (props / 9) % 5;
      s.pb = props / 45;
      if (s.lc + s.lp > 4)
        return fail();
      s.have_props = true;
    }
    if (!s.have_props)
      return fail();
    if (control >= 0xe0)
      dict_start = pos;
    // Control values from 0xa0 reset the coder, from 0xc0 also bring new properties, and from 0xe0
    // also restart the dictionary.
    if (control >= 0xa0)
      s.reset();
    if (static_cast<size_t>(index - p) < csz || usz > out_len - pos)
      return fail();
    if (!decode_chunk(s, p, csz, out, dict_start, &pos, pos + usz))
      return fail();
    p += csz;
  }
  if (pos != out_len)
    return fail();

  // Padding, the check, and agreement with the index.
  size_t compressed = static_cast<size_t>(p - (block + header_size));
  // Block padding is left out of the index's unpadded size, which is why compressed is measured
  // before this loop.
  while ((p - block) % 4 != 0) {
    if (p >= index || *p++ != 0)
      return fail();
  }
  size_t check_size;
  if (check_type == 0) {
    check_size = 0;
  } else if (check_type == 1) {
    check_size = 4;
    if (index - p < 4 || trace_crc32(0, out, out_len) != le32(p))
      return fail();
  } else if (check_type == 4) {
    check_size = 8;  // CRC-64, not compared
  } else {
    return fail();
  }
  // The check must end exactly at the index, which leaves no room for a second block.
  if (static_cast<size_t>(index - p) != check_size ||
      unpadded != header_size + compressed + check_size)
    return fail();
  trace_free(state, probs, sizeof(lzma_probs), error_callback, data);
  *out_ptr = out;
  *out_len_ptr = out_len;
  return 1;
}

// Forwards its arguments unchanged, so the result and buffer ownership are those of
// trace_xz_decompress.
int trace_xz_decompress_entry(trace_state *state, const unsigned char *in,
                              size_t in_len,
                              trace_error_callback error_callback, void *data,
                              unsigned char **out_ptr, size_t *out_len_ptr) {
  return trace_xz_decompress(state, in, in_len, error_callback, data, out_ptr,
                             out_len_ptr);
}
