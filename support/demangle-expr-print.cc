// The demangler's expression printer: unary, binary and ternary
// expressions, folds and designated initialisers inside decltype types,
// dimensions, noexcept specifications and template arguments.
#include "support/demangle-internal.h"

#include <cstring>

namespace {

using dc_t = demangle_component;
using pr_t = demangle_printer;

// Expression trees are turned back into C++ source text, with one entry point for each operand
// count. Each entry point checks the shape of its operand nodes before using them, or reports
// failure through demangle_print_fail. The binary and ternary printers first offer the node to the
// fold and member-initialiser printers, which return 1 when they have printed it and 0 to let
// ordinary printing go on. The two-letter operator code, not the printed text, picks nearly all
// the special cases.
const dc_t *L(const dc_t *dc) { return dc->u.ops.left; }
const dc_t *R(const dc_t *dc) { return dc->u.ops.right; }

const char *code_of(const dc_t *op) {
  return op && op->kind == comp_operator ? op->u.op.row->code() : nullptr;
}

bool code_is(const dc_t *op, const char *code) {
  const char *c = code_of(op);
  return c && std::strcmp(c, code) == 0;
}

// Number of arguments of an "sP" list, packs counted by their elements.
int count_arguments(pr_t *p, const dc_t *list) {
  int count = 0;
  for (const dc_t *a = list; a && a->kind == comp_template_arg_list; a = R(a)) {
    const dc_t *arg = L(a);
    if (!arg) continue;
    if (arg->kind == comp_pack_expansion) {
      const dc_t *pack = demangle_find_pack(p, L(arg), 0);
      // A pack that cannot be found adds nothing to the count.
      count += pack ? demangle_pack_length(pack) : 0;
    } else {
      ++count;
    }
  }
  return count;
}

// Null is accepted, so the value of an initialiser can be passed without a check.
bool is_member_init(const dc_t *dc) {
  if (!dc || (dc->kind != comp_binary_expr && dc->kind != comp_ternary_expr)) return false;
  return code_is(L(dc), "di") || code_is(L(dc), "dx") || code_is(L(dc), "dX");
}

}  // namespace

void demangle_print_unary_expr(pr_t *p, int options, const dc_t *dc) {
  const dc_t *op = L(dc);
  const dc_t *operand = R(dc);
  if (op->kind == comp_operator) {
    // Taking the address of a qualified function prints the name alone, as in &A::f, without the
    // parameter types held in the typed name.
    if (code_is(op, "ad") && operand->kind == comp_typed_name && L(operand) && R(operand) &&
        L(operand)->kind == comp_scoped_name && R(operand)->kind == comp_function_type)
      operand = L(operand);
    // The parser stores a postfix ++ or -- with its operand doubled in this node, so the operand
    // is printed before the operator, and only once.
    if (operand->kind == comp_binary_operands) {
      if (!L(operand)) {
        demangle_print_fail(p);
        return;
      }
      demangle_print_subexpression(p, options, L(operand));
      demangle_print_operator(p, options, op);
      return;
    }
    // The size of a pack is known by now, so the number itself is printed: a pack of three
    // elements gives 3.
    if (code_is(op, "sZ")) {
      const dc_t *pack = demangle_find_pack(p, operand, 0);
      demangle_append_number(p, pack ? demangle_pack_length(pack) : 0);
      return;
    }
    if (code_is(op, "sP")) {
      demangle_append_number(p, count_arguments(p, operand));
      return;
    }
    demangle_print_operator(p, options, op);
    // The global-scope prefix takes its operand bare, whereas a sizeof applied to a type needs
    // explicit parentheses.
    if (code_is(op, "gs")) {
      demangle_print_component(p, options, operand);
    } else if (code_is(op, "st")) {
      demangle_append_char(p, '(');
      demangle_print_component(p, options, operand);
      demangle_append_char(p, ')');
    } else {
      demangle_print_subexpression(p, options, operand);
    }
    return;
  }
  // The target type hangs below the operator node, giving output such as (int) followed by the
  // operand.
  if (op->kind == comp_cast) {
    demangle_append_char(p, '(');
    demangle_print_component(p, options, L(op));
    demangle_append_char(p, ')');
    demangle_print_subexpression(p, options, operand);
    return;
  }
  demangle_print_component(p, options, op);
  demangle_print_subexpression(p, options, operand);
}

void demangle_print_binary_expr(pr_t *p, int options, const dc_t *dc) {
  const dc_t *op = L(dc);
  const dc_t *operands = R(dc);
  // The code below follows both links without further checks, so an incomplete node has to stop
  // here.
  if (operands->kind != comp_binary_operands || !L(operands) || !R(operands)) {
    demangle_print_fail(p);
    return;
  }
  const char *code = code_of(op);
  // This matches the four named casts "dc", "cc", "rc" and "sc", whose left operand is the target
  // type; the result looks like static_cast<int>(x).
  if (code && code[1] == 'c' &&
      (code[0] == 'd' || code[0] == 'c' || code[0] == 'r' || code[0] == 's')) {
    demangle_print_operator(p, options, op);
    demangle_append_char(p, '<');
    demangle_print_component(p, options, L(operands));
    demangle_append_string(p, ">(");
    demangle_print_component(p, options, R(operands));
    demangle_append_char(p, ')');
    return;
  }
  // In these forms the left operand is an operator, a field name or an index, so they must be
  // taken out before the ordinary infix printing.
  if (demangle_print_fold(p, options, dc) || demangle_print_member_init(p, options, dc)) return;
  // A bare > inside template arguments would read as the end of the argument list, so the whole
  // comparison is put in parentheses.
  bool wrap = op->kind == comp_operator && std::strcmp(op->u.op.row->text(), ">") == 0;
  if (wrap) demangle_append_char(p, '(');
  const dc_t *first = L(operands);
  // For a call of a function with a known type only its name is printed; otherwise the parameter
  // types would appear between the name and the arguments.
  if (code_is(op, "cl") && first->kind == comp_typed_name) {
    if (!R(first) || R(first)->kind != comp_function_type) {
      demangle_print_fail(p);
      return;
    }
    demangle_print_component(p, options, L(first));
  } else {
    demangle_print_subexpression(p, options, first);
  }
  if (code_is(op, "ix")) {
    demangle_append_char(p, '[');
    demangle_print_component(p, options, R(operands));
    demangle_append_char(p, ']');
  } else {
    // A call has no infix operator text: the argument list follows the callee directly.
    if (!code_is(op, "cl")) demangle_print_operator(p, options, op);
    demangle_print_subexpression(p, options, R(operands));
  }
  if (wrap) demangle_append_char(p, ')');
}

