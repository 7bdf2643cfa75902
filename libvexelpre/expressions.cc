// #if and #elif expressions: operands turned into values and reduced on an
// operator-precedence stack in the engine's precision, with C's promotion
// and overflow rules and the messages for every malformed expression.
#include "libvexelpre/cpp-internal.h"
#include "libvexelpre/cpp-literals.h"
#include "libvexelpre/macro-internal.h"

#include "libvexelpre/u128.h"
#include "support/must-alloc.h"

#include <cstdlib>
#include <cstring>

namespace {

#ifdef __SIZEOF_INT128__
// Evaluates #if and #elif conditions with an operator-precedence parser over the engine's
// op_stack. parse_if_expression reads tokens, stores operands through eval_token and lets reduce
// apply every stacked operator that binds tighter than the incoming one, with arith doing the
// sums. Values travel as two 64-bit halves, are computed in 128 bits and are cut back to the
// engine's precision. The skip_eval count marks operands that C does not evaluate, and pushes and
// reductions must raise and lower it in step. The parser also leaves a possible guard macro in
// mi_ind_cmacro.
typedef unsigned __int128 u128;
#else
// 32-bit targets (the driver that runs on Pelmora itself).
typedef vexelpre::u128 u128;
#endif

// Unary plus and minus, which are not token kinds here.
enum { OP_UPLUS = 27, OP_UMINUS = 28 };

// NO_L_OPERAND marks prefix operators and the open parenthesis. LEFT_ASSOC makes an equal-priority
// operator already on the stack reduce first, and CHECK_PROMOTION asks for a warning when mixed
// signedness changes a value.
enum { NO_L_OPERAND = 1, LEFT_ASSOC = 2, CHECK_PROMOTION = 4 };

struct operator_row {
  // A higher number binds tighter.
  unsigned char prio;
  unsigned char flags;
};

// Indexed directly by token kind, with the two unary codes in rows 27 and 28, so the rows must
// keep the order of the CPP_ constants. The low priority of the open parenthesis stops operators
// inside it from reducing past it until a close parenthesis or the end of the line arrives.
const operator_row optab[29] = {
    {0, 0},                                  // =
    {16, NO_L_OPERAND},                      // !
    {12, LEFT_ASSOC | CHECK_PROMOTION},      // >
    {12, LEFT_ASSOC | CHECK_PROMOTION},      // <
    {14, LEFT_ASSOC | CHECK_PROMOTION},      // +
    {14, LEFT_ASSOC | CHECK_PROMOTION},      // -
    {15, LEFT_ASSOC | CHECK_PROMOTION},      // *
    {15, LEFT_ASSOC | CHECK_PROMOTION},      // /
    {15, LEFT_ASSOC | CHECK_PROMOTION},      // %
    {9, LEFT_ASSOC | CHECK_PROMOTION},       // &
    {7, LEFT_ASSOC | CHECK_PROMOTION},       // |
    {8, LEFT_ASSOC | CHECK_PROMOTION},       // ^
    {13, LEFT_ASSOC},                        // >>
    {13, LEFT_ASSOC},                        // <<
    {16, NO_L_OPERAND},                      // ~
    {6, LEFT_ASSOC},                         // &&
    {5, LEFT_ASSOC},                         // ||
    {4, 0},                                  // ?
    {4, LEFT_ASSOC | CHECK_PROMOTION},       // :
    {4, LEFT_ASSOC},                         // ,
    {1, NO_L_OPERAND},                       // (
    {0, 0},                                  // )
    {0, 0},                                  // EOF
    {11, LEFT_ASSOC},                        // ==
    {11, LEFT_ASSOC},                        // !=
    {12, LEFT_ASSOC | CHECK_PROMOTION},      // >=
    {12, LEFT_ASSOC | CHECK_PROMOTION},      // <=
    {16, NO_L_OPERAND},                      // unary +
    {16, NO_L_OPERAND},                      // unary -
};

inline u128 to128(expression_value v) {
  return ((u128)v.high << 64) | v.low;
}
inline expression_value from128(u128 x, bool unsignedp, bool overflow) {
  expression_value v;
  v.high = (uint64_t)(x >> 64);
  v.low = (uint64_t)x;
  v.unsignedp = unsignedp;
  v.overflow = overflow;
  return v;
}
// A shift by 128 would be undefined, hence the separate case; a precision of 64 gives 64 one bits.
inline u128 mask_of(unsigned precision) {
  return precision >= 128 ? ~(u128)0 : (((u128)1 << precision) - 1);
}
inline bool zerop(expression_value v) { return !v.high && !v.low; }

}  // namespace

