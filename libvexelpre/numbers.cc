// Preprocessing numbers: the classification of a number token (invalid,
// integer or floating, its radix, width and suffixes, with every message
// about a malformed spelling or an extension the language lacks) and the
// value of an integer spelling for #if.
#include "libvexelpre/cpp-internal.h"

#include <cstring>

namespace {

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_xdigit(unsigned char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The caller must have checked the character with is_xdigit. Setting bit 0x20 folds upper case to
// lower, so 'F' becomes 'f' and gives 5 + 10 = 15.
inline unsigned hex_value(unsigned char c) {
  return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

}  // namespace

// Returns the flags of an integer suffix, or 0 when the letters don't form one. An empty suffix is
// valid and gives CPP_N_SMALL, so callers can read 0 as a rejection. The letters are counted from
// the end to the front and the counts judged afterwards, which accepts "ul" and "lu" alike.
unsigned cpp_int_suffix_flags(cpp_engine *engine, const unsigned char *s,
                              size_t len) {
  if (len == 0)
    return CPP_N_SMALL;
  size_t orig_len = len;
  const unsigned char *orig_s = s;
  unsigned u = 0, l = 0, i = 0, z = 0;
  size_t last_l = 0;
  while (len--) {
    switch (s[len]) {
    case 'z': case 'Z': z++; break;
    case 'u': case 'U': u++; break;
    case 'i': case 'I':
    case 'j': case 'J': i++; break;
    case 'l': case 'L':
      // A second l must follow the first directly, in the same case.
      if (++l == 2 && (last_l != len + 1 || s[last_l] != s[len]))
        return 0;
      // The index of the l just seen. As the scan runs backwards, a directly adjacent second l
      // sits at last_l - 1. In "lul" the first l met is at index 2 and the next at index 0, so the
      // suffix is rejected.
      last_l = len;
      break;
    default:
      return 0;
    }
  }
  if (l > 2 || u > 1 || i > 1 || z > 1)
    return 0;
  // The size suffix combines with u alone and exists just for C++. "uz" gives the unsigned type
  // and "z" its signed counterpart.
  if (z) {
    if (l > 0 || i > 0)
      return 0;
    if (!CPP_OPTION(engine, cplusplus))
      return 0;
    return CPP_N_SMALL | (u ? CPP_N_UNSIGNED : 0) | CPP_N_SIZE_T;
  }
  // In C++ after CLK_CXX11 the suffixes "i" and "il" belong to the standard library's complex
  // literals. Returning 0 for them lets classify_number_token treat them as user-defined suffixes.
  // Other spellings, such as "li" or "j", remain imaginary extensions.
  if (i) {
    if (!CPP_OPTION(engine, ext_numeric_literals))
      return 0;
    if (CPP_OPTION(engine, cplusplus) && CPP_OPTION(engine, lang) > CLK_CXX11 &&
        orig_s[0] == 'i' &&
        (orig_len == 1 || (orig_len == 2 && orig_s[1] == 'l')))
      return 0;
  }
  return ((i ? CPP_N_IMAGINARY : 0) | (u ? CPP_N_UNSIGNED : 0) |
          (l == 0 ? CPP_N_SMALL : l == 1 ? CPP_N_MEDIUM : CPP_N_LARGE));
}

// Returns the flags of a floating or fixed-point suffix, or 0 when it is not valid. Decimal float
// suffixes are tried first, then fixed-point ones, then the general letter count. An empty suffix
// falls through to the end and gives CPP_N_DEFAULT, which has to stay nonzero because the caller
// takes 0 as a rejection.
unsigned cpp_float_suffix_flags(cpp_engine *engine, const unsigned char *s,
                                size_t len) {
  // Both letters of a decimal float suffix must share their case: "df" and "DF" pass, "dF" returns
  // 0. A d followed by some other letter goes on to the general scan below.
  if (len == 2 && (s[0] == 'd' || s[0] == 'D')) {
    bool upper = s[0] == 'D';
    unsigned char c = s[1];
    unsigned w = 0;
    if (c == (upper ? 'F' : 'f'))
      w = CPP_N_SMALL;
    else if (c == (upper ? 'D' : 'd'))
      w = CPP_N_MEDIUM;
    else if (c == (upper ? 'L' : 'l'))
      w = CPP_N_LARGE;
    if (w)
      return CPP_N_DFLOAT | w;
    if (c == 'f' || c == 'F' || c == 'd' || c == 'D' || c == 'l' || c == 'L')
      return 0;  // mixed case
  }

  if (CPP_OPTION(engine, ext_numeric_literals) && len > 0) {
    unsigned char last = s[len - 1];
    // Fixed-point suffixes are recognised by their last letter, k or r, and what precedes it is an
    // optional u and then an optional h, l or ll. For "ulk", n starts at 2, the u sets
    // CPP_N_UNSIGNED and leaves n at 1, and the l adds CPP_N_MEDIUM. Without a length letter no
    // width flag is set.
    if (last == 'k' || last == 'K' || last == 'r' || last == 'R') {
      unsigned kind = (last == 'k' || last == 'K') ? CPP_N_ACCUM : CPP_N_FRACT;
      if (len == 1)
        return kind;
      size_t n = len - 1;
      const unsigned char *p = s;
      unsigned flags = kind;
      if (*p == 'u' || *p == 'U') {
        flags |= CPP_N_UNSIGNED;
        p++;
        n--;
      }
      if (n == 0)
        return flags;
      if (n == 1 && (*p == 'h' || *p == 'H'))
        return flags | CPP_N_SMALL;
      if (n == 1 && (*p == 'l' || *p == 'L'))
        return flags | CPP_N_MEDIUM;
      if (n == 2 && ((p[0] == 'l' && p[1] == 'l') || (p[0] == 'L' && p[1] == 'L')))
        return flags | CPP_N_LARGE;
      return 0;
    }
  }

  unsigned f = 0, d = 0, l = 0, w = 0, q = 0, i = 0, fn = 0, fnx = 0,
           bf16 = 0;
  unsigned fn_bits = 0;
  const unsigned char *orig_s = s;
  size_t orig_len = len;
  while (len--) {
    switch (*s++) {
    case 'f':
    case 'F':
      // An f followed by a nonzero digit starts a width, as in "f32" or "f32x", provided none of
      // the type letters tested here came before it. Otherwise it counts as a plain float suffix.
      // By this point s and len already describe what follows the f.
      if (d == 0 && l == 0 && w == 0 && q == 0 && fn == 0 && fnx == 0 &&
          len > 0 && *s >= '1' && *s <= '9') {
        fn_bits = 0;
        // Reading stops once the value passes 240, so it can't grow beyond 2409 and a long digit
        // run can't wrap around to a valid width. "f1280" ends with 1280 and is refused after the
        // loop; in "f12800" the leftover 0 reaches the default case.
        while (len > 0 && is_digit(*s) && fn_bits <= 240) {
          fn_bits = fn_bits * 10 + (*s - '0');
          s++;
          len--;
        }
        if (len > 0 && *s == 'x') {
          fnx++;
          s++;
          len--;
        } else {
          fn++;
        }
      } else {
        f++;
      }
      break;
    case 'b':
    case 'B':
      // The loop has already stepped past the b, hence s[-1], and len counts the characters after
      // it. The b and the f must agree in case, so "bf16" and "BF16" pass but "bF16" does not.
      if (len > 2 && ((s[-1] == 'b' && s[0] == 'f' && s[1] == '1' && s[2] == '6') ||
                      (s[-1] == 'B' && s[0] == 'F' && s[1] == '1' && s[2] == '6'))) {
        bf16++;
        s += 3;
        len -= 3;
        break;
      }
      return 0;
    case 'd': case 'D': d++; break;
    case 'l': case 'L': l++; break;
    case 'w': case 'W': w++; break;
    case 'q': case 'Q': q++; break;
    case 'i': case 'I':
    case 'j': case 'J': i++; break;
    default:
      return 0;
    }
  }
  // At most one type suffix and one imaginary letter may appear, in either order. "fi" and "if"
  // both get through this test, while "fl" adds up to 2 and is refused.
  if (f + d + l + w + q + fn + fnx + bf16 > 1 || i > 1)
    return 0;
  if (fn_bits > 240)
    return 0;
  if (fnx == 1 && fn_bits != 32 && fn_bits != 64 && fn_bits != 128)
    return 0;
  // Accepts 16 and the multiples of 32 other than 96. With the limit of 240 above, that leaves 16,
  // 32, 64, 128, 160, 192 and 224.
  if (fn == 1 && fn_bits != 16 && (fn_bits % 32 != 0 || fn_bits == 96))
    return 0;
  if (i) {
    if (!CPP_OPTION(engine, ext_numeric_literals))
      return 0;
    // As for integers, C++ after CLK_CXX11 leaves "i", "if" and "il" to the library's complex
    // literals, so they are reported as no built-in suffix.
    if (CPP_OPTION(engine, cplusplus) && CPP_OPTION(engine, lang) > CLK_CXX11 &&
        orig_s[0] == 'i' &&
        (orig_len == 1 ||
         (orig_len == 2 && (orig_s[1] == 'f' || orig_s[1] == 'l'))))
      return 0;
  }
  if ((w || q) && !CPP_OPTION(engine, ext_numeric_literals))
    return 0;
  // The counts above allow one type at most, so the order of these tests doesn't matter. The
  // numbered types carry their bit count in the flags as well: "f32" gives CPP_N_FLOATN with 32
  // shifted up by CPP_FLOATN_SHIFT.
  unsigned width;
  if (f)
    width = CPP_N_SMALL;
  else if (d)
    width = CPP_N_MEDIUM;
  else if (l)
    width = CPP_N_LARGE;
  else if (w)
    width = CPP_N_MD_W;
  else if (q)
    width = CPP_N_MD_Q;
  else if (fn)
    width = CPP_N_FLOATN | (fn_bits << CPP_FLOATN_SHIFT);
  else if (fnx)
    width = CPP_N_FLOATNX | (fn_bits << CPP_FLOATN_SHIFT);
  else if (bf16)
    width = CPP_N_BFLOAT16;
  else
    width = CPP_N_DEFAULT;
  return (i ? (unsigned)CPP_N_IMAGINARY : 0u) | width;
}

// Whether the number comes from a macro expansion of a system header or a
// built-in macro: there the traditional-C suffix warnings stay quiet.
static bool in_system_header_macro(cpp_engine *engine) {
  // Both conditions are needed: a number written directly in a system header, outside an
  // expansion, is not silenced here.
  return engine->context->prev && CPP_IN_SYSTEM_HEADER(engine);
}

// These macros return from the enclosing function and use its engine and location by name, so they
// fit only where both exist and CPP_N_INVALID is a proper result. The do-while wrapper makes each
// a single statement, which keeps an unbraced if with an else correct.
#define SYNTAX_ERROR(msgid)                                   \
  do {                                                        \
    cpp_report_at(engine, CPP_DL_ERROR, location, msgid);     \
    return CPP_N_INVALID;                                     \
  } while (0)
#define SYNTAX_ERROR2(msgid, arg)                              \
  do {                                                         \
    cpp_report_at(engine, CPP_DL_ERROR, location, msgid, arg); \
    return CPP_N_INVALID;                                      \
  } while (0)
// N is the length and S the start for a "%.*s" in the message, because a suffix is a slice of the
// token's text.
#define SYNTAX_ERROR3(msgid, n, s)                                   \
  do {                                                               \
    cpp_report_at(engine, CPP_DL_ERROR, location, msgid, n, s);      \
    return CPP_N_INVALID;                                            \
  } while (0)

// Returns the flags describing the number, or CPP_N_INVALID after reporting an error; pedantic
// warnings don't stop the work. It reads the prefix and digits, settles the radix, and hands the
// remaining characters to one of the suffix functions. The scans look at the byte after the
// spelling, so that byte must be readable and must not continue the number. UD_SUFFIX may be null;
// otherwise it receives null or a pointer into the token's own text, not a copy.
unsigned classify_number_token(cpp_engine *engine,
                               const preprocessing_token *token,
                               const char **ud_suffix, location_t location) {
  const unsigned char *str = token->val.str.text;
  const unsigned char *limit;
  unsigned result, radix = 10, max_digit = 0;
  bool seen_digit = false, seen_digit_sep = false;
  const unsigned char *float_flag_pos = nullptr;  // '.' or exponent seen
  enum { NOT_FLOAT, AFTER_POINT, AFTER_EXPON } float_flag = NOT_FLOAT;
  bool sep = CPP_OPTION(engine, digit_separators);

  if (ud_suffix)
    *ud_suffix = nullptr;
  // A single character can only be a digit here, so nothing is left to check. A lone "0" is
  // therefore classed as decimal, not octal.
  if (token->val.str.length == 1)
    return CPP_N_INTEGER | CPP_N_SMALL | CPP_N_DECIMAL;
  limit = str + token->val.str.length;

  // A leading 0 means octal only provisionally: 0.5 and 09.5 are put back to radix 10 once a point
  // or exponent has been seen.
  if (*str == '0') {
    radix = 8;
    str++;
    // The base letter is consumed only if a fitting character follows. In "0x" or "0b2" it stays
    // in place, ends the digit loop and is then judged as part of a suffix.
    if ((*str == 'x' || *str == 'X') && (str[1] == '.' || is_xdigit(str[1]))) {
      radix = 16;
      str++;
    } else if ((*str == 'b' || *str == 'B') && (str[1] == '0' || str[1] == '1')) {
      radix = 2;
      str++;
    } else if (sep && (*str == 'x' || *str == 'X' || *str == 'b' || *str == 'B') &&
               str[1] == '\'') {
      SYNTAX_ERROR("digit separator after base indicator");
    }
  }

  for (;;) {
    unsigned char c = *str++;
    // Compared after the increment, so str is stepped back to limit. On leaving the loop str marks
    // the start of the suffix, or the character after the exponent letter.
    if (str > limit) {
      str--;
      break;
    }
    if (is_digit(c) || (is_xdigit(c) && radix == 16)) {
      seen_digit_sep = false;
      seen_digit = true;
      c = (unsigned char)hex_value(c);
      // The largest digit is only recorded here, since the radix may still change: the 9 in 09 is
      // wrong, but in 09.5 it is fine.
      if (c > max_digit)
        max_digit = c;
    } else if (sep && c == '\'') {
      seen_digit_sep = true;
    } else if (c == '.') {
      // Looks both ways: seen_digit_sep catches a separator before the point, as in 1'.5, and the
      // peek at the next character catches one after it, as in 1.'5.
      if (seen_digit_sep || (str < limit && sep && *str == '\''))
        SYNTAX_ERROR("digit separator adjacent to decimal point");
      seen_digit_sep = false;
      if (float_flag == NOT_FLOAT) {
        float_flag = AFTER_POINT;
        float_flag_pos = str;
      } else {
        SYNTAX_ERROR("too many decimal points in number");
      }
    } else if ((radix <= 10 && (c == 'e' || c == 'E')) ||
               (radix == 16 && (c == 'p' || c == 'P'))) {
      if (seen_digit_sep || (str < limit && sep && *str == '\''))
        SYNTAX_ERROR("digit separator adjacent to exponent");
      float_flag = AFTER_EXPON;
      float_flag_pos = str;
      break;
    } else {
      str--;
      break;
    }
  }
  (void)float_flag_pos;

  // Catches a separator with no digit after it, as in 12' or 12'u.
  if (seen_digit_sep && float_flag != AFTER_EXPON)
    SYNTAX_ERROR("digit separator outside digit sequence");

  // A fixed-point suffix may follow a number without point or exponent, and the constant then
  // counts as floating. This has to come before the octal digit check: 09k becomes decimal here,
  // where it would otherwise fail on the 9.
  if (float_flag == NOT_FLOAT && radix != 16) {
    unsigned fixed = cpp_float_suffix_flags(engine, str, (size_t)(limit - str));
    if (fixed & (CPP_N_FRACT | CPP_N_ACCUM)) {
      if (radix == 8)
        radix = 10;
      if (CPP_PEDANTIC(engine))
        cpp_report_at(engine, CPP_DL_PEDWARN, location,
                      "fixed-point constants are a VEXEL extension");
      result = fixed | CPP_N_FLOATING;
      goto syntax_ok;
    }
  }

  // Must precede the digit check, so that 09.5 is compared with radix 10 and passes while 09 is
  // compared with 8 and fails. Letters count as digits in radix 16 only, so the digit shown in the
  // messages below is at most 9.
  if (float_flag != NOT_FLOAT && radix == 8)
    radix = 10;
  if (max_digit >= radix) {
    if (radix == 2)
      SYNTAX_ERROR2("invalid digit \"%c\" in binary constant", '0' + max_digit);
    else
      SYNTAX_ERROR2("invalid digit \"%c\" in octal constant", '0' + max_digit);
  }

  if (float_flag != NOT_FLOAT) {
    if (radix == 2)
      SYNTAX_ERROR("invalid prefix \"0b\" for floating constant");
    if (radix == 16 && !seen_digit)
      SYNTAX_ERROR("no digits in hexadecimal floating constant");
    if (radix == 16 && CPP_PEDANTIC(engine) &&
        !CPP_OPTION(engine, extended_numbers)) {
      if (CPP_OPTION(engine, cplusplus))
        cpp_report_at(engine, CPP_DL_PEDWARN, location,
                      "use of C++17 hexadecimal floating constant");
      else
        cpp_report_at(engine, CPP_DL_PEDWARN, location,
                      "use of C99 hexadecimal floating constant");
    }
    // The exponent's digits are decimal even in a hexadecimal constant. A hexadecimal number with
    // a point but no p, such as 0x1.8, ends in the error of the else branch.
    if (float_flag == AFTER_EXPON) {
      if (*str == '+' || *str == '-')
        str++;
      if (!is_digit(*str)) {
        if (sep && *str == '\'')
          SYNTAX_ERROR("digit separator adjacent to exponent");
        SYNTAX_ERROR("exponent has no digits");
      }
      // The first character is known to be a digit. After the loop seen_digit_sep tells whether
      // the last character taken was a separator, so 1e1'0 passes and 1e5' is refused.
      do {
        seen_digit_sep = sep && *str == '\'';
        str++;
      } while (is_digit(*str) || (sep && *str == '\''));
      if (seen_digit_sep)
        SYNTAX_ERROR("digit separator outside digit sequence");
    } else if (radix == 16) {
      SYNTAX_ERROR("hexadecimal floating constants require an exponent");
    }

    result = cpp_float_suffix_flags(engine, str, (size_t)(limit - str));
    // With user literals enabled, a suffix the language doesn't know is not an error: it is handed
    // back through UD_SUFFIX and the constant is marked CPP_N_USERDEF.
    if (result == 0) {
      if (CPP_OPTION(engine, user_literals)) {
        if (ud_suffix)
          *ud_suffix = reinterpret_cast<const char *>(str);
        result = CPP_N_LARGE | CPP_N_USERDEF;
      } else {
        SYNTAX_ERROR3("invalid suffix \"%.*s\" on floating constant",
                      (int)(limit - str), str);
      }
    }
    if (limit != str && CPP_WTRADITIONAL(engine) &&
        !in_system_header_macro(engine)) {
      annotated_location rich(engine->line_table, location);
      cpp_report_warning_at(engine, CPP_W_TRADITIONAL, &rich,
                            "traditional C rejects the \"%.*s\" suffix",
                            (int)(limit - str), str);
    }
    // Matches a lone d: "dd" has the same width but also carries CPP_N_DFLOAT. The test needs a
    // result without further flags, so it must run before CPP_N_FLOATING is added below.
    if ((result & CPP_N_WIDTH) == CPP_N_MEDIUM && !(result & ~CPP_N_WIDTH) &&
        CPP_PEDANTIC(engine))
      cpp_report_at(engine, CPP_DL_PEDWARN, location,
                    "suffix for double constant is a VEXEL extension");
    // Octal-looking floats were already moved to radix 10 and binary ones refused, so what is
    // caught here is hexadecimal, as in 0x1p1df.
    if ((result & CPP_N_DFLOAT) && radix != 10)
      SYNTAX_ERROR3("invalid suffix \"%.*s\" with hexadecimal floating "
                    "constant",
                    (int)(limit - str), str);
    if ((result & (CPP_N_FRACT | CPP_N_ACCUM)) && CPP_PEDANTIC(engine))
      cpp_report_at(engine, CPP_DL_PEDWARN, location,
                    "fixed-point constants are a VEXEL extension");
    if (result & CPP_N_DFLOAT) {
      if (CPP_PEDANTIC(engine) && !CPP_OPTION(engine, dfp_constants))
        cpp_report_at(engine, CPP_DL_PEDWARN, location,
                      "decimal float constants are a C2X feature");
      else if (CPP_OPTION(engine, cpp_warn_c11_c2x_compat) > 0) {
        annotated_location rich(engine->line_table, location);
        cpp_report_warning_at(engine, CPP_W_C11_C2X_COMPAT, &rich,
                              "decimal float constants are a C2X feature");
      }
    }
    result |= CPP_N_FLOATING;
  } else {
    result = cpp_int_suffix_flags(engine, str, (size_t)(limit - str));
    if (result == 0) {
      if (CPP_OPTION(engine, user_literals)) {
        if (ud_suffix)
          *ud_suffix = reinterpret_cast<const char *>(str);
        // Marking user-defined integers unsigned also keeps interpret_integer_token from warning
        // that a large value became unsigned.
        result = CPP_N_UNSIGNED | CPP_N_LARGE | CPP_N_USERDEF;
      } else {
        SYNTAX_ERROR3("invalid suffix \"%.*s\" on integer constant",
                      (int)(limit - str), str);
      }
    }
    if (CPP_WTRADITIONAL(engine) && !in_system_header_macro(engine)) {
      // A single l draws no warning here. The u and imaginary suffixes do, and ll does by itself
      // only while long long warnings are enabled.
      int u_or_i = result & (CPP_N_UNSIGNED | CPP_N_IMAGINARY);
      bool large = (result & CPP_N_WIDTH) == CPP_N_LARGE &&
                   CPP_OPTION(engine, cpp_warn_long_long);
      if (u_or_i || large) {
        annotated_location rich(engine->line_table, location);
        cpp_report_warning_at(engine,
                              large ? CPP_W_LONG_LONG : CPP_W_TRADITIONAL,
                              &rich,
                              "traditional C rejects the \"%.*s\" suffix",
                              (int)(limit - str), str);
      }
    }
    if ((result & CPP_N_WIDTH) == CPP_N_LARGE &&
        CPP_OPTION(engine, cpp_warn_long_long)) {
      const char *message = CPP_OPTION(engine, cplusplus)
                                ? "use of C++11 long long integer constant"
                                : "use of C99 long long integer constant";
      annotated_location rich(engine->line_table, location);
      // Where long long is part of the language this is an ordinary warning; otherwise it is a
      // pedantic one.
      if (CPP_OPTION(engine, c99))
        cpp_report_warning_at(engine, CPP_W_LONG_LONG, &rich, message);
      else
        cpp_report_pedwarning_at(engine, CPP_W_LONG_LONG, &rich, message);
    }
    if ((result & CPP_N_SIZE_T) == CPP_N_SIZE_T &&
        !CPP_OPTION(engine, size_t_literals)) {
      annotated_location rich(engine->line_table, location);
      if (result & CPP_N_UNSIGNED)
        cpp_report_warning_at(engine, CPP_W_SIZE_T_LITERALS, &rich,
                              "use of C++23 %<size_t%> integer constant");
      else
        cpp_report_warning_at(engine, CPP_W_SIZE_T_LITERALS, &rich,
                              "use of C++23 %<make_signed_t<size_t>%> integer "
                              "constant");
    }
    result |= CPP_N_INTEGER;
  }

// The integer and floating branches meet here, as does the jump for fixed-point constants, so all
// of them get the imaginary and binary checks and a radix flag.
syntax_ok:
  if ((result & CPP_N_IMAGINARY) && CPP_PEDANTIC(engine))
    cpp_report_at(engine, CPP_DL_PEDWARN, location,
                  "imaginary constants are a VEXEL extension");
  if (radix == 2) {
    if (!CPP_OPTION(engine, binary_constants) && CPP_PEDANTIC(engine)) {
      cpp_report_at(engine, CPP_DL_PEDWARN, location,
                    CPP_OPTION(engine, cplusplus)
                        ? "binary constants are a C++14 feature or VEXEL "
                          "extension"
                        : "binary constants are a C2X feature or VEXEL "
                          "extension");
    } else if (CPP_OPTION(engine, cpp_warn_c11_c2x_compat) > 0) {
      annotated_location rich(engine->line_table, location);
      cpp_report_warning_at(engine, CPP_W_C11_C2X_COMPAT, &rich,
                            "binary constants are a C2X feature");
    }
  }
  // The radix flag tells interpret_integer_token how many prefix characters to skip.
  if (radix == 10)
    result |= CPP_N_DECIMAL;
  else if (radix == 16)
    result |= CPP_N_HEX;
  else if (radix == 2)
    result |= CPP_N_BINARY;
  else
    result |= CPP_N_OCTAL;
  return result;
}

// TYPE must be the result of classify_number_token for this same token, since the prefix is
// skipped without another look. Conversion stops at the first character that is not a digit or an
// enabled separator, so the suffix needs no handling.
expression_value interpret_integer_token(cpp_engine *engine,
                                         const preprocessing_token *token,
                                         unsigned type) {
  expression_value result;
  result.high = result.low = 0;
  result.unsignedp = (type & CPP_N_UNSIGNED) != 0;
  result.overflow = false;
  const unsigned char *p = token->val.str.text;
  const unsigned char *end = p + token->val.str.length;
  if (token->val.str.length == 1) {
    result.low = p[0] - '0';
    return result;
  }
  unsigned base;
  if ((type & CPP_N_RADIX) == CPP_N_OCTAL) {
    base = 8;
    p++;
  } else if ((type & CPP_N_RADIX) == CPP_N_HEX) {
    base = 16;
    p += 2;
  } else if ((type & CPP_N_RADIX) == CPP_N_BINARY) {
    base = 2;
    p += 2;
  } else {
    base = 10;
  }
  unsigned precision = CPP_OPTION(engine, precision);
  unsigned small = precision < 64 ? precision : 64;
  // Shifting a 64-bit value by 64 is undefined, so the full mask is written separately. A
  // precision above 64 is capped here because this mask concerns the low half only.
  uint64_t all = small == 64 ? ~(uint64_t)0 : (((uint64_t)1 << small) - 1);
  // While low is below max, low * base + digit fits the mask. With 8 bits and base 10, max is (255
  // - 10 + 1) / 10 + 1 = 25: 24 * 10 + 9 = 249 still fits, and from 25 on the slower path decides.
  uint64_t max = (all - base + 1) / base + 1;
  bool overflow = false;
  for (; p < end; p++) {
    unsigned char c = *p;
    unsigned digit;
    if (is_digit(c) || (base == 16 && is_xdigit(c)))
      digit = hex_value(c);
    else if (c == '\'' && CPP_OPTION(engine, digit_separators))
      continue;
    else
      break;
    if (result.high == 0 && result.low < max) {
      result.low = result.low * base + digit;
    } else {
      // The full precision, with overflow detection.
      expression_value b = value_from_u64(base);
      expression_value prod = value_multiply_unsigned(result, b, precision,
                                                      &overflow);
      expression_value sum = value_add_unsigned(prod, value_from_u64(digit),
                                                precision, &overflow);
      // Only the two halves are copied, so unsignedp and overflow in the result keep the values
      // set at the start. Overflow is tracked in the local variable for the message below.
      result.high = sum.high;
      result.low = sum.low;
    }
  }
  // The value of a user-defined literal that is too large is not reported here.
  if (overflow && !(type & CPP_N_USERDEF)) {
    cpp_report(engine, CPP_DL_PEDWARN,
               "integer constant is too large for its type");
  } else if (!result.unsignedp &&
             !(CPP_OPTION(engine, traditional) && engine->state.in_directive) &&
             value_bit(result, precision - 1)) {
    if ((type & CPP_N_RADIX) == CPP_N_DECIMAL)
      cpp_report(engine, CPP_OPTION(engine, c99) ? CPP_DL_PEDWARN : CPP_DL_WARNING,
                 "integer constant is so large that it is unsigned");
    result.unsignedp = true;
  }
  return result;
}

// Maps a user-defined string kind to its plain kind by offset and returns other kinds unchanged.
// This requires both enumerator ranges to list the encodings in the same order, with nothing extra
// in between; the three functions below depend on the same layout.
int userdef_string_base_kind(int kind) {
  return kind >= CPP_STRING_USERDEF && kind <= CPP_UTF8STRING_USERDEF
             ? kind - CPP_STRING_USERDEF + CPP_STRING
             : kind;
}
int userdef_string_kind(int kind) {
  return kind >= CPP_STRING && kind <= CPP_UTF8STRING
             ? kind - CPP_STRING + CPP_STRING_USERDEF
             : kind;
}
int userdef_char_base_kind(int kind) {
  return kind >= CPP_CHAR_USERDEF && kind <= CPP_UTF8CHAR_USERDEF
             ? kind - CPP_CHAR_USERDEF + CPP_CHAR
             : kind;
}
int userdef_char_kind(int kind) {
  return kind >= CPP_CHAR && kind <= CPP_UTF8CHAR
             ? kind - CPP_CHAR + CPP_CHAR_USERDEF
             : kind;
}
bool is_userdef_string_kind(int kind) {
  return kind >= CPP_STRING_USERDEF && kind <= CPP_UTF8STRING_USERDEF;
}
bool is_userdef_char_kind(int kind) {
  return kind >= CPP_CHAR_USERDEF && kind <= CPP_UTF8CHAR_USERDEF;
}

// Returns where the suffix of a string or character literal begins, as a pointer into the token's
// text. If there is no suffix, or no quote at all, that is the end of the text.
const unsigned char *userdef_suffix_start(const preprocessing_token *token) {
  const unsigned char *text = token->val.str.text;
  const unsigned char *end = text + token->val.str.length;
  unsigned char quote = 0;
  // The first quote found decides which character delimits the literal, and an encoding prefix
  // before it is passed over.
  for (const unsigned char *p = text; p < end; p++)
    if (*p == '\'' || *p == '"') {
      quote = *p;
      break;
    }
  if (!quote)
    return end;
  const unsigned char *last = nullptr;
  // The last matching quote is the closing one, because a suffix is an identifier and holds no
  // quotes; escaped quotes inside the literal are thus harmless. In u8"ab"_x the quotes are at 2
  // and 5, so the suffix starts at 6.
  for (const unsigned char *p = text; p < end; p++)
    if (*p == quote)
      last = p;
  // last can't be null here: the first loop found this quote in the same range.
  return last + 1;
}
