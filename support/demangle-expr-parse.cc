// The demangler's expression parser: the expressions inside decltype types,
// array and vector dimensions, noexcept specifications and template
// arguments, built into the expression components of the tree.
#include "support/demangle-internal.h"

#include <climits>
#include <cstring>

namespace {

using ps_t = demangle_parse_state;
using dc_t = demangle_component;

// A recursive-descent parser turns mangled expression codes into component trees.
// demangle_parse_expression looks at the next one or two characters and hands over to a
// specialised routine, with operator codes as the fallback. Operands come back to it through
// parse_operand, which marks the state as being inside an expression. Failure is a null result
// passed upwards. Operators with two or three operands are stored as a chain of nodes, a layout
// that the expression printer depends on.
dc_t *make(ps_t *ps, demangle_comp_kind kind, dc_t *left, dc_t *right) {
  return demangle_make_component(ps, kind, left, right);
}

bool code_is(const dc_t *op, const char *code) {
  return op->kind == comp_operator && std::strcmp(op->u.op.row->code(), code) == 0;
}

// The old flag is saved and put back, on failure too, so a nested operand does not clear the mark
// for the expression around it.
dc_t *parse_operand(ps_t *ps) {
  int hold = ps->in_expression;
  ps->in_expression = 1;
  dc_t *dc = demangle_parse_expression(ps);
  ps->in_expression = hold;
  return dc;
}

// Index 0 stands for "fpT", and real parameters count from 1: "fp_" gives 1, "fp0_" gives 2 and
// "fp3_" gives 5.
dc_t *parse_function_param(ps_t *ps) {
  demangle_advance(ps, 2);  // "fp"
  long index;
  if (demangle_check_char(ps, 'T')) {
    index = 0;
  } else if (demangle_check_char(ps, '_')) {
    index = 1;
  } else {
    if (demangle_peek(ps) == 'n' || !demangle_is_digit(demangle_peek(ps))) return nullptr;
    int n = demangle_parse_number(ps);
    // The largest n let through is INT_MAX - 2, so n + 2 is at most INT_MAX.
    if (n < 0 || n >= INT_MAX - 1 || !demangle_check_char(ps, '_')) return nullptr;
    index = static_cast<long>(n) + 2;
  }
  // The component is taken straight from the fixed array, so the capacity must be checked first.
  // Clearing it leaves no stale union contents behind the number.
  if (ps->components_used >= ps->components_capacity) return nullptr;
  dc_t *dc = &ps->components[ps->components_used++];
  std::memset(dc, 0, sizeof *dc);
  dc->kind = comp_function_param;
  dc->u.number.value = index;
  return dc;
}

// "sr": the qualifier as a prefix (newer reading) or as a type (older
// reading), then the unqualified name it scopes.
dc_t *parse_unresolved_name(ps_t *ps) {
  demangle_advance(ps, 2);
  char c = demangle_peek(ps);
  dc_t *qualifier;
  // A mode of 0 forces the older reading, where a type follows. Otherwise the next character
  // decides, and -1 records in the state that the newer reading was taken; being non-zero, it
  // keeps that reading open for later names.
  if (ps->unresolved_mode != 0 &&
      (demangle_is_digit(c) || demangle_is_lower(c) || c == 'C' || c == 'L' || c == 'U')) {
    ps->unresolved_mode = -1;
    qualifier = nullptr;
    // Each pass wraps what has been read so far, so the qualifier grows from the outside in. In
    // "sr1A1BE1c" the loop reads A, then B inside A, stops at "E", and c is then read with that
    // qualifier.
    for (;;) {
      c = demangle_peek(ps);
      if (c == 'E' || c == '\0') break;
      dc_t *dc;
      if (c == 'I') {
        // Template arguments apply to the name before them, so they cannot open a prefix.
        if (!qualifier) return nullptr;
        dc = make(ps, comp_template, qualifier, demangle_parse_template_args(ps));
      } else {
        dc = demangle_parse_unqualified_name(ps, qualifier, nullptr);
      }
      if (!dc) return nullptr;
      qualifier = dc;
    }
    demangle_check_char(ps, 'E');
    if (!qualifier) return nullptr;
  } else {
    qualifier = demangle_parse_type(ps);
    if (!qualifier) return nullptr;
  }
  dc_t *name = demangle_parse_unqualified_name(ps, qualifier, nullptr);
  if (name && demangle_peek(ps) == 'I')
    name = make(ps, comp_template, name, demangle_parse_template_args(ps));
  return name;
}

// The operator code is followed by placement arguments up to "_", the type, and then "E" for no
// initialiser, "pi" with a parenthesised list, or "il" with a braced one. After "nw", the input
// "_iE" gives an empty placement list, the type int and a null initialiser.
dc_t *parse_new_expression(ps_t *ps, dc_t *op) {
  dc_t *placement = demangle_parse_expression_list(ps, '_');
  if (!placement) return nullptr;
  dc_t *type = demangle_parse_type(ps);
  if (!type) return nullptr;
  dc_t *init = nullptr;
  if (demangle_check_char(ps, 'E')) {
    init = nullptr;
  } else if (demangle_peek(ps) == 'p' && demangle_peek_next(ps) == 'i') {
    demangle_advance(ps, 2);
    init = demangle_parse_expression_list(ps, 'E');
    if (!init) return nullptr;
  } else if (demangle_peek(ps) == 'i' && demangle_peek_next(ps) == 'l') {
    // The "il" is left unread here, because the general expression parser uses it to recognise the
    // braced list.
    init = parse_operand(ps);
    if (!init) return nullptr;
  } else {
    return nullptr;
  }
  return make(ps, comp_ternary_expr, op,
              make(ps, comp_ternary_first, placement, make(ps, comp_ternary_rest, type, init)));
}

dc_t *parse_operator_expression(ps_t *ps) {
  dc_t *op = demangle_parse_operator_name(ps);
  if (!op) return nullptr;
  if (op->kind == comp_vendor_operator) {
    if (op->u.vendor_op.operands == 0) return make(ps, comp_nullary_expr, op, nullptr);
    if (op->u.vendor_op.operands == 1)
      return make(ps, comp_unary_expr, op, parse_operand(ps));
    return nullptr;
  }
  if (op->kind == comp_cast) {
    dc_t *operand;
    // An underscore announces a list of arguments ending in "E", which may be empty or hold
    // several; without it exactly one operand follows.
    if (demangle_check_char(ps, '_'))
      operand = demangle_parse_expression_list(ps, 'E');
    else
      operand = parse_operand(ps);
    return make(ps, comp_unary_expr, op, operand);
  }
  if (op->kind != comp_operator) return nullptr;
  // The operand here is a type, not an expression, so this must be settled before the operand
  // count sends it to parse_operand.
  if (code_is(op, "st")) return make(ps, comp_unary_expr, op, demangle_parse_type(ps));
  const char *code = op->u.op.row->code();
  switch (op->u.op.row->operands) {
    case 0:
      return make(ps, comp_nullary_expr, op, nullptr);
    case 1: {
      bool incdec = code_is(op, "pp") || code_is(op, "mm");
      // The underscore marks the prefix form: "pp_" and an operand is ++x, while "pp" directly
      // followed by the operand is x++.
      if (incdec && demangle_check_char(ps, '_'))
        return make(ps, comp_unary_expr, op, parse_operand(ps));
      if (incdec) {
        // The postfix form: the operand held twice marks it.
        dc_t *operand = parse_operand(ps);
        return make(ps, comp_unary_expr, op, make(ps, comp_binary_operands, operand, operand));
      }
      // This operand is a run of template arguments, which the printer counts instead of printing.
      if (code_is(op, "sP"))
        return make(ps, comp_unary_expr, op, demangle_parse_template_arg_run(ps));
      return make(ps, comp_unary_expr, op, parse_operand(ps));
    }
    case 2: {
      dc_t *left;
      // The left operand is not always an expression: named casts have their target type there,
      // folds the operator being folded, and "di" the name of the field.
      if (code_is(op, "dc") || code_is(op, "sc") || code_is(op, "cc") || code_is(op, "rc"))
        left = demangle_parse_type(ps);
      else if (code_is(op, "fl") || code_is(op, "fr"))
        left = demangle_parse_operator_name(ps);
      else if (code_is(op, "di"))
        left = demangle_parse_unqualified_name(ps, nullptr, nullptr);
      else
        left = parse_operand(ps);
      if (!left) return nullptr;
      dc_t *right;
      // The callee has been read as the left operand, and the arguments run up to "E". In
      // "clfp_fp0_E" the first parameter is called with the second as its argument.
      if (code_is(op, "cl")) {
        right = demangle_parse_expression_list(ps, 'E');
      } else if (code_is(op, "dt") || code_is(op, "pt")) {
        // The right side of a member access is normally a plain name with optional template
        // arguments. A leading "gs" or "sr" begins a qualified name, which only the expression
        // parser can read.
        char c = demangle_peek(ps), n = demangle_peek_next(ps);
        if ((c == 'g' && n == 's') || (c == 's' && n == 'r')) {
          right = parse_operand(ps);
        } else {
          right = demangle_parse_unqualified_name(ps, nullptr, nullptr);
          if (right && demangle_peek(ps) == 'I')
            right = make(ps, comp_template, right, demangle_parse_template_args(ps));
        }
      } else {
        right = parse_operand(ps);
      }
      return make(ps, comp_binary_expr, op, make(ps, comp_binary_operands, left, right));
    }
    case 3: {
      if (code[0] == 'n' && (code[1] == 'w' || code[1] == 'a')) return parse_new_expression(ps, op);
      dc_t *first, *second, *third;
      if (code_is(op, "qu") || code_is(op, "dX")) {
        first = parse_operand(ps);
        second = first ? parse_operand(ps) : nullptr;
        third = second ? parse_operand(ps) : nullptr;
      } else if (code_is(op, "fL") || code_is(op, "fR")) {
        // A fold with an initial value keeps its operator first, then the two operands in the
        // order they are written.
        first = demangle_parse_operator_name(ps);
        second = first ? parse_operand(ps) : nullptr;
        third = second ? parse_operand(ps) : nullptr;
      } else {
        return nullptr;
      }
      // Each operand is parsed only if the one before it succeeded, so this one test covers a
      // failure in any of the three.
      if (!third) return nullptr;
      return make(ps, comp_ternary_expr, op,
                  make(ps, comp_ternary_first, first, make(ps, comp_ternary_rest, second, third)));
    }
    default:
      return nullptr;
  }
}

}  // namespace

