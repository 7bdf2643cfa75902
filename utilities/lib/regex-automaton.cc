// The node automaton of a compiled regular expression, the deterministic
// states built from its node sets with their lazily built transition
// tables, the fastmap of first bytes, and the input string both
// compilation and matching read through.

#include <ctype.h>
#include <langinfo.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <algorithm>
#include <map>
#include <new>
#include <vector>

#include "platform.h"
#include "regex-internal.h"

namespace tamsel {

// ---- Node sets -------------------------------------------------------

bool node_set::contains(int node) const {
  // The binary search needs elems in ascending order. insert and merge keep it so; code that
  // pushes onto elems directly must add its nodes in order.
  return std::binary_search(elems.begin(), elems.end(), node);
}

bool node_set::insert(int node) {
  // lower_bound gives both the answer to whether the node is present and the place where inserting
  // it keeps the order, so duplicates never get in this way.
  auto at = std::lower_bound(elems.begin(), elems.end(), node);
  if (at != elems.end() && *at == node)
    return false;
  elems.insert(at, node);
  return true;
}

void node_set::merge(const node_set &other) {
  if (other.elems.empty())
    return;
  if (elems.empty()) {
    elems = other.elems;
    return;
  }
  // set_union must not write into its own inputs, so the union is built aside and swapped in. A
  // node in both sets appears once: {1, 4} merged with {2, 4} gives {1, 2, 4}.
  std::vector<int> out;
  out.reserve(elems.size() + other.elems.size());
  std::set_union(elems.begin(), elems.end(), other.elems.begin(),
                 other.elems.end(), std::back_inserter(out));
  elems.swap(out);
}

// ---- Input -------------------------------------------------------------

namespace {

// The most elements input_extend will size its buffers for; a larger request returns REG_ESPACE
// before any resize is tried.
constexpr int max_buffer_elements = 0x1FFFFFFE;

// Decodes the character at P (at most AVAIL bytes); invalid, incomplete
// and NUL sequences are one byte, one character.
size_t decode_char(const unsigned char *p, int avail, mbstate_t *state,
                   wchar_t *wc) {
  size_t n = mbrtowc(wc, (const char *)p, (size_t)avail, state);
  if (n == (size_t)-1 || n == (size_t)-2 || n == 0) {
    // After an error or an incomplete sequence the conversion state cannot be used further, so it
    // is cleared and the next byte starts afresh. Returning at least 1 is what makes the decoding
    // loops advance.
    memset(state, 0, sizeof *state);
    *wc = (wchar_t)*p;
    n = 1;
  }
  return n;
}

// The upper case of WC and its bytes in *BYTES; 0 when folding leaves WC
// as it is.
size_t fold_char(wchar_t wc, wchar_t *upper, char *bytes) {
  *upper = (wchar_t)towupper((wint_t)wc);
  // A return of 0 has two causes: the character has no other upper case, or the locale cannot
  // encode it. *upper may be set in the second case, so callers must look at the return value
  // before using it.
  if (*upper == wc)
    return 0;
  mbstate_t state;
  memset(&state, 0, sizeof state);
  size_t m = wcrtomb(bytes, *upper, &state);
  return m == (size_t)-1 ? 0 : m;
}

// Makes room for working positions below SIZE.
void grow_buffers(regex_input *input, size_t size) {
  if (size > input->wcs.size()) {
    // At least doubling keeps repeated small requests from resizing each time. With 100 elements
    // and a request for 101, the arrays grow to 200.
    size_t grown = std::max(size, 2 * input->wcs.size());
    input->wcs.resize(grown);
    if (input->mbs_allocated && input->mbs_buf.size() < grown)
      input->mbs_buf.resize(grown);
  }
  // This test stands apart from the growth above because offsets_needed can turn on while wcs is
  // already large enough. input_reconstruct passes a size of 0 to get just this step.
  if (input->offsets_needed && input->offsets.size() < input->wcs.size())
    input->offsets.resize(input->wcs.size());
}

// Converts whole characters from the valid end until NEED working bytes
// are valid or the window is converted.
void convert_input(regex_input *input, int need) {
  // w counts working bytes and r raw bytes, both from the window start. They drift apart once a
  // fold changes a character's length.
  int w = input->valid_len;
  int r = input->valid_raw_len;
  const int raw_end = input->raw_len - input->raw_mbs_idx;
  const unsigned char *src = input->raw_mbs + input->raw_mbs_idx;
  // A single-byte input arrives here only when case is ignored: otherwise input_init and
  // input_reconstruct mark the whole window valid and input_extend returns early. So mbs_buf
  // exists.
  if (input->mb_cur_max == 1) {
    // Only case folding makes working bytes differ here.
    for (; w < need && r < raw_end; ++w, ++r)
      input->mbs_buf[w] = (unsigned char)toupper(src[r]);
    input->valid_len = w;
    input->valid_raw_len = r;
    return;
  }
  while (w < need && r < raw_end) {
    wchar_t wc;
    size_t n = decode_char(src + r, raw_end - r, &input->cur_state, &wc);
    wchar_t upper = wc;
    char bytes[MB_LEN_MAX];
    size_t m = input->icase ? fold_char(wc, &upper, bytes) : 0;
    // A fold that changes the byte length is taken only where positions
    // are mapped back through the offsets.
    bool folded = m != 0 && (m == n || input->offsets_needed);
    if (!folded)
      m = n;
    // A character is written whole even when it runs past the requested end, so room is checked
    // for each one. This is why valid_len may end up above need, and why it falls on a character
    // boundary.
    grow_buffers(input, (size_t)w + m);
    if (folded)
      memcpy(&input->mbs_buf[w], bytes, m);
    else if (input->mbs_allocated)
      memcpy(&input->mbs_buf[w], src + r, n);
    input->wcs[w] = (wint_t)(folded ? upper : wc);
    // WEOF marks each byte after the first of a character. input_char_len, input_first_byte and
    // input_context_at find character boundaries by it.
    for (size_t k = 1; k < m; ++k)
      input->wcs[w + k] = WEOF;
    // Each working byte gets the raw position it came from, held to the character's last raw byte.
    // If 2 raw bytes at position 5 fold to 3 bytes, the offsets are 5, 6, 6 and the next character
    // starts at 7. The values never decrease, which the search in input_reconstruct relies on.
    if (input->offsets_needed)
      for (size_t k = 0; k < m; ++k)
        input->offsets[w + k] = r + (int)std::min(k, n - 1);
    w += (int)m;
    r += (int)n;
  }
  input->valid_len = w;
  input->valid_raw_len = r;
  if (r >= raw_end)
    input->len = input->stop = w;
}

// Has to run again after anything that may reallocate mbs_buf or move raw_mbs_idx, since
// input->mbs would otherwise point at freed memory or at the old window start.
void refresh_mbs(regex_input *input) {
  input->mbs = input->mbs_allocated ? input->mbs_buf.data()
                                    : input->raw_mbs + input->raw_mbs_idx;
}

// Where, from subject byte IDX on, folding changes a character's length:
// whether any does and how many bytes the working string gains in all.
std::pair<bool, int> fold_changes_from(const regex_input *input, int idx) {
  // fold_pos is in ascending order because find_length_folds scans the subject forward. The first
  // entry at or after idx also indexes the summed change from there to the end.
  auto it = std::lower_bound(input->fold_pos.begin(), input->fold_pos.end(),
                             idx);
  if (it == input->fold_pos.end())
    return {false, 0};
  return {true, input->fold_delta_from[it - input->fold_pos.begin()]};
}

// Notes, once per subject, the characters whose upper case has another
// byte length.
void find_length_folds(regex_input *input) {
  mbstate_t state;
  memset(&state, 0, sizeof state);
  std::vector<int> deltas;
  for (int i = 0; i < input->raw_len;) {
    wchar_t wc, upper;
    char bytes[MB_LEN_MAX];
    size_t n = decode_char(input->raw_mbs + i, input->raw_len - i, &state, &wc);
    size_t m = fold_char(wc, &upper, bytes);
    if (m != 0 && m != n) {
      input->fold_pos.push_back(i);
      deltas.push_back((int)m - (int)n);
    }
    i += (int)n;
  }
  // The sums run from the end, so each entry covers its own fold and those after it. Changes of
  // +1, -1 and +2 at positions 4, 9 and 12 give 2, 1, 2; asked from byte 5, the answer is the
  // entry for 9, which is 1.
  input->fold_delta_from.assign(deltas.size(), 0);
  int sum = 0;
  for (size_t k = deltas.size(); k-- > 0;)
    input->fold_delta_from[k] = sum += deltas[k];
}

// The wide-character counterpart of the word_char test. The word test comes first, and a newline
// counts as one only under newline_anchor; otherwise it gives no context at all.
unsigned char_context(const regex_input *input, wint_t wc) {
  if (input->word_ops_used && (wc == L'_' || iswalnum(wc)))
    return CONTEXT_WORD;
  return wc == L'\n' && input->newline_anchor ? (unsigned)CONTEXT_NEWLINE
                                              : 0u;
}

// A window starting at subject byte IDX, nothing of it converted: the
// context of the character before IDX, and, when IDX lies inside a
// character, how many of its bytes continue it from IDX on.  HINT is a
// known character start at or before IDX.
unsigned context_before(const regex_input *input, int idx, int hint,
                        int *continuation) {
  *continuation = 0;
  // idx must be above 0, since the byte before it is read. The callers ensure this by calling only
  // for a positive offset.
  const unsigned char *raw = input->raw_mbs;
  if (input->mb_cur_max == 1) {
    unsigned char c = raw[idx - 1];
    // The working bytes of a case-ignoring input are upper case, so the raw byte is folded before
    // its class is looked up, giving the same answer as a converted window would.
    if (input->icase)
      c = (unsigned char)toupper(c);
    if (input->word_char->test(c))
      return CONTEXT_WORD;
    return c == '\n' && input->newline_anchor ? (unsigned)CONTEXT_NEWLINE : 0u;
  }
  mbstate_t state;
  memset(&state, 0, sizeof state);
  wchar_t wc;
  if (input->is_utf8) {
    // The first byte of the character is at most the longest character
    // back; a continuation byte without one is a character of its own.
    for (int back = 1; back <= input->mb_cur_max && back <= idx; ++back) {
      // Continuation bytes are skipped until a possible first byte turns up. With idx 7 and a
      // 3-byte character starting at 5, byte 6 is skipped, byte 5 decodes to 3 bytes, and 5 + 3 -
      // 7 leaves 1 continuation byte.
      int first = idx - back;
      if ((raw[first] & 0xC0) == 0x80)
        continue;
      size_t n = decode_char(raw + first, input->raw_len - first, &state, &wc);
      if (first + (int)n > idx)
        *continuation = first + (int)n - idx;
      if (first + (int)n >= idx)
        return char_context(input, (wint_t)wc);
      // The character found ends before idx, so the byte just before idx does not belong to it and
      // is classed on its own below.
      break;
    }
    return char_context(input, (wint_t)raw[idx - 1]);
  }
  // Other multibyte encodings cannot be read backwards, so decoding runs forward from a known
  // start. A hint equal to idx is of no use, as the character before idx is wanted; the scan then
  // begins at 0. It ends because decode_char always moves at least one byte.
  for (int first = hint < idx ? hint : 0;;) {
    size_t n = decode_char(raw + first, input->raw_len - first, &state, &wc);
    if (first + (int)n >= idx) {
      if (first + (int)n > idx)
        *continuation = first + (int)n - idx;
      return char_context(input, (wint_t)wc);
    }
    first += (int)n;
  }
}

} // namespace

int input_init(regex_input *input, const char *str, int len, int init_len,
               const regex_automaton *dfa, int eflags) {
  // The subject is not copied, and word_char points into the automaton, so both must outlive the
  // input.
  input->raw_mbs = (const unsigned char *)str;
  input->raw_mbs_idx = 0;
  input->raw_len = input->len = input->raw_stop = input->stop = len;
  // This comes from the automaton, not the locale: optimize_utf8 may have set it to 1, and then a
  // UTF-8 subject is read byte by byte with no conversion.
  input->mb_cur_max = dfa->mb_cur_max;
  input->is_utf8 = dfa->is_utf8;
  input->map_notascii = dfa->map_notascii;
  input->icase = dfa->icase;
  input->word_char = &dfa->word_char;
  input->word_ops_used = dfa->word_ops_used;
  input->newline_anchor = dfa->newline_anchor;
  input->eflags = eflags;
  // The start of the subject counts as following a newline unless REG_NOTBOL is given; it is the
  // beginning of the buffer in both cases. input_reconstruct has to restore the same value when it
  // goes back.
  input->tip_context = (eflags & REG_NOTBOL)
                           ? CONTEXT_BEGBUF
                           : CONTEXT_NEWLINE | CONTEXT_BEGBUF;
  memset(&input->cur_state, 0, sizeof input->cur_state);
  input->mbs_allocated = input->icase;
  input->valid_len = input->valid_raw_len = 0;
  if (!input->mbs_allocated && input->mb_cur_max == 1) {
    // The raw bytes are the working bytes: everything is valid at once.
    input->valid_len = input->valid_raw_len = len;
    input->bufs_len = len;
    refresh_mbs(input);
    return REG_NOERROR;
  }
  if (input->icase && input->mb_cur_max > 1) {
    find_length_folds(input);
    auto change = fold_changes_from(input, 0);
    input->offsets_needed = change.first;
    // len counts working bytes, so the total change from folding is added up front. A 20-byte
    // subject in which one 2-byte character folds to 3 bytes gets a len of 21.
    input->len = input->stop = len + change.second;
  }
  input->bufs_len = 0;
  return input_extend(input, init_len < input->len + 1 ? init_len
                                                       : input->len + 1);
}

// Makes at least need working bytes valid, or as many as the subject has. Pointers taken from
// input->mbs before the call may be stale afterwards.
int input_extend(regex_input *input, int need) {
  if (need <= input->valid_len || input->valid_len >= input->len)
    return REG_NOERROR;
  if (input->bufs_len < need) {
    // Doubles the size, raises it to need and caps it at len + 1. From 100 with need 150 this
    // gives 200, cut to 181 if len is 180. The sum is done in long so that, where long is wider
    // than int, doubling cannot overflow before the limit check.
    long grown = input->bufs_len ? 2L * input->bufs_len : need;
    if (grown < need)
      grown = need;
    if (grown > input->len + 1L)
      grown = input->len + 1L;
    if (grown > max_buffer_elements)
      return REG_ESPACE;
    if (input->mbs_allocated && (long)input->mbs_buf.size() < grown)
      input->mbs_buf.resize(grown);
    if (input->mb_cur_max > 1 && (long)input->wcs.size() < grown)
      input->wcs.resize(grown);
    if (input->offsets_needed && (long)input->offsets.size() < grown)
      input->offsets.resize(grown);
    input->bufs_len = (int)grown;
  }
  // Converting a little ahead, not the whole buffer: each candidate start
  // shifts what was converted past it.
  convert_input(input, std::min(input->bufs_len, need + 64));
  refresh_mbs(input);
  return REG_NOERROR;
}

// Moves the window so that working position 0 is subject byte idx. There are three ways: raw
// single-byte input just moves its start, an idx inside the converted part shifts the buffers
// down, and anything else restarts conversion at idx. The context before the new start goes into
// tip_context, because the bytes there are no longer reachable through the window.
int input_reconstruct(regex_input *input, int idx) {
  int offset = idx - input->raw_mbs_idx;
  if (offset < 0) {
    // Back before the window: start over at the subject's beginning.
    input->raw_mbs_idx = 0;
    // Nothing converted can be reused, so the valid lengths and the conversion state are reset.
    // With idx 0 the context set here stays; for a later idx it is replaced below by that of the
    // character before idx.
    input->valid_len = input->valid_raw_len = 0;
    memset(&input->cur_state, 0, sizeof input->cur_state);
    input->tip_context = (input->eflags & REG_NOTBOL)
                             ? CONTEXT_BEGBUF
                             : CONTEXT_NEWLINE | CONTEXT_BEGBUF;
    offset = idx;
  }
  if (!input->mbs_allocated && input->mb_cur_max == 1) {
    int continuation;
    if (offset > 0)
      input->tip_context = context_before(input, idx, 0, &continuation);
    input->raw_mbs_idx = idx;
    // stop is set to the end along with len, on each path, so a caller that wants an earlier stop
    // has to set it again after moving the window.
    input->len = input->stop = input->raw_len - idx;
    input->valid_len = input->valid_raw_len = input->len;
    refresh_mbs(input);
    return REG_NOERROR;
  }
  if (offset > 0) {
    // Inside the converted part the working bytes are kept, shifted down
    // to the new start.  A start inside a character whose fold changed
    // its length begins with the rest of its raw bytes, as continuation
    // bytes.
    int mid = -1, rest = 0;
    if (offset < input->valid_raw_len) {
      if (!input->offsets_needed) {
        mid = offset;
      } else {
        auto first = input->offsets.begin();
        // Finds the first working position whose raw offset is not below the new start. If a
        // 3-byte character shrank to 2, the offsets are 0, 1, 3: for offset 2 this gives mid 2 and
        // next raw position 3, so rest is 1, the one raw byte left of that character.
        mid = (int)(std::lower_bound(first, first + input->valid_len,
                                     offset) - first);
        int next_raw = mid < input->valid_len ? input->offsets[mid]
                                              : input->valid_raw_len;
        rest = next_raw - offset;
        if (rest > 0 && mid < input->valid_len && input->wcs[mid] == WEOF)
          mid = -1;  // not the end of a character: decode again
      }
    }
    if (mid > 0) {
      // Must be read before the buffers are shifted, while position mid - 1 still holds the
      // character in front of the new start.
      unsigned context = input_context_at(input, mid - 1, input->eflags);
      int keep = input->valid_len - mid;
      if (input->mb_cur_max > 1)
        grow_buffers(input, (size_t)(rest + keep));
      if (input->mbs_allocated)
        memmove(input->mbs_buf.data() + rest, input->mbs_buf.data() + mid,
                keep);
      if (input->mb_cur_max > 1)
        memmove(input->wcs.data() + rest, input->wcs.data() + mid,
                keep * sizeof(wint_t));
      if (input->offsets_needed) {
        // The kept offsets are rebased while moving, so the copy is done by hand and its direction
        // matters. Offsets 0, 3 and a new start at 1 give mid 1 and rest 2: entries move up, and
        // copying from the top keeps them from being overwritten before they are read.
        if (rest > mid)
          for (int k = keep; k-- > 0;)
            input->offsets[rest + k] = input->offsets[mid + k] - offset;
        else
          for (int k = 0; k < keep; ++k)
            input->offsets[rest + k] = input->offsets[mid + k] - offset;
      }
      // rest is above 0 only when offsets are in use, which happens only with multibyte case
      // folding, so all three arrays exist here.
      for (int k = 0; k < rest; ++k) {
        input->wcs[k] = WEOF;
        input->mbs_buf[k] = input->raw_mbs[idx + k];
        input->offsets[k] = k;
      }
      input->valid_len = rest + keep;
      // The converted end stays at the same subject byte and only its distance from the window
      // start shrinks. cur_state is left alone because conversion carries on from that end.
      input->valid_raw_len -= offset;
      input->tip_context = context;
    } else {
      // Beyond it, conversion starts again at the new start.
      int continuation = 0;
      // The old window start serves as a known character start unless its first byte was marked as
      // a continuation. It must be read before valid_len and raw_mbs_idx are changed below.
      int hint = input->mb_cur_max > 1 && input->valid_len > 0 &&
                         input->wcs[0] != WEOF
                     ? input->raw_mbs_idx
                     : 0;
      input->tip_context = context_before(input, idx, hint, &continuation);
      input->valid_len = input->valid_raw_len = 0;
      memset(&input->cur_state, 0, sizeof input->cur_state);
      input->raw_mbs_idx = idx;
      input->offsets_needed = fold_changes_from(input, idx).first;
      // The new start lies inside a character. Its remaining bytes are entered as valid but marked
      // WEOF, so no character begins there and decoding resumes at the next real one.
      if (continuation > 0) {
        int n = std::min(continuation, input->raw_len - idx);
        grow_buffers(input, (size_t)n);
        if (input->offsets_needed && (int)input->offsets.size() < n)
          input->offsets.resize(n);
        for (int k = 0; k < n; ++k) {
          input->wcs[k] = WEOF;
          if (input->mbs_allocated)
            input->mbs_buf[k] = input->raw_mbs[idx + k];
          if (input->offsets_needed)
            input->offsets[k] = k;
        }
        input->valid_len = input->valid_raw_len = n;
      }
    }
  }
  input->raw_mbs_idx = idx;
  // The working length: what is converted, the raw bytes after it, and
  // what folding will change there.  The offsets stay while the kept part
  // holds the rest of a character whose fold changed its length.
  int converted_end = idx + input->valid_raw_len;
  auto change = fold_changes_from(input, converted_end);
  // Different lengths prove that the kept part still needs mapping, but equal lengths do not: a
  // longer and a shorter fold can cancel out. The loop therefore looks for an offset that differs
  // from its own position.
  bool kept_mapped = input->valid_len != input->valid_raw_len;
  if (input->offsets_needed)
    for (int k = 0; k < input->valid_len && !kept_mapped; ++k)
      kept_mapped = input->offsets[k] != k;
  input->offsets_needed = kept_mapped || change.first;
  if (input->mb_cur_max > 1)
    grow_buffers(input, 0);
  // With 10 working bytes converted from 9 raw ones, 20 raw bytes left and a later folding gain of
  // 2, len is 10 + 20 + 2 = 32.
  input->len = input->stop =
      input->valid_len + (input->raw_len - converted_end) + change.second;
  refresh_mbs(input);
  return REG_NOERROR;
}

// Maps a working position to a raw one, both counted from the window start; add raw_mbs_idx for a
// position in the subject. Past the converted part the two advance together: with valid_len 10 and
// valid_raw_len 9, position 12 gives 11.
int input_raw_offset(const regex_input *input, int idx) {
  if (!input->offsets_needed || idx < 0)
    return idx;
  if (idx >= input->valid_len)
    return input->valid_raw_len + (idx - input->valid_len);
  return input->offsets[idx];
}

// Gives the context that the character at idx presents to whatever follows it. Position -1 stands
// for the character before the window. A position below len has to be converted already, since the
// buffers are read directly.
unsigned input_context_at(const regex_input *input, int idx, int eflags) {
  if (idx < 0)
    return input->tip_context;
  if (idx >= input->len)
    return (eflags & REG_NOTEOL) ? CONTEXT_ENDBUF
                                 : CONTEXT_NEWLINE | CONTEXT_ENDBUF;
  if (input->mb_cur_max > 1) {
    // Any byte of a multibyte character answers for the whole character, so the search walks back
    // to its first byte.
    int q = idx;
    while (q > 0 && input->wcs[q] == WEOF)
      --q;
    wint_t wc = input->wcs[q];
    // Still WEOF at position 0 means the window starts inside a character. context_before classed
    // that same character when the window was moved, so tip_context holds the answer.
    if (wc == WEOF)
      return input->tip_context;
    if (input->word_ops_used && (wc == L'_' || iswalnum(wc)))
      return CONTEXT_WORD;
    return wc == L'\n' && input->newline_anchor ? (unsigned)CONTEXT_NEWLINE : 0u;
  }
  unsigned char c = input->mbs[idx];
  if (input->word_char->test(c))
    return CONTEXT_WORD;
  return c == '\n' && input->newline_anchor ? (unsigned)CONTEXT_NEWLINE : 0u;
}

int input_char_len(const regex_input *input, int idx) {
  if (input->mb_cur_max == 1)
    return 1;
  // 0 tells the caller that no character starts at idx. For a 2-byte character followed by a
  // 1-byte one, positions 0, 1 and 2 give 2, 0 and 1.
  if (input->wcs[idx] == WEOF)
    return 0;
  int n = 1;
  while (idx + n < input->valid_len && input->wcs[idx + n] == WEOF)
    ++n;
  return n;
}

// The end of the valid part counts as a first byte, which holds because conversion stops only
// between characters.
bool input_first_byte(const regex_input *input, int idx) {
  return input->mb_cur_max == 1 || idx >= input->valid_len ||
         input->wcs[idx] != WEOF;
}

// ---- States --------------------------------------------------------------

namespace {

// Cheap, with collisions expected: {3, 7} and {4, 6} in context 0 both give 2 + 10 = 12. The
// lookups therefore compare the node sets too after a hash match.
unsigned calc_state_hash(const node_set &nodes, unsigned context) {
  unsigned hash = (unsigned)nodes.count() + context;
  for (int e : nodes.elems)
    hash += (unsigned)e;
  return hash;
}

dfa_state *register_state(regex_automaton *dfa, std::unique_ptr<dfa_state> st) {
  dfa_state *raw = st.get();
  state_bucket &bucket = dfa->state_table[raw->hash & dfa->state_hash_mask];
  // Capacities grow 0, 2, 6, 14, so a bucket with few states stays small.
  if (bucket.states.size() == bucket.states.capacity())
    bucket.states.reserve(2 * bucket.states.size() + 2);
  // The bucket only refers to the state; all_states owns it. The state itself does not move when
  // either vector grows, so pointers in transition tables stay valid.
  bucket.states.push_back(raw);
  dfa->all_states.push_back(std::move(st));
  return raw;
}

// Constraints are looked for in entrance_nodes, not nodes: the context may already have filtered
// out the constrained nodes, yet the state must still say that other contexts need states of their
// own. The epsilon-free list stays sorted because nodes is walked in order.
void fill_state_flags(const regex_automaton *dfa, dfa_state *st) {
  for (int e : st->entrance_nodes.elems)
    if (dfa->nodes[e].constraint)
      st->has_constraint = 1;
  for (int e : st->nodes.elems) {
    const regex_node &node = dfa->nodes[e];
    if (node.type == END_OF_RE)
      st->halt = 1;
    else if (node.type == OP_BACK_REF)
      st->has_backref = 1;
    if (node.accept_mb)
      st->accept_mb = 1;
    if (!is_epsilon_kind(node.type))
      st->non_eps_nodes.elems.push_back(e);
  }
}

} // namespace

// States are shared: the same nodes and context always yield the same pointer, so states can be
// compared by address. An empty set yields null, which the transition tables use for no way on.
dfa_state *acquire_state_context(regex_automaton *dfa, const node_set &nodes,
                                 unsigned context) {
  if (nodes.empty())
    return nullptr;
  unsigned hash = calc_state_hash(nodes, context);
  // with_context is compared as well, because a state from acquire_state with the same nodes has
  // the same hash as one for context 0 and sits in the same bucket.
  for (dfa_state *st : dfa->state_table[hash & dfa->state_hash_mask].states)
    if (st->hash == hash && st->with_context && st->context == context &&
        st->entrance_nodes == nodes)
      return st;
  std::unique_ptr<dfa_state> st(new dfa_state());
  st->hash = hash;
  st->context = context;
  st->with_context = 1;
  st->entrance_nodes = nodes;
  st->nodes.elems.reserve(nodes.count());
  // Nodes whose constraint this context contradicts are not active here.
  for (int e : nodes.elems)
    if (!prev_constraint_fails(dfa->nodes[e].constraint, context))
      st->nodes.elems.push_back(e);
  fill_state_flags(dfa, st.get());
  return register_state(dfa, std::move(st));
}

// The variant without a context: no node is dropped for its constraint, so nodes and
// entrance_nodes are equal.
dfa_state *acquire_state(regex_automaton *dfa, const node_set &nodes) {
  if (nodes.empty())
    return nullptr;
  unsigned hash = calc_state_hash(nodes, 0);
  for (dfa_state *st : dfa->state_table[hash & dfa->state_hash_mask].states)
    if (st->hash == hash && !st->with_context && st->nodes == nodes)
      return st;
  std::unique_ptr<dfa_state> st(new dfa_state());
  st->hash = hash;
  st->context = 0;
  st->with_context = 0;
  st->entrance_nodes = nodes;
  st->nodes = nodes;
  fill_state_flags(dfa, st.get());
  return register_state(dfa, std::move(st));
}

// Answers only for characters that are a single byte. Brackets with multibyte members and
// back-references fall to the default and accept nothing here; they are marked through accept_mb
// and has_backref instead.
bool node_accepts_byte(const regex_automaton *dfa, const regex_node &node,
                       unsigned b) {
  switch (node.type) {
  case CHARACTER:
    return node.opr.c == b;
  case SIMPLE_BRACKET:
    return node.opr.sbcset->test(b);
  case OP_UTF8_PERIOD:
    // Bytes from 0x80 on belong to longer characters in UTF-8, which one byte cannot consume;
    // optimize_utf8 sets accept_mb on such a node for them.
    if (b >= 0x80)
      return false;
    [[fallthrough]];
  case OP_PERIOD:
    if (dfa->mb_cur_max > 1 && !dfa->sb_char.test(b))
      return false;
    if (b == '\n' && !(dfa->syntax & RE_DOT_NEWLINE))
      return false;
    if (b == 0 && (dfa->syntax & RE_DOT_NOT_NULL))
      return false;
    return true;
  default:
    return false;
  }
}

namespace {

// One half of a transition table: the destinations of the bytes, when the
// character a byte belongs to is a word character (WORD_HALF 1) or not
// (0); WORD_HALF -1 when the byte alone tells.
void fill_trtable(regex_automaton *dfa, const dfa_state *state, int word_half,
                  dfa_state **table) {
  size_t n = state->non_eps_nodes.count();
  byte_set not_word = dfa->word_char;
  not_word.invert();
  // Which bytes each consuming node takes, narrowed by what its
  // constraint asks of the next character.
  std::vector<byte_set> accepts(n);
  // A constraint on a consuming node speaks of the very byte it is about to take, so it can be
  // settled here by removing bytes. A node left with no bytes simply joins no destination.
  for (size_t i = 0; i < n; ++i) {
    const regex_node &node = dfa->nodes[state->non_eps_nodes.elems[i]];
    byte_set &acc = accepts[i];
    for (unsigned b = 0; b < 256; ++b)
      if (node_accepts_byte(dfa, node, b))
        acc.set(b);
    unsigned constraint = node.constraint;
    if (constraint & NEXT_WORD_CONSTRAINT) {
      // When the byte alone tells its class, the set is cut down to bytes of that class. With two
      // halves the class is fixed for the whole half, so the node either keeps its bytes or loses
      // them all.
      if (word_half < 0)
        acc.intersect(dfa->word_char);
      else if (word_half == 0)
        acc = byte_set();
    }
    if (constraint & NEXT_NOTWORD_CONSTRAINT) {
      if (word_half < 0)
        acc.intersect(not_word);
      else if (word_half == 1)
        acc = byte_set();
    }
    if (constraint & NEXT_NEWLINE_CONSTRAINT) {
      // Only the newline itself can satisfy this constraint, and only when newline_anchor is on.
      // It is tested before the set is cleared.
      bool newline = acc.test('\n') && dfa->newline_anchor;
      acc = byte_set();
      if (newline)
        acc.set('\n');
    }
    // At the end of the buffer there is no next byte, so a node behind such a constraint can never
    // consume one.
    if (constraint & NEXT_ENDBUF_CONSTRAINT)
      acc = byte_set();
  }

  // Destinations: the bytes taken by the same nodes go to the same place.
  std::map<std::vector<int>, int> groups;
  std::vector<std::vector<int>> group_nodes;
  int byte_group[256];
  // takers is filled in node order, so equal sets make equal keys. If node 3 takes a and b while
  // node 5 takes b, then a maps to group {3} and b to {3, 5}: two destinations to build, however
  // many bytes share them.
  for (unsigned b = 0; b < 256; ++b) {
    std::vector<int> takers;
    for (size_t i = 0; i < n; ++i)
      if (accepts[i].test(b))
        takers.push_back(state->non_eps_nodes.elems[i]);
    if (takers.empty()) {
      byte_group[b] = -1;
      continue;
    }
    auto found = groups.find(takers);
    if (found == groups.end()) {
      found = groups.emplace(takers, (int)group_nodes.size()).first;
      group_nodes.push_back(takers);
    }
    byte_group[b] = found->second;
  }

  size_t ndests = group_nodes.size();
  std::vector<dfa_state *> plain(ndests), word(ndests), nl(ndests);
  for (size_t d = 0; d < ndests; ++d) {
    node_set follows;
    for (int node : group_nodes[d])
      if (dfa->nexts[node] >= 0)
        follows.merge(dfa->eclosures[dfa->nexts[node]]);
    // The context-free variant comes first because its has_constraint flag tells whether the byte
    // just read matters. If not, one state serves all three cases and no extra states are made.
    plain[d] = acquire_state_context(dfa, follows, 0);
    word[d] = nl[d] = plain[d];
    if (plain[d] && plain[d]->has_constraint) {
      word[d] = acquire_state_context(dfa, follows, CONTEXT_WORD);
      nl[d] = acquire_state_context(dfa, follows, CONTEXT_NEWLINE);
    }
  }
  // The newline case goes before the word test, matching a context of CONTEXT_NEWLINE after that
  // byte. Bytes that no node takes get null.
  for (unsigned b = 0; b < 256; ++b) {
    int d = byte_group[b];
    if (d < 0)
      table[b] = nullptr;
    else if (b == '\n' && dfa->newline_anchor)
      table[b] = nl[d];
    else if (word_half < 0)
      table[b] = dfa->word_char.test(b) ? word[d] : plain[d];
    else
      table[b] = word_half ? word[d] : plain[d];
  }
}

} // namespace

bool build_trtable(regex_automaton *dfa, dfa_state *state) {
  // In a multibyte locale a byte may be part of a character whose class
  // only the whole character tells: then the table has two halves, chosen
  // by the class of the character the byte belongs to.
  bool need_word_trtable = false;
  // Both sides of the byte matter: a constraint on the nodes that consume it, and one on the nodes
  // reached after it that look back at it. Either kind needs the class of the whole character.
  if (dfa->mb_cur_max > 1 && dfa->word_ops_used) {
    for (int e : state->non_eps_nodes.elems)
      need_word_trtable |= (dfa->nodes[e].constraint &
                            (NEXT_WORD_CONSTRAINT | NEXT_NOTWORD_CONSTRAINT)) != 0;
    for (int e : state->non_eps_nodes.elems) {
      int next = dfa->nexts[e];
      if (next < 0 || need_word_trtable)
        continue;
      for (int x : dfa->eclosures[next].elems)
        need_word_trtable |= (dfa->nodes[x].constraint &
                              (PREV_WORD_CONSTRAINT | PREV_NOTWORD_CONSTRAINT)) != 0;
    }
  }
  if (!need_word_trtable) {
    state->trtable.reset(new dfa_state *[256]());
    fill_trtable(dfa, state, -1, state->trtable.get());
  } else {
    // The first 256 entries are for bytes of non-word characters, the rest for word characters:
    // byte 0x41 is at 65 or 321. Just one of trtable and word_trtable is built, so a null trtable
    // with word_trtable set means the class is needed.
    state->word_trtable.reset(new dfa_state *[512]());
    fill_trtable(dfa, state, 0, state->word_trtable.get());
    fill_trtable(dfa, state, 1, state->word_trtable.get() + 256);
  }
  return true;
}

// ---- Analysis --------------------------------------------------------

namespace {

// Visits children before their parent by following parent links, without recursion, so a deeply
// nested pattern cannot exhaust the stack. The parent is read before f runs, and the walk never
// leaves the subtree of root.
template <class F> void postorder(bin_tree *root, F f) {
  bin_tree *node = root;
  for (;;) {
    while (node->left || node->right)
      node = node->left ? node->left : node->right;
    for (;;) {
      bin_tree *prev = node;
      bin_tree *parent = node->parent;
      f(node);
      if (prev == root)
        return;
      node = parent;
      if (node->right && node->right != prev) {
        node = node->right;
        break;
      }
    }
  }
}

// Visits a node before its children, again without recursion. The children are read only after f
// returns, so f may replace them; optimize_subexps and lower_subexps depend on that.
template <class F> void preorder(bin_tree *root, F f) {
  bin_tree *node = root;
  for (;;) {
    f(node);
    if (node->left) {
      node = node->left;
      continue;
    }
    if (node->right) {
      node = node->right;
      continue;
    }
    bin_tree *prev;
    // Climbs until some ancestor has a right child not yet visited. Coming up from the right child
    // means that subtree is finished, so the climb goes on.
    do {
      prev = node;
      if (node == root)
        return;
      node = node->parent;
    } while (!node->right || node->right == prev);
    node = node->right;
  }
}

constexpr size_t node_capacity_limit = 357913941;

int add_node(regex_automaton *dfa, const re_token &token) {
  // Doubling works because init_automaton starts nodes_alloc at 1 or more. The push below may move
  // the nodes, so references into dfa->nodes do not survive a call; that is why an index is
  // returned.
  if (dfa->nodes.size() == dfa->nodes_alloc) {
    size_t grown = dfa->nodes_alloc * 2;
    if (grown > node_capacity_limit)
      throw std::bad_alloc();
    dfa->nodes_alloc = grown;
    dfa->nodes.reserve(grown);
  }
  regex_node node;
  node.opr = token.opr;
  node.type = token.type;
  // Only anchors start out with a constraint; duplicator later passes it on to the nodes behind
  // them.
  node.constraint = token.type == ANCHOR ? token.opr.ctx_type : 0;
  node.duplicated = token.duplicated;
  node.opt_subexp = token.opt_subexp;
  node.accept_mb = (token.type == OP_PERIOD && dfa->mb_cur_max > 1) ||
                   token.type == COMPLEX_BRACKET;
  node.mb_partial = token.mb_partial;
  node.word_char = token.word_char;
  dfa->nodes.push_back(node);
  // nexts, org_indices and edests run parallel to nodes, so each node adds one entry to each. A
  // next of -1 means that no successor is reached by consuming input.
  dfa->nexts.push_back(-1);
  dfa->org_indices.push_back((int)dfa->nodes.size() - 1);
  dfa->edests.emplace_back();
  return (int)dfa->nodes.size() - 1;
}

// A group whose only content is another group absorbs it.
void optimize_subexps(regex_automaton *dfa, bin_tree *root) {
  dfa->subexp_map.resize(dfa->re_nsub + 1);
  for (size_t i = 0; i <= dfa->re_nsub; ++i)
    dfa->subexp_map[i] = (int)i;
  preorder(root, [&](bin_tree *node) {
    if (node->token.type == OP_BACK_REF) {
      // The walk goes left to right, so a group that closed before the reference has already been
      // mapped. In ((a))\2 group 2 is absorbed by group 1 and the reference is rewritten to 1.
      int idx = dfa->subexp_map[node->token.opr.idx];
      node->token.opr.idx = idx;
      dfa->used_bkref_map |= 1u << idx;
    } else if (node->token.type == SUBEXP && node->left &&
               node->left->token.type == SUBEXP) {
      int other = node->left->token.opr.idx;
      node->left = node->left->left;
      if (node->left)
        node->left->parent = node;
      dfa->subexp_map[other] = dfa->subexp_map[node->token.opr.idx];
      if (other < 32)
        dfa->used_bkref_map &= ~(1u << other);
    }
  });
  bool identity = true;
  for (size_t i = 0; i <= dfa->re_nsub; ++i)
    identity &= dfa->subexp_map[i] == (int)i;
  // An empty map stands for no change, so a reader has to check for that before indexing it.
  if (identity)
    dfa->subexp_map.clear();
}

bin_tree *lower_subexp(regex_automaton *dfa, bin_tree *node) {
  bin_tree *body = node->left;
  int idx = node->token.opr.idx;
  // Without position reporting a group matters only to back-references, so an unreferenced one is
  // replaced by its body. The test for 32 comes first because the map has no bit for such groups
  // and the shift would be undefined.
  if (dfa->no_sub && body &&
      (idx >= 32 || !(dfa->used_bkref_map & (1u << idx))))
    return body;
  re_token open, close;
  open.type = OP_OPEN_SUBEXP;
  close.type = OP_CLOSE_SUBEXP;
  open.opr.idx = close.opr.idx = idx;
  open.opt_subexp = close.opt_subexp = node->token.opt_subexp;
  bin_tree *op = create_token_tree(dfa, nullptr, nullptr, open);
  bin_tree *cls = create_token_tree(dfa, nullptr, nullptr, close);
  // The result is open, body, close as nested concatenations; an empty group becomes just open,
  // close. The parent link of the new top node is left to lower_subexps.
  bin_tree *tree1 = body ? create_tree(dfa, body, cls, CONCAT) : cls;
  return create_tree(dfa, op, tree1, CONCAT);
}

// Only children are examined, so a group at the root would stay. compile_automaton avoids that by
// making the root a concatenation or the end node.
void lower_subexps(regex_automaton *dfa, bin_tree *root) {
  preorder(root, [&](bin_tree *node) {
    // A dropped group may uncover another group: lower until none is left.
    while (node->left && node->left->token.type == SUBEXP) {
      node->left = lower_subexp(dfa, node->left);
      node->left->parent = node;
    }
    while (node->right && node->right->token.type == SUBEXP) {
      node->right = lower_subexp(dfa, node->right);
      node->right->parent = node;
    }
  });
}

// The node NODE stands for when reached behind constraints CONSTRAINT:
// itself when it already carries them, else its duplicate with them.
struct duplicator {
  regex_automaton *dfa;
  // Duplicates already made, by original node and full constraint. Reusing them makes run end even
  // on loops, since there are only so many pairs.
  std::map<std::pair<int, unsigned>, int> made;
  // The edges as they were before run. The live ones of a constrained node are overwritten, but
  // its duplicates still have to start from the originals.
  std::vector<std::vector<int>> base_edests;

