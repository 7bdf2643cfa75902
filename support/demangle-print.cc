// The demangler's printer of names and types: walks the component tree and
// hands the declaration text to a sink through a 256-byte buffer.  Types
// print inside out: pointers, references, qualifiers, arrays and function
// types wait on the modifier stack until the declarator syntax places them.
#include "support/demangle-internal.h"

#include <alloca.h>
#include <cstdio>
#include <cstring>

namespace {

using dc_t = demangle_component;
using pr_t = demangle_printer;
using mod_t = demangle_modifier_entry;
using tpl_t = demangle_template_entry;

const dc_t *L(const dc_t *dc) { return dc->u.ops.left; }
const dc_t *R(const dc_t *dc) { return dc->u.ops.right; }

// The terminator goes at buffer[length], so length may be at most 255 in the 256-byte buffer;
// room_for_more keeps to that by flushing while the terminator's byte is still free. flush_count
// lets print_list tell a length that restarted from zero from one that never moved.
void flush(pr_t *p) {
  p->buffer[p->length] = '\0';
  p->sink(p->buffer, p->length, p->sink_arg);
  p->length = 0;
  ++p->flush_count;
}

bool is_cv_kind(demangle_comp_kind k) {
  return k == comp_restrict || k == comp_volatile || k == comp_const;
}

void demangle_print_function_type(pr_t *p, int options, const dc_t *dc, mod_t *mods);
void demangle_print_array_type(pr_t *p, int options, const dc_t *dc, mod_t *mods);
void demangle_print_modifier(pr_t *p, int options, const dc_t *mod);

// Walks from the newest entry to the oldest, which is the declarator from the inside out. The
// printed mark makes a later walk pass over what an earlier one wrote.
// demangle_print_function_type relies on this with two walks: suffix 0 passes over member function
// qualifiers without marking them, and suffix 1 then places them after the parameters, as in
// f(int) const.
void demangle_print_modifier_list(pr_t *p, int options, mod_t *mods, int suffix) {
  for (mod_t *m = mods; m; m = m->next) {
    if (p->failed) return;
    if (m->printed) continue;
    if (!suffix && demangle_is_member_fn_qualifier(m->mod)) continue;
    m->printed = 1;
    // An entry prints under the template scope that was current when it was pushed. By now the
    // printer may be inside another scope, where the same parameter index would select a different
    // argument.
    tpl_t *hold_templates = p->templates;
    p->templates = m->templates;
    const dc_t *mod = m->mod;
    // A function or array entry encloses the rest of the declarator, so its printer takes over the
    // entries from m->next on and this walk ends.
    if (mod->kind == comp_function_type) {
      demangle_print_function_type(p, options, mod, m->next);
      p->templates = hold_templates;
      return;
    }
    if (mod->kind == comp_array_type) {
      demangle_print_array_type(p, options, mod, m->next);
      p->templates = hold_templates;
      return;
    }
    if (mod->kind == comp_local_name) {
      // The enclosing function prints with an empty stack; otherwise its own function type would
      // take the pending entries into its declarator.
      mod_t *hold_mods = p->modifiers;
      p->modifiers = nullptr;
      demangle_print_component(p, options, L(mod));
      p->modifiers = hold_mods;
      demangle_append_string(p, (options & DEMANGLE_JAVA_STYLE) ? "." : "::");
      // Qualifiers around the entity were stacked by print_typed_name as entries of their own.
      // They are stripped here so that they appear once, after the parameter list.
      const dc_t *entity = R(mod);
      if (entity && entity->kind == comp_default_arg) {
        demangle_append_string(p, "{default arg#");
        // Default argument numbers count from zero in the tree, so 0 prints as {default arg#1}::.
        demangle_append_number(p, entity->u.default_arg.number + 1);
        demangle_append_string(p, "}::");
        entity = entity->u.default_arg.entity;
      }
      while (demangle_is_member_fn_qualifier(entity)) entity = L(entity);
      demangle_print_component(p, options, entity);
      p->templates = hold_templates;
      return;
    }
    demangle_print_modifier(p, options, mod);
    p->templates = hold_templates;
  }
}

void demangle_print_modifier(pr_t *p, int options, const dc_t *mod) {
  switch (mod->kind) {
    case comp_restrict:
    case comp_restrict_this:
      demangle_append_string(p, " restrict");
      return;
    case comp_volatile:
    case comp_volatile_this:
      demangle_append_string(p, " volatile");
      return;
    case comp_const:
    case comp_const_this:
      demangle_append_string(p, " const");
      return;
    case comp_transaction_safe:
      demangle_append_string(p, " transaction_safe");
      return;
    case comp_noexcept:
    case comp_throw_spec:
      demangle_append_string(p, mod->kind == comp_noexcept ? " noexcept" : " throw");
      // The operand is optional: without one a bare noexcept prints, with one noexcept(...).
      if (R(mod)) {
        demangle_append_char(p, '(');
        demangle_print_component(p, options, R(mod));
        demangle_append_char(p, ')');
      }
      return;
    case comp_ref_qualifier:
      demangle_append_string(p, " &");
      return;
    case comp_rvalue_ref_qualifier:
      demangle_append_string(p, " &&");
      return;
    case comp_vendor_qualifier:
      demangle_append_char(p, ' ');
      demangle_print_component(p, options, R(mod));
      return;
    // Java has no pointer syntax, so in that style the entry counts as printed but writes nothing.
    case comp_pointer:
      if (!(options & DEMANGLE_JAVA_STYLE)) demangle_append_char(p, '*');
      return;
    case comp_reference:
      demangle_append_char(p, '&');
      return;
    case comp_rvalue_reference:
      demangle_append_string(p, "&&");
      return;
    case comp_complex:
      demangle_append_string(p, " _Complex");
      return;
    case comp_imaginary:
      demangle_append_string(p, " _Imaginary");
      return;
    case comp_member_pointer:
      // Gives int A::* after a type, but (A::* with no gap when a function type has just opened
      // its parenthesis.
      if (p->last_char != '(') demangle_append_char(p, ' ');
      demangle_print_component(p, options, L(mod));
      demangle_append_string(p, "::*");
      return;
    case comp_vector_type:
      demangle_append_string(p, " __vector(");
      demangle_print_component(p, options, L(mod));
      demangle_append_char(p, ')');
      return;
    case comp_typed_name:
      demangle_print_component(p, options, L(mod));
      return;
    // Declared names wait on the stack too, pushed by print_typed_name, and come out here as
    // ordinary components.
    default:
      demangle_print_component(p, options, mod);
      return;
  }
}

// Prints everything but the return type: the pending modifiers, the parameters, then the member
// function qualifiers. For a pointer to a function taking char and returning int,
// print_function_type_node has written "int "; the pointer in mods then asks for a parenthesis,
// the first walk writes the star, and the result is int (*)(char).
void demangle_print_function_type(pr_t *p, int options, const dc_t *dc, mod_t *mods) {
  bool need_paren = false, need_space = false;
  // A pointer, reference or qualifier applied to the function itself must be bound ahead of the
  // parameters, or int (*)(char) would read as a function returning int*. Names and member
  // function qualifiers settle nothing, so the scan moves past them; an entry already printed ends
  // it.
  for (mod_t *m = mods; m; m = m->next) {
    if (m->printed) break;
    demangle_comp_kind k = m->mod->kind;
    if (k == comp_pointer || k == comp_reference || k == comp_rvalue_reference) {
      need_paren = true;
      break;
    }
    if (is_cv_kind(k) || k == comp_vendor_qualifier || k == comp_complex ||
        k == comp_imaginary || k == comp_member_pointer) {
      need_paren = need_space = true;
      break;
    }
  }
  if (need_paren) {
    // For a plain pointer or reference no space goes after '(' or '*', which keeps nested
    // declarators tight; the check for a preceding space avoids doubling the one written after the
    // return type.
    if (!need_space && p->last_char != '(' && p->last_char != '*') need_space = true;
    if (need_space && p->last_char != ' ') demangle_append_char(p, ' ');
    demangle_append_char(p, '(');
  }
  // The pending entries now travel in mods alone. With the printer's own stack empty, a
  // parameter's type cannot take the modifiers of the function around it.
  mod_t *hold = p->modifiers;
  p->modifiers = nullptr;
  demangle_print_modifier_list(p, options, mods, 0);
  if (need_paren) demangle_append_char(p, ')');
  demangle_append_char(p, '(');
  if (R(dc)) demangle_print_component(p, options, R(dc));
  demangle_append_char(p, ')');
  demangle_print_modifier_list(p, options, mods, 1);
  p->modifiers = hold;
}

// Pending modifiers print before this array's own bound. For an array of 2 arrays of 3 int, the
// inner array gets here with the outer one in mods: the outer prints " [2]" first and the inner
// adds "[3]" without a space, giving int [2][3]. A pending pointer gives int (*) [3] instead,
// since without the parenthesis it would read as an array of pointers.
void demangle_print_array_type(pr_t *p, int options, const dc_t *dc, mod_t *mods) {
  bool need_space = true;
  mod_t *first = mods;
  while (first && first->printed) first = first->next;
  if (first) {
    if (first->mod->kind == comp_array_type) {
      need_space = false;
      demangle_print_modifier_list(p, options, mods, 0);
    } else {
      demangle_append_string(p, " (");
      demangle_print_modifier_list(p, options, mods, 0);
      demangle_append_char(p, ')');
    }
  }
  if (need_space) demangle_append_char(p, ' ');
  demangle_append_char(p, '[');
  if (L(dc)) demangle_print_component(p, options, L(dc));
  demangle_append_char(p, ']');
}

void print_function_type_node(pr_t *p, int options, const dc_t *dc) {
  // Both flags concern this function type alone. Clearing them lets a function type inside the
  // return type or the parameters print its own return type in the usual place.
  int inner = options & ~(DEMANGLE_RETURN_AFTER | DEMANGLE_NO_RETURN);
  if (options & DEMANGLE_RETURN_AFTER) {
    demangle_print_function_type(p, inner, dc, p->modifiers);
    if (L(dc)) demangle_print_component(p, inner, L(dc));
    return;
  }
  if (L(dc) && !(options & DEMANGLE_NO_RETURN)) {
    // The function waits on the stack while its return type prints, because a return type that is
    // itself a function pointer has to wrap around it. With f taking long and returning a pointer
    // to int(char), the inner function type meets the star and then this entry, and the text
    // becomes int (*f(long))(char).
    mod_t entry = {p->modifiers, dc, 0, p->templates};
    p->modifiers = &entry;
    demangle_print_component(p, inner, L(dc));
    p->modifiers = entry.next;
    // The return type's declarator has already placed this function, parameters included, so
    // printing it again would duplicate it.
    if (entry.printed) return;
    demangle_append_char(p, ' ');
  }
  demangle_print_function_type(p, inner, dc, p->modifiers);
}

// A cv-qualifier on an array belongs to its elements, so pending ones are copied above the array
// entry and their originals marked printed. A const array of 3 int thus prints as int const [3],
// with the const ahead of the bound.
void print_array_type_node(pr_t *p, int options, const dc_t *dc) {
  mod_t entries[4];
  mod_t *hold = p->modifiers;
  entries[0] = {hold, dc, 0, p->templates};
  p->modifiers = &entries[0];
  int count = 1;
  for (mod_t *m = hold; m; m = m->next) {
    if (m->printed) continue;
    // Only the unbroken run of qualifiers next to the array moves; a pointer or name beyond it
    // belongs to the declarator around the array.
    if (!is_cv_kind(m->mod->kind)) break;
    // One slot is the array's own, which leaves room for three qualifiers, one for each cv kind.
    if (count >= 4) {
      demangle_print_fail(p);
      p->modifiers = hold;
      return;
    }
    entries[count] = *m;
    entries[count].next = p->modifiers;
    p->modifiers = &entries[count];
    m->printed = 1;
    ++count;
  }
  demangle_print_component(p, options, R(dc));
  p->modifiers = hold;
  // An element type with a declarator of its own, such as another array, has already printed this
  // one through the stack.
  if (entries[0].printed) return;
  // Nothing in the element type took the copied qualifiers, so they are written here, before the
  // bound.
  while (count > 1) {
    --count;
    demangle_print_modifier(p, options, entries[count].mod);
  }
  demangle_print_array_type(p, options, dc, p->modifiers);
}

// Stacks the name as a modifier and then prints the type, so that a function type can put the name
// between return type and parameters. For a const member f(int), the stack holds f on top and
// const beneath it: the first walk in demangle_print_function_type writes f, the second writes
// const after the parameters.
void print_typed_name(pr_t *p, int options, const dc_t *dc) {
  mod_t entries[4];
  mod_t *hold = p->modifiers;
  mod_t *top = nullptr;
  int count = 0;
  const dc_t *typed = L(dc);
  for (;;) {
    // Four slots hold the name and up to three qualifiers. Failing here needs no clean-up, as the
    // printer's stack is not switched to these entries until the loops are done.
    if (count >= 4 || !typed) {
      demangle_print_fail(p);
      return;
    }
    entries[count] = {top, typed, 0, p->templates};
    top = &entries[count];
    ++count;
    if (!demangle_is_member_fn_qualifier(typed)) break;
    typed = L(typed);
  }
  // A local entity carries its qualifiers inside the local name, where the loop above does not
  // look. They are lifted out so that they follow the parameters, while the local name stays on
  // top and prints first.
  if (typed->kind == comp_local_name) {
    const dc_t *entity = R(typed);
    if (entity && entity->kind == comp_default_arg) entity = entity->u.default_arg.entity;
    while (demangle_is_member_fn_qualifier(entity)) {
      if (count >= 4) {
        demangle_print_fail(p);
        return;
      }
      // Just beneath the newest entry.
      entries[count] = {top->next, entity, 0, p->templates};
      top->next = &entries[count];
      ++count;
      entity = L(entity);
    }
    // The entity is the component reached now: a template there governs
    // the parameters as well.
    if (entity) typed = entity;
  }
  // The entries live in this frame, so the earlier stack must be back in place before returning.
  p->modifiers = top;
  tpl_t tentry;
  bool pushed = false;
  // Template parameters in the signature stand for this template's arguments. The stacked entries
  // keep the scope from before the push, so the name itself still resolves against the enclosing
  // templates.
  if (typed->kind == comp_template) {
    tentry = {p->templates, typed};
    p->templates = &tentry;
    pushed = true;
  }
  demangle_print_component(p, options, R(dc));
  if (pushed) p->templates = tentry.next;
  // A type that is not a function leaves the entries unplaced, and they follow it here, each after
  // a space.
  for (mod_t *m = top; m; m = m->next) {
    if (p->failed) break;
    if (m->printed) continue;
    m->printed = 1;
    demangle_append_char(p, ' ');
    demangle_print_modifier(p, options, m->mod);
  }
  p->modifiers = hold;
}

// The argument that template parameter DC stands for, or null.
const dc_t *lookup_template_argument(pr_t *p, const dc_t *dc) {
  // The innermost scope alone is searched. A lambda's scope has a null template or a template
  // head, and neither has arguments to offer.
  if (!p->templates || !p->templates->tmpl) return nullptr;
  const dc_t *tmpl = p->templates->tmpl;
  if (tmpl->kind != comp_template) return nullptr;
  const dc_t *args = R(tmpl);
  long index = dc->u.number.value;
  // The walk counts as work: many printings of a late argument of a long
  // list must not escape the step bound.
  p->steps += index;
  if (p->steps > DEMANGLE_PRINT_STEP_LIMIT) {
    p->failed = 1;
    p->stopped = 1;
    return nullptr;
  }
  // Indexes count from zero: with arguments <int, char>, index 1 steps past int and returns char.
  // An index past the end gives null, which the printing callers treat as a failure.
  for (const dc_t *a = args; a; a = R(a)) {
    if (a->kind != comp_template_arg_list) return nullptr;
    if (index <= 0) return L(a);
    --index;
  }
  return nullptr;
}

// An argument pack's element selected by pack_index, or the whole pack.
const dc_t *select_pack_element(pr_t *p, const dc_t *a) {
  // With pack_index 1 and the pack (int, char), the loop steps past int and returns char. An
  // argument that is not a pack comes back unchanged; an empty pack is a node without a left
  // operand and gives null.
  if (!a || a->kind != comp_template_arg_list || p->pack_index < 0) return a;
  int index = p->pack_index;
  for (const dc_t *e = a; e; e = R(e)) {
    if (e->kind != comp_template_arg_list) return nullptr;
    if (!L(e)) return nullptr;
    if (index-- == 0) return L(e);
  }
  return nullptr;
}

// Works only while the lambda's own scope is innermost, as print_lambda sets it up. The parameters
// are chained through their right operands, and an index beyond the chain gives null.
const dc_t *lambda_head_parm(pr_t *p, long index) {
  if (!p->templates || !p->templates->tmpl) return nullptr;
  const dc_t *head = p->templates->tmpl;
  if (head->kind != comp_template_head) return nullptr;
  const dc_t *parm = L(head);
  while (parm && index-- > 0) parm = R(parm);
  return parm;
}

// A parameter pack takes the prefix of the parameter it wraps. Null means the component is no
// template parameter, and callers fail on it rather than invent a name.
const char *parm_prefix(const dc_t *parm) {
  if (parm && parm->kind == comp_pack_parm) parm = L(parm);
  if (!parm) return nullptr;
  switch (parm->kind) {
    case comp_type_parm: return "$T";
    case comp_nontype_parm: return "$N";
    case comp_template_template_parm: return "$TT";
    default: return nullptr;
  }
}

void print_template_param(pr_t *p, int options, const dc_t *dc) {
  long index = dc->u.number.value;
  if (p->lambda_template_parms) {
    // lambda_template_parms is one more than the number of explicit parameters, so that zero can
    // mean "not in a lambda". With two explicit ones it is 3: indexes 0 and 1 print as names such
    // as $T0 and $T1, and index 2, an implicit one, prints as auto:3.
    if (index + 1 < p->lambda_template_parms) {
      const char *prefix = parm_prefix(lambda_head_parm(p, index));
      if (!prefix) {
        demangle_print_fail(p);
        return;
      }
      demangle_append_string(p, prefix);
      demangle_append_number(p, index);
    } else {
      demangle_append_string(p, "auto:");
      demangle_append_number(p, index + 1);
    }
    return;
  }
  if (!p->templates) {
    demangle_print_fail(p);
    return;
  }
  const dc_t *a = select_pack_element(p, lookup_template_argument(p, dc));
  if (!a) {
    demangle_print_fail(p);
    return;
  }
  tpl_t *hold = p->templates;
  // The argument was written outside this template, so parameters within it belong to the next
  // scope out. Leaving the current scope in place could resolve such a parameter to the very
  // argument being printed.
  p->templates = hold->next;
  demangle_print_component(p, options, a);
  p->templates = hold;
}

// The skip link leaves out the current printing, so a hit on the same component means it is also
// being printed further up.
bool on_component_stack(pr_t *p, const dc_t *dc, const demangle_print_link *skip) {
  for (const demangle_print_link *l = p->component_stack; l; l = l->parent)
    if (l != skip && l->component == dc) return true;
  return false;
}

// Prints a modifier component: pending cv-qualifiers are not repeated; the
// entry waits on the stack while its operand prints.
void print_modifier_component(pr_t *p, int options, const dc_t *dc) {
  // A qualifier already pending among the nearest cv entries is dropped: const applied twice to
  // int prints int const once. The search stops at another kind of modifier, since a const beyond
  // a pointer qualifies something else.
  if (is_cv_kind(dc->kind)) {
    for (mod_t *m = p->modifiers; m; m = m->next) {
      if (m->printed) continue;
      if (!is_cv_kind(m->mod->kind)) break;
      if (m->mod->kind == dc->kind) {
        demangle_print_component(p, options, L(dc));
        return;
      }
    }
  }
  const dc_t *mod = dc;
  // Member pointers and vectors keep the class or the size on the left and the type they modify on
  // the right; the other kinds have the type on the left.
  const dc_t *operand =
      (dc->kind == comp_member_pointer || dc->kind == comp_vector_type) ? R(dc) : L(dc);
  tpl_t *hold_templates = p->templates;
  bool restore_templates = false;
  bool pop_for_operand = false;

  // A reference to a template parameter needs its argument now, to apply reference collapsing. The
  // same component can be printed again through a substitution while other templates are in scope,
  // so the first printing records the scope it saw, keyed by the parameter.
  if ((dc->kind == comp_reference || dc->kind == comp_rvalue_reference) && operand &&
      operand->kind == comp_template_param && !p->lambda_template_parms) {
    demangle_saved_scope *scope = nullptr;
    for (int i = 0; i < p->saved_scopes_used; ++i)
      if (p->saved_scopes[i].container == operand) scope = &p->saved_scopes[i];
    if (!scope) {
      if (p->saved_scopes_used >= p->saved_scopes_capacity) {
        demangle_print_fail(p);
        return;
      }
      // The chain is copied because its entries live in the frames of callers that may have
      // returned by the time the scope is wanted again. The copy keeps the order, innermost first.
      tpl_t *copy_head = nullptr;
      tpl_t **tail = &copy_head;
      for (tpl_t *t = p->templates; t; t = t->next) {
        if (p->template_copies_used >= p->template_copies_capacity) {
          demangle_print_fail(p);
          return;
        }
        tpl_t *c = &p->template_copies[p->template_copies_used++];
        c->tmpl = t->tmpl;
        c->next = nullptr;
        *tail = c;
        tail = &c->next;
      }
      scope = &p->saved_scopes[p->saved_scopes_used++];
      scope->container = operand;
      scope->templates = copy_head;
    } else if (!on_component_stack(p, operand, p->component_stack) &&
               !on_component_stack(p, dc, p->component_stack)) {
      p->templates = scope->templates;
      restore_templates = true;
    }
    const dc_t *a = select_pack_element(p, lookup_template_argument(p, operand));
    if (!a) {
      demangle_print_fail(p);
      if (restore_templates) p->templates = hold_templates;
      return;
    }
    // An lvalue reference argument wins over either kind, and equal kinds merge: T&& with T = int&
    // prints int&, and T&& with T = int&& prints int&&.
    if (a->kind == comp_reference || a->kind == dc->kind) {
      // Collapsing: the argument stands in this reference's place.
      tpl_t *hold = p->templates;
      if (p->templates) p->templates = p->templates->next;
      demangle_print_component(p, options, a);
      p->templates = hold;
      if (restore_templates) p->templates = hold_templates;
      return;
    }
    // T& with T = int&& collapses to int&: this entry keeps its single '&' and the argument's
    // operand, int, replaces the parameter. That operand came from the argument, so it prints one
    // template scope further out.
    if (a->kind == comp_rvalue_reference && dc->kind == comp_reference) {
      operand = L(a);
      pop_for_operand = true;
    }
  }

  mod_t entry = {p->modifiers, mod, 0, p->templates};
  p->modifiers = &entry;
  if (pop_for_operand) {
    tpl_t *hold = p->templates;
    if (p->templates) p->templates = p->templates->next;
    demangle_print_component(p, options, operand);
    p->templates = hold;
  } else {
    demangle_print_component(p, options, operand);
  }
  // Function and array types inside the operand may have placed this modifier already; otherwise
  // it simply follows the operand, as in int*.
  if (!entry.printed) demangle_print_modifier(p, options, mod);
  p->modifiers = entry.next;
  if (restore_templates) p->templates = hold_templates;
}

// A list is a chain through the right operands, printed by recursion. Whether an element printed
// anything is judged by length and flush_count together, because after a flush the length alone
// could match by chance.
void print_list(pr_t *p, int options, const dc_t *dc) {
  if (L(dc)) {
    size_t length = p->length;
    unsigned long flushes = p->flush_count;
    demangle_print_component(p, options, L(dc));
    // An element that printed nothing (an empty pack) takes no separator:
    // the rest of the list follows what came before it directly.
    if (R(dc) && p->flush_count == flushes && p->length == length) {
      demangle_print_component(p, options, R(dc));
      return;
    }
  }
  if (R(dc)) {
    // The separator must stay in the buffer in case it has to be taken back. From length 253 its
    // two characters just reach the limit of 255; anything longer is flushed first.
    if (p->length > 253) flush(p);
    char hold_last = p->last_char;
    demangle_append_string(p, ", ");
    size_t length = p->length;
    unsigned long flushes = p->flush_count;
    demangle_print_component(p, options, R(dc));
    // The rest of the list printed nothing, as with a trailing empty pack, so the separator is
    // withdrawn. last_char goes back as well, since the spacing decisions after the list depend on
    // it.
    if (p->flush_count == flushes && p->length == length) {
      p->length -= 2;
      p->last_char = hold_last;
      if (p->output_total >= 2) p->output_total -= 2;
    }
  }
}

void print_template(pr_t *p, int options, const dc_t *dc) {
  const dc_t *hold_current = p->current_template;
  mod_t *hold_mods = p->modifiers;
  // print_conversion reads current_template to resolve parameters in a conversion operator's type.
  // The modifier stack is emptied so that neither the name nor an argument takes modifiers meant
  // for the whole template type.
  p->current_template = dc;
  p->modifiers = nullptr;
  const dc_t *name = L(dc);
  if ((options & DEMANGLE_JAVA_STYLE) && name->kind == comp_name && name->u.name.length == 6 &&
      std::memcmp(name->u.name.text, "JArray", 6) == 0) {
    demangle_print_component(p, options, R(dc));
    demangle_append_string(p, "[]");
  } else {
    demangle_print_component(p, options, name);
    // These spaces keep tokens apart: operator< with arguments prints as operator< <int>, and a
    // nested list closes with "> >".
    if (p->last_char == '<') demangle_append_char(p, ' ');
    demangle_append_char(p, '<');
    demangle_print_component(p, options, R(dc));
    if (p->last_char == '>') demangle_append_char(p, ' ');
    demangle_append_char(p, '>');
  }
  p->modifiers = hold_mods;
  p->current_template = hold_current;
}

void print_conversion(pr_t *p, int options, const dc_t *dc) {
  demangle_append_string(p, "operator ");
  tpl_t entry;
  tpl_t *hold = p->templates;
  // The target type may use the parameters of the template being printed, as in operator T, and
  // that template is not yet on the scope stack while its name prints.
  if (p->current_template) {
    entry = {p->templates, p->current_template};
    p->templates = &entry;
  }
  const dc_t *type = L(dc);
  if (type->kind != comp_template) {
    demangle_print_component(p, options, type);
    p->templates = hold;
    return;
  }
  demangle_print_component(p, options, L(type));
  // For a conversion to a template type, only the template's name prints under the added scope;
  // its arguments print under the outer one.
  p->templates = hold;
  if (p->last_char == '<') demangle_append_char(p, ' ');
  demangle_append_char(p, '<');
  demangle_print_component(p, options, R(type));
  if (p->last_char == '>') demangle_append_char(p, ' ');
  demangle_append_char(p, '>');
}

void print_literal(pr_t *p, int options, const dc_t *dc) {
  const dc_t *type = L(dc);
  const dc_t *value = R(dc);
  int cls = type->kind == comp_builtin_type ? type->u.builtin.row->print_class
                                            : DEMANGLE_PRINT_NONE;
  bool negative = dc->kind == comp_negative_literal;
  bool name_value = value && value->kind == comp_name;
  if (cls >= DEMANGLE_PRINT_INT && cls <= DEMANGLE_PRINT_UNSIGNED_LONG_LONG && name_value) {
    // The table is indexed by the print class itself, so its order must follow the numbering of
    // the DEMANGLE_PRINT_ constants.
    static const char *const suffixes[] = {"", "", "u", "l", "ul", "ll", "ull"};
    if (negative) demangle_append_char(p, '-');
    demangle_print_component(p, options, value);
    demangle_append_string(p, suffixes[cls]);
    return;
  }
  // Just the one-character values 0 and 1 become false and true; another value falls through to
  // the cast form, such as (bool)2.
  if (cls == DEMANGLE_PRINT_BOOL && name_value && value->u.name.length == 1 && !negative) {
    char c = value->u.name.text[0];
    if (c == '0' || c == '1') {
      demangle_append_string(p, c == '0' ? "false" : "true");
      return;
    }
  }
  demangle_append_char(p, '(');
  demangle_print_component(p, options, type);
  demangle_append_char(p, ')');
  if (negative) demangle_append_char(p, '-');
  if (cls == DEMANGLE_PRINT_FLOAT) demangle_append_char(p, '[');
  demangle_print_component(p, options, value);
  if (cls == DEMANGLE_PRINT_FLOAT) demangle_append_char(p, ']');
}

void print_lambda(pr_t *p, int options, const dc_t *dc) {
  demangle_append_string(p, "{lambda");
  // The lambda's scope hides the enclosing templates while its parameters print. Its template
  // stays null unless there is an explicit head, which lambda_head_parm then reads through it.
  tpl_t entry = {p->templates, nullptr};
  p->templates = &entry;
  int hold_parms = p->lambda_template_parms;
  const dc_t *params = dc->u.lambda.params;
  if (params && params->kind == comp_template_head) {
    entry.tmpl = params;
    demangle_append_char(p, '<');
    int count = 0;
    // Each explicit parameter gets a made-up name from its kind and position, the same one
    // print_template_param writes for uses of it. One type parameter followed by an implicit one
    // gives {lambda<typename $T0>($T0, auto:2)#1}.
    for (const dc_t *parm = L(params); parm; parm = R(parm)) {
      if (count) demangle_append_string(p, ", ");
      demangle_print_component(p, options, parm);
      demangle_append_char(p, ' ');
      const char *prefix = parm_prefix(parm);
      if (!prefix) {
        demangle_print_fail(p);
        break;
      }
      demangle_append_string(p, prefix);
      demangle_append_number(p, count);
      ++count;
      if (p->failed) break;
    }
    demangle_append_char(p, '>');
    // Set after the head and restored at the end, so that nested lambdas number their parameters
    // separately.
    p->lambda_template_parms = count + 1;
    params = R(params);
  } else {
    p->lambda_template_parms = 1;
  }
  demangle_append_char(p, '(');
  if (params) demangle_print_component(p, options, params);
  demangle_append_string(p, ")#");
  demangle_append_number(p, dc->u.lambda.number + 1);
  demangle_append_char(p, '}');
  p->lambda_template_parms = hold_parms;
  p->templates = entry.next;
}

void print_pack_expansion(pr_t *p, int options, const dc_t *dc) {
  const dc_t *pattern = L(dc);
  // Inside a lambda the parameters print as placeholder names, not arguments, so there is no pack
  // to expand and the pattern keeps its dots.
  const dc_t *pack = p->lambda_template_parms ? nullptr : demangle_find_pack(p, pattern, 0);
  if (!pack) {
    demangle_print_subexpression(p, options, pattern);
    demangle_append_string(p, "...");
    return;
  }
  // The pattern prints once for each element, with pack_index choosing which: T& over (int, char)
  // gives int&, char&. An empty pack prints nothing at all, which print_list notices in order to
  // drop the separator.
  int length = demangle_pack_length(pack);
  int hold = p->pack_index;
  for (int i = 0; i < length && !p->stopped; ++i) {
    p->pack_index = i;
    demangle_print_component(p, options, pattern);
    if (i + 1 < length) demangle_append_string(p, ", ");
  }
  p->pack_index = hold;
}

// A name's text; in Java style "__U" hex "_" escapes below 256 are decoded.
void print_name_text(pr_t *p, int options, const dc_t *dc) {
  const char *s = dc->u.name.text;
  int n = dc->u.name.length;
  if (!(options & DEMANGLE_JAVA_STYLE) || dc->kind != comp_name) {
    demangle_append_buffer(p, s, static_cast<size_t>(n));
    return;
  }
  for (int i = 0; i < n; ++i) {
    // For example, __U41_ becomes the character with code 0x41, 'A'. If the digits or the closing
    // underscore are missing, or the value reaches 256, the underscore is copied as it stands and
    // the scan goes on from the next character.
    if (i + 3 < n && s[i] == '_' && s[i + 1] == '_' && s[i + 2] == 'U') {
      int j = i + 3;
      unsigned value = 0;
      bool any = false;
      // Stopping once the value reaches 256 also keeps a long run of digits from overflowing it.
      while (j < n && value < 256) {
        char c = s[j];
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else break;
        value = value * 16 + d;
        any = true;
        ++j;
      }
      if (any && j < n && s[j] == '_' && value < 256) {
        demangle_append_char(p, static_cast<char>(value));
        // j is at the closing underscore, and the loop's own increment steps past it.
        i = j;
        continue;
      }
    }
    demangle_append_char(p, s[i]);
  }
}

// Covers the kinds that are plain text followed by their left operand. Null sends print_by_kind on
// to its switch, so a kind listed here never reaches a case there.
const char *fixed_prefix(demangle_comp_kind kind) {
  switch (kind) {
    case comp_vtable: return "vtable for ";
    case comp_vtt: return "VTT for ";
    case comp_typeinfo: return "typeinfo for ";
    case comp_typeinfo_name: return "typeinfo name for ";
    case comp_typeinfo_function: return "typeinfo fn for ";
    case comp_nonvirtual_thunk: return "non-virtual thunk to ";
    case comp_virtual_thunk: return "virtual thunk to ";
    case comp_covariant_thunk: return "covariant return thunk to ";
    case comp_java_class: return "java Class for ";
    case comp_guard_variable: return "guard variable for ";
    case comp_tls_init: return "TLS init function for ";
    case comp_tls_wrapper: return "TLS wrapper function for ";
    case comp_hidden_alias: return "hidden alias for ";
    case comp_template_param_object: return "template parameter object for ";
    case comp_transaction_clone: return "transaction clone for ";
    case comp_nontransaction_clone: return "non-transaction clone for ";
    case comp_global_ctors: return "global constructors keyed to ";
    case comp_global_dtors: return "global destructors keyed to ";
    case comp_java_resource: return "java resource ";
    case comp_module_init: return "initializer for module ";
    default: return nullptr;
  }
}

// The chain runs through the right operands. Structured bindings hold each name on the left of a
// link, while template parameters are themselves the links, so via_left selects what to print.
void print_joined(pr_t *p, int options, const dc_t *chain, bool via_left) {
  bool first = true;
  for (const dc_t *d = chain; d && !p->stopped; d = R(d)) {
    if (!first) demangle_append_string(p, ", ");
    first = false;
    demangle_print_component(p, options, via_left ? L(d) : d);
  }
}

void print_by_kind(pr_t *p, int options, const dc_t *dc) {
  if (const char *prefix = fixed_prefix(dc->kind)) {
    demangle_append_string(p, prefix);
    demangle_print_component(p, options, L(dc));
    return;
  }
  switch (dc->kind) {
    case comp_name:
    case comp_std_abbreviation:
      print_name_text(p, options, dc);
      return;
    case comp_scoped_name:
    case comp_local_name: {
      demangle_print_component(p, options, L(dc));
      demangle_append_string(p, (options & DEMANGLE_JAVA_STYLE) ? "." : "::");
      const dc_t *right = R(dc);
      if (right->kind == comp_default_arg) {
        demangle_append_string(p, "{default arg#");
        demangle_append_number(p, right->u.default_arg.number + 1);
        demangle_append_string(p, "}::");
        right = right->u.default_arg.entity;
      }
      demangle_print_component(p, options, right);
      return;
    }
    case comp_typed_name:
      print_typed_name(p, options, dc);
      return;
    case comp_template:
      print_template(p, options, dc);
      return;
    case comp_template_param:
      print_template_param(p, options, dc);
      return;
    case comp_function_param:
      // Number 0 is the object parameter; the others print with their number as stored, without
      // the shift by one used for lambdas and default arguments.
      if (dc->u.number.value == 0) {
        demangle_append_string(p, "this");
      } else {
        demangle_append_string(p, "{parm#");
        demangle_append_number(p, dc->u.number.value);
        demangle_append_char(p, '}');
      }
      return;
    case comp_ctor:
      demangle_print_component(p, options, dc->u.xtor.name);
      return;
    case comp_dtor:
      demangle_append_char(p, '~');
      demangle_print_component(p, options, dc->u.xtor.name);
      return;
    case comp_construction_vtable:
      demangle_append_string(p, "construction vtable for ");
      demangle_print_component(p, options, L(dc));
      demangle_append_string(p, "-in-");
      demangle_print_component(p, options, R(dc));
      return;
    case comp_reference_temporary:
      demangle_append_string(p, "reference temporary #");
      demangle_print_component(p, options, R(dc));
      demangle_append_string(p, " for ");
      demangle_print_component(p, options, L(dc));
      return;
    case comp_restrict:
    case comp_volatile:
    case comp_const:
    case comp_restrict_this:
    case comp_volatile_this:
    case comp_const_this:
    case comp_ref_qualifier:
    case comp_rvalue_ref_qualifier:
    case comp_transaction_safe:
    case comp_noexcept:
    case comp_throw_spec:
    case comp_vendor_qualifier:
    case comp_pointer:
    case comp_reference:
    case comp_rvalue_reference:
    case comp_complex:
    case comp_imaginary:
    case comp_member_pointer:
    case comp_vector_type:
      print_modifier_component(p, options, dc);
      return;
    case comp_builtin_type: {
      const demangle_builtin_row *row = dc->u.builtin.row;
      // Java has its own names for the builtin types, kept in the same table row.
      if (options & DEMANGLE_JAVA_STYLE)
        demangle_append_buffer(p, row->java_name(), static_cast<size_t>(row->java_length));
      else
        demangle_append_buffer(p, row->name(), static_cast<size_t>(row->name_length));
      return;
    }
    case comp_extended_float:
      demangle_append_string(p, dc->u.ext_float.row->name());
      demangle_append_number(p, dc->u.ext_float.width);
      if (dc->u.ext_float.suffix) demangle_append_char(p, dc->u.ext_float.suffix);
      return;
    case comp_vendor_type:
    case comp_nontype_parm:
      demangle_print_component(p, options, L(dc));
      return;
    case comp_function_type:
      print_function_type_node(p, options, dc);
      return;
    case comp_array_type:
      print_array_type_node(p, options, dc);
      return;
    case comp_parameter_list:
    case comp_template_arg_list:
      print_list(p, options, dc);
      return;
    case comp_init_list:
      if (L(dc)) demangle_print_component(p, options, L(dc));
      demangle_append_char(p, '{');
      demangle_print_component(p, options, R(dc));
      demangle_append_char(p, '}');
      return;
    case comp_operator: {
      const demangle_operator_row *row = dc->u.op.row;
      demangle_append_string(p, "operator");
      // A word needs a space after the keyword, as in operator new, while a symbol does not, as in
      // operator+. A trailing space in the table text is cut here but kept by
      // demangle_print_operator, which writes the text within expressions.
      if (row->text()[0] >= 'a' && row->text()[0] <= 'z') demangle_append_char(p, ' ');
      size_t n = static_cast<size_t>(row->text_length);
      if (n > 0 && row->text()[n - 1] == ' ') --n;
      demangle_append_buffer(p, row->text(), n);
      return;
    }
    case comp_vendor_operator:
      demangle_append_string(p, "operator ");
      demangle_print_component(p, options, dc->u.vendor_op.name);
      return;
    case comp_conversion:
      print_conversion(p, options, dc);
      return;
    case comp_nullary_expr:
      demangle_print_operator(p, options, L(dc));
      return;
    case comp_unary_expr:
      demangle_print_unary_expr(p, options, dc);
      return;
    case comp_binary_expr:
      demangle_print_binary_expr(p, options, dc);
      return;
    case comp_ternary_expr:
      demangle_print_ternary_expr(p, options, dc);
      return;
    case comp_literal:
    case comp_negative_literal:
      print_literal(p, options, dc);
      return;
    case comp_vendor_expr:
      demangle_print_component(p, options, L(dc));
      demangle_append_char(p, '(');
      demangle_print_component(p, options, R(dc));
      demangle_append_char(p, ')');
      return;
    case comp_compound_name:
      demangle_print_component(p, options, L(dc));
      demangle_print_component(p, options, R(dc));
      return;
    case comp_character:
      demangle_append_char(p, static_cast<char>(dc->u.character.character));
      return;
    case comp_number:
      demangle_append_number(p, dc->u.number.value);
      return;
    case comp_decltype:
      demangle_append_string(p, "decltype (");
      demangle_print_component(p, options, L(dc));
      demangle_append_char(p, ')');
      return;
    case comp_lambda:
      print_lambda(p, options, dc);
      return;
    case comp_unnamed_type:
      demangle_append_string(p, "{unnamed type#");
      demangle_append_number(p, dc->u.number.value + 1);
      demangle_append_char(p, '}');
      return;
    case comp_pack_expansion:
      print_pack_expansion(p, options, dc);
      return;
    case comp_abi_tag:
      demangle_print_component(p, options, L(dc));
      demangle_append_string(p, "[abi:");
      demangle_print_component(p, options, R(dc));
      demangle_append_char(p, ']');
      return;
    case comp_clone:
      demangle_print_component(p, options, L(dc));
      demangle_append_string(p, " [clone ");
      demangle_print_component(p, options, R(dc));
      demangle_append_char(p, ']');
      return;
    case comp_structured_binding:
      demangle_append_char(p, '[');
      print_joined(p, options, dc, true);
      demangle_append_char(p, ']');
      return;
    case comp_module_name:
    case comp_module_partition:
      // A partition keeps its colon even with nothing on its left, whereas the first part of a
      // module name has no dot before it.
      if (L(dc)) {
        demangle_print_component(p, options, L(dc));
        demangle_append_char(p, dc->kind == comp_module_name ? '.' : ':');
      } else if (dc->kind == comp_module_partition) {
        demangle_append_char(p, ':');
      }
      demangle_print_component(p, options, R(dc));
      return;
    case comp_module_entity:
      demangle_print_component(p, options, L(dc));
      demangle_append_char(p, '@');
      demangle_print_component(p, options, R(dc));
      return;
    case comp_template_head:
      demangle_append_char(p, '<');
      print_joined(p, options, L(dc), false);
      demangle_append_char(p, '>');
      return;
    case comp_type_parm:
      demangle_append_string(p, "typename");
      return;
    case comp_template_template_parm:
      demangle_append_string(p, "template");
      demangle_print_component(p, options, L(dc));
      demangle_append_string(p, " class");
      return;
    case comp_pack_parm:
      demangle_print_component(p, options, L(dc));
      demangle_append_string(p, "...");
      return;
    default:
      // Kinds that print only through their parents.
      demangle_print_fail(p);
      return;
  }
}

// Counting pass: templates and references to template parameters, each
// component at most twice, no deeper than the print depth limit.
void count_templates(const dc_t *dc, int depth, int *templates, int *references) {
  demangle_component *node = const_cast<demangle_component *>(dc);
  // Substitutions make components shared, so a walk without a visit limit could grow exponentially
  // on a short name. The mark is kept in the node itself, hence the const_cast.
  while (node && depth <= DEMANGLE_PRINT_DEPTH_LIMIT && node->counting < 2) {
    ++node->counting;
    switch (node->kind) {
      case comp_template:
        ++*templates;
        break;
      case comp_reference:
      case comp_rvalue_reference:
        if (node->u.ops.left && node->u.ops.left->kind == comp_template_param) ++*references;
        break;
      default:
        break;
    }
    const dc_t *next = nullptr;
    switch (node->kind) {
      case comp_ctor:
      case comp_dtor:
        next = node->u.xtor.name;
        break;
      case comp_lambda:
        next = node->u.lambda.params;
        break;
      case comp_default_arg:
        next = node->u.default_arg.entity;
        break;
      case comp_vendor_operator:
        next = node->u.vendor_op.name;
        break;
      default:
        if (demangle_has_operands(node->kind)) {
          // Recursion takes the left operand and the loop the right one, so a long list, chained
          // on the right, uses no extra stack.
          count_templates(node->u.ops.left, depth + 1, templates, references);
          next = node->u.ops.right;
        }
        break;
    }
    node = const_cast<demangle_component *>(next);
    ++depth;
  }
}

// Makes room for at least one more character: false once printing has
// stopped, and when this reaches the output limit (which fails it).
bool room_for_more(pr_t *p) {
  if (p->stopped) return false;
  // The limit stops printing when a further character is wanted, so output of exactly the limit
  // still succeeds.
  if (p->output_total >= DEMANGLE_OUTPUT_LIMIT) {
    p->failed = 1;
    p->stopped = 1;
    return false;
  }
  // At length 255 only the terminator's byte is left. After this the caller has at least one free
  // character.
  if (p->length == sizeof p->buffer - 1) flush(p);
  return true;
}

}  // namespace

