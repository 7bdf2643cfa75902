// Lexer input: cleaning a logical line in place (escaped newlines spliced
// out, trigraphs replaced) with the notes that keep line numbers, columns
// and warnings right, fetching fresh lines across buffers, the token runs
// the lexer writes into and the engine's chained memory buffers.
#include "libvexelpre/cpp-internal.h"

#include "support/must-alloc.h"

#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Turns raw buffer text into logical lines for the lexer and supplies the memory for its tokens
// and strings. fetch_fresh_line finds the next line, popping finished buffers, and
// clean_logical_line rewrites that line in place, leaving notes where it met splices and
// trigraphs. As buffer->cur moves forward, _cpp_process_line_notes consumes the notes up to that
// point, so lines, columns and warnings follow the source layout and not the joined text. Token
// runs and byte buffers are chained, and released buffers go to a free list for reuse.
static inline bool is_nvspace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}

static void add_line_note(input_buffer *buffer, const unsigned char *pos,
                          unsigned type) {
  // Capacity goes from 0 to 200 to 600 and so on. The array may move, so a line_note pointer must
  // not be held across this call.
  if (buffer->notes_used == buffer->notes_cap) {
    buffer->notes_cap = 2 * (buffer->notes_used + 100);
    buffer->notes = static_cast<line_note *>(
        must_realloc(buffer->notes, buffer->notes_cap * sizeof(line_note)));
  }
  buffer->notes[buffer->notes_used].pos = pos;
  buffer->notes[buffer->notes_used].type = type;
  buffer->notes_used++;
}

// Whether one aligned word may hold '\n', '\r', '\\' or '?': the carry test
// finds every zero byte of WORD ^ PATTERN (and rarely a false one, which
// the byte scan that follows sorts out).
static inline bool word_may_hold(uint32_t w) {
  static const uint32_t patterns[4] = {0x0a0a0a0aU, 0x0d0d0d0dU, 0x5c5c5c5cU,
                                       0x3f3f3f3fU};
  for (uint32_t p : patterns) {
    // The XOR turns a matching byte into 0. In the addition a non-zero byte carries into the bit
    // above it, and the mask picks out those bits, so a missing carry betrays a zero byte. A top
    // byte of 0x8a against 0x0a leaves 0x80, which also hits: that is a false alarm.
    uint32_t t = w ^ p;
    if ((((t + 0x7efefeffU) ^ ~t) & 0x81010100U) != 0)
      return true;
    if ((t & 0xff000000U) == 0)
      return true;
  }
  return false;
}

static inline bool interesting(unsigned char c) {
  return c == '\n' || c == '\r' || c == '\\' || c == '?';
}

// The first '\n', '\r', '\\' or '?' at or after S; the sentinel at LIMIT
// ends every search.
static unsigned char *search_line(unsigned char *s, const unsigned char *limit) {
#ifdef __SSE2__
  // Sixteen bytes at a time while they lie before the sentinel.
  const __m128i nl = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  const __m128i bs = _mm_set1_epi8('\\'), qm = _mm_set1_epi8('?');
  while (s + 16 <= limit) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, nl), _mm_cmpeq_epi8(v, cr)),
        _mm_or_si128(_mm_cmpeq_epi8(v, bs), _mm_cmpeq_epi8(v, qm)));
    // Bit i stands for byte i, so the lowest set bit is the earliest hit: a mask of 0x18 gives s +
    // 3.
    unsigned mask = (unsigned)_mm_movemask_epi8(hit);
    if (mask)
      return s + __builtin_ctz(mask);
    s += 16;
  }
#endif
  while (((uintptr_t)s & 3) != 0) {
    if (interesting(*s))
      return s;
    s++;
  }
  while (s + 4 <= limit) {
    uint32_t w;
    memcpy(&w, s, 4);
    if (word_may_hold(w)) {
      for (int i = 0; i < 4; i++)
        if (interesting(s[i]))
          return s + i;
    }
    s += 4;
  }
  while (!interesting(*s))
    s++;
  return s;
}