// The operator-stack entry.
struct expression_operator {
  const preprocessing_token *token;
  // The operand to the right of this entry's operator; the left operand is the value of the entry
  // below.
  expression_value value;
  // Starts as the operator's own position, and moves with the operand when a reduction stores its
  // result here.
  location_t loc;
  // A token kind or one of the two unary codes; the bottom entry holds CPP_EOF.
  int op;
};

expression_value value_from_u64(uint64_t v) { return from128(v, false, false); }

bool value_bit(expression_value v, unsigned bit) {
  return ((to128(v) >> bit) & 1) != 0;
}

expression_value value_trim(expression_value v, unsigned precision) {
  return from128(to128(v) & mask_of(precision), v.unsignedp, v.overflow);
}

// Sets *overflow but does not clear it, so a caller can gather the result over several steps. The
// returned value is cut to the precision.
expression_value value_multiply_unsigned(expression_value a,
                                         expression_value b,
                                         unsigned precision, bool *overflow) {
  u128 x = to128(a), y = to128(b);
  u128 p = x * y;
  // Dividing back exposes a product that wrapped at 128 bits. The next test catches one that fits
  // there but not in the precision: at 64 bits, 2^32 times 2^32 gives 0 with overflow.
  if (x && p / x != y)
    *overflow = true;
  if (p & ~mask_of(precision))
    *overflow = true;
  return from128(p & mask_of(precision), a.unsignedp, false);
}

expression_value value_add_unsigned(expression_value a, expression_value b,
                                    unsigned precision, bool *overflow) {
  u128 s = to128(a) + to128(b);
  // A sum smaller than an operand has carried out of 128 bits; otherwise bits above the precision
  // show the overflow. As in the multiplication, the flag is only ever set.
  if (s < to128(a) || (s & ~mask_of(precision)))
    *overflow = true;
  return from128(s & mask_of(precision), a.unsignedp, false);
}

// Copies the sign bit into all the higher bits of a signed value: at precision 32, 0xFFFFFFFF
// becomes 128 one bits. Unsigned values, and those with a clear sign bit, come back unchanged.
expression_value cpp_sign_extend(expression_value value, unsigned precision) {
  if (!value.unsignedp && precision < 128 && value_bit(value, precision - 1)) {
    u128 x = to128(value) | ~mask_of(precision);
    return from128(x, value.unsignedp, value.overflow);
  }
  return value;
}

namespace {

// Two's complement arithmetic on values whose bits above the precision are zero; make keeps that
// true for results. An operation is unsigned if either operand is, and then it wraps without
// reporting overflow.
struct arith {
  cpp_engine *engine;
  unsigned precision;
  u128 mask;

  explicit arith(cpp_engine *e)
      : engine(e), precision(CPP_OPTION(e, precision)),
        mask(mask_of(CPP_OPTION(e, precision))) {}

  bool negative(expression_value v) const {
    return !v.unsignedp && value_bit(v, precision - 1);
  }
  expression_value make(u128 x, bool unsignedp, bool overflow = false) const {
    return from128(x & mask, unsignedp, overflow);
  }
  // The most negative value is its own magnitude: at 8 bits 0x80 stays 0x80, which read as
  // unsigned is the right 128.
  u128 magnitude(expression_value v) const {
    return negative(v) ? (-to128(v)) & mask : to128(v);
  }

  expression_value negate(expression_value v) const {
    u128 x = to128(v);
    u128 r = (-x) & mask;
    // Apart from zero, just the most negative value equals its own negation, and its positive
    // counterpart cannot be represented.
    return make(r, v.unsignedp, !v.unsignedp && r == x && x != 0);
  }

  expression_value add(expression_value a, expression_value b,
                       bool subtract) const {
    bool u = a.unsignedp || b.unsignedp;
    u128 r = subtract ? to128(a) - to128(b) : to128(a) + to128(b);
    expression_value result = make(r, u);
    if (!u) {
      bool sa = negative(a), sb = negative(b), sr = negative(result);
      // Adding can overflow when the signs agree, subtracting when they differ; in both cases the
      // result's sign then departs from the left operand's. At 8 bits 0x7F + 1 gives 0x80, which
      // is negative, so it overflows.
      result.overflow = (subtract ? sa != sb : sa == sb) && sr != sa;
    }
    return result;
  }