void demangle_print_ternary_expr(pr_t *p, int options, const dc_t *dc) {
  const dc_t *op = L(dc);
  const dc_t *first = R(dc);
  // The last link, the right side of the rest node, is not required, because a new expression
  // without an initialiser leaves it null.
  if (first->kind != comp_ternary_first || !L(first) || !R(first) ||
      R(first)->kind != comp_ternary_rest || !L(R(first))) {
    demangle_print_fail(p);
    return;
  }
  if (demangle_print_fold(p, options, dc) || demangle_print_member_init(p, options, dc)) return;
  const dc_t *rest = R(first);
  if (code_is(op, "qu")) {
    demangle_print_subexpression(p, options, L(first));
    demangle_print_operator(p, options, op);
    demangle_print_subexpression(p, options, L(rest));
    demangle_append_string(p, " : ");
    demangle_print_subexpression(p, options, R(rest));
    return;
  }
  // With the conditional, the folds and the range initialiser dealt with above, the three-operand
  // codes left from the parser are the two forms of new.
  demangle_append_string(p, "new ");
  const dc_t *placement = L(first);
  // The parser gives an empty placement list as a parameter list with a null left side; printing
  // it would put a needless pair of parentheses after new.
  if (placement->kind != comp_parameter_list || L(placement)) {
    demangle_print_subexpression(p, options, placement);
    demangle_append_char(p, ' ');
  }
  demangle_print_component(p, options, L(rest));
  if (R(rest)) demangle_print_subexpression(p, options, R(rest));
}

int demangle_print_fold(pr_t *p, int options, const dc_t *dc) {
  const char *code = code_of(L(dc));
  if (!code || code[0] != 'f') return 0;
  int hold = p->pack_index;
  // The pack index is set to -1 while the fold's operands print and is restored at the end, so an
  // expansion around the fold carries on at its own element.
  p->pack_index = -1;
  const dc_t *operands = R(dc);
  if (dc->kind == comp_binary_expr && (code[1] == 'l' || code[1] == 'r')) {
    const dc_t *op = L(operands);
    // For + and an operand x, "fl" prints (...+x) and "fr" prints (x+...).
    if (code[1] == 'l') {
      demangle_append_string(p, "(...");
      demangle_print_operator(p, options, op);
      demangle_print_subexpression(p, options, R(operands));
      demangle_append_char(p, ')');
    } else {
      demangle_append_char(p, '(');
      demangle_print_subexpression(p, options, R(operands));
      demangle_print_operator(p, options, op);
      demangle_append_string(p, "...)");
    }
  } else if (dc->kind == comp_ternary_expr && (code[1] == 'L' || code[1] == 'R')) {
    // Both codes print alike, as (a+...+b), because the tree already holds the operands in source
    // order.
    const dc_t *op = L(operands);
    const dc_t *rest = R(operands);
    demangle_append_char(p, '(');
    demangle_print_subexpression(p, options, L(rest));
    demangle_print_operator(p, options, op);
    demangle_append_string(p, "...");
    demangle_print_operator(p, options, op);
    demangle_print_subexpression(p, options, R(rest));
    demangle_append_char(p, ')');
  }
  p->pack_index = hold;
  return 1;
}

int demangle_print_member_init(pr_t *p, int options, const dc_t *dc) {
  if (!is_member_init(dc)) return 0;
  const char *code = code_of(L(dc));
  const dc_t *operands = R(dc);
  const dc_t *value;
  // The test on the kind guarantees a non-null code of "di", "dx" or "dX", so the second letter is
  // enough: a field prints as .a, an index as [2] and a range as [1 ... 3].
  if (code[1] == 'i') {
    demangle_append_char(p, '.');
    demangle_print_component(p, options, L(operands));
    value = R(operands);
  } else if (code[1] == 'x') {
    demangle_append_char(p, '[');
    demangle_print_component(p, options, L(operands));
    demangle_append_char(p, ']');
    value = R(operands);
  } else {
    const dc_t *rest = R(operands);
    demangle_append_char(p, '[');
    demangle_print_component(p, options, L(operands));
    demangle_append_string(p, " ... ");
    demangle_print_component(p, options, L(rest));
    demangle_append_char(p, ']');
    value = R(rest);
  }
  // Nested designators run together, so an initialiser inside another prints as .a.b=1, with the
  // equals sign only before the innermost value.
  if (is_member_init(value)) {
    demangle_print_component(p, options, value);
  } else {
    demangle_append_char(p, '=');
    demangle_print_subexpression(p, options, value);
  }
  return 1;
}
