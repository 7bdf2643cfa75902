// The demangler's components and entry points: building nodes in the arena
// of a call, classifying the input, the retry with the older reading of
// unresolved names, the string collector and the constructor queries.
#include "support/demangle-internal.h"

#include <alloca.h>
#include <cstdlib>
#include <cstring>

namespace {

// Tells which of u.ops.left and u.ops.right must be non-null for a node of a given kind. rule_none
// leaves both optional. rule_direct marks kinds that keep other data in u and so cannot be built
// from two operands.
enum operand_rule { rule_direct, rule_both, rule_left, rule_right, rule_none };

operand_rule rule_of(demangle_comp_kind kind) {
  switch (kind) {
    case comp_name:
    case comp_template_param:
    case comp_function_param:
    case comp_ctor:
    case comp_dtor:
    case comp_std_abbreviation:
    case comp_builtin_type:
    case comp_operator:
    case comp_vendor_operator:
    case comp_character:
    case comp_number:
    case comp_lambda:
    case comp_default_arg:
    case comp_unnamed_type:
    case comp_extended_float:
      return rule_direct;
    case comp_scoped_name:
    case comp_local_name:
    case comp_typed_name:
    case comp_template:
    case comp_construction_vtable:
    case comp_vendor_qualifier:
    case comp_member_pointer:
    case comp_vector_type:
    case comp_unary_expr:
    case comp_binary_expr:
    case comp_binary_operands:
    case comp_ternary_expr:
    case comp_ternary_first:
    case comp_literal:
    case comp_negative_literal:
    case comp_vendor_expr:
    case comp_compound_name:
    case comp_abi_tag:
    case comp_clone:
    case comp_module_entity:
      return rule_both;
    case comp_array_type:
    case comp_init_list:
    case comp_module_name:
    case comp_module_partition:
      return rule_right;
    case comp_restrict:
    case comp_volatile:
    case comp_const:
    case comp_restrict_this:
    case comp_volatile_this:
    case comp_const_this:
    case comp_ref_qualifier:
    case comp_rvalue_ref_qualifier:
    case comp_function_type:
    case comp_parameter_list:
    case comp_template_arg_list:
    case comp_transaction_safe:
    case comp_noexcept:
    case comp_throw_spec:
    case comp_type_parm:
      return rule_none;
    // A kind not listed above needs its left operand and may leave the right one null.
    // comp_global_ctors and comp_global_dtors fall here, so a new kind that needs another rule has
    // to be added to the switch.
    default:
      return rule_left;
  }
}

// Hands out array entries in order and never takes one back, so a node that is later dropped still
// counts against the capacity. The entry is cleared because the arena is raw stack memory and may
// hold nodes of an earlier attempt.
demangle_component *next_slot(demangle_parse_state *ps) {
  if (ps->components_used >= ps->components_capacity) return nullptr;
  demangle_component *dc = &ps->components[ps->components_used++];
  std::memset(dc, 0, sizeof *dc);
  return dc;
}

// The string collector behind the string entry points.
struct string_collector {
  // Heap block that grows by realloc; it passes to whoever receives the finished string.
  char *buffer;
  // Length of the text without its terminator, so allocated must be at least used + 1 once
  // something was appended.
  size_t used;
  size_t allocated;
  // Stays set after the first failed allocation, so later pieces are dropped rather than starting
  // a string with a gap.
  int failed;
  int pieces;  // sink calls received
};

// Grows by doubling until the text, the new piece and the terminator fit. With 250 bytes used of
// 256, a piece of 10 needs 261, so the block becomes 512. The text is terminated after each piece
// and is a valid C string at any time.
void collector_append(const char *text, size_t length, void *arg) {
  string_collector *c = static_cast<string_collector *>(arg);
  ++c->pieces;
  if (c->failed) return;
  size_t need = c->used + length + 1;
  if (need > c->allocated) {
    // Starting from 2 matters when nothing is allocated yet, since doubling zero would never reach
    // need.
    size_t size = c->allocated ? c->allocated : 2;
    while (size < need) size *= 2;
    char *grown = static_cast<char *>(std::realloc(c->buffer, size));
    if (!grown) {
      // realloc leaves the old block alive when it fails, so it is released here. With buffer
      // null, callers may free it again without harm or simply return.
      std::free(c->buffer);
      c->buffer = nullptr;
      c->used = 0;
      c->allocated = 0;
      c->failed = 1;
      return;
    }
    c->buffer = grown;
    c->allocated = size;
  }
  std::memcpy(c->buffer + c->used, text, length);
  c->used += length;
  c->buffer[c->used] = '\0';
}

enum input_kind { input_none, input_mangled, input_global_ctors, input_global_dtors, input_type };

// Looks only at the prefix, so a match does not mean the input will parse. Each test runs only if
// the characters before it matched, which keeps short strings from being read past their
// terminator. The mangled and _GLOBAL_ forms win even when DEMANGLE_TYPE_INPUT is set.
input_kind classify(const char *t, int options) {
  if (t[0] == '_' && t[1] == 'Z') return input_mangled;
  if (std::strncmp(t, "_GLOBAL_", 8) == 0 && (t[8] == '.' || t[8] == '_' || t[8] == '$') &&
      (t[9] == 'I' || t[9] == 'D') && t[10] == '_')
    return t[9] == 'I' ? input_global_ctors : input_global_dtors;
  if (options & DEMANGLE_TYPE_INPUT) return input_type;
  return input_none;
}

// One parse of the whole input.  Returns the tree or null.
demangle_component *parse_input(demangle_parse_state *ps, input_kind kind) {
  switch (kind) {
    case input_mangled:
      return demangle_parse_mangled_name(ps, 1);
    case input_type:
      return demangle_parse_type(ps);
    case input_global_ctors:
    case input_global_dtors: {
      ps->cursor = ps->input + 11;
      demangle_component *keyed;
      if (ps->cursor[0] == '_' && ps->cursor[1] == 'Z') {
        ps->cursor += 2;
        keyed = demangle_parse_encoding(ps, 0);
      } else {
        // Anything not starting with _Z is taken literally as a name. If nothing is left, the
        // length is 0, no name is made, and the component below is refused for its null left
        // operand.
        keyed = demangle_make_name(ps, ps->cursor, static_cast<int>(ps->input_end - ps->cursor));
      }
      // Marks the input as used up, so the check for unread text in demangle_core does not reject
      // these forms.
      ps->cursor = ps->input_end;
      return demangle_make_component(
          ps, kind == input_global_ctors ? comp_global_ctors : comp_global_dtors, keyed, nullptr);
    }
    default:
      return nullptr;
  }
}

// Arena and substitution table of one call, on the caller's stack.
#define DEMANGLE_STORAGE(len)                                                          \
  int arena_capacity = static_cast<int>(2 * (len));                                    \
  int subst_capacity = static_cast<int>(len);                                          \
  demangle_component *arena = static_cast<demangle_component *>(                       \
      alloca(sizeof(demangle_component) * (arena_capacity ? arena_capacity : 1)));     \
  demangle_component **substs = static_cast<demangle_component **>(                    \
      alloca(sizeof(demangle_component *) * (subst_capacity ? subst_capacity : 1)))

// Returns 0 for null, unrecognised, overlong or unparsable input without calling the sink;
// otherwise the result is that of demangle_print.
int demangle_core(const char *mangled, int options, demangle_sink sink, void *sink_arg) {
  if (!mangled) return 0;
  input_kind kind = classify(mangled, options);
  if (kind == input_none) return 0;
  size_t len = std::strlen(mangled);
  if (!(options & DEMANGLE_UNLIMITED) && len > DEMANGLE_INPUT_LIMIT) return 0;
  // Holds even with DEMANGLE_UNLIMITED, because the storage taken next is on the stack and grows
  // with the length.
  if (len > DEMANGLE_HARD_INPUT_LIMIT) return 0;
  // The storage lasts until this function returns, so the tree must be printed before then. A
  // length of 10 gives 20 nodes and 10 substitution entries. For length 0 one element is reserved
  // but the capacities stay 0, so no node can be made.
  DEMANGLE_STORAGE(len);

  demangle_component *tree = nullptr;
  int mode = 1;
  // Both attempts use the same arena. The fresh state restarts the counters, so the second
  // overwrites the nodes of the first, whose tree is already given up.
  for (int attempt = 0; attempt < 2; ++attempt) {
    demangle_parse_state ps;
    demangle_init_state(&ps, mangled, len, options, arena, arena_capacity, substs,
                        subst_capacity);
    ps.unresolved_mode = mode;
    tree = parse_input(&ps, kind);
    // With DEMANGLE_PARAMETERS the whole input must have been read; without it, text after the
    // parsed part is ignored.
    if (tree && (options & DEMANGLE_PARAMETERS) && *ps.cursor) tree = nullptr;
    if (tree) break;
    // A mode of -1 after a failed parse is the signal that the other reading is worth a try. Any
    // other value makes the failure final.
    if (ps.unresolved_mode != -1) return 0;
    mode = 0;
  }
  if (!tree) return 0;
  return demangle_print(options, tree, sink, sink_arg);
}

// Walks from the root to the innermost name and returns its variant, or 0 if it is not of the
// wanted sort. The fill functions accept only variants 1 to 5, so 0 is free to mean no. A typed
// name over a scoped name goes left, then right, and ends at the constructor or destructor.
int xtor_kind_of(const char *mangled, bool want_ctor) {
  if (!mangled || mangled[0] != '_' || mangled[1] != 'Z') return 0;
  size_t len = std::strlen(mangled);
  if (len > DEMANGLE_HARD_INPUT_LIMIT) return 0;
  DEMANGLE_STORAGE(len);
  demangle_parse_state ps;
  demangle_init_state(&ps, mangled, len, 0, arena, arena_capacity, substs, subst_capacity);
  const demangle_component *dc = demangle_parse_mangled_name(&ps, 1);
  // The walk is bounded by the arena: every step moves to another node.
  for (int steps = 0; dc && steps <= arena_capacity; ++steps) {
    switch (dc->kind) {
      case comp_scoped_name:
      case comp_local_name:
        // The right operand holds the last part of a qualified name, which is where a constructor
        // or destructor stands.
        dc = dc->u.ops.right;
        break;
      case comp_typed_name:
      case comp_template:
        dc = dc->u.ops.left;
        break;
      case comp_ctor:
        return want_ctor ? dc->u.xtor.variant : 0;
      case comp_dtor:
        return want_ctor ? 0 : dc->u.xtor.variant;
      default:
        return 0;
    }
  }
  return 0;
}

}  // namespace