void clean_logical_line(cpp_engine *engine) {
  input_buffer *buffer = engine->buffer;
  buffer->cur_note = buffer->notes_used = 0;
  buffer->cur = buffer->line_base = buffer->next_line;
  buffer->need_line = false;
  unsigned char *s = const_cast<unsigned char *>(buffer->next_line);
  unsigned char *d;
  const unsigned char *rlimit = buffer->rlimit;

  if (buffer->from_stage3) {
    while (*s != '\n' && *s != '\r')
      s++;
    d = s;
    if (*s == '\r' && s != rlimit && s[1] == '\n')
      s++;
    goto done;
  }

  for (;;) {
    s = search_line(s, rlimit);
    unsigned char c = *s;
    if (c == '\\') {
      // A backslash counts just when it ends a line, and that is decided by looking back from the
      // newline.
      s++;
      continue;
    }
    if (c == '?') {
      if (s[1] == '?' && cpp_trigraph_map[s[2]]) {
        // The note is made even with trigraphs off, since the warning about ignored ones comes
        // from it.
        add_line_note(buffer, s, s[2]);
        if (CPP_OPTION(engine, trigraphs)) {
          d = s;
          *d = cpp_trigraph_map[s[2]];
          s += 2;
          goto slow_path;
        }
      }
      s++;
      continue;
    }
    d = s;
    if (s == rlimit)
      goto done;
    if (c == '\r' && s[1] == '\n') {
      s++;
      if (s == rlimit)
        goto done;
    }
    {
      unsigned char *p = d;
      while (p != buffer->next_line && is_nvspace(p[-1]))
        p--;
      if (p == buffer->next_line || p[-1] != '\\')
        goto done;
      add_line_note(buffer, p - 1, p != d ? ' ' : '\\');
      // D backs up to the character before the backslash, so the next byte copied overwrites the
      // backslash. If ab, a backslash and a newline precede cd, the note gets offset 2, D becomes
      // 1 and c lands on offset 2.
      d = p - 2;
      // Limits how far back the next search for a backslash may go. With two backslashes before a
      // newline, the second is removed, and the first must not also join the newline after that.
      buffer->next_line = p - 1;
    }
    goto slow_path;
  }

slow_path:
  for (;;) {
    unsigned char c = *++s;
    *++d = c;
    if (c == '\n' || c == '\r') {
      if (c == '\r' && s != rlimit && s[1] == '\n')
        s++;
      if (s == rlimit)
        break;
      unsigned char *p = d;
      while (p != buffer->next_line && is_nvspace(p[-1]))
        p--;
      if (p == buffer->next_line || p[-1] != '\\')
        break;
      add_line_note(buffer, p - 1, p != d ? ' ' : '\\');
      d = p - 2;
      buffer->next_line = p - 1;
    } else if (c == '?' && s[1] == '?' && cpp_trigraph_map[s[2]]) {
      add_line_note(buffer, d, s[2]);
      if (CPP_OPTION(engine, trigraphs)) {
        *d = cpp_trigraph_map[s[2]];
        s += 2;
      }
    }
  }

done:
  *d = '\n';
  // This note lies past the line's newline and is the last one, so it ends the loop in
  // _cpp_process_line_notes and lets warn_in_comment read note[1] without a bounds check.
  add_line_note(buffer, d + 1, '\n');
  // When the line ended at the sentinel this is rlimit + 1, a state that later code tests as
  // next_line > rlimit.
  buffer->next_line = s + 1;
}

// Advances the line table by one line.
static void increment_line(cpp_engine *engine, unsigned hint) {
  line_map_set *set = engine->line_table;
  if (!set || !set->info_ordinary.used)
    return;
  const ordinary_line_map *map =
      &set->info_ordinary.maps[set->info_ordinary.used - 1];
  linemap_start_line(set, linemap_source_line(map, set->highest_line) + 1,
                     hint);
}

void cpp_increment_line(cpp_engine *engine, unsigned hint) {
  increment_line(engine, hint);
}

// Whether a backslash trigraph in a comment forms an escaped newline.
static bool warn_in_comment(cpp_engine *engine, const line_note *note) {
  if (note->type != '/')
    return false;
  if (CPP_OPTION(engine, trigraphs))
    return note[1].pos == note->pos;
  // With trigraphs off the text still holds the three characters, so skip them and any blanks,
  // then look for a newline before the next note.
  const unsigned char *p = note->pos + 3;
  while (is_nvspace(*p))
    p++;
  return *p == '\n' && p < note[1].pos;
}

