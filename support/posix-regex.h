// Our own regular-expression engine: basic and extended POSIX syntax
// compiled into byte code for a backtracking matcher that returns the
// longest match at the leftmost position.  The POSIX layer (posix_regcomp,
// posix_regexec, posix_regerror, posix_regfree) sits on a lower layer that
// takes a syntax word, searches and matches, and offers a one-shot pattern.
#pragma once

#include <cstddef>

typedef int regex_offset;

// A compiled pattern.  Zero-initialise it before the first compilation; it
// owns its code, first-byte map and fold table until posix_regfree.
struct regex_pattern {
  unsigned char *code;
  unsigned code_allocated;
  unsigned code_used;
  unsigned syntax_word;
  char *first_bytes;          // 256 entries or null: bytes that can begin a match
  unsigned char *fold_table;  // 256 entries or null: applied to pattern and subject
  size_t group_count;         // parenthesised groups
  unsigned char may_match_empty : 1;
  unsigned char register_mode : 2;  // 0 unallocated, 1 reallocate as needed, 2 fixed
  unsigned char first_bytes_ready : 1;
  unsigned char skip_groups : 1;
  unsigned char no_line_start : 1;
  unsigned char no_line_end : 1;
  unsigned char anchors_at_newlines : 1;
};

// Start and end offsets of the whole match (entry 0) and of each group; -1
// for a group that did not take part.
struct match_registers {
  unsigned count;
  regex_offset *start;
  regex_offset *end;
};

// One (start, end) pair of posix_regexec's match array.
struct regex_match_pair {
  regex_offset rm_so;
  regex_offset rm_eo;
};

// Syntax-word bits.
constexpr unsigned syntax_backslash_in_brackets = 0x1;
constexpr unsigned syntax_backslash_plus_question = 0x2;
constexpr unsigned syntax_char_classes = 0x4;
constexpr unsigned syntax_anchors_anywhere = 0x8;
constexpr unsigned syntax_ops_anywhere = 0x10;
constexpr unsigned syntax_misplaced_ops_invalid = 0x20;
constexpr unsigned syntax_dot_matches_newline = 0x40;
constexpr unsigned syntax_dot_not_nul = 0x80;
constexpr unsigned syntax_negated_brackets_skip_newline = 0x100;
constexpr unsigned syntax_intervals = 0x200;
constexpr unsigned syntax_limited_ops = 0x400;
constexpr unsigned syntax_newline_alternates = 0x800;
constexpr unsigned syntax_plain_braces = 0x1000;
constexpr unsigned syntax_plain_parens = 0x2000;
constexpr unsigned syntax_no_backrefs = 0x4000;
constexpr unsigned syntax_plain_bar = 0x8000;
constexpr unsigned syntax_no_empty_ranges = 0x10000;
constexpr unsigned syntax_unmatched_close_literal = 0x20000;
constexpr unsigned syntax_first_match = 0x40000;
constexpr unsigned syntax_no_word_ops = 0x80000;
constexpr unsigned syntax_bad_interval_literal = 0x200000;

// The words posix_regcomp compiles with.
constexpr unsigned syntax_posix_basic = 0x102C6;
constexpr unsigned syntax_posix_extended = 0x3B2FC;

// posix_regcomp flags.
#define REG_EXTENDED 1
#define REG_ICASE 2
#define REG_NEWLINE 4
#define REG_NOSUB 8

// posix_regexec flags.
#define REG_NOTBOL 1
#define REG_NOTEOL 2

// Error codes; regex_error_messages holds their texts.
#define REG_NOERROR 0
#define REG_NOMATCH 1
#define REG_BADPAT 2
#define REG_ECOLLATE 3
#define REG_ECTYPE 4
#define REG_EESCAPE 5
#define REG_ESUBREG 6
#define REG_EBRACK 7
#define REG_EPAREN 8
#define REG_EBRACE 9
#define REG_BADBR 10
#define REG_ERANGE 11
#define REG_ESPACE 12
#define REG_BADRPT 13
#define REG_PREMATURE_END 14
#define REG_TOO_BIG 15
#define REG_UNMATCHED_CLOSE 16

extern const char *const regex_error_messages[17];

// Most failure points a match may stack, in units of 19 items.
constexpr int regex_failure_limit = 4000;

// ---- POSIX layer ----------------------------------------------------------

// Compiles TEXT into *PATTERN.  0 or an error code (an unmatched close
// comes back as REG_EPAREN).  The pattern keeps what it allocated even after
// an error; posix_regfree releases it.
int posix_regcomp(regex_pattern *pattern, const char *text, int cflags);

// 0 when TEXT matches somewhere, else REG_NOMATCH (also when memory or the
// failure stack runs out).  With NMATCH > 0 and groups recorded, MATCH gets
// the whole match and the first NMATCH - 1 groups.
int posix_regexec(const regex_pattern *pattern, const char *text, size_t nmatch,
                  regex_match_pair *match, int eflags);

// Copies CODE's message into BUFFER (cut to SIZE - 1 bytes and terminated;
// nothing for size 0) and returns the message's length + 1.  A code above
// 16 aborts.
size_t posix_regerror(int code, const regex_pattern *pattern, char *buffer, size_t size);

void posix_regfree(regex_pattern *pattern);

// ---- lower layer ----------------------------------------------------------

// The syntax word of regex_compile_pattern and the one-shot pattern; returns
// the previous one.
unsigned regex_set_syntax(unsigned syntax);

// Compiles with the default syntax word; null or the error's message.
const char *regex_compile_pattern(const char *text, size_t length, regex_pattern *pattern);

// Compiles with SYNTAX; an error code.
int regex_compile_code(const char *text, size_t length, unsigned syntax,
                       regex_pattern *pattern);

// Fills the pattern's first-byte map.  0, or -2 when its work stack overflows.
int regex_compile_fastmap(regex_pattern *pattern);

// Hands the pattern caller-owned register arrays of COUNT entries.
void regex_set_registers(regex_pattern *pattern, match_registers *regs, unsigned count,
                         regex_offset *starts, regex_offset *ends);

// Searches from START over RANGE positions (backwards when negative) for
// the first position where the pattern matches.  That position, -1 for
// none, -2 for an internal failure.  The _2 forms see TEXT1 followed by
// TEXT2 as one text that ends at STOP.
regex_offset regex_search(regex_pattern *pattern, const char *text, regex_offset length,
                          regex_offset start, regex_offset range, match_registers *regs);
regex_offset regex_search_2(regex_pattern *pattern, const char *text1, regex_offset length1,
                            const char *text2, regex_offset length2, regex_offset start,
                            regex_offset range, match_registers *regs, regex_offset stop);

// Length of the match at POS, -1 for none, -2 for an internal failure.
regex_offset regex_match(regex_pattern *pattern, const char *text, regex_offset length,
                         regex_offset pos, match_registers *regs);
regex_offset regex_match_2(regex_pattern *pattern, const char *text1, regex_offset length1,
                           const char *text2, regex_offset length2, regex_offset pos,
                           match_registers *regs, regex_offset stop);

// The one-shot pattern: compile TEXT (null keeps the previous pattern) and
// report null or an error message; execute answers 1 when the text holds a
// match, else 0.
const char *regex_comp_static(const char *text);
int regex_exec_static(const char *text);