  // Signed operands are multiplied as magnitudes and the sign is put back afterwards, so one
  // unsigned overflow test serves all sign combinations.
  expression_value multiply(expression_value a, expression_value b) const {
    bool u = a.unsignedp || b.unsignedp;
    if (u)
      return make(to128(a) * to128(b), true);
    bool na = negative(a), nb = negative(b);
    u128 x = magnitude(a), y = magnitude(b);
    u128 p = x * y;
    bool overflow = (x && p / x != y) || (p & ~mask);
    u128 r = p & mask;
    if (na != nb)
      r = (-r) & mask;
    expression_value result = make(r, false);
    // Catches a magnitude that fits the precision but lands on the sign bit. At 8 bits 16 * 8
    // gives 0x80 and overflows, while -16 * 8 gives the same bits and is a correct -128. Zero is
    // exempt because it has no sign.
    if (r && negative(result) != (na != nb))
      overflow = true;
    result.overflow = overflow;
    return result;
  }

  expression_value divide(expression_value a, expression_value b, int op,
                          location_t loc) const {
    bool u = a.unsignedp || b.unsignedp;
    bool na = !u && negative(a), nb = !u && negative(b);
    u128 x = u ? to128(a) : magnitude(a);
    u128 y = u ? to128(b) : magnitude(b);
    // In an unevaluated operand, as in "0 && 1/0", there is no message. Either way a placeholder
    // is returned and parsing goes on, so this error alone does not make the condition false.
    if (y == 0) {
      if (!engine->state.skip_eval)
        cpp_report_with_line(engine, CPP_DL_ERROR, loc, 0,
                             "division by zero in #if");
      return make(x, u);
    }
    if (op == CPP_DIV) {
      u128 q = x / y;
      if (na != nb)
        q = (-q) & mask;
      expression_value result = make(q, u);
      // The one failing signed quotient is the most negative value divided by -1, whose result is
      // one too large.
      if (!u && q && negative(result) != (na != nb))
        result.overflow = true;
      return result;
    }
    u128 r = x % y;
    // The remainder takes the dividend's sign, as in C: -7 % 2 is -1.
    if (na)
      r = (-r) & mask;
    return make(r, u);
  }

  expression_value shift_right(expression_value v, u128 n, bool huge) const {
    u128 x = to128(v);
    bool neg = negative(v);
    // Handled apart because every value bit is shifted out, leaving just copies of the sign, and
    // because a shift of 128 or more would be undefined.
    if (huge || n >= precision)
      return make(neg ? mask : 0, v.unsignedp);
    u128 r = x >> n;
    // Fills the vacated high bits with ones. At 8 bits 0xF0 >> 2 is 0x3C, and adding 0xC0 gives
    // 0xFC, which is -16 / 4 = -4.
    if (neg)
      r |= mask & ~(mask >> n);
    return make(r, v.unsignedp);
  }

  expression_value shift_left(expression_value v, u128 n, bool huge) const {
    u128 x = to128(v);
    if (huge || n >= precision)
      return make(0, v.unsignedp, !v.unsignedp && x != 0);
    expression_value result = make(x << n, v.unsignedp);
    if (!v.unsignedp) {
      // Shifting back reveals lost bits or a changed sign: at 8 bits 0x40 << 1 is 0x80, which
      // shifts back to 0xC0 rather than 0x40, so it overflows.
      expression_value back = shift_right(result, n, false);
      result.overflow = to128(back) != x;
    }
    return result;
  }

  expression_value shift(expression_value a, expression_value b,
                         int op) const {
    bool left = op == CPP_LSHIFT;
    u128 n;
    // A negative count shifts the other way by its magnitude, so 8 << -1 is 4.
    if (!b.unsignedp && negative(b)) {
      left = !left;
      n = magnitude(b);
    } else {
      n = to128(b);
    }
    bool huge = (n >> 64) != 0;
    return left ? shift_left(a, n, huge) : shift_right(a, n, huge);
  }