// True also for kinds whose operands may both be null; it tells that u.ops is in use, not that it
// is filled.
bool demangle_has_operands(demangle_comp_kind kind) { return rule_of(kind) != rule_direct; }

// Applies the same table as demangle_make_component to an existing node. Kinds without operands
// give true without u.ops being read.
bool demangle_operands_present(const demangle_component *dc) {
  switch (rule_of(dc->kind)) {
    case rule_both:
      return dc->u.ops.left && dc->u.ops.right;
    case rule_left:
      return dc->u.ops.left != nullptr;
    case rule_right:
      return dc->u.ops.right != nullptr;
    case rule_direct:
    case rule_none:
      break;
  }
  return true;
}

// Covers qualifiers that apply to a member function itself; plain const, volatile and restrict on
// a type are not among them. Null gives false.
bool demangle_is_member_fn_qualifier(const demangle_component *dc) {
  if (!dc) return false;
  switch (dc->kind) {
    case comp_restrict_this:
    case comp_volatile_this:
    case comp_const_this:
    case comp_ref_qualifier:
    case comp_rvalue_ref_qualifier:
    case comp_transaction_safe:
    case comp_noexcept:
    case comp_throw_spec:
      return true;
    default:
      return false;
  }
}

// Must run before each parse, since it resets the cursor and both usage counts. The arrays stay
// the caller's and need not be cleared. The step limit grows with the input: a length of 100
// allows 3200 + 65536 = 68736 steps.
void demangle_init_state(demangle_parse_state *ps, const char *input, size_t length,
                         int options, demangle_component *components, int capacity,
                         demangle_component **substitutions, int substitution_capacity) {
  std::memset(ps, 0, sizeof *ps);
  ps->input = input;
  ps->input_end = input + length;
  ps->options = options;
  ps->cursor = input;
  ps->components = components;
  ps->components_capacity = capacity;
  ps->substitutions = substitutions;
  ps->substitutions_capacity = substitution_capacity;
  ps->unresolved_mode = 1;
  // A plain parse takes a few steps per character; only the trial reading
  // of template arguments in a conversion operator's type parses text again,
  // and nested trials would do so exponentially often.
  ps->step_limit = 32 * static_cast<long>(length) + 65536;
}

