// The POSIX interface of the utilities' regular expressions (regcomp,
// regexec, regerror, regfree) and the syntax-word interface over the same
// compiled automaton and search.

#include "regex-engine.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "regex-internal.h"
#include "translation.h"

namespace tamsel {

namespace {

// Indexed directly by reg_errcode_t, from REG_NOERROR at 0 to REG_ERPAREN at 16, so the order and
// number of entries must follow that enum. N_ only marks a text; the lookup in the user's language
// happens through _() where an entry is read.
const char *const error_texts[] = {
    N_("Success"),
    N_("No match"),
    N_("Invalid regular expression"),
    N_("Invalid collation character"),
    N_("Invalid character class name"),
    N_("Trailing backslash"),
    N_("Invalid back reference"),
    N_("Unmatched [, [^, [:, [., or [="),
    N_("Unmatched ( or \\("),
    N_("Unmatched \\{"),
    N_("Invalid content of \\{\\}"),
    N_("Invalid range end"),
    N_("Memory exhausted"),
    N_("Invalid preceding regular expression"),
    N_("Premature end of regular expression"),
    N_("Regular expression too big"),
    N_("Unmatched ) or \\)"),
};

int compile(regex_t *preg, const char *pattern, size_t length,
            uint32_t syntax) {
  // Case folding is asked for through the RE_ICASE syntax bit, so no translation table is set up.
  // The null also keeps regfree from freeing a stray pointer.
  preg->translate = nullptr;
  return compile_automaton(preg, pattern, length, syntax);
}

// Searches STRING[0, LENGTH) from START towards LAST_START under the
// expression's lock.
int locked_search(const regex_t *preg, const char *string, regoff_t length,
                  regoff_t start, regoff_t last_start, size_t nmatch,
                  regmatch_t pmatch[], int eflags) {
  regex_automaton *dfa = preg->automaton;
  // The lock lives inside the automaton, so the null test has to come first. An expression without
  // an automaton, as regfree leaves it, simply matches nothing.
  if (!dfa)
    return REG_NOMATCH;
  std::lock_guard<std::mutex> hold(dfa->lock);
  return search_internal(preg, string, length, start, last_start, length,
                         nmatch, pmatch, eflags);
}

// Stays in force for later pattern_compile_with_syntax calls until it is set again; regcomp builds
// its own word and ignores it.
uint32_t process_syntax;

} // namespace

int regcomp(regex_t *preg, const char *pattern, int cflags) {
  uint32_t syntax = (cflags & REG_EXTENDED) ? syntax_posix_extended
                                            : syntax_posix_basic;
  // PREG may be uninitialised, so the old pointer is overwritten, not freed. An expression
  // compiled earlier must go through regfree before it is reused here.
  preg->fastmap = nullptr;
  if (cflags & REG_ICASE)
    syntax |= RE_ICASE;
  preg->newline_anchor = 0;
  // REG_NEWLINE makes newline a line separator: "." and negated brackets stop matching it, and
  // newline_anchor lets ^ and $ match next to it.
  if (cflags & REG_NEWLINE) {
    syntax &= ~RE_DOT_NEWLINE;
    syntax |= RE_HAT_LISTS_NOT_NEWLINE;
    preg->newline_anchor = 1;
  }
  preg->no_sub = (cflags & REG_NOSUB) ? 1 : 0;
  preg->not_bol = preg->not_eol = 0;
  preg->regs_allocated = 0;
  int r = compile(preg, pattern, strlen(pattern), syntax);
  // An unmatched ")" is reported as an unmatched "(".
  return r == REG_ERPAREN ? REG_EPAREN : r;
}

int regexec(const regex_t *preg, const char *string, size_t nmatch,
            regmatch_t pmatch[], int eflags) {
  if (eflags & ~(REG_NOTBOL | REG_NOTEOL | REG_STARTEND))
    return REG_BADPAT;
  // With REG_STARTEND the subject is the byte range the first position
  // gives; positions still count from STRING.
  regoff_t offset = 0, length;
  if (eflags & REG_STARTEND) {
    // Read before the search overwrites pmatch, so pmatch must be valid here even when NMATCH is
    // 0. With rm_so 4 and rm_eo 10 the search gets 6 bytes beginning at STRING + 4.
    offset = pmatch[0].rm_so;
    length = pmatch[0].rm_eo - offset;
  } else {
    length = (regoff_t)strlen(string);
  }
  if (preg->no_sub)
    nmatch = 0;
  int r = locked_search(preg, string + offset, length, 0, length, nmatch,
                        pmatch, eflags & (REG_NOTBOL | REG_NOTEOL));
  // Every failure of the search, running out of memory included, reaches the caller as
  // REG_NOMATCH.
  if (r != REG_NOERROR)
    return REG_NOMATCH;
  // Shifts positions back to count from STRING: with offset 4, a match at 1 to 3 becomes 5 to 7.
  // Groups that took no part have a negative rm_so and stay as they are.
  for (size_t i = 0; i < nmatch && offset; ++i)
    if (pmatch[i].rm_so >= 0) {
      pmatch[i].rm_so += offset;
      pmatch[i].rm_eo += offset;
    }
  return 0;
}

size_t regerror(int errcode, const regex_t *, char *errbuf,
                size_t errbuf_size) {
  // A code outside the table is a caller's error and ends the process.
  if (errcode < 0 || errcode > REG_ERPAREN)
    abort();
  const char *text = _(error_texts[errcode]);
  size_t size = strlen(text) + 1;
  // Truncates but always terminates. "No match" needs 9 bytes; a buffer of 5 receives "No m" and
  // the terminator, and 9 is still returned, so a call with size 0 can measure first.
  if (errbuf_size != 0) {
    size_t n = size < errbuf_size ? size : errbuf_size;
    memcpy(errbuf, text, n - 1);
    errbuf[n - 1] = '\0';
  }
  return size;
}

void regfree(regex_t *preg) {
  free_automaton(preg->automaton);
  preg->automaton = nullptr;
  preg->allocated = preg->used = 0;
  free(preg->fastmap);
  preg->fastmap = nullptr;
  free(preg->translate);
  preg->translate = nullptr;
}

uint32_t pattern_set_syntax(uint32_t syntax) {
  uint32_t old = process_syntax;
  process_syntax = syntax;
  return old;
}

// Returns null on success, otherwise the message text. regs_allocated, not_bol and not_eol are not
// touched here, so they keep whatever the caller put in BUFFER.
const char *pattern_compile_with_syntax(const char *pattern, size_t length,
                                        regex_t *buffer) {
  buffer->no_sub = (process_syntax & RE_NO_SUB) ? 1 : 0;
  buffer->newline_anchor = 1;
  buffer->fastmap = nullptr;
  int r = compile(buffer, pattern, length, process_syntax);
  return r ? _(error_texts[r]) : nullptr;
}

namespace {

// Fills REGS from the positions of a match, as its allocation mode says.
// False when the arrays could not be had.
bool fill_registers(regex_t *buffer, pattern_registers *regs,
                    const std::vector<regmatch_t> &m) {
  if (!regs || buffer->no_sub)
    return true;
  unsigned need = (unsigned)m.size();
  if (buffer->regs_allocated == regs_unallocated) {
    // At least 30 entries are allocated, so that later matches with more groups seldom need to
    // grow the arrays.
    unsigned n = need > 30 ? need : 30;
    regs->start = static_cast<regoff_t *>(malloc(n * sizeof(regoff_t)));
    regs->end = static_cast<regoff_t *>(malloc(n * sizeof(regoff_t)));
    if (!regs->start || !regs->end)
      return false;
    regs->num_regs = n;
    buffer->regs_allocated = regs_reallocate;
  } else if (buffer->regs_allocated == regs_reallocate &&
             regs->num_regs < need) {
    regoff_t *s2 = static_cast<regoff_t *>(
        realloc(regs->start, need * sizeof(regoff_t)));
    if (!s2)
      return false;
    // Stored at once because realloc may have moved the block. num_regs is raised only after both
    // arrays have grown, so it never exceeds either one if the second realloc fails.
    regs->start = s2;
    regoff_t *e2 = static_cast<regoff_t *>(
        realloc(regs->end, need * sizeof(regoff_t)));
    if (!e2)
      return false;
    regs->end = e2;
    regs->num_regs = need;
  }
  // Entries beyond the groups are set to -1: with 3 positions and 30 registers, 3 to 29 become -1.
  // Fixed arrays shorter than the groups get just the first num_regs positions.
  for (unsigned i = 0; i < regs->num_regs; ++i) {
    regs->start[i] = i < need ? m[i].rm_so : -1;
    regs->end[i] = i < need ? m[i].rm_eo : -1;
  }
  return true;
}

} // namespace

void pattern_set_registers(regex_t *buffer, pattern_registers *regs,
                           unsigned num_regs, regoff_t *starts,
                           regoff_t *ends) {
  // Attached arrays remain the caller's and are never resized. With 0, the next successful search
  // that fills registers allocates a new pair.
  if (num_regs) {
    buffer->regs_allocated = regs_fixed;
    regs->num_regs = num_regs;
    regs->start = starts;
    regs->end = ends;
  } else {
    buffer->regs_allocated = regs_unallocated;
    regs->num_regs = 0;
    regs->start = regs->end = nullptr;
  }
}

regoff_t pattern_search(regex_t *buffer, const char *string, regoff_t length,
                        regoff_t start, regoff_t range,
                        pattern_registers *regs) {
  if (start < 0 || start > length)
    return -1;
  // RANGE may be negative, which puts the last start before START. The result is clamped to the
  // subject: with length 6, start 2 and range 10 give 6, and start 5 with range -8 gives 0.
  regoff_t last = start + range;
  if (last > length)
    last = length;
  if (last < 0)
    last = 0;
  int flags = (buffer->not_bol ? REG_NOTBOL : 0) |
              (buffer->not_eol ? REG_NOTEOL : 0);
  // Slot 0 holds the whole match and is needed for the return value even when groups are not
  // reported.
  std::vector<regmatch_t> m(buffer->no_sub ? 1 : buffer->re_nsub + 1);
  int r = locked_search(buffer, string, length, start, last, m.size(),
                        m.data(), flags);
  if (r == REG_ESPACE)
    return -2;
  if (r != REG_NOERROR)
    return -1;
  if (!fill_registers(buffer, regs, m))
    return -2;
  return m[0].rm_so;
}

regoff_t pattern_match(regex_t *buffer, const char *string, regoff_t length,
                       regoff_t start, pattern_registers *regs) {
  if (start < 0 || start > length)
    return -1;
  int flags = (buffer->not_bol ? REG_NOTBOL : 0) |
              (buffer->not_eol ? REG_NOTEOL : 0);
  std::vector<regmatch_t> m(buffer->no_sub ? 1 : buffer->re_nsub + 1);
  // Equal first and last starts allow a match at START only. An empty match returns 0, distinct
  // from the -1 of no match.
  int r = locked_search(buffer, string, length, start, start, m.size(),
                        m.data(), flags);
  if (r == REG_ESPACE)
    return -2;
  if (r != REG_NOERROR)
    return -1;
  if (!fill_registers(buffer, regs, m))
    return -2;
  return m[0].rm_eo - m[0].rm_so;
}

regoff_t pattern_search_2(regex_t *buffer, const char *string1,
                          regoff_t length1, const char *string2,
                          regoff_t length2, regoff_t start, regoff_t range,
                          pattern_registers *regs, regoff_t stop) {
  std::string joined(string1 ? string1 : "", length1 > 0 ? length1 : 0);
  joined.append(string2 ? string2 : "", length2 > 0 ? length2 : 0);
  if (stop < 0 || stop > (regoff_t)joined.size())
    return -1;
  // Cutting the joined copy at STOP keeps a match from reaching past it. Results count from the
  // start of STRING1: with length1 3, a match at byte 1 of STRING2 is reported as 4.
  joined.resize(stop);
  return pattern_search(buffer, joined.c_str(), stop, start, range, regs);
}

regoff_t pattern_match_2(regex_t *buffer, const char *string1,
                         regoff_t length1, const char *string2,
                         regoff_t length2, regoff_t start,
                         pattern_registers *regs, regoff_t stop) {
  std::string joined(string1 ? string1 : "", length1 > 0 ? length1 : 0);
  joined.append(string2 ? string2 : "", length2 > 0 ? length2 : 0);
  if (stop < 0 || stop > (regoff_t)joined.size())
    return -1;
  joined.resize(stop);
  // STOP serves as the subject's length, so a START beyond it gives -1.
  return pattern_match(buffer, joined.c_str(), stop, start, regs);
}

} // namespace tamsel