void demangle_append_char(pr_t *p, char c) {
  if (!room_for_more(p)) return;
  p->buffer[p->length++] = c;
  p->last_char = c;
  ++p->output_total;
}

void demangle_append_buffer(pr_t *p, const char *text, size_t length) {
  // Whole runs at a time, with the same pieces and the same stop at the
  // output limit as one character after another.
  while (length > 0) {
    if (!room_for_more(p)) return;
    size_t room = sizeof p->buffer - 1 - p->length;
    size_t left = DEMANGLE_OUTPUT_LIMIT - p->output_total;
    // Each piece ends at the end of the text, of the buffer or of the allowed output. With 250
    // characters buffered, a text of 10 goes in as 5, then a flush, then 5. After room_for_more
    // both room and left are at least 1, so the loop advances and text[n - 1] exists.
    size_t n = length < room ? length : room;
    if (n > left) n = left;
    std::memcpy(p->buffer + p->length, text, n);
    p->length += n;
    p->output_total += n;
    p->last_char = text[n - 1];
    text += n;
    length -= n;
  }
}

void demangle_append_string(pr_t *p, const char *text) {
  demangle_append_buffer(p, text, std::strlen(text));
}

void demangle_append_number(pr_t *p, long value) {
  // A 64-bit value needs at most 20 characters, sign included. Digits are filled in from the end
  // because the lowest comes out first.
  char text[24];
  char *end = text + sizeof text;
  char *start = end;
  // Negating as unsigned also gives the right magnitude for the smallest long, whose signed
  // negation would overflow. The do loop makes zero print as "0".
  unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) *--start = '-';
  demangle_append_buffer(p, start, static_cast<size_t>(end - start));
}

