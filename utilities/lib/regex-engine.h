// The utilities' own regular-expression engine: the POSIX interface over a
// word of syntax bits, basic and extended syntax, bracket expressions with
// classes, intervals, groups, back-references and anchors.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace tamsel {

typedef int32_t regoff_t;

struct regex_automaton;

struct regex_t {
  regex_automaton *automaton;
  unsigned allocated;
  unsigned used;
  uint32_t syntax;
  char *fastmap;
  unsigned char *translate;
  size_t re_nsub;
  unsigned can_be_null : 1;
  unsigned regs_allocated : 2;
  unsigned fastmap_accurate : 1;
  unsigned no_sub : 1;
  unsigned not_bol : 1;
  unsigned not_eol : 1;
  unsigned newline_anchor : 1;
};

struct regmatch_t {
  regoff_t rm_so;
  regoff_t rm_eo;
};

// The platform's own regex.h (which other headers may bring in) defines
// these names as macros with the same values; then those stand.
#ifndef REG_EXTENDED
enum {
  REG_EXTENDED = 1,
  REG_ICASE = 2,
  REG_NEWLINE = 4,
  REG_NOSUB = 8,
};
#endif
#ifndef REG_NOTBOL
enum {
  REG_NOTBOL = 1,
  REG_NOTEOL = 2,
  REG_STARTEND = 4,
};
#endif

enum reg_errcode_t {
  REG_NOERROR = 0,
  REG_NOMATCH = 1,
  REG_BADPAT = 2,
  REG_ECOLLATE = 3,
  REG_ECTYPE = 4,
  REG_EESCAPE = 5,
  REG_ESUBREG = 6,
  REG_EBRACK = 7,
  REG_EPAREN = 8,
  REG_EBRACE = 9,
  REG_BADBR = 10,
  REG_ERANGE = 11,
  REG_ESPACE = 12,
  REG_BADRPT = 13,
  REG_EEND = 14,
  REG_ESIZE = 15,
  REG_ERPAREN = 16,
};

// Syntax bits.
#ifndef RE_BACKSLASH_ESCAPE_IN_LISTS
enum : uint32_t {
  RE_BACKSLASH_ESCAPE_IN_LISTS = 0x1,
  RE_BK_PLUS_QM = 0x2,
  RE_CHAR_CLASSES = 0x4,
  RE_CONTEXT_INDEP_ANCHORS = 0x8,
  RE_CONTEXT_INDEP_OPS = 0x10,
  RE_CONTEXT_INVALID_OPS = 0x20,
  RE_DOT_NEWLINE = 0x40,
  RE_DOT_NOT_NULL = 0x80,
  RE_HAT_LISTS_NOT_NEWLINE = 0x100,
  RE_INTERVALS = 0x200,
  RE_LIMITED_OPS = 0x400,
  RE_NEWLINE_ALT = 0x800,
  RE_NO_BK_BRACES = 0x1000,
  RE_NO_BK_PARENS = 0x2000,
  RE_NO_BK_REFS = 0x4000,
  RE_NO_BK_VBAR = 0x8000,
  RE_NO_EMPTY_RANGES = 0x10000,
  RE_UNMATCHED_RIGHT_PAREN_ORD = 0x20000,
  RE_NO_POSIX_BACKTRACKING = 0x40000,
  RE_NO_GNU_OPS = 0x80000,
  RE_DEBUG = 0x100000,
  RE_INVALID_INTERVAL_ORD = 0x200000,
  RE_ICASE = 0x400000,
  RE_CARET_ANCHORS_HERE = 0x800000,
  RE_CONTEXT_INVALID_DUP = 0x1000000,
  RE_NO_SUB = 0x2000000,
};
#endif

// The syntax words of regcomp.
constexpr uint32_t syntax_posix_extended = 0x3B2FC;
constexpr uint32_t syntax_posix_basic = 0x10102C6;

int regcomp(regex_t *preg, const char *pattern, int cflags);
int regexec(const regex_t *preg, const char *string, size_t nmatch,
            regmatch_t pmatch[], int eflags);
size_t regerror(int errcode, const regex_t *preg, char *errbuf,
                size_t errbuf_size);
void regfree(regex_t *preg);

// The syntax-word interface.
struct pattern_registers {
  unsigned num_regs;
  regoff_t *start;
  regoff_t *end;
};
enum { regs_unallocated = 0, regs_reallocate = 1, regs_fixed = 2 };

uint32_t pattern_set_syntax(uint32_t syntax);
const char *pattern_compile_with_syntax(const char *pattern, size_t length,
                                        regex_t *buffer);
// Offset of the first match at or after START (RANGE positions tried), -1
// none, -2 failure.  REGS, when not null, receives the groups' positions
// (allocated by the engine unless fixed arrays were attached).
regoff_t pattern_search(regex_t *buffer, const char *string, regoff_t length,
                        regoff_t start, regoff_t range,
                        pattern_registers *regs = nullptr);
// Length of the match at START, -1 none, -2 failure.
regoff_t pattern_match(regex_t *buffer, const char *string, regoff_t length,
                       regoff_t start, pattern_registers *regs = nullptr);
// The same over STRING1 followed by STRING2, taken as one subject.
regoff_t pattern_search_2(regex_t *buffer, const char *string1,
                          regoff_t length1, const char *string2,
                          regoff_t length2, regoff_t start, regoff_t range,
                          pattern_registers *regs, regoff_t stop);
regoff_t pattern_match_2(regex_t *buffer, const char *string1,
                         regoff_t length1, const char *string2,
                         regoff_t length2, regoff_t start,
                         pattern_registers *regs, regoff_t stop);
// Attaches caller arrays of NUM_REGS entries (none when 0).
void pattern_set_registers(regex_t *buffer, pattern_registers *regs,
                           unsigned num_regs, regoff_t *starts,
                           regoff_t *ends);

} // namespace tamsel