void _cpp_process_line_notes(cpp_engine *engine, bool in_comment) {
  input_buffer *buffer = engine->buffer;
  for (;;) {
    line_note *note = &buffer->notes[buffer->cur_note];
    // The sentinel after the line's end is never passed.
    if (note->pos > buffer->cur || note->type == '\n')
      break;
    buffer->cur_note++;
    unsigned col = (unsigned)(note->pos - buffer->line_base + 1);
    if (note->type == '\\' || note->type == ' ') {
      if (note->type == ' ' && !in_comment)
        cpp_report_with_line(engine, CPP_DL_WARNING, cpp_highest_line(engine),
                             col, "backslash and newline separated by space");
      // The joined line ran into the sentinel. Pulling next_line back keeps the message from being
      // repeated at a further splice in this line.
      if (buffer->next_line > buffer->rlimit) {
        cpp_report_pedwarning_with_line(engine, CPP_W_NONE,
                                        cpp_highest_line(engine), col,
                                        "backslash-newline at end of file");
        buffer->next_line = buffer->rlimit;
      }
      // Columns now count from where the spliced text begins: with the note at offset 2, the
      // character now at offset 2 gets column 1.
      buffer->line_base = note->pos;
      increment_line(engine, 0);
    } else if (cpp_trigraph_map[note->type]) {
      if (CPP_OPTION(engine, warn_trigraphs) &&
          (!in_comment || warn_in_comment(engine, note))) {
        if (CPP_OPTION(engine, trigraphs))
          cpp_report_warning_with_line(
              engine, CPP_W_TRIGRAPHS, cpp_highest_line(engine), col,
              "trigraph ??%c converted to %c", (int)note->type,
              (int)cpp_trigraph_map[note->type]);
        else
          cpp_report_warning_with_line(
              engine, CPP_W_TRIGRAPHS, cpp_highest_line(engine), col,
              "trigraph ??%c ignored, use -trigraphs to enable",
              (int)note->type);
      }
    } else if (note->type == 0) {
      // Handled by the raw-string lexer.
    } else {
      LINEMAP_CHECK_FAILED("_cpp_process_line_notes");
    }
  }
}

bool fetch_fresh_line(cpp_engine *engine) {
  if (engine->state.in_directive)
    return false;
  for (;;) {
    input_buffer *buffer = engine->buffer;
    if (!buffer->need_line)
      return true;
    if (buffer->next_line < buffer->rlimit) {
      clean_logical_line(engine);
      return true;
    }
    // The buffer is not popped in this state; the caller is told that no line is left.
    if (engine->state.parsing_args)
      return false;
    if (buffer->buf != buffer->rlimit && buffer->next_line > buffer->rlimit &&
        !buffer->from_stage3)
      buffer->next_line = buffer->rlimit;
    if (buffer->prev && !buffer->return_at_eof) {
      pop_input_buffer(engine);
      continue;
    }
    increment_line(engine, 0);
    return false;
  }
}

bool cpp_fetch_fresh_line(cpp_engine *engine) {
  return fetch_fresh_line(engine);
}

// Token runs.

void init_token_run(token_run *run, unsigned count) {
  run->base = static_cast<preprocessing_token *>(
      must_malloc(count * sizeof(preprocessing_token)));
  run->limit = run->base + count;
  run->next = nullptr;
}

token_run *next_token_run(token_run *run) {
  // Runs stay linked once made, so passing over the chain again reuses their tokens.
  if (!run->next) {
    run->next = static_cast<token_run *>(must_malloc(sizeof(token_run)));
    run->next->prev = run;
    init_token_run(run->next, 250);
  }
  return run->next;
}

preprocessing_token *insert_temp_token(cpp_engine *engine) {
  unsigned lookaheads = engine->lookaheads;
  ptrdiff_t left = engine->cur_run->limit - engine->cur_token;
  preprocessing_token *result;
  if (lookaheads) {
    size_t sz = (size_t)left;
    // There is no room for the waiting tokens plus the new one, so they shift by one across the
    // run boundary. With 2 slots left holding A and B, and C in the next run, C moves to base[1],
    // B to base[0] and A up one, which frees A's slot for the new token.
    if (sz <= lookaheads) {
      // The run's last token moves to the start of the next run.
      token_run *next = next_token_run(engine->cur_run);
      if (sz < lookaheads)
        memmove(next->base + 1, next->base,
                (lookaheads - sz) * sizeof(preprocessing_token));
      next->base[0] = engine->cur_run->limit[-1];
    }
    if (sz > 1)
      memmove(engine->cur_token + 1, engine->cur_token,
              (sz - 1 < lookaheads ? sz - 1 : lookaheads) *
                  sizeof(preprocessing_token));
  } else if (!left) {
    engine->cur_run = next_token_run(engine->cur_run);
    engine->cur_token = engine->cur_run->base;
  }
  result = engine->cur_token++;
  // Borrows the preceding token's location; at the start of a run there is no result[-1] to read.
  result->location =
      result == engine->cur_run->base ? 0 : result[-1].location;
  return result;
}

// Memory buffers.

#define MIN_BUFF_SIZE 8000
// Keeps small requests from taking large buffers: a request for 1000 bytes accepts a free one of
// up to 9500.
#define BUFF_SIZE_UPPER_BOUND(min) (MIN_BUFF_SIZE + (min) * 3 / 2)

