// What the regular-expression compiler and matcher share: the operations
// of the byte code, its header and operand encodings, the engine's limits
// and the word-character table.  Private to the engine.
#pragma once

// Byte code: a three-byte header (the number of counter slots the matcher
// needs, two bytes little-endian, then a flag byte: 1 when the pattern has
// back-references), then the operations.  Slots come in pairs per counted
// loop: the even one counts iterations, the odd one holds the position where
// the current iteration began.  Jump operands are signed 32-bit offsets from
// the end of their operation, little-endian; slot numbers and repetition
// bounds are 16-bit.  Reaching the end of the code (or a succeed operation)
// is a match.

#include "support/posix-regex.h"

#include <cstddef>
#include <cstdint>

namespace regex_internal {

enum opcode : unsigned char {
  op_succeed = 1,
  op_literal,       // count, bytes
  op_any,
  op_set,           // bitmap length, bitmap
  op_not_set,       // bitmap length, bitmap
  op_group_start,   // group
  op_group_end,     // group
  op_backref,       // group
  op_line_start,
  op_line_end,
  op_buf_start,
  op_buf_end,
  op_jump,          // offset
  op_push_fail,     // offset: resume there on failure
  op_slot_zero,     // slot
  op_repeat_test,   // slot, min, max (0xFFFF unbounded), offset past the loop
  op_repeat_inc,    // slot, cap: count up to cap (min for unbounded loops)
  op_save_pos,      // slot
  op_if_empty,      // slot, offset: leave the loop when nothing was consumed
  op_word_char,
  op_not_word_char,
  op_word_start,
  op_word_end,
  op_word_bound,
  op_not_word_bound,
};

constexpr unsigned code_start = 3;
constexpr unsigned char has_backrefs = 1;
constexpr unsigned max_code_size = 65536;
constexpr int max_repeat = 32767;
constexpr unsigned unbounded = 0xFFFF;
constexpr int max_recorded_group = 255;
constexpr size_t max_stack_entries = static_cast<size_t>(regex_failure_limit) * 19;

inline unsigned read16(const unsigned char *p) { return p[0] | (p[1] << 8); }
inline void write16(unsigned char *p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline int32_t read32(const unsigned char *p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}
inline void write32(unsigned char *p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
  p[2] = static_cast<unsigned char>(u >> 16);
  p[3] = static_cast<unsigned char>(u >> 24);
}

// Bytes the word operators take as word characters: what isalnum accepts
// when the first pattern is compiled, and "_".
extern unsigned char word_chars[256];
void build_word_chars();

// The syntax word of the lower layer's compilation and the one-shot pattern.
extern unsigned regex_default_syntax;

inline bool set_has(const unsigned char *op, unsigned c) {
  unsigned len = op[1];
  return c / 8 < len && (op[2 + c / 8] >> (c % 8) & 1);
}

}  // namespace regex_internal