  // Works out "greater or equal" once and derives the four relations from it. The result is a
  // signed 0 or 1 whatever the operand types.
  expression_value compare(expression_value a, expression_value b,
                           int op) const {
    bool gte;
    bool u = a.unsignedp || b.unsignedp;
    // With different signs the left side is greater exactly when the right one is negative. With
    // equal signs, two's complement patterns order correctly as unsigned numbers.
    if (!u && negative(a) != negative(b))
      gte = negative(b);
    else
      gte = to128(a) >= to128(b);
    bool r;
    if (op == CPP_GREATER_EQ)
      r = gte;
    else if (op == CPP_LESS)
      r = !gte;
    else if (op == CPP_GREATER)
      r = gte && to128(a) != to128(b);
    else
      r = !gte || to128(a) == to128(b);
    return make(r, false);
  }
};

// Returns the first new entry, where the full stack's next element belongs; a stack of 20 grows to
// 60. The block may move, so pointers held into the old stack must be dropped.
expression_operator *expand_operator_stack(cpp_engine *engine) {
  size_t old = (size_t)(engine->op_limit - engine->op_stack);
  size_t size = old * 2 + 20;
  engine->op_stack = static_cast<expression_operator *>(
      must_realloc(engine->op_stack, size * sizeof(expression_operator)));
  engine->op_limit = engine->op_stack + size;
  return engine->op_stack + old;
}

// The spelling of a token for a message (on the unaligned buffer).
const char *token_as_text(cpp_engine *engine, const preprocessing_token *t) {
  return reinterpret_cast<const char *>(token_text(engine, t));
}

const char *operator_spelling(int op) {
  if (op == OP_UPLUS)
    return "+";
  if (op == OP_UMINUS)
    return "-";
  return token_kind_name(op, 0);
}

// A character constant's value, sign-extended from the width of the
// interpreter's value when its type is signed.
expression_value char_constant_value(cpp_engine *engine,
                                     const preprocessing_token *token) {
  unsigned chars;
  int unsignedp;
  cppchar_t c = cpp_character_constant_value(engine, token, &chars, &unsignedp);
  u128 value = c;
  // A signed constant with value 0xFFFFFFFF is first widened to -1 in 128 bits and then trimmed,
  // so at precision 64 it becomes 64 one bits, still -1.
  if (!unsignedp && (c & 0x80000000u))
    value |= ~(u128)0xFFFFFFFFu;
  return value_trim(from128(value, unsignedp != 0, false),
                    CPP_OPTION(engine, precision));
}

// Lets the macro code know that NODE was tested; false when a deferred
// definition turned out to be empty.  Until macro definitions exist the
// use is only recorded on the node.
bool notify_macro_use(cpp_engine *, identifier_node *node, location_t) {
  node->flags |= NODE_USED;
  return true;
}

bool node_is_defined(identifier_node *node) {
  return (node->type == NT_USER_MACRO || node->type == NT_BUILTIN_MACRO) &&
         !(node->flags & NODE_CONDITIONAL);
}

const preprocessing_token *next_nonpadding(cpp_engine *engine) {
  const preprocessing_token *t;
  do
    t = cpp_next_token(engine);
  while (t->kind == CPP_PADDING);
  return t;
}

// Called with "defined" already read. It takes the name and any parentheses itself, so the main
// loop counts the whole operand as one token. A malformed operand is reported and yields 0.
expression_value parse_defined(cpp_engine *engine) {
  identifier_node *node = nullptr;
  bool paren = false;
  // Remembered to tell whether the tokens come from a macro expansion, which is the case the
  // portability warning below is about.
  token_context *initial = engine->context;
  // The name must arrive unexpanded. Every path reaches the decrement at the end; an early return
  // here would leave expansion disabled.
  engine->state.prevent_expansion++;
  const preprocessing_token *token = next_nonpadding(engine);
  if (token->kind == CPP_OPEN_PAREN) {
    paren = true;
    token = next_nonpadding(engine);
  }
  if (token->kind == CPP_NAME) {
    node = token->val.ident.node;
    if (paren && next_nonpadding(engine)->kind != CPP_CLOSE_PAREN) {
      cpp_report(engine, CPP_DL_ERROR, "missing ')' after \"defined\"");
      node = nullptr;
    }
  } else {
    cpp_report(engine, CPP_DL_ERROR,
               "operator \"defined\" requires an identifier");
    if (token->flags & NAMED_OP) {
      // Clearing the flags on a copy makes the token spell as its symbol, so the message can show
      // both forms, such as "and" and "&&".
      preprocessing_token op = *token;
      op.flags = 0;
      cpp_report(engine, CPP_DL_ERROR,
                 "(\"%s\" is an alternative token for \"%s\" in C++)",
                 token_as_text(engine, token), token_as_text(engine, &op));
    }
  }
  expression_value result = from128(0, false, false);
  if (node) {
    if ((engine->context != initial || initial->prev) &&
        CPP_OPTION(engine, warn_expansion_to_defined))
      cpp_report_pedwarning(engine, CPP_W_EXPANSION_TO_DEFINED,
                            "this use of \"defined\" may not be portable");
    bool present = true;
    if (!(node->flags & NODE_USED))
      present = notify_macro_use(engine, node, token->location);
    if (node->type == NT_USER_MACRO && node->value.macro)
      node->value.macro->used = 1;
    // A tentative guard macro; parse_if_expression discards it unless the whole condition was
    // "!defined X".
    engine->mi_ind_cmacro = node;
    result.low = present && node_is_defined(node);
  }
  engine->state.prevent_expansion--;
  return result;
}

// Turns one operand into a value, reading further tokens for "defined" and for assertions.
// Operands it rejects are reported and count as 0, so later errors on the same line can still be
// found.
expression_value eval_token(cpp_engine *engine,
                            const preprocessing_token *token,
                            location_t loc) {
  expression_value result = from128(0, false, false);
  switch (token->kind) {
  case CPP_NUMBER: {
    unsigned temp = classify_number_token(engine, token, nullptr, loc);
    if (temp & CPP_N_USERDEF) {
      cpp_report(engine, CPP_DL_ERROR,
                 "user-defined literal in preprocessor expression");
    } else {
      switch (temp & CPP_N_CATEGORY) {
      case CPP_N_FLOATING:
        cpp_report_at(engine, CPP_DL_ERROR, loc,
                      "floating constant in preprocessor expression");
        break;
      case CPP_N_INTEGER:
        if (!(temp & CPP_N_IMAGINARY))
          return interpret_integer_token(engine, token, temp);
        cpp_report_at(engine, CPP_DL_ERROR, loc,
                      "imaginary number in preprocessor expression");
        break;
      default:
        break;
      }
    }
    return result;
  }
  case CPP_WCHAR:
  case CPP_CHAR:
  case CPP_CHAR16:
  case CPP_CHAR32:
  case CPP_UTF8CHAR:
    return char_constant_value(engine, token);
  case CPP_NAME:
    if (token->val.ident.node == engine->spec_nodes.n_defined)
      return parse_defined(engine);
    if (CPP_OPTION(engine, true_false) &&
        (token->val.ident.node == engine->spec_nodes.n_true ||
         token->val.ident.node == engine->spec_nodes.n_false)) {
      result.low = token->val.ident.node == engine->spec_nodes.n_true;
      return result;
    }
    // Any remaining identifier is 0, as the language requires. The warning is withheld where the
    // operand is not evaluated, as in "defined X && X > 2" with X undefined.
    if (CPP_OPTION(engine, warn_undef) && !engine->state.skip_eval) {
      annotated_location rich(engine->line_table, loc);
      cpp_report_warning_at(engine, CPP_W_UNDEF, &rich,
                            "\"%s\" is not defined, evaluates to 0",
                            token->val.ident.node->spelling);
    }
    return result;
  case CPP_HASH: {
    if (!engine->state.skipping) {
      annotated_location rich(engine->line_table, loc);
      if (CPP_PEDANTIC(engine))
        cpp_report_pedwarning_at(engine, CPP_W_NONE, &rich,
                                 "assertions are a VEXEL extension");
      else if (CPP_OPTION(engine, cpp_warn_deprecated))
        cpp_report_warning_at(engine, CPP_W_DEPRECATED, &rich,
                              "assertions are a deprecated extension");
    }
    int value = 0;
    test_assertion(engine, &value);
    result.low = (uint64_t)value;
    return result;
  }
  default:
    LINEMAP_CHECK_FAILED("eval_token");
  }
}

// Must run before the operator is applied, while both operands are still on the stack: the right
// one in op and the left one below it. For "-1 > 0u" the left operand is signed and negative, so
// it is the one reported.
void check_promotion(cpp_engine *engine, const expression_operator *op) {
  arith a(engine);
  if (op->value.unsignedp == op[-1].value.unsignedp)
    return;
  if (op->value.unsignedp) {
    if (a.negative(op[-1].value))
      cpp_report_with_line(engine, CPP_DL_WARNING, op[-1].loc, 0,
                           "the left operand of \"%s\" changes sign when "
                           "promoted",
                           operator_spelling(op->op));
  } else if (a.negative(op->value)) {
    cpp_report_with_line(engine, CPP_DL_WARNING, op->loc, 0,
                         "the right operand of \"%s\" changes sign when "
                         "promoted",
                         operator_spelling(op->op));
  }
}

// The result replaces the operand. Negation can set the overflow flag, while logical not gives a
// signed 0 or 1 even for an unsigned operand.
expression_value unary_op(cpp_engine *engine, expression_value v, int op) {
  arith a(engine);
  switch (op) {
  case OP_UPLUS:
    if (CPP_WTRADITIONAL(engine) && !engine->state.skip_eval)
      cpp_report_warning(engine, CPP_W_TRADITIONAL,
                         "traditional C rejects the unary plus operator");
    v.overflow = false;
    return v;
  case OP_UMINUS:
    return a.negate(v);
  case CPP_COMPL:
    return a.make(~to128(v), v.unsignedp);
  default:  // CPP_NOT
    return a.make(zerop(v), false);
  }
}

expression_value binary_op(cpp_engine *engine, expression_value lhs,
                           expression_value rhs, int op, location_t loc) {
  arith a(engine);
  switch (op) {
  case CPP_PLUS:
    return a.add(lhs, rhs, false);
  case CPP_MINUS:
    return a.add(lhs, rhs, true);
  case CPP_MULT:
    return a.multiply(lhs, rhs);
  case CPP_DIV:
  case CPP_MOD:
    return a.divide(lhs, rhs, op, loc);
  case CPP_LSHIFT:
  case CPP_RSHIFT:
    return a.shift(lhs, rhs, op);
  case CPP_GREATER:
  case CPP_LESS:
  case CPP_GREATER_EQ:
  case CPP_LESS_EQ:
    return a.compare(lhs, rhs, op);
  case CPP_EQ_EQ:
  case CPP_NOT_EQ: {
    // Comparing bit patterns is enough for any mix of signedness, because equal values have equal
    // bits once trimmed to the precision.
    bool eq = to128(lhs) == to128(rhs);
    return a.make(op == CPP_EQ_EQ ? eq : !eq, false);
  }
  case CPP_AND:
  case CPP_OR:
  case CPP_XOR: {
    u128 x = to128(lhs), y = to128(rhs);
    u128 r = op == CPP_AND ? x & y : op == CPP_OR ? x | y : x ^ y;
    return a.make(r, lhs.unsignedp || rhs.unsignedp);
  }
  default:  // CPP_COMMA
    // Before C99 a comma draws the pedantic warning wherever it stands; from C99 on, just where it
    // is evaluated.
    if (CPP_PEDANTIC(engine) &&
        (!CPP_OPTION(engine, c99) || !engine->state.skip_eval))
      cpp_report_pedwarning(engine, CPP_W_PEDANTIC,
                            "comma operator in operand of #if");
    return rhs;
  }
}

// Applies stacked operators until the incoming op binds at least as tightly as the top one.
// Returns the new top, or null once an error has been reported, so callers must replace their own
// pointer with the result.
expression_operator *reduce(cpp_engine *engine, expression_operator *top,
                            int op) {
  if (top->op <= CPP_EQ || top->op > OP_UMINUS) {
    cpp_report(engine, CPP_DL_ICE, "impossible operator '%u'",
               (unsigned)top->op);
    return nullptr;
  }
  // An open parenthesis starts a new subexpression, so nothing before it can be finished yet.
  if (op == CPP_OPEN_PAREN)
    return top;
  // Lowering a left-associative operator by one makes equals reduce first. In "1 - 2 - 3" the
  // second minus counts as 13 against the stacked 14, giving (1 - 2) - 3; a second "?" stays at 4
  // and groups to the right.
  int prio = optab[op].prio - ((optab[op].flags & LEFT_ASSOC) != 0);
  while (prio < optab[top->op].prio) {
    if (CPP_OPTION(engine, warn_num_sign_change) &&
        (optab[top->op].flags & CHECK_PROMOTION))
      check_promotion(engine, top);
    switch (top->op) {
    case OP_UPLUS:
    case OP_UMINUS:
    case CPP_NOT:
    case CPP_COMPL:
      // A prefix operator has no left operand, so the value slot below is free to take the result.
      top[-1].value = unary_op(engine, top->value, top->op);
      top[-1].loc = top->loc;
      break;
    case CPP_PLUS: case CPP_MINUS: case CPP_RSHIFT: case CPP_LSHIFT:
    case CPP_COMMA: case CPP_GREATER: case CPP_LESS: case CPP_GREATER_EQ:
    case CPP_LESS_EQ: case CPP_EQ_EQ: case CPP_NOT_EQ: case CPP_AND:
    case CPP_OR: case CPP_XOR: case CPP_MULT: case CPP_DIV: case CPP_MOD:
      top[-1].value =
          binary_op(engine, top[-1].value, top->value, top->op, top->loc);
      top[-1].loc = top->loc;
      break;
    case CPP_OR_OR:
      top--;
      // Takes back the increment made when "||" was pushed after a nonzero left operand; the test
      // must match the one in parse_if_expression or skip_eval drifts.
      if (!zerop(top->value))
        engine->state.skip_eval--;
      top->value = from128(!zerop(top->value) || !zerop(top[1].value), false,
                           false);
      top->loc = top[1].loc;
      continue;
    case CPP_AND_AND:
      top--;
      if (zerop(top->value))
        engine->state.skip_eval--;
      top->value = from128(!zerop(top->value) && !zerop(top[1].value), false,
                           false);
      top->loc = top[1].loc;
      // Skips the shared pop at the bottom of the loop, since top was already lowered in this
      // case.
      continue;
    case CPP_OPEN_PAREN:
      // Reached when everything inside the parenthesis is reduced. Any other incoming operator
      // with so low a priority, such as the end of the line, means it was not closed.
      if (op != CPP_CLOSE_PAREN) {
        cpp_report_with_line(engine, CPP_DL_ERROR, top->token->location, 0,
                             "missing ')' in expression");
        return nullptr;
      }
      top--;
      top->value = top[1].value;
      top->loc = top[1].loc;
      return top;
    case CPP_COLON:
      // Leaves top at the condition, with the middle operand in top[1] and the last in top[2]. For
      // a nonzero condition the last operand was being skipped, which ends here; for zero,
      // skipping ended when the colon was read.
      top -= 2;
      if (!zerop(top->value)) {
        engine->state.skip_eval--;
        top->value = top[1].value;
        top->loc = top[1].loc;
      } else {
        top->value = top[2].value;
        top->loc = top[2].loc;
      }
      // Both arms decide the type, even the one not chosen, so "1 ? -1 : 0u" yields the largest
      // unsigned value.
      top->value.unsignedp = top[1].value.unsignedp || top[2].value.unsignedp;
      continue;
    case CPP_QUERY:
      // The middle operand is complete or goes on after a comma, so the "?" must stay on the stack
      // until its colon is pushed.
      if (op == CPP_COMMA || op == CPP_COLON)
        return top;
      cpp_report(engine, CPP_DL_ERROR, "'?' without following ':'");
      return nullptr;
    default:
      cpp_report(engine, CPP_DL_ICE, "impossible operator '%u'",
                 (unsigned)top->op);
      return nullptr;
    }
    top--;
    // Overflow in an operand that is not evaluated is not an error.
    if (top->value.overflow && !engine->state.skip_eval)
      cpp_report(engine, CPP_DL_PEDWARN,
                 "integer overflow in preprocessor expression");
  }
  // A matching open parenthesis would have returned from inside the loop, so none is on the stack.
  if (op == CPP_CLOSE_PAREN) {
    cpp_report(engine, CPP_DL_ERROR, "missing '(' in expression");
    return nullptr;
  }
  return top;
}

}  // namespace