dc_t *demangle_parse_expression(ps_t *ps) {
  // Operands re-enter this function, so nested input means nested calls; when the guard refuses a
  // level, the whole expression fails.
  demangle_depth_guard guard(ps);
  if (!guard.ok) return nullptr;
  char c = demangle_peek(ps);
  char n = demangle_peek_next(ps);
  if (c == 'L') return demangle_parse_literal(ps);
  if (c == 'T') return demangle_parse_template_param(ps);
  if (c == 'f' && n == 'p') return parse_function_param(ps);
  if ((c == 'o' && n == 'n') || demangle_is_digit(c)) {
    dc_t *name = demangle_parse_unqualified_name(ps, nullptr, nullptr);
    if (name && demangle_peek(ps) == 'I')
      name = make(ps, comp_template, name, demangle_parse_template_args(ps));
    return name;
  }
  if (c == 's' && n == 'r') return parse_unresolved_name(ps);
  if (c == 's' && n == 'p') {
    demangle_advance(ps, 2);
    return make(ps, comp_pack_expansion, parse_operand(ps), nullptr);
  }
  // "tl" names the type before the braces and "il" has none, so a null left side marks an untyped
  // list.
  if ((c == 't' || c == 'i') && n == 'l') {
    demangle_advance(ps, 2);
    dc_t *type = nullptr;
    if (c == 't') {
      type = demangle_parse_type(ps);
      if (!type) return nullptr;
    }
    if (ps->input_end - ps->cursor < 2) return nullptr;
    return make(ps, comp_init_list, type, demangle_parse_expression_list(ps, 'E'));
  }
  if (c == 'u') {
    demangle_advance(ps, 1);
    dc_t *name = demangle_parse_source_name(ps);
    if (!name) return nullptr;
    return make(ps, comp_vendor_expr, name, demangle_parse_template_arg_run(ps));
  }
  // The codes handled above are not ordinary operators and had to be tested first; whatever
  // remains must begin with an operator name.
  return parse_operator_expression(ps);
}

// The terminator is consumed here: 'E' for most lists, '_' for the placement part of new. An empty
// list still yields a node, with both sides null, so callers can tell it from a failure.
dc_t *demangle_parse_expression_list(ps_t *ps, char terminator) {
  if (demangle_check_char(ps, terminator)) return make(ps, comp_parameter_list, nullptr, nullptr);
  dc_t *list = nullptr;
  // tail addresses the right link of the last node, so elements are appended in source order
  // without walking the list.
  dc_t **tail = &list;
  do {
    dc_t *expr = parse_operand(ps);
    if (!expr) return nullptr;
    *tail = make(ps, comp_parameter_list, expr, nullptr);
    if (!*tail) return nullptr;
    tail = &(*tail)->u.ops.right;
  } while (demangle_peek(ps) != terminator && demangle_peek(ps) != '\0');
  // The loop also stops at the end of the input, and a list cut off that way is rejected.
  if (!demangle_check_char(ps, terminator)) return nullptr;
  return list;
}
