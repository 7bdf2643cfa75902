// test: evaluates a conditional expression into the exit status
// (0 true, 1 false, 2 syntax error).  One form only: no closing bracket and
// no options, so "--help" is an ordinary string.

#include <assert.h>
#include <errno.h>
#include <locale.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics.h"
#include "quote.h"
#include "translation.h"

namespace {

// The usage text of the expression forms.  No path of the program prints
// it; it is kept with the module that defines the forms.
[[maybe_unused]] const char usage_text[] = N_(
    "Usage: test EXPRESSION\n"
    "  or:  test\n"
    "Exit with the status determined by EXPRESSION.\n"
    "\n"
    "  ( EXPRESSION )               EXPRESSION is true\n"
    "  ! EXPRESSION                 EXPRESSION is false\n"
    "  EXPRESSION1 -a EXPRESSION2   both EXPRESSION1 and EXPRESSION2 are true\n"
    "  EXPRESSION1 -o EXPRESSION2   either EXPRESSION1 or EXPRESSION2 is true\n"
    "\n"
    "  -n STRING            the length of STRING is nonzero\n"
    "  STRING               equivalent to -n STRING\n"
    "  -z STRING            the length of STRING is zero\n"
    "  STRING1 = STRING2    the strings are equal\n"
    "  STRING1 != STRING2   the strings are not equal\n"
    "\n"
    "  INTEGER1 -eq INTEGER2   INTEGER1 is equal to INTEGER2\n"
    "  INTEGER1 -ge INTEGER2   INTEGER1 is greater than or equal to INTEGER2\n"
    "  INTEGER1 -gt INTEGER2   INTEGER1 is greater than INTEGER2\n"
    "  INTEGER1 -le INTEGER2   INTEGER1 is less than or equal to INTEGER2\n"
    "  INTEGER1 -lt INTEGER2   INTEGER1 is less than INTEGER2\n"
    "  INTEGER1 -ne INTEGER2   INTEGER1 is not equal to INTEGER2\n"
    "\n"
    "  FILE1 -ef FILE2   FILE1 and FILE2 have the same device and inode numbers\n"
    "  FILE1 -nt FILE2   FILE1 is newer (modification date) than FILE2\n"
    "  FILE1 -ot FILE2   FILE1 is older than FILE2\n"
    "\n"
    "  -b FILE     FILE exists and is block special\n"
    "  -c FILE     FILE exists and is character special\n"
    "  -d FILE     FILE exists and is a directory\n"
    "  -e FILE     FILE exists\n"
    "  -f FILE     FILE exists and is a regular file\n"
    "  -g FILE     FILE exists and is set-group-ID\n"
    "  -G FILE     FILE exists and is owned by the effective group ID\n"
    "  -h FILE     FILE exists and is a symbolic link (same as -L)\n"
    "  -k FILE     FILE exists and has its sticky bit set\n"
    "  -L FILE     FILE exists and is a symbolic link (same as -h)\n"
    "  -N FILE     FILE exists and has been modified since it was last read\n"
    "  -O FILE     FILE exists and is owned by the effective user ID\n"
    "  -p FILE     FILE exists and is a named pipe\n"
    "  -r FILE     FILE exists and the user has read access\n"
    "  -s FILE     FILE exists and has a size greater than zero\n"
    "  -S FILE     FILE exists and is a socket\n"
    "  -t FD       file descriptor FD is opened on a terminal\n"
    "  -u FILE     FILE exists and its set-user-ID bit is set\n"
    "  -w FILE     FILE exists and the user has write access\n"
    "  -x FILE     FILE exists and the user has execute (or search) access\n"
    "\n"
    "Except for -h and -L, all FILE-related tests dereference symbolic links.\n"
    "An omitted EXPRESSION defaults to false.  INTEGER may also be -l STRING,\n"
    "which evaluates to the length of STRING.\n");

// The evaluation state: the argument words and the cursor over them.
char **words;
// Number of entries in words, the program name at index 0 included, so operands run from 1 to
// count - 1.
int count;
// Index of the next word to consume. It may reach count, meaning nothing is left, so a reader has
// to compare it with count or know from the argument count that the word exists.
int cursor;

// Each "(" costs a few stack frames; a group nested deeper than any script
// needs is a malformed expression rather than a stack overflow.
constexpr int max_group_depth = 1024;
// Number of parenthesised groups term() currently has open. It goes up after "(" and down after
// the matching ")"; error paths leave it alone because they end the process.
int group_depth;

// Declared early because the grammar is recursive: evaluate_expression() reaches term() through
// or_list() and and_list(), and term() calls posixtest() for a group, which may call
// evaluate_expression() again.
bool evaluate_expression();
bool posixtest(int nargs);

// Exits with 2 so that a malformed expression can be told from a false one, which exits with 1. As
// it never returns, callers need no value or cleanup after it.
[[noreturn]] void syntax_error(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  report_error_formatted(0, 0, format, ap);
  va_end(ap);
  exit(2);
}

// Names the last word of the command line, since this is called when the words run out before an
// operand was found.
[[noreturn]] void require_argument() {
  syntax_error(_("missing argument after %s"), quote_name(words[count - 1]));
}

bool is(const char *word, const char *text) { return strcmp(word, text) == 0; }

// Moves past one word. Pass true when the grammar demands another word, which makes running out a
// syntax error; pass false when the expression may end here or the caller does its own check.
void advance(bool check) {
  ++cursor;
  if (check && cursor >= count)
    require_argument();
}

// Tests only the shape, a dash and exactly one more character. Whether the letter is a known
// operator is decided in unary_operator(), so "-q" passes here and is rejected there.
bool is_unary_form(const char *word) {
  return word[0] == '-' && word[1] != '\0' && word[2] == '\0';
}

// Callers check a word with this before entering binary_operator(), which relies on it: a word
// added to this table also needs a branch there.
bool is_binary_operator_word(const char *word) {
  static const char *const operators[] = {"=", "==", "!=", "-nt", "-ot", "-ef",
                                          "-eq", "-ne", "-lt", "-le", "-gt",
                                          "-ge"};
  for (const char *op : operators)
    if (is(word, op))
      return true;
  return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks an integer without converting it, so its length is not limited by any integer type. The
// result points into the word itself, past leading blanks and a "+" but still at a "-"; trailing
// blanks stay in place. For example " +12 " yields "12 ". Anything else, including an empty word
// or a lone sign, is a syntax error.
const char *parse_integer_operand(const char *word) {
  const char *p = word;
  while (is_blank(*p))
    ++p;
  const char *number = p;
  if (*p == '+')
    number = ++p;
  else if (*p == '-')
    ++p;
  if (is_digit(*p)) {
    while (is_digit(*p))
      ++p;
    while (is_blank(*p))
      ++p;
    if (*p == '\0')
      return number;
  }
  syntax_error(_("invalid integer %s"), quote_name(word));
}

// Stops at the first character other than '0', so a number made only of zeros becomes an empty
// digit string. The comparisons depend on this to treat zero as having no digits.
const char *skip_zeros(const char *p) {
  while (*p == '0')
    ++p;
  return p;
}

// Compares two non-negative digit strings (leading zeros already skipped).
int compare_digits(const char *a, const char *b) {
  while (*a == *b && is_digit(*a)) {
    ++a;
    ++b;
  }
  // The first differing characters settle the order only when the remaining digit counts are
  // equal. "129" against "134" differs at '2' and '3' with two digits left on each side, giving a
  // negative result. "123" against "45" starts with a smaller digit but has more digits left, so
  // it is greater.
  int difference = (unsigned char)*a - (unsigned char)*b;
  size_t left = 0, right = 0;
  while (is_digit(a[left]))
    ++left;
  while (is_digit(b[right]))
    ++right;
  if (left != right)
    return left < right ? -1 : 1;
  // Both numbers ended together. The difference is ignored here because it may come from a
  // trailing blank in one operand and the terminator in the other.
  if (left == 0)
    return 0;
  return difference;
}

// Returns a negative, zero or positive value, as strcmp() does. Operands must come from
// parse_integer_operand() or format_unsigned_decimal(), so that a sign can only be a leading "-".
int compare_integer_strings(const char *a, const char *b) {
  bool a_negative = *a == '-';
  bool b_negative = *b == '-';
  // With two negatives the larger magnitude is the smaller number, so the operands are swapped:
  // for -5 and -3 it compares 3 with 5 and returns a negative result.
  if (a_negative && b_negative)
    return compare_digits(skip_zeros(b + 1), skip_zeros(a + 1));
  if (a_negative) {
    // A minus sign alone does not make the number smaller, because "-0" has to equal "0". Only a
    // nonzero digit on either side decides.
    const char *digits = skip_zeros(a + 1);
    if (is_digit(*digits))
      return -1;
    return is_digit(*skip_zeros(b)) ? -1 : 0;
  }
  if (b_negative) {
    const char *digits = skip_zeros(b + 1);
    if (is_digit(*digits))
      return 1;
    return is_digit(*skip_zeros(a)) ? 1 : 0;
  }
  return compare_digits(skip_zeros(a), skip_zeros(b));
}

// Fills the buffer from the end and returns the first digit, which is usually not the start of the
// buffer. The buffer needs 21 bytes: 20 digits for the largest 64-bit value and the terminator.
char *format_unsigned_decimal(uint64_t value, char *buffer) {
  char *p = buffer + 20;
  *p = '\0';
  // The body runs once even for zero, so 0 gives "0" and not an empty string.
  do {
    *--p = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  return p;
}

bool file_mtime(const char *name, struct timespec *result) {
  struct stat st;
  if (stat(name, &st) != 0)
    return false;
  *result = st.st_mtim;
  return true;
}

// Seconds decide first; nanoseconds matter only when the seconds are equal.
int compare_times(const struct timespec &a, const struct timespec &b) {
  if (a.tv_sec != b.tv_sec)
    return a.tv_sec < b.tv_sec ? -1 : 1;
  if (a.tv_nsec != b.tv_nsec)
    return a.tv_nsec < b.tv_nsec ? -1 : 1;
  return 0;
}

// Expects the cursor on the left operand, or on its "-l" when left_length is true, and leaves it
// after the right operand. For "-l abc -gt -l de" the cursor goes from 1 to 2 for the left "-l",
// op becomes 3, the right "-l" moves the cursor to 3, and the final step of 3 brings it to 6, the
// end. The lengths 3 and 2 are then compared, giving true.
bool binary_operator(bool left_length) {
  if (left_length)
    advance(false);
  int op = cursor + 1;
  bool right_length = false;
  // The bound guarantees that a word follows "-l". Without one, "-l" is an ordinary right operand,
  // as in "a = -l".
  if (op < count - 2 && is(words[op + 1], "-l")) {
    right_length = true;
    advance(false);
  }
  // op was fixed before the right-hand "-l" advanced the cursor, so words are indexed from op from
  // here on.
  const char *word = words[op];

  // Accepts exactly a dash and two letters, which makes name[0] and name[1] valid for the
  // selection below.
  if (word[0] == '-' && word[1] && word[2] && !word[3]) {
    const char *name = word + 1;
    if (is(name, "lt") || is(name, "le") || is(name, "gt") || is(name, "ge") ||
        is(name, "eq") || is(name, "ne")) {
      char left_buffer[21], right_buffer[21];
      const char *left =
          left_length ? format_unsigned_decimal(strlen(words[op - 1]),
                                                left_buffer)
                      : parse_integer_operand(words[op - 1]);
      const char *right =
          right_length ? format_unsigned_decimal(strlen(words[op + 2]),
                                                 right_buffer)
                       : parse_integer_operand(words[op + 1]);
      int c = compare_integer_strings(left, right);
      cursor += 3;
      // Maps the operator to a case from its letters: lt 0, le 1, gt 2, ge 3, eq 4 and ne 5.
      switch (name[0] == 'l' ? (name[1] == 't' ? 0 : 1)
              : name[0] == 'g' ? (name[1] == 't' ? 2 : 3)
              : name[0] == 'e' ? 4 : 5) {
      case 0: return c < 0;
      case 1: return c <= 0;
      case 2: return c > 0;
      case 3: return c >= 0;
      case 4: return c == 0;
      default: return c != 0;
      }
    }
    if (is(name, "nt") || is(name, "ot") || is(name, "ef")) {
      cursor += 3;
      if (left_length || right_length) {
        if (is(name, "nt"))
          syntax_error(_("-nt does not accept -l"));
        if (is(name, "ot"))
          syntax_error(_("-ot does not accept -l"));
        syntax_error(_("-ef does not accept -l"));
      }
      if (is(name, "ef")) {
        // Device and inode must both match, since inode numbers are unique only within one device.
        // If either file cannot be examined the result is false.
        struct stat st1, st2;
        return stat(words[op - 1], &st1) == 0 &&
               stat(words[op + 1], &st2) == 0 &&
               (uint64_t)st1.st_dev == (uint64_t)st2.st_dev &&
               (uint64_t)st1.st_ino == (uint64_t)st2.st_ino;
      }
      struct timespec left_time, right_time;
      bool left_exists = file_mtime(words[op - 1], &left_time);
      bool right_exists = file_mtime(words[op + 1], &right_time);
      // A file that exists counts as newer than one that does not. If both are missing, or the
      // times are equal, -nt and -ot are both false.
      if (is(name, "nt"))
        return left_exists &&
               (!right_exists || compare_times(left_time, right_time) > 0);
      return right_exists &&
             (!left_exists || compare_times(left_time, right_time) < 0);
    }
  }

  if (is(word, "=") || is(word, "==") || is(word, "!=")) {
    // In the right-hand length form the words compared are the one before
    // the operator and the one after "-l".
    const char *left = words[op - 1];
    const char *right = words[right_length ? op + 2 : op + 1];
    bool equal = strcmp(left, right) == 0;
    cursor += 3;
    return is(word, "!=") ? !equal : equal;
  }

  if (word[0] == '-')
    syntax_error(_("%s: unknown binary operator"), quote_name(word));
  assert(0);
  abort();
}

// Consumes the operator and its operand before testing, so the cursor is already past both on
// every return.
bool unary_operator() {
  const char *op = words[cursor];
  char letter = op[1];
  if (!strchr("bcdefgGhLknNOprsStuwxz", letter))
    syntax_error(_("%s: unary operator expected"), quote_name(op));
  advance(true);
  const char *operand = words[cursor];
  advance(false);

  struct stat st;
  switch (letter) {
  case 'n': return operand[0] != '\0';
  case 'z': return operand[0] == '\0';
  case 'h': case 'L':
    // lstat() examines the link itself; the stat() further down would follow it and never report a
    // link.
    return lstat(operand, &st) == 0 && S_ISLNK(st.st_mode);
  // Uses the effective user and group IDs, where access() would use the real ones.
  case 'r': return euidaccess(operand, R_OK) == 0;
  case 'w': return euidaccess(operand, W_OK) == 0;
  case 'x': return euidaccess(operand, X_OK) == 0;
  case 't': {
    // A word that is not an integer is a syntax error, while a well-formed number outside the
    // descriptor range is merely false. strtol() stops by itself at any trailing blanks.
    const char *number = parse_integer_operand(operand);
    errno = 0;
    long fd = strtol(number, nullptr, 10);
    if (errno == ERANGE || fd < 0 || fd > INT32_MAX)
      return false;
    return isatty((int)fd) != 0;
  }
  default:
    break;
  }

  // The remaining tests all need file status. A missing file, or a link whose target is missing,
  // makes each of them false, so -e only has to return true.
  if (stat(operand, &st) != 0)
    return false;
  switch (letter) {
  case 'b': return S_ISBLK(st.st_mode);
  case 'c': return S_ISCHR(st.st_mode);
  case 'd': return S_ISDIR(st.st_mode);
  case 'e': return true;
  case 'f': return S_ISREG(st.st_mode);
  case 'g': return (st.st_mode & S_ISGID) != 0;
  case 'k': return (st.st_mode & S_ISVTX) != 0;
  case 'p': return S_ISFIFO(st.st_mode);
  case 'S': return S_ISSOCK(st.st_mode);
  case 'u': return (st.st_mode & S_ISUID) != 0;
  case 's': return (int64_t)st.st_size > 0;
  case 'N': return compare_times(st.st_mtim, st.st_atim) > 0;
  case 'G': {
    // The value -1 could be an actual ID, so errno is cleared first and tells a failure from a
    // result.
    errno = 0;
    gid_t gid = getegid();
    if (gid == (gid_t)-1 && errno)
      return false;
    return gid == st.st_gid;
  }
  case 'O': {
    errno = 0;
    uid_t uid = geteuid();
    if (uid == (uid_t)-1 && errno)
      return false;
    return uid == st.st_uid;
  }
  default:
    abort();
  }
}

bool one_argument() {
  bool value = words[cursor][0] != '\0';
  advance(false);
  return value;
}

// The "!" check comes first, so "! -n" negates the nonempty string "-n" and is false, instead of
// treating "-n" as an operator without an operand.
bool evaluate_two_args() {
  if (is(words[cursor], "!")) {
    advance(false);
    bool value = words[cursor][0] == '\0';
    advance(false);
    return value;
  }
  if (is_unary_form(words[cursor]))
    return unary_operator();
  require_argument();
}

bool evaluate_three_args() {
  // The binary operator takes precedence over "!" and parentheses. "! = !" therefore compares two
  // equal strings and is true, and "( = )" compares "(" with ")" and is false.
  if (is_binary_operator_word(words[cursor + 1]))
    return binary_operator(false);
  if (is(words[cursor], "!")) {
    advance(true);
    return !evaluate_two_args();
  }
  if (is(words[cursor], "(") && is(words[cursor + 2], ")")) {
    advance(false);
    bool value = one_argument();
    advance(false);
    return value;
  }
  // Here "-a" or "-o" joins two one-word strings, which the general parser handles.
  if (is(words[cursor + 1], "-a") || is(words[cursor + 1], "-o"))
    return evaluate_expression();
  syntax_error(_("%s: binary operator expected"), quote_name(words[cursor + 1]));
}

// Parses one operand of "-a" or "-o" with any leading "!" words, which bind tighter than both. The
// forms are tried from the most specific to the plain string, and each consumes its own words.
bool term() {
  bool negated = false;
  while (cursor < count && is(words[cursor], "!")) {
    advance(true);
    // Toggling makes pairs cancel out, so "! ! x" is the same as "x".
    negated = !negated;
  }
  if (cursor >= count)
    require_argument();

  bool value;
  if (is(words[cursor], "(")) {
    advance(true);
    if (++group_depth > max_group_depth)
      syntax_error(_("expression nested too deeply"));
    // The group is handed to the count rules when its ")" is among the next
    // four words, else whole to the general parser.
    int k = 1;
    // k becomes the number of words before ")". In "( a = b )" the cursor is on "a" and the ")" is
    // found at k = 3, so the three-argument rule applies. If the words run out first, k is
    // whatever is left and the missing ")" is reported after the call.
    for (; k <= 4; ++k) {
      if (cursor + k >= count) {
        k = count - cursor;
        break;
      }
      if (is(words[cursor + k], ")"))
        break;
    }
    if (k > 4)
      k = count - cursor;
    value = posixtest(k);
    if (cursor >= count)
      syntax_error(_("%s expected"), quote_name(")"));
    if (!is(words[cursor], ")"))
      syntax_error(_("%s expected, found %s"), quote_name_n(0, ")"),
                   quote_name_n(1, words[cursor]));
    advance(false);
    --group_depth;
  } else if (count - cursor >= 4 && is(words[cursor], "-l") &&
             is_binary_operator_word(words[cursor + 2])) {
    value = binary_operator(true);
  } else if (count - cursor >= 3 &&
             is_binary_operator_word(words[cursor + 1])) {
    value = binary_operator(false);
  } else if (is_unary_form(words[cursor])) {
    value = unary_operator();
  } else {
    value = words[cursor][0] != '\0';
    advance(false);
  }
  return value != negated;
}

// Every operand is evaluated: there is no short-circuit.
bool and_list() {
  bool value = true;
  for (;;) {
    // Called before the && so that the cursor moves past the operand even when the result is
    // already false.
    bool t = term();
    value = value && t;
    if (cursor < count && is(words[cursor], "-a")) {
      advance(false);
      continue;
    }
    return value;
  }
}

bool or_list() {
  bool value = false;
  for (;;) {
    // Each operand is a whole "-a" chain, which makes "-a" bind tighter: "a -o b -a c" means a or
    // (b and c).
    bool a = and_list();
    value = value || a;
    if (cursor < count && is(words[cursor], "-o")) {
      advance(false);
      continue;
    }
    return value;
  }
}

bool evaluate_expression() {
  if (cursor >= count)
    require_argument();
  return or_list();
}

// Chooses the rule by argument count, so that short expressions have one fixed meaning even when
// operands look like operators. nargs must be positive and must not exceed the words left from the
// cursor. The general parser ignores nargs and stops where the grammar ends, so callers check what
// follows.
bool posixtest(int nargs) {
  assert(0 < nargs);
  switch (nargs) {
  case 1:
    return one_argument();
  case 2:
    return evaluate_two_args();
  case 3:
    return evaluate_three_args();
  case 4:
    // The leading "!" negates the three-word rule applied to the rest, so "! a = b" means not (a =
    // b).
    if (is(words[cursor], "!")) {
      advance(true);
      return !evaluate_three_args();
    }
    if (is(words[cursor], "(") && is(words[cursor + 3], ")")) {
      advance(false);
      bool value = evaluate_two_args();
      advance(false);
      return value;
    }
    return evaluate_expression();
  default:
    return evaluate_expression();
  }
}

}  // namespace

int main(int argc, char **argv) {
  init_program_name(argv[0]);
  setlocale(LC_ALL, "");
  bindtextdomain(UTILITIES_TEXT_DOMAIN, UTILITIES_LOCALE_DIR);
  textdomain(UTILITIES_TEXT_DOMAIN);
  // Status 1 already means false, so failures use 2, the same value syntax_error() exits with.
  exit_failure_status = 2;
  atexit(close_stdout_at_exit);

  words = argv;
  count = argc;
  cursor = 1;
  // With no expression the result is false. Returning here also keeps posixtest() from being
  // called with zero arguments.
  if (argc < 2)
    return 1;
  bool value = posixtest(argc - 1);
  // The general parser can stop early: for "a b c d" it consumes only "a", and "b" is reported as
  // extra. The result counts only when every word was used.
  if (cursor < count)
    syntax_error(_("extra argument %s"), quote_name(words[cursor]));
  return value ? 0 : 1;
}