static memory_buffer *new_memory_buffer(size_t len) {
  if (len < MIN_BUFF_SIZE)
    len = MIN_BUFF_SIZE;
  // The header sits after the data, so the length is rounded up to a multiple of 8 to align it:
  // 8001 becomes 8008. One allocation holds both, and freeing base frees the header too.
  len = (len + 7) & ~(size_t)7;
  unsigned char *base =
      static_cast<unsigned char *>(must_malloc(len + sizeof(memory_buffer)));
  memory_buffer *result = reinterpret_cast<memory_buffer *>(base + len);
  result->base = base;
  result->cur = base;
  result->limit = base + len;
  result->next = nullptr;
  return result;
}

memory_buffer *get_memory_buffer(cpp_engine *engine, size_t min_size) {
  memory_buffer **p = &engine->free_buffs;
  for (; *p; p = &(*p)->next) {
    size_t size = (size_t)((*p)->limit - (*p)->base);
    if (size >= min_size && size <= BUFF_SIZE_UPPER_BOUND(min_size)) {
      memory_buffer *result = *p;
      *p = result->next;
      result->next = nullptr;
      result->cur = result->base;
      return result;
    }
  }
  return new_memory_buffer(min_size);
}

void release_memory_buffers(cpp_engine *engine, memory_buffer *chain) {
  if (!chain)
    return;
  // The whole chain goes on the free list and no memory is freed; cur is reset when
  // get_memory_buffer hands a buffer out again.
  memory_buffer *end = chain;
  while (end->next)
    end = end->next;
  end->next = engine->free_buffs;
  engine->free_buffs = chain;
}

memory_buffer *extend_memory_buffer(cpp_engine *engine, memory_buffer *buff,
                                    size_t extra) {
  size_t size = extra + 2 * MEMORY_BUFFER_ROOM(buff);
  memory_buffer *result = get_memory_buffer(engine, size);
  size_t used = (size_t)(buff->cur - buff->base);
  memcpy(result->base, buff->base, used);
  result->cur = result->base + used;
  buff->next = result->next;
  result->next = buff;
  return result;
}

void append_extend_buffer(cpp_engine *engine, memory_buffer **pbuff,
                          size_t extra) {
  memory_buffer *old = *pbuff;
  // Asking for twice the old room plus EXTRA makes the copied bytes fit: 100 left and 50 extra
  // request 250.
  size_t size = extra + 2 * MEMORY_BUFFER_ROOM(old);
  memory_buffer *result = get_memory_buffer(engine, size);
  size_t room = MEMORY_BUFFER_ROOM(old);
  // Carries over the uncommitted bytes from cur on. They now start at the new base, so the caller
  // must move its pointers; the old buffer stays chained for what it already holds.
  memcpy(result->base, old->cur, room);
  *pbuff = result;
  result->next = old;
}

void free_memory_buffers(memory_buffer *chain) {
  while (chain) {
    // Read first, because the header lies inside the block being freed.
    memory_buffer *next = chain->next;
    free(chain->base);
    chain = next;
  }
}

unsigned char *unaligned_alloc(cpp_engine *engine, size_t n) {
  memory_buffer *buff = engine->u_buff;
  // The old buffer stays chained behind the new one, so earlier results remain valid.
  if (MEMORY_BUFFER_ROOM(buff) < n) {
    buff = get_memory_buffer(engine, n);
    buff->next = engine->u_buff;
    engine->u_buff = buff;
  }
  unsigned char *result = buff->cur;
  buff->cur += n;
  return result;
}

unsigned char *copy_to_unaligned(cpp_engine *engine,
                                 const unsigned char *bytes, size_t n) {
  unsigned char *result = unaligned_alloc(engine, n + 1);
  memcpy(result, bytes, n);
  result[n] = '\0';
  return result;
}

unsigned char *aligned_alloc(cpp_engine *engine, size_t n) {
  memory_buffer *buff = engine->a_buff;
  if (MEMORY_BUFFER_ROOM(buff) < n) {
    buff = get_memory_buffer(engine, n);
    buff->next = engine->a_buff;
    engine->a_buff = buff;
  }
  // Reserves without advancing cur, so a second call before commit_aligned can hand out the same
  // bytes.
  return buff->cur;
}

unsigned char *commit_aligned(cpp_engine *engine, size_t n) {
  memory_buffer *buff = engine->a_buff;
  unsigned char *result = buff->cur;
  // Here the contents move to the table's allocator and the buffer space is reused, so callers
  // must go on with the returned pointer and not the reserved one.
  if (engine->hash_table->alloc_subobject) {
    unsigned char *copy =
        static_cast<unsigned char *>(engine->hash_table->alloc_subobject(n));
    memcpy(copy, result, n);
    return copy;
  }
  // N is not rounded, so callers must pass sizes that keep the next reservation aligned.
  buff->cur += n;
  return result;
}