// Must run before the first condition is parsed. The limit points one past the last entry.
void init_expression_stack(cpp_engine *engine) {
  engine->op_stack = static_cast<expression_operator *>(
      must_malloc(20 * sizeof(expression_operator)));
  engine->op_limit = engine->op_stack + 20;
}

// Returns from the enclosing function, so it fits just functions that return bool and have an
// engine variable in scope.
#define SYNTAX_ERROR_AT(loc, ...)                                   \
  do {                                                              \
    cpp_report_with_line(engine, CPP_DL_ERROR, loc, 0, __VA_ARGS__); \
    return false;                                                   \
  } while (0)

// Returns whether the condition is true; syntax errors are reported and give false. The variable
// want_value alternates between expecting an operand and expecting an operator, which is what
// tells unary from binary plus and minus and detects missing operands.
bool parse_if_expression(cpp_engine *engine, bool is_if) {
  expression_operator *top = engine->op_stack;
  unsigned lex_count = 0;
  bool saw_leading_not = false, want_value = true;

  // Reset on entry because a condition abandoned on an error can leave the count raised.
  engine->state.skip_eval = 0;
  engine->mi_ind_cmacro = nullptr;
  // The bottom entry has priority 0, so no reduction passes it, and its value slot receives the
  // final result.
  top->op = CPP_EOF;
  top->token = nullptr;
  top->loc = 0;
  top->value = from128(0, false, false);

  for (;;) {
    expression_operator op;
    lex_count++;
    op.token = cpp_next_token(engine);
    op.op = op.token->kind;
    op.loc = op.token->location;
    op.value = from128(0, false, false);

    switch (op.op) {
    case CPP_NUMBER:
    case CPP_CHAR:
    case CPP_WCHAR:
    case CPP_CHAR16:
    case CPP_CHAR32:
    case CPP_UTF8CHAR:
    case CPP_NAME:
    case CPP_HASH:
      if (!want_value)
        SYNTAX_ERROR_AT(op.loc, "missing binary operator before token \"%s\"",
                        token_as_text(engine, op.token));
      want_value = false;
      // Stored beside the operator to its left; nothing is pushed until the next operator arrives.
      top->value = eval_token(engine, op.token, op.loc);
      continue;
    case CPP_NOT:
      saw_leading_not = lex_count == 1;
      break;
    case CPP_PLUS:
      if (want_value)
        op.op = OP_UPLUS;
      break;
    case CPP_MINUS:
      if (want_value)
        op.op = OP_UMINUS;
      break;
    case CPP_PADDING:
      // Padding must not count, or the token count test for "!defined X" at the end would fail.
      lex_count--;
      continue;
    default:
      // Guards the optab lookup below as well as rejecting tokens such as "=" and strings.
      if (op.op <= CPP_EQ || op.op > CPP_LESS_EQ)
        SYNTAX_ERROR_AT(op.loc,
                        "token \"%s\" is not valid in preprocessor "
                        "expressions",
                        token_as_text(engine, op.token));
      break;
    }

    if (optab[op.op].flags & NO_L_OPERAND) {
      if (!want_value)
        SYNTAX_ERROR_AT(op.loc, "missing binary operator before token \"%s\"",
                        token_as_text(engine, op.token));
    } else if (want_value) {
      if (op.op == CPP_CLOSE_PAREN && top->op == CPP_OPEN_PAREN)
        SYNTAX_ERROR_AT(op.loc, "missing expression between '(' and ')'");
      if (op.op == CPP_EOF && top->op == CPP_EOF)
        SYNTAX_ERROR_AT(op.loc, "%s with no expression",
                        is_if ? "#if" : "#elif");
      if (top->op != CPP_EOF && top->op != CPP_OPEN_PAREN)
        SYNTAX_ERROR_AT(op.loc, "operator '%s' has no right operand",
                        operator_spelling(top->op));
      else if (op.op == CPP_CLOSE_PAREN || op.op == CPP_EOF)
        ;  // the reduction reports the missing parenthesis
      else
        SYNTAX_ERROR_AT(op.loc, "operator '%s' has no left operand",
                        token_as_text(engine, op.token));
    }

    // Runs before the short-circuit tests below, because they need the finished left operand in
    // top->value.
    top = reduce(engine, top, op.op);
    if (!top)
      return false;
    if (op.op == CPP_EOF)
      break;

    switch (op.op) {
    case CPP_CLOSE_PAREN:
      // The parenthesised value is already in place and counts as an operand, so nothing is pushed
      // and an operator is expected next.
      continue;
    case CPP_OR_OR:
      // The left side decides the result, so the right side is parsed but not evaluated: "1 ||
      // 1/0" gives no division error.
      if (!zerop(top->value))
        engine->state.skip_eval++;
      break;
    case CPP_AND_AND:
    case CPP_QUERY:
      if (zerop(top->value))
        engine->state.skip_eval++;
      break;
    case CPP_COLON:
      if (top->op != CPP_QUERY)
        SYNTAX_ERROR_AT(op.loc, " ':' without preceding '?'");
      // The entry below the "?" holds the condition. If it is nonzero the last operand must be
      // skipped; if it is zero the middle one was, and that skipping ends here.
      if (!zerop(top[-1].value))
        engine->state.skip_eval++;
      else
        engine->state.skip_eval--;
      break;
    default:
      break;
    }

    want_value = true;
    // Growing can move the stack, so top is taken from the return value.
    if (++top == engine->op_limit)
      top = expand_operator_stack(engine);
    top->op = op.op;
    top->token = op.token;
    top->loc = op.loc;
    top->value = from128(0, false, false);
  }

  // In "!defined X" the loop counts three tokens: "!", "defined" and the end of the line, the name
  // having been read by parse_defined. The parenthesised form counts the same, while "!defined X
  // || Y" counts more and is no guard.
  if (engine->mi_ind_cmacro && !(saw_leading_not && lex_count == 3))
    engine->mi_ind_cmacro = nullptr;
  if (top != engine->op_stack) {
    cpp_report_with_line(engine, CPP_DL_ICE, top->loc, 0,
                         "unbalanced stack in %s", is_if ? "#if" : "#elif");
    return false;
  }
  return !zerop(top->value);
}