// The common entry for printing a component, and the place where malformed or exploding trees are
// stopped. Once stopped is set, calls return at once, so callers can finish their sequences
// without checking after each step.
void demangle_print_component(pr_t *p, int options, const dc_t *dc) {
  if (p->stopped) return;
  if (++p->steps > DEMANGLE_PRINT_STEP_LIMIT) {
    p->failed = 1;
    p->stopped = 1;
    return;
  }
  // A component may be open twice, since a substituted argument can lead back to one that is still
  // printing; a third entry is taken for a cycle. The depth limit bounds the recursion on the
  // machine stack.
  if (!dc || dc->printing >= 2 || p->depth >= DEMANGLE_PRINT_DEPTH_LIMIT ||
      !demangle_operands_present(dc)) {
    demangle_print_fail(p);
    return;
  }
  demangle_component *node = const_cast<demangle_component *>(dc);
  // The link sits in this frame and is removed before returning; on_component_stack follows these
  // links to find what is currently being printed.
  demangle_print_link link = {dc, p->component_stack};
  p->component_stack = &link;
  ++node->printing;
  ++p->depth;
  print_by_kind(p, options, dc);
  --p->depth;
  --node->printing;
  p->component_stack = link.parent;
}

// Names, function parameters and braced lists stand alone without ambiguity; other operands get
// parentheses so that the text shows the grouping of the tree.
void demangle_print_subexpression(pr_t *p, int options, const dc_t *dc) {
  bool simple = dc && (dc->kind == comp_name || dc->kind == comp_scoped_name ||
                       dc->kind == comp_init_list || dc->kind == comp_function_param);
  if (!simple) demangle_append_char(p, '(');
  demangle_print_component(p, options, dc);
  if (!simple) demangle_append_char(p, ')');
}