  int dup(int node, unsigned constraint) {
    unsigned own = dfa->nodes[node].constraint;
    unsigned wanted = own | constraint;
    if (wanted == own)
      return node;
    int org = dfa->org_indices[node];
    auto key = std::make_pair(org, wanted);
    auto found = made.find(key);
    if (found != made.end())
      return found->second;
    re_token token;
    token.opr = dfa->nodes[org].opr;
    token.type = dfa->nodes[org].type;
    int clone = add_node(dfa, token);
    // Taken only after add_node, which may have moved the nodes. The whole original is then copied
    // so that fields absent from the token, such as accept_mb, carry over.
    regex_node &c = dfa->nodes[clone];
    c = dfa->nodes[org];
    c.constraint = wanted;
    c.duplicated = 1;
    dfa->org_indices[clone] = org;
    dfa->nexts[clone] = dfa->nexts[org];
    made.emplace(key, clone);
    return clone;
  }

  // Every node that carries a constraint passes it on to what it reaches
  // without consuming input.
  void run() {
    base_edests = dfa->edests;
    // The size is read anew each time because dup appends nodes. A duplicate is therefore visited
    // later itself, and that visit gives it its own edges, passing the constraint further along.
    for (size_t i = 0; i < dfa->nodes.size(); ++i) {
      unsigned constraint = dfa->nodes[i].constraint;
      if (!constraint)
        continue;
      int org = dfa->org_indices[i];
      std::vector<int> dests;
      for (int e : base_edests[org])
        dests.push_back(dup(e, constraint));
      dfa->edests[i] = dests;
    }
  }
};

void calc_eclosures(regex_automaton *dfa) {
  size_t n = dfa->nodes.size();
  dfa->eclosures.assign(n, node_set());
  std::vector<int> stack;
  // Each start uses a new mark value, so the array need not be cleared between closures.
  std::vector<unsigned> seen(n, 0);
  unsigned mark = 0;
  for (size_t i = 0; i < n; ++i) {
    ++mark;
    std::vector<int> out;
    stack.assign(1, (int)i);
    seen[i] = mark;
    while (!stack.empty()) {
      int node = stack.back();
      stack.pop_back();
      out.push_back(node);
      for (int e : dfa->edests[node])
        if (seen[e] != mark) {
          seen[e] = mark;
          stack.push_back(e);
        }
    }
    // Large closures come out in order from the marks themselves.
    if (out.size() * 16 > n) {
      // Scanning all nodes costs n steps, so it is used only for closures above a sixteenth of
      // them. With 320 nodes a closure of 21 is scanned, one of 20 is sorted.
      size_t k = 0;
      for (size_t x = 0; x < n; ++x)
        if (seen[x] == mark)
          out[k++] = (int)x;
    } else {
      std::sort(out.begin(), out.end());
    }
    dfa->eclosures[i].elems.swap(out);
  }
}

void calc_inveclosures(regex_automaton *dfa) {
  size_t n = dfa->nodes.size();
  dfa->inveclosures.assign(n, node_set());
  std::vector<std::vector<int>> lists(n);
  for (size_t i = 0; i < n; ++i)
    for (int e : dfa->eclosures[i].elems)
      lists[e].push_back((int)i);
  for (size_t i = 0; i < n; ++i)
    dfa->inveclosures[i].elems.swap(lists[i]);  // filled in order: sorted
}

// In a UTF-8 locale, a pattern of ASCII characters, periods and line
// anchors runs byte-wise.
void optimize_utf8(regex_automaton *dfa) {
  bool has_period = false;
  // All nodes are checked before any is changed, so a pattern that fails the test keeps its
  // multibyte settings whole.
  for (const regex_node &node : dfa->nodes) {
    switch (node.type) {
    case CHARACTER:
      if (node.opr.c >= 0x80 || node.mb_partial)
        return;
      break;
    case ANCHOR:
      // Word anchors rule this out: the class of a neighbouring character may need all its bytes.
      if (node.opr.ctx_type != LINE_FIRST && node.opr.ctx_type != LINE_LAST &&
          node.opr.ctx_type != BUF_FIRST && node.opr.ctx_type != BUF_LAST)
        return;
      break;
    case OP_PERIOD:
      has_period = true;
      break;
    case SIMPLE_BRACKET:
      for (unsigned b = 0x80; b < 256; ++b)
        if (node.opr.sbcset->test(b))
          return;
      break;
    case COMPLEX_BRACKET:
      return;
    default:
      break;
    }
  }
  for (regex_node &node : dfa->nodes)
    if (node.type == OP_PERIOD) {
      // Read byte by byte, a plain period would match a single byte of a longer character. The
      // special type takes ASCII alone, and accept_mb marks it for longer characters.
      node.type = OP_UTF8_PERIOD;
      node.accept_mb = 1;
    }
  dfa->mb_cur_max = 1;
  dfa->is_utf8 = false;
  dfa->has_mb_node = dfa->nbackref > 0 || has_period;
}

// The order of the steps matters. Groups are lowered before nodes are numbered, successors are set
// before edges use them, and duplication comes after the byte-wise rewrite so that copies carry
// the changed types. Closures come last, as they need the final nodes and edges.
void analyze(regex_automaton *dfa, bin_tree *root) {
  optimize_subexps(dfa, root);
  lower_subexps(dfa, root);
  // Nodes in tree order; a concatenation stands for its first part.
  postorder(root, [&](bin_tree *node) {
    // A concatenation gets no node of its own. Its children are visited first, so the left child's
    // first node is already known.
    if (node->token.type == CONCAT) {
      node->first = node->left->first;
      node->node_idx = node->left->node_idx;
    } else {
      node->first = node;
      node->node_idx = add_node(dfa, node->token);
    }
  });
  // What follows each node.
  preorder(root, [&](bin_tree *node) {
    switch (node->token.type) {
    case OP_DUP_ASTERISK:
      // The body of a repetition leads back to the repetition node, whose second edge leaves the
      // loop. Parents are visited first, so node->next is set before it is passed down.
      node->left->next = node;
      break;
    case CONCAT:
      node->left->next = node->right->first;
      node->right->next = node->next;
      break;
    default:
      if (node->left)
        node->left->next = node->next;
      if (node->right)
        node->right->next = node->next;
      break;
    }
  });
  preorder(root, [&](bin_tree *node) {
    int idx = node->node_idx;
    switch (node->token.type) {
    case CONCAT:
    case END_OF_RE:
      break;
    case OP_DUP_ASTERISK:
    case OP_ALT: {
      // A missing branch goes straight to what follows, which is how (a|) matches empty text. For
      // a repetition, left enters the body and right, having no child, leaves.
      int left = node->left ? node->left->first->node_idx
                            : node->next->node_idx;
      int right = node->right ? node->right->first->node_idx
                              : node->next->node_idx;
      dfa->edests[idx] = {left, right};
      break;
    }
    case ANCHOR:
    case OP_OPEN_SUBEXP:
    case OP_CLOSE_SUBEXP:
      dfa->edests[idx] = {node->next->node_idx};
      break;
    case OP_BACK_REF:
      // A back-reference has both kinds of successor: the text of its group may be consumed, or
      // the group may be empty and the reference passed without input.
      dfa->nexts[idx] = node->next->node_idx;
      dfa->edests[idx] = {node->next->node_idx};
      break;
    default:
      dfa->nexts[idx] = node->next->node_idx;
      break;
    }
  });
  // Ignoring case, a multibyte character may fold to an ASCII one (the
  // dotless i to I), so only a case-sensitive pattern runs byte-wise.
  if (dfa->is_utf8 && !dfa->map_notascii && !dfa->icase)
    optimize_utf8(dfa);
  duplicator d{dfa, {}, {}};
  d.run();
  calc_eclosures(dfa);
  if (dfa->nbackref || (dfa->re_nsub && dfa->has_plural_match))
    calc_inveclosures(dfa);
}

void create_initial_state(regex_automaton *dfa, bin_tree *root) {
  dfa->init_node = root->first->node_idx;
  // A copy, since back-references may add nodes to it below while the stored closure must stay as
  // it is.
  node_set init_nodes = dfa->eclosures[dfa->init_node];
  // A back-reference to a group that can be empty at the start passes.
  if (dfa->nbackref) {
    for (size_t i = 0; i < init_nodes.count(); ++i) {
      const regex_node &node = dfa->nodes[init_nodes.elems[i]];
      if (node.type != OP_BACK_REF)
        continue;
      bool closed = false;
      // The group's closing node being in the set shows that the group can end before any input is
      // read, so a reference to it can match empty text.
      for (int e : init_nodes.elems)
        closed |= dfa->nodes[e].type == OP_CLOSE_SUBEXP &&
                  dfa->nodes[e].opr.idx == node.opr.idx;
      if (!closed)
        continue;
      size_t before = init_nodes.count();
      init_nodes.merge(dfa->eclosures[dfa->edests[init_nodes.elems[i]][0]]);
      // New nodes may hold further references or closings, and indices have shifted, so the scan
      // starts over: the increment wraps -1 to 0. It ends because the set only grows and the nodes
      // are finite.
      if (init_nodes.count() != before)
        i = (size_t)-1;
    }
  }
  dfa->init_state = acquire_state_context(dfa, init_nodes, 0);
  // Without constraints the context before the match cannot matter, and all four pointers share
  // one state. Otherwise each context has its own; the last one uses the same flags as tip_context
  // at a subject start without REG_NOTBOL.
  if (dfa->init_state->has_constraint) {
    dfa->init_state_word = acquire_state_context(dfa, init_nodes, CONTEXT_WORD);
    dfa->init_state_nl = acquire_state_context(dfa, init_nodes, CONTEXT_NEWLINE);
    dfa->init_state_begbuf = acquire_state_context(
        dfa, init_nodes, CONTEXT_NEWLINE | CONTEXT_BEGBUF);
  } else {
    dfa->init_state_word = dfa->init_state_nl = dfa->init_state_begbuf =
        dfa->init_state;
  }
}

bool utf8_codeset() {
  const char *set = langinfo_mapped(CODESET);
  return set && (ascii_casecmp(set, "UTF-8") == 0 ||
                 ascii_casecmp(set, "UTF8") == 0);
}

void init_automaton(regex_automaton *dfa, size_t pattern_length) {
  dfa->nodes_alloc = pattern_length + 1;
  dfa->nodes.reserve(dfa->nodes_alloc);
  // The bucket count is the smallest power of two above the pattern length, so a mask can replace
  // a division: length 5 gives 8 buckets and mask 7.
  size_t buckets = 1;
  while (buckets <= pattern_length)
    buckets <<= 1;
  dfa->state_table.resize(buckets);
  dfa->state_hash_mask = (unsigned)(buckets - 1);
  dfa->mb_cur_max = (int)MB_CUR_MAX;
  dfa->is_utf8 = utf8_codeset();
  if (dfa->is_utf8) {
    // In UTF-8 just the bytes below 0x80 are characters by themselves.
    for (unsigned b = 0; b < 128; ++b)
      dfa->sb_char.set(b);
  } else if (dfa->mb_cur_max > 1) {
    for (unsigned b = 0; b < 256; ++b) {
      wint_t w = btowc((int)b);
      if (w != WEOF)
        dfa->sb_char.set(b);
      // An ASCII byte that maps to another wide value, or to none, sets a flag that keeps
      // optimize_utf8 from being used.
      if (b < 128 && w != (wint_t)b)
        dfa->map_notascii = true;
    }
  } else {
    dfa->sb_char.invert();
  }
}

} // namespace

regex_automaton::~regex_automaton() {
  // The blocks are freed in a loop. After a successful compilation the list is already empty and
  // this does nothing.
  while (str_tree_storage) {
    tree_block *next = str_tree_storage->next;
    delete str_tree_storage;
    str_tree_storage = next;
  }
}

void free_automaton(regex_automaton *dfa) { delete dfa; }

int compile_automaton(regex_t *preg, const char *pattern, size_t length,
                      uint32_t syntax) {
  preg->automaton = nullptr;
  preg->allocated = preg->used = 0;
  preg->syntax = syntax;
  preg->fastmap_accurate = 0;
  // A fastmap supplied by the caller must have room for 256 bytes and come from malloc, because
  // the failure paths below free it and clear the pointer.
  if (!preg->fastmap)
    preg->fastmap = static_cast<char *>(malloc(256));
  if (!preg->fastmap)
    return REG_ESPACE;
  // Checked before anything is sized from the length. The longest pattern accepted starts
  // nodes_alloc at 178956970, and one doubling gives 357913940, still within node_capacity_limit.
  if (length >= 178956970) {
    free(preg->fastmap);
    preg->fastmap = nullptr;
    return REG_ESPACE;
  }
  std::unique_ptr<regex_automaton> dfa;
  int err = REG_NOERROR;
  try {
    dfa.reset(new regex_automaton);
    init_automaton(dfa.get(), length);
    // These settings must be in place before parsing and analysis, which are handed the automaton
    // and read them from it.
    dfa->syntax = syntax;
    dfa->icase = (syntax & RE_ICASE) != 0;
    dfa->newline_anchor = preg->newline_anchor;
    dfa->no_sub = preg->no_sub;
    bin_tree *tree = nullptr;
    size_t nsub = 0;
    err = parse_pattern(dfa.get(), pattern, length, syntax, &nsub, &tree);
    if (err == REG_NOERROR) {
      dfa->re_nsub = nsub;
      bin_tree *eor = create_tree(dfa.get(), nullptr, nullptr, END_OF_RE);
      // The end node follows the whole pattern, so reaching it means a match. An empty pattern
      // consists of that node alone and matches at once.
      bin_tree *root = tree ? create_tree(dfa.get(), tree, eor, CONCAT) : eor;
      dfa->str_tree = root;
      analyze(dfa.get(), root);
      create_initial_state(dfa.get(), root);
      preg->re_nsub = nsub;
    }
  } catch (const std::bad_alloc &) {
    err = REG_ESPACE;
  }
  if (err != REG_NOERROR) {
    free(preg->fastmap);
    preg->fastmap = nullptr;
    return err;
  }
  // The tree has served its purpose.
  regex_automaton *raw = dfa.release();
  // add_node copied what the automaton needs out of the tokens, so the tree blocks can go now.
  // str_tree is cleared because it would point into them.
  while (raw->str_tree_storage) {
    tree_block *next = raw->str_tree_storage->next;
    delete raw->str_tree_storage;
    raw->str_tree_storage = next;
  }
  raw->str_tree = nullptr;
  // Ownership passes to preg here, to be ended by free_automaton. It must be set before
  // compute_fastmap, which reads the automaton through preg.
  preg->automaton = raw;
  preg->allocated = preg->used = sizeof *raw;
  compute_fastmap(preg);
  return REG_NOERROR;
}

// ---- Fastmap -------------------------------------------------------------

namespace {

void fastmap_from_state(const regex_t *preg, const dfa_state *state,
                        char *fastmap, bool *can_be_null) {
  const regex_automaton *dfa = preg->automaton;
  bool icase = dfa->icase;
  // With case ignored both cases of a byte are entered, since the subject is scanned in raw form.
  // In multibyte locales only ASCII is mapped this way, as a higher byte is not a character by
  // itself.
  auto set_byte = [&](unsigned b) {
    fastmap[b] = 1;
    if (icase) {
      if (dfa->mb_cur_max == 1 || b < 0x80) {
        fastmap[tolower((int)b)] = 1;
        fastmap[toupper((int)b)] = 1;
      }
      // A multibyte character may fold to this one whatever its first
      // byte (the long s to S).
      if (dfa->mb_cur_max > 1)
        memset(fastmap + 0x80, 1, 0x80);
    }
  };
  for (int idx : state->nodes.elems) {
    const regex_node &node = dfa->nodes[idx];
    switch (node.type) {
    case CHARACTER:
      set_byte(node.opr.c);
      break;
    case SIMPLE_BRACKET:
      for (unsigned b = 0; b < 256; ++b)
        if (node.opr.sbcset->test(b))
          set_byte(b);
      break;
    case COMPLEX_BRACKET: {
      const complex_bracket *cset = node.opr.mbcset;
      // The members of such a bracket cannot be listed, so the map is widened to each possible
      // lead byte. Extra entries only cost a failed attempt, while a missing one would lose a
      // match.
      if (cset->non_match || !cset->ranges.empty() || !cset->classes.empty() ||
          icase) {
        // Any byte that can begin a multibyte character.
        for (unsigned b = 0; b < 256; ++b) {
          if (dfa->sb_char.test(b))
            continue;
          char c = (char)b;
          mbstate_t state;
          memset(&state, 0, sizeof state);
          // A result of -2 means a valid but incomplete sequence, so this byte can start a longer
          // character. The state is cleared for each byte to keep the trials apart.
          if (mbrtowc(nullptr, &c, 1, &state) == (size_t)-2)
            fastmap[b] = 1;
        }
      } else {
        for (wchar_t wc : cset->chars) {
          char buf[MB_LEN_MAX];
          mbstate_t state;
          memset(&state, 0, sizeof state);
          // Only the first byte of the encoding matters here; characters the locale cannot encode
          // are skipped, as they cannot occur in a subject.
          if (wcrtomb(buf, wc, &state) != (size_t)-1)
            fastmap[(unsigned char)buf[0]] = 1;
        }
      }
      break;
    }
    case OP_PERIOD:
    case OP_UTF8_PERIOD:
      // Every byte can start a match, but whether an empty match at the
      // end of the subject can is still to be seen.
      memset(fastmap, 1, 256);
      break;
    case END_OF_RE:
      // An empty match can begin in front of any byte, so the map is full and the remaining nodes
      // have nothing to add.
      memset(fastmap, 1, 256);
      *can_be_null = true;
      return;
    default:
      break;
    }
  }
}

} // namespace

void compute_fastmap(regex_t *preg) {
  regex_automaton *dfa = preg->automaton;
  char *fastmap = preg->fastmap;
  memset(fastmap, 0, 256);
  bool can_be_null = false;
  // Which initial state applies depends on the character before the start, so the map is the union
  // over all four.
  const dfa_state *states[] = {dfa->init_state, dfa->init_state_word,
                               dfa->init_state_nl, dfa->init_state_begbuf};
  for (int i = 0; i < 4; ++i) {
    bool repeat = false;
    // Equal states are the same object, so comparing addresses is enough to skip repeats.
    for (int k = 0; k < i; ++k)
      repeat |= states[k] == states[i];
    if (states[i] && !repeat)
      fastmap_from_state(preg, states[i], fastmap, &can_be_null);
  }
  preg->can_be_null = can_be_null;
  preg->fastmap_accurate = 1;
}

} // namespace tamsel