// A null operand where one is required yields null, so a failure deep in a parse passes upwards
// through nested calls. The operands are checked before a slot is taken, so a refused node costs
// no arena space.
demangle_component *demangle_make_component(demangle_parse_state *ps, demangle_comp_kind kind,
                                            demangle_component *left,
                                            demangle_component *right) {
  switch (rule_of(kind)) {
    case rule_direct:
      return nullptr;
    case rule_both:
      if (!left || !right) return nullptr;
      break;
    case rule_left:
      if (!left) return nullptr;
      break;
    case rule_right:
      if (!right) return nullptr;
      break;
    case rule_none:
      break;
  }
  demangle_component *dc = next_slot(ps);
  if (!dc) return nullptr;
  dc->kind = kind;
  dc->u.ops.left = left;
  dc->u.ops.right = right;
  return dc;
}

// The name points into the given text, which must outlive the node and need not end at length. A
// full arena gives a null slot, which demangle_fill_name refuses.
demangle_component *demangle_make_name(demangle_parse_state *ps, const char *text, int length) {
  demangle_component *dc = next_slot(ps);
  if (!demangle_fill_name(dc, text, length)) return nullptr;
  return dc;
}

// Entries keep the order in which they were added and hold the node's pointer, not a copy. Returns
// 0 for a null node or a full table.
int demangle_add_substitution(demangle_parse_state *ps, demangle_component *dc) {
  if (!dc || ps->substitutions_used >= ps->substitutions_capacity) return 0;
  ps->substitutions[ps->substitutions_used++] = dc;
  return 1;
}