void demangle_print_operator(pr_t *p, int options, const dc_t *dc) {
  if (dc && dc->kind == comp_operator) {
    demangle_append_buffer(p, dc->u.op.row->text(), static_cast<size_t>(dc->u.op.row->text_length));
    return;
  }
  demangle_print_component(p, options, dc);
}

// Finds the pack that sets how often an expansion repeats: the first template parameter, left to
// right, whose argument is an argument list. The step count is shared with printing, so repeated
// searches also use up the limit.
const dc_t *demangle_find_pack(pr_t *p, const dc_t *dc, int depth) {
  while (dc) {
    if (p->stopped || depth > DEMANGLE_PRINT_DEPTH_LIMIT) return nullptr;
    if (++p->steps > DEMANGLE_PRINT_STEP_LIMIT) {
      p->failed = 1;
      p->stopped = 1;
      return nullptr;
    }
    switch (dc->kind) {
      case comp_template_param: {
        const dc_t *a = lookup_template_argument(p, dc);
        return a && a->kind == comp_template_arg_list ? a : nullptr;
      }
      // A nested expansion repeats over its own pack, so what lies inside it has no say in the
      // outer length.
      case comp_pack_expansion:
        return nullptr;
      case comp_lambda:
      case comp_name:
      case comp_template_arg_list:
      case comp_operator:
      case comp_builtin_type:
      case comp_extended_float:
      case comp_std_abbreviation:
      case comp_character:
      case comp_function_param:
      case comp_unnamed_type:
      case comp_number:
      case comp_vendor_operator:
      case comp_ctor:
      case comp_dtor:
      case comp_default_arg:
        return nullptr;
      default:
        break;
    }
    if (!demangle_has_operands(dc->kind)) return nullptr;
    if (const dc_t *found = demangle_find_pack(p, dc->u.ops.left, depth + 1)) return found;
    dc = dc->u.ops.right;
    ++depth;
  }
  return nullptr;
}

int demangle_pack_length(const dc_t *pack) {
  int count = 0;
  // An empty pack is one node without a left operand, so it counts as 0.
  for (const dc_t *e = pack; e && e->kind == comp_template_arg_list && e->u.ops.left;
       e = e->u.ops.right)
    ++count;
  return count;
}

// Returns 1 on success and 0 on failure. Text reaches the sink in pieces as it is made, and the
// last piece is sent even after a failure, so the caller must check the result before using what
// it collected.
int demangle_print(int options, dc_t *tree, demangle_sink sink, void *sink_arg) {
  pr_t p;
  std::memset(&p, 0, sizeof p);
  p.sink = sink;
  p.sink_arg = sink_arg;
  // Outside an expansion, a parameter that stands for a pack prints the pack's first element.
  p.pack_index = 0;

  int templates = 0, references = 0;
  count_templates(tree, 0, &templates, &references);
  // The arrays live on the stack; their sizes are bounded so that a name
  // with many templates and references cannot ask for a huge frame (a
  // printing that needs more fails as a full array does).
  constexpr long cap = 4096;
  long scopes = references < 1 ? 1 : references;
  // Each saved reference may copy the whole chain of templates: 3 templates and 2 references ask
  // for 2 scopes and 6 copies. Multiplying as long keeps large counts from overflowing int before
  // the cap applies.
  long copies = static_cast<long>(templates) * references;
  if (copies < 1) copies = 1;
  if (scopes > cap) scopes = cap;
  if (copies > cap) copies = cap;
  // Memory from alloca lasts until this function returns, so these arrays must be made here and
  // not in a helper.
  p.saved_scopes = static_cast<demangle_saved_scope *>(
      alloca(sizeof(demangle_saved_scope) * static_cast<size_t>(scopes)));
  p.saved_scopes_capacity = static_cast<int>(scopes);
  p.template_copies =
      static_cast<tpl_t *>(alloca(sizeof(tpl_t) * static_cast<size_t>(copies)));
  p.template_copies_capacity = static_cast<int>(copies);

  p.depth = 0;
  p.current_template = nullptr;
  demangle_print_component(&p, options, tree);
  p.buffer[p.length] = '\0';
  p.sink(p.buffer, p.length, p.sink_arg);
  return p.failed ? 0 : 1;
}