// The caller owns the result and releases it with free. Null stands for both input that cannot be
// demangled and lack of memory.
char *demangle_to_string(const char *mangled, int options) {
  string_collector c = {nullptr, 0, 0, 0, 0};
  // One first block holds most names whole, so most need no growth; it is
  // taken only for a name that can be demangled at all.
  if (classify(mangled ? mangled : "", options) != input_none) {
    c.buffer = static_cast<char *>(std::malloc(256));
    if (!c.buffer) return nullptr;
    c.buffer[0] = '\0';
    c.allocated = 256;
  }
  int ok = demangle_core(mangled, options, collector_append, &c);
  // Without any piece there is no string, as when nothing was taken first.
  if (!ok || c.failed || c.pieces == 0) {
    std::free(c.buffer);
    return nullptr;
  }
  return c.buffer;
}

int demangle_with_callback(const char *mangled, int options, demangle_sink sink,
                           void *sink_arg) {
  if (!sink) return 0;
  return demangle_core(mangled, options, sink, sink_arg);
}

char *demangle_java_style(const char *mangled) {
  return demangle_to_string(
      mangled, DEMANGLE_PARAMETERS | DEMANGLE_JAVA_STYLE | DEMANGLE_RETURN_AFTER);
}

int demangle_java_callback(const char *mangled, demangle_sink sink, void *sink_arg) {
  return demangle_with_callback(
      mangled, DEMANGLE_PARAMETERS | DEMANGLE_JAVA_STYLE | DEMANGLE_RETURN_AFTER, sink,
      sink_arg);
}

// On success *allocated gets the block size; on null it tells why: 1 for lack of memory, 0 for a
// missing tree or failed printing. The estimate is rounded up to a power of two, so 100 gives 128,
// and zero or less leaves the first allocation to the collector.
char *demangle_print_to_string(int options, demangle_component *tree, int estimate,
                               size_t *allocated) {
  string_collector c = {nullptr, 0, 0, 0, 0};
  if (estimate > 0) {
    size_t size = 2;
    while (size < static_cast<size_t>(estimate)) size *= 2;
    c.buffer = static_cast<char *>(std::malloc(size));
    if (!c.buffer) {
      if (allocated) *allocated = 1;
      return nullptr;
    }
    c.buffer[0] = '\0';
    c.allocated = size;
  }
  int ok = tree ? demangle_print(options, tree, collector_append, &c) : 0;
  // Tested before ok so that lack of memory is reported as such. The collector has already
  // released its buffer.
  if (c.failed) {
    if (allocated) *allocated = 1;
    return nullptr;
  }
  if (!ok) {
    std::free(c.buffer);
    if (allocated) *allocated = 0;
    return nullptr;
  }
  if (allocated) *allocated = c.allocated;
  return c.buffer;
}

int ctor_kind_of(const char *mangled) { return xtor_kind_of(mangled, true); }

int dtor_kind_of(const char *mangled) { return xtor_kind_of(mangled, false); }

// Fills a node the caller supplies and leaves it untouched on refusal. The counting and printing
// marks are reset because such a node need not come cleared from the arena.
int demangle_fill_name(demangle_component *dc, const char *text, int length) {
  if (!dc || !text || length < 1) return 0;
  dc->kind = comp_name;
  dc->counting = 0;
  dc->printing = 0;
  dc->u.name.text = text;
  dc->u.name.length = length;
  return 1;
}

// Zero operands are accepted; only a negative count is refused.
int demangle_fill_vendor_operator(demangle_component *dc, int operands,
                                  demangle_component *name) {
  if (!dc || !name || operands < 0) return 0;
  dc->kind = comp_vendor_operator;
  dc->counting = 0;
  dc->printing = 0;
  dc->u.vendor_op.operands = operands;
  dc->u.vendor_op.name = name;
  return 1;
}

// Shared by constructors and destructors, which differ only in kind; a variant outside 1 to 5 is
// refused before anything is written.
static int fill_xtor(demangle_component *dc, demangle_comp_kind kind, int variant,
                     demangle_component *name) {
  if (!dc || !name || variant < 1 || variant > 5) return 0;
  dc->kind = kind;
  dc->counting = 0;
  dc->printing = 0;
  dc->u.xtor.variant = variant;
  dc->u.xtor.name = name;
  return 1;
}

int demangle_fill_ctor(demangle_component *dc, int variant, demangle_component *name) {
  return fill_xtor(dc, comp_ctor, variant, name);
}

int demangle_fill_dtor(demangle_component *dc, int variant, demangle_component *name) {
  return fill_xtor(dc, comp_dtor, variant, name);
}
