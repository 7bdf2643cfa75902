// The demangler's parser of names and types: recursive descent over the
// mangled text, building the component tree in the call's arena.  Every
// operation returns the component it built or null, and a null travels up.
#include "support/demangle-internal.h"

#include <climits>
#include <cstring>

#include "demangle-tables.inc"

namespace {

using ps_t = demangle_parse_state;
using dc_t = demangle_component;

dc_t *make(ps_t *ps, demangle_comp_kind kind, dc_t *left, dc_t *right) {
  return demangle_make_component(ps, kind, left, right);
}

// Takes the next component from the caller's fixed array, so pointers between components stay
// valid as the tree grows. The slot is cleared on each take because parse_template_param_type can
// lower components_used and hand out the same slot twice. A full array gives null, which callers
// must check before writing.
dc_t *slot(ps_t *ps) {
  if (ps->components_used >= ps->components_capacity) return nullptr;
  dc_t *dc = &ps->components[ps->components_used++];
  std::memset(dc, 0, sizeof *dc);
  return dc;
}

dc_t *make_builtin(ps_t *ps, const demangle_builtin_row *row) {
  dc_t *dc = slot(ps);
  if (!dc) return nullptr;
  dc->kind = comp_builtin_type;
  dc->u.builtin.row = row;
  return dc;
}

// Shared by the components whose payload is one number: template parameters, unnamed types, vector
// sizes and reference temporaries.
dc_t *make_number_kind(ps_t *ps, demangle_comp_kind kind, long value) {
  dc_t *dc = slot(ps);
  if (!dc) return nullptr;
  dc->kind = kind;
  dc->u.number.value = value;
  return dc;
}

dc_t *make_fixed_name(ps_t *ps, const char *text) {
  return demangle_make_name(ps, text, static_cast<int>(std::strlen(text)));
}

// Stores the text pointer and length as given and copies nothing, so the text must outlive the
// tree; the callers pass strings from the constant tables.
dc_t *make_abbreviation(ps_t *ps, const char *text, int length) {
  dc_t *dc = slot(ps);
  if (!dc) return nullptr;
  dc->kind = comp_std_abbreviation;
  dc->u.name.text = text;
  dc->u.name.length = length;
  return dc;
}

// A linear search by full code, for the types whose code is longer than one letter. Single-letter
// codes are indexed directly in demangle_parse_type instead. Null when no row matches.
const demangle_builtin_row *builtin_by_code(const char *code) {
  for (const demangle_builtin_row &row : demangle_builtin_types)
    if (std::strcmp(row.code(), code) == 0) return &row;
  return nullptr;
}

// A non-negative number; -1 for an "n" or an overflow.
int parse_non_negative(ps_t *ps) {
  // The "n" is left unread. Input with no digit at all gives 0, not -1, so callers that need a
  // digit test for one first or reject 0 themselves.
  if (demangle_peek(ps) == 'n') return -1;
  return demangle_parse_number(ps);
}

// "_" is 0, a number n followed by "_" is n + 1; -1 on failure.
int parse_compact_number(ps_t *ps) {
  if (demangle_check_char(ps, '_')) return 0;
  if (!demangle_is_digit(demangle_peek(ps))) return -1;
  int n = parse_non_negative(ps);
  // INT_MAX is refused because n + 1 would overflow. Thus "_" gives 0, "0_" gives 1 and "1_" gives
  // 2.
  if (n < 0 || n == INT_MAX || !demangle_check_char(ps, '_')) return -1;
  return n + 1;
}

// An optional discriminator; false when it is malformed.
bool demangle_parse_discriminator(ps_t *ps) {
  if (!demangle_check_char(ps, '_')) return true;
  // One underscore introduces a plain number, two introduce one that needs a closing underscore
  // from 10 up: "_5" and "__12_" are accepted, "__12" is not. The value is only checked, since the
  // printed name does not show it.
  bool wide = demangle_check_char(ps, '_');
  if (!demangle_is_digit(demangle_peek(ps))) return false;
  int n = parse_non_negative(ps);
  if (n < 0) return false;
  if (wide && n >= 10 && !demangle_check_char(ps, '_')) return false;
  return true;
}

// Call offsets of thunks: "h" number "_" or "v" number "_" number "_".  C is
// the letter already known, or 0 to read it.
bool demangle_parse_call_offset(ps_t *ps, char c) {
  if (c == 0) {
    c = demangle_peek(ps);
    if (!c) return false;
    demangle_advance(ps, 1);
  }
  if (c == 'h') {
    // The offset's value is dropped. A number that overflows still fails the parse, because
    // demangle_parse_number stops on the offending digit and the check for "_" then finds that
    // digit.
    demangle_parse_number(ps);
  } else if (c == 'v') {
    demangle_parse_number(ps);
    if (!demangle_check_char(ps, '_')) return false;
    demangle_parse_number(ps);
  } else {
    return false;
  }
  return demangle_check_char(ps, '_');
}

// Reads exactly LENGTH characters at the cursor as a name. The length comes from the input, so it
// is compared with what remains before the cursor moves.
dc_t *parse_identifier(ps_t *ps, int length) {
  const char *name = ps->cursor;
  if (ps->input_end - name < length) return nullptr;
  ps->cursor += length;
  // In Java style a "$" after the identifier is a separator that its length does not count, so it
  // is skipped here.
  if ((ps->options & DEMANGLE_JAVA_STYLE) && demangle_peek(ps) == '$') demangle_advance(ps, 1);
  // Recognizes the name given to an unnamed namespace: "12_GLOBAL__N_1" has "_" at index 8 and "N"
  // at index 9. The length test comes first so that index 9 lies within the identifier.
  if (length >= 10 && std::memcmp(name, "_GLOBAL_", 8) == 0 &&
      (name[8] == '.' || name[8] == '_' || name[8] == '$') && name[9] == 'N')
    return make_fixed_name(ps, "(anonymous namespace)");
  return demangle_make_name(ps, name, length);
}

// Wraps DC in one component for each "B" tag, the first tag innermost. Reading a tag goes through
// demangle_parse_source_name, which overwrites last_name; it is put back so that a constructor
// after "3FooB3bar" is still named Foo and not bar.
dc_t *parse_abi_tags(ps_t *ps, dc_t *dc) {
  dc_t *hold_last = ps->last_name;
  while (dc && demangle_peek(ps) == 'B') {
    demangle_advance(ps, 1);
    dc_t *tag = demangle_parse_source_name(ps);
    dc = make(ps, comp_abi_tag, dc, tag);
  }
  ps->last_name = hold_last;
  return dc;
}

// Builds a chain in which each component holds the preceding module on the left and its own name
// on the right. Every link becomes a substitution candidate as soon as it is built, so
// "W3FooWP3Bar" records Foo first and then its partition Bar.
dc_t *demangle_parse_module_name(ps_t *ps, dc_t *module) {
  while (demangle_peek(ps) == 'W') {
    demangle_advance(ps, 1);
    demangle_comp_kind kind = comp_module_name;
    if (demangle_check_char(ps, 'P')) kind = comp_module_partition;
    module = make(ps, kind, module, demangle_parse_source_name(ps));
    if (!demangle_add_substitution(ps, module)) return nullptr;
  }
  return module;
}

// Resolves either a back reference into the table or a one-letter standard abbreviation. PREFIX is
// set when the call comes from a nested name, where a constructor or destructor may follow. Back
// references return the shared component itself, so the result can be a graph rather than a strict
// tree.
dc_t *demangle_parse_substitution(ps_t *ps, int prefix) {
  if (!demangle_check_char(ps, 'S')) return nullptr;
  char c = demangle_peek(ps);
  if (c == '_' || demangle_is_digit(c) || demangle_is_upper(c)) {
    unsigned id = 0;
    if (c != '_') {
      for (;;) {
        c = demangle_peek(ps);
        unsigned digit;
        if (demangle_is_digit(c))
          digit = static_cast<unsigned>(c - '0');
        else if (demangle_is_upper(c))
          digit = static_cast<unsigned>(c - 'A' + 10);
        else
          break;
        // Tested before multiplying, so that id never exceeds INT_MAX and the increment below
        // cannot wrap. The digits are base 36 and shifted by one, since "S_" alone is entry 0:
        // "S0_" is entry 1, "SZ_" is 36 and "S10_" is 37.
        if (id > (static_cast<unsigned>(INT_MAX) - digit) / 36) return nullptr;
        id = id * 36 + digit;
        demangle_advance(ps, 1);
      }
      ++id;
    }
    if (!demangle_check_char(ps, '_')) return nullptr;
    // Only entries recorded so far can be named. This rejects references to components that come
    // later, and with them a component that would contain itself.
    if (id >= static_cast<unsigned>(ps->substitutions_used)) return nullptr;
    return ps->substitutions[id];
  }
  for (const demangle_abbrev_row &row : demangle_std_abbreviations) {
    if (row.code != c) continue;
    bool full = (ps->options & DEMANGLE_VERBOSE) != 0;
    // A constructor or destructor needs the full class name in front of it, even without the
    // verbose option. The cursor still stands on the abbreviation letter, so the next character is
    // the one after it.
    if (prefix) {
      char after = demangle_peek_next(ps);
      if (after == 'C' || after == 'D') full = true;
    }
    // An abbreviation has no source name of its own, so the name that a following "C1" or "D1"
    // will use is placed in last_name here.
    if (row.ctor_name()) {
      ps->last_name = make_abbreviation(ps, row.ctor_name(), row.ctor_length);
      if (!ps->last_name) return nullptr;
    }
    demangle_advance(ps, 1);
    dc_t *dc = full ? make_abbreviation(ps, row.full_text(), row.full_length)
                    : make_abbreviation(ps, row.short_text(), row.short_length);
    // A plain abbreviation is not a substitution candidate, but a tagged one is a new entity and
    // has to be recorded.
    if (dc && demangle_peek(ps) == 'B') {
      dc = parse_abi_tags(ps, dc);
      if (!demangle_add_substitution(ps, dc)) return nullptr;
    }
    return dc;
  }
  return nullptr;
}

bool is_module(const dc_t *dc) {
  return dc && (dc->kind == comp_module_name || dc->kind == comp_module_partition);
}

// Constructors, destructors and conversions end the search for a return type.
bool is_ctor_dtor_or_conversion(const dc_t *dc) {
  // Follows the right operands, where scoped and local names keep their innermost name. The bound
  // limits the walk on a long chain, and running out of it counts as "no".
  for (int guard = 0; dc && guard < DEMANGLE_PARSE_DEPTH_LIMIT; ++guard) {
    switch (dc->kind) {
      case comp_scoped_name:
      case comp_local_name:
        dc = dc->u.ops.right;
        break;
      case comp_ctor:
      case comp_dtor:
      case comp_conversion:
        return true;
      default:
        return false;
    }
  }
  return false;
}

bool has_return_type(const dc_t *dc) {
  if (!dc) return false;
  // The function's own name lies in the right operand of a local name, beneath any qualifiers of
  // its object. Only a template at that point carries a return type, and not when the template is
  // a constructor, destructor or conversion.
  if (dc->kind == comp_local_name) dc = dc->u.ops.right;
  while (dc && demangle_is_member_fn_qualifier(dc)) dc = dc->u.ops.left;
  return dc && dc->kind == comp_template && !is_ctor_dtor_or_conversion(dc->u.ops.left);
}

// Reads "r", "V", "K" and the exception and transaction specifications into
// a chain whose innermost slot is returned; null on failure.
dc_t **demangle_parse_cv_qualifiers(ps_t *ps, dc_t **pret, int member_fn) {
  for (;;) {
    char c = demangle_peek(ps);
    char n = demangle_peek_next(ps);
    demangle_comp_kind kind;
    dc_t *right = nullptr;
    if (c == 'r') {
      // MEMBER_FN selects the kinds that qualify a member function's object, as in "NK1A1fEv",
      // rather than a type.
      kind = member_fn ? comp_restrict_this : comp_restrict;
      demangle_advance(ps, 1);
    } else if (c == 'V') {
      kind = member_fn ? comp_volatile_this : comp_volatile;
      demangle_advance(ps, 1);
    } else if (c == 'K') {
      kind = member_fn ? comp_const_this : comp_const;
      demangle_advance(ps, 1);
    } else if (c == 'D' && n == 'x') {
      kind = comp_transaction_safe;
      demangle_advance(ps, 2);
    } else if (c == 'D' && n == 'o') {
      kind = comp_noexcept;
      demangle_advance(ps, 2);
    } else if (c == 'D' && n == 'O') {
      kind = comp_noexcept;
      demangle_advance(ps, 2);
      int hold = ps->in_expression;
      // Within an expression "cv" means a cast, not a conversion operator, so the flag is set for
      // the operand of noexcept and then restored.
      ps->in_expression = 1;
      right = demangle_parse_expression(ps);
      ps->in_expression = hold;
      if (!right || !demangle_check_char(ps, 'E')) return nullptr;
    } else if (c == 'D' && n == 'w') {
      kind = comp_throw_spec;
      demangle_advance(ps, 2);
      right = demangle_parse_parameter_list(ps);
      if (!right || !demangle_check_char(ps, 'E')) return nullptr;
    } else {
      return pret;
    }
    // The left operand stays empty until the caller fills it through the returned slot. Qualifiers
    // read first end up outermost: "VK" gives volatile, then const, then the slot.
    dc_t *q = make(ps, kind, nullptr, right);
    if (!q) return nullptr;
    *pret = q;
    pret = &q->u.ops.left;
  }
}

}  // namespace

// Reads an optional "n" for minus and then decimal digits. No digits give 0. Overflow gives -1,
// the same value as "n1", so callers that cannot accept a negative number go through
// parse_non_negative.
int demangle_parse_number(ps_t *ps) {
  bool negative = demangle_check_char(ps, 'n');
  long value = 0;
  while (demangle_is_digit(demangle_peek(ps))) {
    int digit = demangle_peek(ps) - '0';
    // Checks before multiplying. With value 214748364, a digit 7 passes, as (INT_MAX - 7) / 10 is
    // 214748364, while a digit 8 fails, as that quotient drops to 214748363.
    if (value > (INT_MAX - digit) / 10) return -1;
    value = value * 10 + digit;
    demangle_advance(ps, 1);
  }
  return static_cast<int>(negative ? -value : value);
}

// A length followed by that many characters. The result, null included, becomes last_name, from
// which a later constructor or destructor takes its class name; callers that read an unrelated
// name have to save and restore it.
dc_t *demangle_parse_source_name(ps_t *ps) {
  int length = parse_non_negative(ps);
  dc_t *dc = length > 0 ? parse_identifier(ps, length) : nullptr;
  ps->last_name = dc;
  return dc;
}

dc_t *demangle_parse_mangled_name(ps_t *ps, int top_level) {
  if (top_level) {
    if (!demangle_check_char(ps, '_')) return nullptr;
  } else {
    // Inside a literal the leading underscore is optional, so both "LZ" and "L_Z" reach this
    // parser.
    demangle_check_char(ps, '_');
  }
  if (!demangle_check_char(ps, 'Z')) return nullptr;
  dc_t *dc = demangle_parse_encoding(ps, top_level);
  if (top_level && (ps->options & DEMANGLE_PARAMETERS)) {
    while (dc && demangle_peek(ps) == '.') {
      char c = demangle_peek_next(ps);
      // Clone suffixes are peeled off one at a time, each wrapping the previous result.
      // ".part.0.constprop.1" gives two clones, ".part.0" and then ".constprop.1", because digit
      // groups are kept with the word before them. The scans rely on the null byte that ends the
      // input.
      if (!(demangle_is_lower(c) || c == '_' || demangle_is_digit(c))) break;
      const char *start = ps->cursor;
      const char *end = start + 2;
      while (demangle_is_lower(*end) || *end == '_' || demangle_is_digit(*end)) ++end;
      while (end[0] == '.' && demangle_is_digit(end[1])) {
        end += 2;
        while (demangle_is_digit(*end)) ++end;
      }
      ps->cursor = end;
      dc = make(ps, comp_clone, dc, demangle_make_name(ps, start, static_cast<int>(end - start)));
    }
  }
  return dc;
}

static dc_t *demangle_parse_special_name(ps_t *ps);

// Parses a whole symbol: a special name, a data name, or a function name with its signature.
// TOP_LEVEL is 0 for an encoding inside another one, and there the signature is read whatever the
// options say, since the text after it must still be parsed.
dc_t *demangle_parse_encoding(ps_t *ps, int top_level) {
  demangle_depth_guard guard(ps);
  if (!guard.ok) return nullptr;
  char c = demangle_peek(ps);
  if (c == 'G' || c == 'T') return demangle_parse_special_name(ps);
  dc_t *name = demangle_parse_name(ps, 0);
  if (!name) return nullptr;
  if (!top_level || (ps->options & DEMANGLE_PARAMETERS)) {
    c = demangle_peek(ps);
    // Nothing after the name means a variable or other entity without a signature.
    if (c == '\0' || c == 'E') return name;
    // Template functions encode their return type ahead of the parameters and ordinary functions
    // do not. In "_Z1fIiEvT_" the "v" is therefore the return type and "T_" the only parameter.
    dc_t *ftype = demangle_parse_bare_function_type(ps, has_return_type(name));
    if (!ftype) return nullptr;
    // For a nested encoding of a local name the return type is parsed, to move the cursor past it,
    // and then dropped from the tree.
    if (!top_level && name->kind == comp_local_name) ftype->u.ops.left = nullptr;
    return make(ps, comp_typed_name, name, ftype);
  }
  // Top level without parameters: the bare name, without the qualifiers of
  // a member function's object.
  while (demangle_is_member_fn_qualifier(name)) name = name->u.ops.left;
  // A local name keeps the qualifiers on its entity rather than on itself, so they are unlinked
  // there by overwriting the slot that points to them.
  if (name && name->kind == comp_local_name) {
    dc_t **entity = &name->u.ops.right;
    while (demangle_is_member_fn_qualifier(*entity)) *entity = (*entity)->u.ops.left;
  }
  return name;
}

// Splits the resource name into plain runs and escaped characters and joins them into left-nested
// compound names. The escapes are "$S" for "/", "$_" for "." and "$$" for "$"; another letter
// after "$", or a "$" at the very end, fails.
static dc_t *parse_java_resource(ps_t *ps) {
  int length = parse_non_negative(ps);
  if (length < 2 || !demangle_check_char(ps, '_')) return nullptr;
  // The encoded length counts the underscore just read.
  --length;
  if (ps->input_end - ps->cursor < length) return nullptr;
  const char *end = ps->cursor + length;
  dc_t *result = nullptr;
  while (ps->cursor < end) {
    dc_t *piece;
    if (*ps->cursor == '$') {
      if (ps->cursor + 1 >= end) return nullptr;
      char c;
      switch (ps->cursor[1]) {
        case 'S': c = '/'; break;
        case '_': c = '.'; break;
        case '$': c = '$'; break;
        default: return nullptr;
      }
      ps->cursor += 2;
      piece = slot(ps);
      if (!piece) return nullptr;
      piece->kind = comp_character;
      piece->u.character.character = c;
    } else {
      const char *start = ps->cursor;
      while (ps->cursor < end && *ps->cursor != '$') ++ps->cursor;
      piece = demangle_make_name(ps, start, static_cast<int>(ps->cursor - start));
      if (!piece) return nullptr;
    }
    result = result ? make(ps, comp_compound_name, result, piece) : piece;
    if (!result) return nullptr;
  }
  return result;
}

// Parses the symbols that belong to another entity, such as virtual tables, thunks and guard
// variables. Both letters are consumed before the switch. Depending on the second one, the operand
// is a type, a name or a whole encoding.
static dc_t *demangle_parse_special_name(ps_t *ps) {
  char c = demangle_peek(ps);
  char n = demangle_peek_next(ps);
  if (c == 'T') {
    demangle_advance(ps, 2);
    switch (n) {
      case 'V': return make(ps, comp_vtable, demangle_parse_type(ps), nullptr);
      case 'T': return make(ps, comp_vtt, demangle_parse_type(ps), nullptr);
      case 'I': return make(ps, comp_typeinfo, demangle_parse_type(ps), nullptr);
      case 'S': return make(ps, comp_typeinfo_name, demangle_parse_type(ps), nullptr);
      case 'F': return make(ps, comp_typeinfo_function, demangle_parse_type(ps), nullptr);
      case 'J': return make(ps, comp_java_class, demangle_parse_type(ps), nullptr);
      case 'h':
        // The second letter of "Th" is also the letter of the offset and has already been read, so
        // it is passed in.
        if (!demangle_parse_call_offset(ps, 'h')) return nullptr;
        return make(ps, comp_nonvirtual_thunk, demangle_parse_encoding(ps, 0), nullptr);
      case 'v':
        if (!demangle_parse_call_offset(ps, 'v')) return nullptr;
        return make(ps, comp_virtual_thunk, demangle_parse_encoding(ps, 0), nullptr);
      case 'c':
        // A covariant thunk has two offsets, each with its own letter still in the input, hence
        // the 0.
        if (!demangle_parse_call_offset(ps, 0) || !demangle_parse_call_offset(ps, 0)) return nullptr;
        return make(ps, comp_covariant_thunk, demangle_parse_encoding(ps, 0), nullptr);
      case 'C': {
        dc_t *derived = demangle_parse_type(ps);
        if (!derived || parse_non_negative(ps) < 0 || !demangle_check_char(ps, '_'))
          return nullptr;
        dc_t *base = demangle_parse_type(ps);
        // The mangled text gives the derived class first, but the component stores the base on the
        // left and the derived class on the right.
        return make(ps, comp_construction_vtable, base, derived);
      }
      case 'A':
        return make(ps, comp_template_param_object, demangle_parse_template_arg(ps), nullptr);
      case 'H': return make(ps, comp_tls_init, demangle_parse_name(ps, 0), nullptr);
      case 'W': return make(ps, comp_tls_wrapper, demangle_parse_name(ps, 0), nullptr);
      default: return nullptr;
    }
  }
  if (c == 'G') {
    demangle_advance(ps, 2);
    switch (n) {
      case 'V': return make(ps, comp_guard_variable, demangle_parse_name(ps, 0), nullptr);
      case 'R': {
        dc_t *name = demangle_parse_name(ps, 0);
        if (!name) return nullptr;
        // Numbers several temporaries bound to one name: "_" is the first and has value 0.
        int number = parse_compact_number(ps);
        if (number < 0) return nullptr;
        return make(ps, comp_reference_temporary, name,
                    make_number_kind(ps, comp_number, number));
      }
      case 'A': return make(ps, comp_hidden_alias, demangle_parse_encoding(ps, 0), nullptr);
      case 'T': {
        char which = demangle_peek(ps);
        if (!which) return nullptr;
        demangle_advance(ps, 1);
        // Here "n" marks the non-transactional clone, and another letter is taken as the
        // transactional one.
        return make(ps, which == 'n' ? comp_nontransaction_clone : comp_transaction_clone,
                    demangle_parse_encoding(ps, 0), nullptr);
      }
      case 'I': return make(ps, comp_module_init, demangle_parse_module_name(ps, nullptr), nullptr);
      case 'r': return make(ps, comp_java_resource, parse_java_resource(ps), nullptr);
      default: return nullptr;
    }
  }
  return nullptr;
}

// Parses an entity declared inside a function: the enclosing encoding between "Z" and "E",
// followed by a string literal, an entity inside a default argument, or an ordinary name. The
// function goes on the left of the result and the entity on the right.
static dc_t *parse_local_name(ps_t *ps) {
  if (!demangle_check_char(ps, 'Z')) return nullptr;
  dc_t *function = demangle_parse_encoding(ps, 0);
  if (!function || !demangle_check_char(ps, 'E')) return nullptr;
  // The enclosing function serves as a scope here, so its return type is removed.
  if (function->kind == comp_typed_name && function->u.ops.right &&
      function->u.ops.right->kind == comp_function_type)
    function->u.ops.right->u.ops.left = nullptr;
  dc_t *entity;
  if (demangle_check_char(ps, 's')) {
    if (!demangle_parse_discriminator(ps)) return nullptr;
    entity = make_fixed_name(ps, "string literal");
  } else if (demangle_check_char(ps, 'd')) {
    int number = parse_compact_number(ps);
    if (number < 0) return nullptr;
    dc_t *name = demangle_parse_name(ps, 0);
    if (!name) return nullptr;
    // Lambdas and unnamed types carry a number of their own, so no discriminator is read after
    // them.
    if (name->kind != comp_lambda && name->kind != comp_unnamed_type &&
        !demangle_parse_discriminator(ps))
      return nullptr;
    entity = slot(ps);
    if (!entity) return nullptr;
    entity->kind = comp_default_arg;
    entity->u.default_arg.entity = name;
    entity->u.default_arg.number = number;
  } else {
    entity = demangle_parse_name(ps, 0);
    if (!entity) return nullptr;
    if (entity->kind != comp_lambda && entity->kind != comp_unnamed_type &&
        !demangle_parse_discriminator(ps))
      return nullptr;
  }
  return make(ps, comp_local_name, function, entity);
}

// Parses "N", qualifiers, a prefix and "E". The qualifiers come first in the text but apply to the
// complete name, so the prefix is stored into the innermost slot of their chain, or straight into
// the result when there are none.
static dc_t *parse_nested_name(ps_t *ps) {
  if (!demangle_check_char(ps, 'N')) return nullptr;
  dc_t *ret = nullptr;
  dc_t **pret = demangle_parse_cv_qualifiers(ps, &ret, 1);
  if (!pret) return nullptr;
  dc_t *ref = nullptr;
  char c = demangle_peek(ps);
  if (c == 'R' || c == 'O') {
    demangle_advance(ps, 1);
    ref = make(ps, c == 'R' ? comp_ref_qualifier : comp_rvalue_ref_qualifier, nullptr, nullptr);
    if (!ref) return nullptr;
  }
  *pret = demangle_parse_prefix(ps, 1);
  if (!*pret || !demangle_check_char(ps, 'E')) return nullptr;
  // The ref-qualifier follows the cv-qualifiers in the text yet goes outermost: "NKR1A1fEv" yields
  // the ref-qualifier around const around A::f.
  if (ref) {
    ref->u.ops.left = ret;
    ret = ref;
  }
  return ret;
}

// Dispatches on the first letter. ADD_SUBSTITUTION is set when the name is used as a type, which
// makes the complete name a substitution candidate; a function or variable name is not one.
dc_t *demangle_parse_name(ps_t *ps, int add_substitution) {
  demangle_depth_guard guard(ps);
  if (!guard.ok) return nullptr;
  char c = demangle_peek(ps);
  if (c == 'N') {
    dc_t *dc = parse_nested_name(ps);
    // demangle_parse_prefix leaves out the component that ends at "E", so recording it here does
    // not produce a duplicate entry.
    if (dc && add_substitution && !demangle_add_substitution(ps, dc)) return nullptr;
    return dc;
  }
  if (c == 'Z') {
    // A local name used as a type is a substitution candidate like any
    // other class name.
    dc_t *dc = parse_local_name(ps);
    if (dc && add_substitution && !demangle_add_substitution(ps, dc)) return nullptr;
    return dc;
  }

  dc_t *dc;
  bool from_substitution = false;
  if (c == 'S' && demangle_peek_next(ps) == 't') {
    demangle_advance(ps, 2);
    dc_t *module = nullptr;
    if (demangle_peek(ps) == 'S') {
      // Between "St" and the name only a module may be referenced; another kind of component is an
      // error.
      module = demangle_parse_substitution(ps, 0);
      if (!is_module(module)) return nullptr;
    }
    dc = demangle_parse_unqualified_name(ps, make_fixed_name(ps, "std"), module);
  } else if (c == 'S') {
    dc = demangle_parse_substitution(ps, 0);
    if (!dc) return nullptr;
    if (is_module(dc)) {
      dc = demangle_parse_unqualified_name(ps, nullptr, dc);
    } else {
      // A bare back reference or abbreviation is returned without being recorded. Adding it again
      // would shift the index of every later entry.
      if (demangle_peek(ps) != 'I') return dc;
      from_substitution = true;
    }
  } else {
    dc = demangle_parse_unqualified_name(ps, nullptr, nullptr);
  }
  if (!dc) return nullptr;
  if (demangle_peek(ps) == 'I') {
    // The template's name is recorded before its arguments are parsed and the complete template
    // after them, because back references count in that order. As a type, "St6vectorIiE" makes
    // std::vector entry 0 and std::vector<int> entry 1 in an empty table.
    if (!from_substitution && !demangle_add_substitution(ps, dc)) return nullptr;
    dc = make(ps, comp_template, dc, demangle_parse_template_args(ps));
    if (!dc) return nullptr;
  }
  if (add_substitution && !demangle_add_substitution(ps, dc)) return nullptr;
  return dc;
}

// Builds a nested name from left to right, each step wrapping the result so far as the scope or
// template of the next. It stops in front of "E" and leaves that letter to the caller. An empty
// prefix gives null, and so does input that ends too early.
dc_t *demangle_parse_prefix(ps_t *ps, int add_substitution) {
  demangle_depth_guard guard(ps);
  if (!guard.ok) return nullptr;
  dc_t *ret = nullptr;
  for (;;) {
    char c = demangle_peek(ps);
    if (c == '\0') return nullptr;
    if (c == 'E') return ret;
    if (c == 'M') {
      if (!ret) return nullptr;
      demangle_advance(ps, 1);
      continue;
    }
    // Set for steps that the table already covers, so that the common code at the end of the loop
    // does not record them twice.
    bool substituted = false;
    dc_t *dc;
    char n = demangle_peek_next(ps);
    if (c == 'D' && (n == 'T' || n == 't')) {
      if (ret) return nullptr;
      dc = demangle_parse_type(ps);
      substituted = true;  // the type parser recorded it already
    } else if (c == 'T') {
      // A template parameter, like a decltype or a plain substitution, can only start the prefix;
      // with something before it the input is malformed.
      if (ret) return nullptr;
      dc = demangle_parse_template_param(ps);
    } else if (c == 'I') {
      if (!ret) return nullptr;
      dc = make(ps, comp_template, ret, demangle_parse_template_args(ps));
    } else if (c == 'S') {
      dc = demangle_parse_substitution(ps, 1);
      if (!dc) return nullptr;
      if (is_module(dc)) {
        dc = demangle_parse_unqualified_name(ps, ret, dc);
      } else {
        if (ret) return nullptr;
        substituted = true;
      }
    } else {
      dc = demangle_parse_unqualified_name(ps, ret, nullptr);
    }
    if (!dc) return nullptr;
    ret = dc;
    // Each proper prefix is recorded, the complete name is not. "N1A1BIiE1fE" records A, A::B and
    // A::B<int>; for f the next letter is "E", so that step is skipped.
    if (add_substitution && !substituted && demangle_peek(ps) != 'E' &&
        !demangle_add_substitution(ps, ret))
      return nullptr;
  }
}

static dc_t *demangle_parse_template_head(ps_t *ps, bool *bad);

// Parses one explicit template parameter of a lambda. Null alone means that no declaration starts
// here; BAD is set as well when one started and then failed, which lets callers tell the two
// apart.
static dc_t *parse_template_parm_decl(ps_t *ps, bool *bad) {
  if (demangle_peek(ps) != 'T') return nullptr;
  char n = demangle_peek_next(ps);
  dc_t *dc = nullptr;
  switch (n) {
    case 'y':
      demangle_advance(ps, 2);
      dc = make(ps, comp_type_parm, nullptr, nullptr);
      break;
    case 'n':
      demangle_advance(ps, 2);
      dc = make(ps, comp_nontype_parm, demangle_parse_type(ps), nullptr);
      break;
    case 't': {
      demangle_advance(ps, 2);
      dc_t *head = demangle_parse_template_head(ps, bad);
      if (head && demangle_check_char(ps, 'E'))
        dc = make(ps, comp_template_template_parm, head, nullptr);
      break;
    }
    case 'p':
      demangle_advance(ps, 2);
      dc = make(ps, comp_pack_parm, parse_template_parm_decl(ps, bad), nullptr);
      break;
    default:
      return nullptr;
  }
  if (!dc) *bad = true;
  return dc;
}

static bool starts_template_parm_decl(ps_t *ps) {
  char n = demangle_peek_next(ps);
  return demangle_peek(ps) == 'T' && (n == 'y' || n == 'n' || n == 't' || n == 'p');
}

// Reads declarations for as long as they continue and links them through their right operands. The
// list becomes the head's left operand; the right one stays free for parse_lambda to attach the
// parameters.
static dc_t *demangle_parse_template_head(ps_t *ps, bool *bad) {
  demangle_depth_guard guard(ps);
  if (!guard.ok) {
    *bad = true;
    return nullptr;
  }
  dc_t *first = nullptr;
  dc_t **tail = &first;
  while (starts_template_parm_decl(ps)) {
    dc_t *parm = parse_template_parm_decl(ps, bad);
    if (!parm || *bad) {
      *bad = true;
      return nullptr;
    }
    *tail = parm;
    tail = &parm->u.ops.right;
  }
  dc_t *head = make(ps, comp_template_head, first, nullptr);
  if (!head) *bad = true;
  return head;
}

// Parses a closure type: optional template parameters, the parameter list, "E" and a number that
// tells apart the lambdas of one scope. The parameter list may not be empty in the text, as a
// lambda without parameters is written with "v".
static dc_t *parse_lambda(ps_t *ps) {
  demangle_advance(ps, 2);  // "Ul"
  dc_t *head = nullptr;
  if (starts_template_parm_decl(ps)) {
    bool bad = false;
    head = demangle_parse_template_head(ps, &bad);
    if (bad || !head) return nullptr;
  }
  dc_t *params = demangle_parse_parameter_list(ps);
  if (!params || !demangle_check_char(ps, 'E')) return nullptr;
  int number = parse_compact_number(ps);
  if (number < 0) return nullptr;
  if (head) {
    // With a template head, the lambda points to the head and reaches the parameters through its
    // right operand.
    head->u.ops.right = params;
    params = head;
  }
  dc_t *dc = slot(ps);
  if (!dc) return nullptr;
  dc->kind = comp_lambda;
  dc->u.lambda.params = params;
  dc->u.lambda.number = number;
  return dc;
}

// Parses one name component and then applies what surrounds it. SCOPE and MODULE may be null. Both
// are handed in, rather than added by the caller, because they have to be wrapped in a fixed order
// around the name.
dc_t *demangle_parse_unqualified_name(ps_t *ps, dc_t *scope, dc_t *module) {
  demangle_depth_guard guard(ps);
  if (!guard.ok) return nullptr;
  if (demangle_peek(ps) == 'W') {
    module = demangle_parse_module_name(ps, module);
    if (!module) return nullptr;
  }
  char c = demangle_peek(ps);
  char n = demangle_peek_next(ps);
  dc_t *ret = nullptr;
  if (demangle_is_digit(c)) {
    ret = demangle_parse_source_name(ps);
  } else if (demangle_is_lower(c)) {
    int hold = ps->in_expression;
    if (c == 'o' && n == 'n') {
      demangle_advance(ps, 2);
      // After "on" an operator name follows even within an expression, so "cv" must be read as a
      // conversion operator and not as a cast. The earlier state is restored below.
      ps->in_expression = 0;
    }
    ret = demangle_parse_operator_name(ps);
    ps->in_expression = hold;
    // A literal operator is followed by its suffix as a source name, held as the operand of the
    // operator.
    if (ret && ret->kind == comp_operator && std::strcmp(ret->u.op.row->code(), "li") == 0)
      ret = make(ps, comp_unary_expr, ret, demangle_parse_source_name(ps));
  } else if (c == 'D' && n == 'C') {
    demangle_advance(ps, 2);
    dc_t **tail = &ret;
    // The bound names are chained through their right operands, and the first one stands for the
    // entire binding. The body runs before the test, so at least one name is required.
    do {
      dc_t *binding = make(ps, comp_structured_binding, demangle_parse_source_name(ps), nullptr);
      if (!binding) return nullptr;
      *tail = binding;
      tail = &binding->u.ops.right;
    } while (demangle_peek(ps) != 'E' && demangle_peek(ps) != '\0');
    if (!demangle_check_char(ps, 'E')) return nullptr;
  } else if (c == 'C') {
    bool inheriting = n == 'I';
    demangle_advance(ps, inheriting ? 2 : 1);
    char v = demangle_peek(ps);
    if (v < '1' || v > '5') return nullptr;
    demangle_advance(ps, 1);
    // The type named by an inheriting constructor is parsed to move past it and to record its
    // substitutions, but it is not kept in the component.
    if (inheriting && !demangle_parse_type(ps)) return nullptr;
    ret = slot(ps);
    // The class name comes from last_name, so the class must have been read before. That is why
    // the tag and template argument parsers restore that field.
    if (!demangle_fill_ctor(ret, v - '0', ps->last_name)) return nullptr;
  } else if (c == 'D') {
    // Destructor digits map to variants counted from 1: "D0", "D1" and "D2" become 1, 2 and 3,
    // while "D4" and "D5" keep their digit. "D3" is rejected.
    int variant;
    switch (n) {
      case '0': variant = 1; break;
      case '1': variant = 2; break;
      case '2': variant = 3; break;
      case '4': variant = 4; break;
      case '5': variant = 5; break;
      default: return nullptr;
    }
    demangle_advance(ps, 2);
    ret = slot(ps);
    if (!demangle_fill_dtor(ret, variant, ps->last_name)) return nullptr;
  } else if (c == 'L') {
    demangle_advance(ps, 1);
    ret = demangle_parse_source_name(ps);
    if (!ret || !demangle_parse_discriminator(ps)) return nullptr;
  } else if (c == 'U' && n == 'l') {
    ret = parse_lambda(ps);
  } else if (c == 'U' && n == 't') {
    demangle_advance(ps, 2);
    int number = parse_compact_number(ps);
    if (number < 0) return nullptr;
    ret = make_number_kind(ps, comp_unnamed_type, number);
    // An unnamed type is recorded by itself, before module, tags and scope are added; callers may
    // record the wrapped name after it.
    if (!demangle_add_substitution(ps, ret)) return nullptr;
  } else {
    return nullptr;
  }
  if (!ret) return nullptr;
  // The module goes innermost, then the tags, then the scope. For "1AB1x" in scope S the result is
  // S on the left and the tagged A on the right.
  if (module) ret = make(ps, comp_module_entity, ret, module);
  ret = parse_abi_tags(ps, ret);
  if (ret && scope) ret = make(ps, comp_scoped_name, scope, ret);
  return ret;
}

// Parses a vendor operator, a conversion or cast, or a two-letter code from the operator table.
// Null when fewer than two characters remain or the code is unknown.
dc_t *demangle_parse_operator_name(ps_t *ps) {
  char c1 = demangle_peek(ps);
  char c2 = demangle_peek_next(ps);
  if (!c1 || !c2) return nullptr;
  // The digit is passed on to demangle_fill_vendor_operator, and the operator's own name follows
  // it.
  if (c1 == 'v' && demangle_is_digit(c2)) {
    demangle_advance(ps, 2);
    dc_t *dc = slot(ps);
    if (!demangle_fill_vendor_operator(dc, c2 - '0', demangle_parse_source_name(ps)))
      return nullptr;
    return dc;
  }
  if (c1 == 'c' && c2 == 'v') {
    demangle_advance(ps, 2);
    int hold = ps->in_conversion;
    // Outside an expression this turns on the trial reading in parse_template_param_type. There,
    // the arguments after a template parameter may belong to the conversion operator instead of
    // the type.
    ps->in_conversion = !ps->in_expression;
    dc_t *type = demangle_parse_type(ps);
    ps->in_conversion = hold;
    return make(ps, ps->in_expression ? comp_cast : comp_conversion, type, nullptr);
  }
  // A binary search over the two code letters, compared as unsigned bytes. The table must stay
  // sorted in that order, or codes that are present will not be found. The range is half open, so
  // it ends with low equal to high.
  int low = 0, high = static_cast<int>(sizeof demangle_operators / sizeof demangle_operators[0]);
  while (low < high) {
    int mid = low + (high - low) / 2;
    const demangle_operator_row *row = &demangle_operators[mid];
    unsigned char r1 = static_cast<unsigned char>(row->code()[0]);
    unsigned char r2 = static_cast<unsigned char>(row->code()[1]);
    unsigned char k1 = static_cast<unsigned char>(c1), k2 = static_cast<unsigned char>(c2);
    if (r1 == k1 && r2 == k2) {
      demangle_advance(ps, 2);
      dc_t *dc = slot(ps);
      if (!dc) return nullptr;
      dc->kind = comp_operator;
      dc->u.op.row = row;
      return dc;
    }
    if (k1 < r1 || (k1 == r1 && k2 < r2))
      high = mid;
    else
      low = mid + 1;
  }
  return nullptr;
}

// "T_" is parameter 0 and "T0_" is parameter 1. The caller decides whether the result is recorded
// as a substitution.
dc_t *demangle_parse_template_param(ps_t *ps) {
  if (!demangle_check_char(ps, 'T')) return nullptr;
  int index = parse_compact_number(ps);
  if (index < 0) return nullptr;
  return make_number_kind(ps, comp_template_param, index);
}

// The first letter chooses the reading: "X" an expression closed by "E", "L" a literal, "I" or "J"
// a nested pack, and anything else a type.
dc_t *demangle_parse_template_arg(ps_t *ps) {
  demangle_depth_guard guard(ps);
  if (!guard.ok) return nullptr;
  switch (demangle_peek(ps)) {
    case 'X': {
      demangle_advance(ps, 1);
      int hold = ps->in_expression;
      ps->in_expression = 1;
      dc_t *dc = demangle_parse_expression(ps);
      ps->in_expression = hold;
      if (!dc || !demangle_check_char(ps, 'E')) return nullptr;
      return dc;
    }
    case 'L':
      return demangle_parse_literal(ps);
    case 'I':
    case 'J':
      return demangle_parse_template_args(ps);
    default:
      return demangle_parse_type(ps);
  }
}

dc_t *demangle_parse_template_arg_run(ps_t *ps) {
  // An empty run still gives a list component, with both operands null, so that callers can tell
  // it from a failure.
  if (demangle_check_char(ps, 'E')) return make(ps, comp_template_arg_list, nullptr, nullptr);
  dc_t *list = nullptr;
  dc_t **tail = &list;
  do {
    dc_t *arg = demangle_parse_template_arg(ps);
    if (!arg) return nullptr;
    *tail = make(ps, comp_template_arg_list, arg, nullptr);
    if (!*tail) return nullptr;
    tail = &(*tail)->u.ops.right;
  } while (demangle_peek(ps) != 'E' && demangle_peek(ps) != '\0');
  if (!demangle_check_char(ps, 'E')) return nullptr;
  return list;
}

// Parses an argument list including its opening letter. The arguments may contain names, so
// last_name is saved around them: in "N3FooI3BarEC1Ev" the constructor belongs to Foo, not Bar.
dc_t *demangle_parse_template_args(ps_t *ps) {
  demangle_depth_guard guard(ps);
  if (!guard.ok) return nullptr;
  dc_t *hold_last = ps->last_name;
  char c = demangle_peek(ps);
  if (c != 'I' && c != 'J') return nullptr;
  demangle_advance(ps, 1);
  dc_t *list = demangle_parse_template_arg_run(ps);
  ps->last_name = hold_last;
  return list;
}

// Parses a constant of a template argument or expression: either a mangled name, for an entity, or
// a type followed by its value. The value stays as text, so its size has no limit and its meaning
// is left to the printer.
dc_t *demangle_parse_literal(ps_t *ps) {
  if (!demangle_check_char(ps, 'L')) return nullptr;
  char c = demangle_peek(ps);
  if (c == 'Z' || (c == '_' && demangle_peek_next(ps) == 'Z')) {
    dc_t *dc = demangle_parse_mangled_name(ps, 0);
    if (!dc || !demangle_check_char(ps, 'E')) return nullptr;
    return dc;
  }
  dc_t *type = demangle_parse_type(ps);
  if (!type) return nullptr;
  // A null pointer constant may come without a value, as "LDnE"; the type itself then stands for
  // the literal. With a value present it is read like other literals.
  if (type->kind == comp_builtin_type && std::strcmp(type->u.builtin.row->code(), "Dn") == 0 &&
      demangle_peek(ps) == 'E') {
    demangle_advance(ps, 1);
    return type;
  }
  demangle_comp_kind kind = comp_literal;
  // The sign is kept in the kind and not in the text: "Lin5E" is a negative literal of type int
  // with the value "5".
  if (demangle_check_char(ps, 'n')) kind = comp_negative_literal;
  const char *start = ps->cursor;
  while (demangle_peek(ps) != 'E') {
    if (demangle_peek(ps) == '\0') return nullptr;
    demangle_advance(ps, 1);
  }
  dc_t *value = demangle_make_name(ps, start, static_cast<int>(ps->cursor - start));
  demangle_advance(ps, 1);
  return make(ps, kind, type, value);
}

// A function type's return type (when HAS_RETURN, or announced by "J") and
// its parameter list.
dc_t *demangle_parse_bare_function_type(ps_t *ps, int has_return) {
  // The "J" can announce a return type for a function whose name did not call for one.
  if (demangle_check_char(ps, 'J')) has_return = 1;
  dc_t *rtype = nullptr;
  if (has_return) {
    rtype = demangle_parse_type(ps);
    if (!rtype) return nullptr;
  }
  dc_t *params = demangle_parse_parameter_list(ps);
  if (!params) return nullptr;
  return make(ps, comp_function_type, rtype, params);
}

// Parameter types up to the end of the input, ".", "E", "RE" or "OE"; one
// void parameter stands for an empty list.
dc_t *demangle_parse_parameter_list(ps_t *ps) {
  dc_t *list = nullptr;
  dc_t **tail = &list;
  for (;;) {
    char c = demangle_peek(ps);
    if (c == '\0' || c == '.' || c == 'E') break;
    // "RE" or "OE" is the ref-qualifier of the surrounding function type, whereas "R" or "O"
    // before another letter begins a reference parameter.
    if ((c == 'R' || c == 'O') && demangle_peek_next(ps) == 'E') break;
    dc_t *type = demangle_parse_type(ps);
    if (!type) return nullptr;
    *tail = make(ps, comp_parameter_list, type, nullptr);
    if (!*tail) return nullptr;
    tail = &(*tail)->u.ops.right;
  }
  // No types at all is an error, since an empty parameter list is written as "v".
  if (!list) return nullptr;
  // The list component remains and only its type is cleared, so the result is non-null but has
  // nothing to print. A void that is followed by other types is left alone.
  if (!list->u.ops.right && list->u.ops.left->kind == comp_builtin_type &&
      list->u.ops.left->u.builtin.row->print_class == DEMANGLE_PRINT_VOID)
    list->u.ops.left = nullptr;
  return list;
}

namespace {

// Parses "F", an optional "Y" that is skipped, the signature, an optional ref-qualifier and "E".
// It does not record the result; demangle_parse_type and parse_qualified_type do so for the form
// each of them builds.
demangle_component *demangle_parse_function_type(ps_t *ps) {
  if (!demangle_check_char(ps, 'F')) return nullptr;
  demangle_check_char(ps, 'Y');
  // A limit on nested function types that the unlimited option lifts. The general depth guard in
  // demangle_parse_type still applies then.
  if (!(ps->options & DEMANGLE_UNLIMITED) && ps->function_nesting >= 2049) return nullptr;
  ++ps->function_nesting;
  dc_t *ftype = demangle_parse_bare_function_type(ps, 1);
  --ps->function_nesting;
  if (!ftype) return nullptr;
  char c = demangle_peek(ps);
  if ((c == 'R' || c == 'O') && demangle_peek_next(ps) == 'E') {
    demangle_advance(ps, 1);
    ftype = make(ps, c == 'R' ? comp_ref_qualifier : comp_rvalue_ref_qualifier, ftype, nullptr);
    if (!ftype) return nullptr;
  }
  if (!demangle_check_char(ps, 'E')) return nullptr;
  return ftype;
}

demangle_comp_kind this_kind(demangle_comp_kind kind) {
  switch (kind) {
    case comp_restrict: return comp_restrict_this;
    case comp_volatile: return comp_volatile_this;
    case comp_const: return comp_const_this;
    default: return kind;
  }
}

// Parses qualifiers and the type they apply to, and records the qualified type as a single
// candidate. "PKc" thus records const char first and then the pointer to it, with no entry for the
// builtin char.
dc_t *parse_qualified_type(ps_t *ps) {
  dc_t *ret = nullptr;
  dc_t **pret = demangle_parse_cv_qualifiers(ps, &ret, 0);
  if (!pret) return nullptr;
  if (demangle_peek(ps) == 'F') {
    // Qualifiers of a function type qualify the member function's object.
    for (dc_t *q = ret; q; q = q->u.ops.left) {
      q->kind = this_kind(q->kind);
      // Stops at the innermost qualifier, whose left operand is the slot still to be filled.
      if (&q->u.ops.left == pret) break;
    }
    *pret = demangle_parse_function_type(ps);
  } else {
    *pret = demangle_parse_type(ps);
  }
  if (!*pret) return nullptr;
  if ((*pret)->kind == comp_ref_qualifier || (*pret)->kind == comp_rvalue_ref_qualifier) {
    // The ref-qualifier of a member function goes outside its cv-qualifiers.
    dc_t *ref = *pret;
    *pret = ref->u.ops.left;
    // For "KFvvRE" the slot holds the ref-qualifier around the function. Afterwards the
    // ref-qualifier is outermost, const comes next and the function is innermost.
    ref->u.ops.left = ret;
    ret = ref;
  }
  if (!demangle_add_substitution(ps, ret)) return nullptr;
  return ret;
}

// The bound is absent in "A_i", digits in "A10_i", and otherwise an expression. Digits are kept as
// text, so a large bound cannot overflow.
dc_t *parse_array_type(ps_t *ps) {
  if (!demangle_check_char(ps, 'A')) return nullptr;
  dc_t *dim = nullptr;
  char c = demangle_peek(ps);
  if (c == '_') {
    dim = nullptr;
  } else if (demangle_is_digit(c)) {
    const char *start = ps->cursor;
    while (demangle_is_digit(demangle_peek(ps))) demangle_advance(ps, 1);
    dim = demangle_make_name(ps, start, static_cast<int>(ps->cursor - start));
    if (!dim) return nullptr;
  } else {
    int hold = ps->in_expression;
    ps->in_expression = 1;
    dim = demangle_parse_expression(ps);
    ps->in_expression = hold;
    if (!dim) return nullptr;
  }
  if (!demangle_check_char(ps, '_')) return nullptr;
  return make(ps, comp_array_type, dim, demangle_parse_type(ps));
}

// After "Dv", a number is the element count, as in "Dv4_f", while a leading underscore announces
// an expression. Both forms end in an underscore before the element type.
dc_t *parse_vector_type(ps_t *ps) {
  dc_t *dim;
  if (demangle_check_char(ps, '_')) {
    int hold = ps->in_expression;
    ps->in_expression = 1;
    dim = demangle_parse_expression(ps);
    ps->in_expression = hold;
  } else {
    int n = parse_non_negative(ps);
    dim = n < 0 ? nullptr : make_number_kind(ps, comp_number, n);
  }
  if (!dim || !demangle_check_char(ps, '_')) return nullptr;
  return make(ps, comp_vector_type, dim, demangle_parse_type(ps));
}

dc_t *parse_extended_float(ps_t *ps) {
  // After "DF": a width, then "_" (no suffix), "x", or "b" for 16 only.
  if (!demangle_is_digit(demangle_peek(ps))) return nullptr;
  int width = parse_non_negative(ps);
  if (width < 0) return nullptr;
  char c = demangle_peek(ps);
  // This form has a builtin row of its own, whose code includes the width, so no other width can
  // take the "b".
  if (c == 'b') {
    if (width != 16) return nullptr;
    demangle_advance(ps, 1);
    return make_builtin(ps, builtin_by_code("DF16b"));
  }
  if (c != '_' && c != 'x') return nullptr;
  // The component stores the width as a short, and a larger value would be cut off by the cast.
  if (width > SHRT_MAX) return nullptr;
  demangle_advance(ps, 1);
  dc_t *dc = slot(ps);
  if (!dc) return nullptr;
  dc->kind = comp_extended_float;
  dc->u.ext_float.row = builtin_by_code("DF");
  dc->u.ext_float.width = static_cast<short>(width);
  dc->u.ext_float.suffix = c == 'x' ? 'x' : '\0';
  return dc;
}

// Template parameter types, with the trial reading of arguments inside a
// conversion operator's type.
dc_t *parse_template_param_type(ps_t *ps) {
  dc_t *dc = demangle_parse_template_param(ps);
  if (!dc || !demangle_add_substitution(ps, dc)) return nullptr;
  // Only "I" opens a template template parameter's arguments; a "J" after
  // a parameter starts the next template argument (a pack).
  if (demangle_peek(ps) != 'I') return dc;
  // In "cvT_IiE" the arguments could belong to T_ or to the conversion operator. They are read on
  // trial and given to T_ only if another "I" follows, as in "cvT_IiEIcE", where the second list
  // is then the operator's.
  if (ps->in_conversion) {
    const char *hold_cursor = ps->cursor;
    int hold_used = ps->components_used;
    int hold_substs = ps->substitutions_used;
    dc_t *args = demangle_parse_template_args(ps);
    if (!args || demangle_peek(ps) != 'I') {
      // Undoes the trial. Cursor, components and substitutions must go back together: entries left
      // in the table would shift later back references and point to slots that are about to be
      // reused.
      ps->cursor = hold_cursor;
      ps->components_used = hold_used;
      ps->substitutions_used = hold_substs;
      return dc;
    }
    dc = make(ps, comp_template, dc, args);
  } else {
    dc = make(ps, comp_template, dc, demangle_parse_template_args(ps));
  }
  if (!demangle_add_substitution(ps, dc)) return nullptr;
  return dc;
}

}  // namespace

// Parses one type. Compound types parse their operand first and are recorded at the end, so inner
// types precede outer ones: "PPi" records int* as entry 0 and int** as entry 1. Builtins are not
// recorded, and cases that return directly either need no entry or have had it made by the parser
// they call.
dc_t *demangle_parse_type(ps_t *ps) {
  demangle_depth_guard guard(ps);
  if (!guard.ok) return nullptr;
  char c = demangle_peek(ps);
  char n = demangle_peek_next(ps);
  if (c == 'r' || c == 'V' || c == 'K' ||
      (c == 'D' && (n == 'x' || n == 'o' || n == 'O' || n == 'w')))
    return parse_qualified_type(ps);

  // The first 26 rows are indexed by letter, and a zero name length marks a letter without a
  // builtin type. The "u" is kept out because it introduces a vendor type.
  if (demangle_is_lower(c) && c != 'u' && demangle_builtin_types[c - 'a'].name_length > 0) {
    demangle_advance(ps, 1);
    return make_builtin(ps, &demangle_builtin_types[c - 'a']);
  }

  dc_t *ret = nullptr;
  switch (c) {
    case 'u':
      demangle_advance(ps, 1);
      ret = make(ps, comp_vendor_type, demangle_parse_source_name(ps), nullptr);
      break;
    case 'F':
      ret = demangle_parse_function_type(ps);
      break;
    case 'A':
      ret = parse_array_type(ps);
      break;
    case 'M': {
      demangle_advance(ps, 1);
      // The class is read in a statement of its own because it precedes the member type in the
      // text, and the order in which C++ evaluates function arguments is unspecified.
      dc_t *cls = demangle_parse_type(ps);
      if (!cls) return nullptr;
      ret = make(ps, comp_member_pointer, cls, demangle_parse_type(ps));
      break;
    }
    case 'T':
      return parse_template_param_type(ps);
    case 'S':
      // "St" begins a name in namespace std, which the name parser builds and records itself.
      if (n == 't') return demangle_parse_name(ps, 1);
      ret = demangle_parse_substitution(ps, 0);
      if (!ret) return nullptr;
      // Without arguments this is an existing entry or a plain abbreviation, neither of which may
      // be recorded anew.
      if (demangle_peek(ps) != 'I') return ret;
      ret = make(ps, comp_template, ret, demangle_parse_template_args(ps));
      break;
    case 'P':
      demangle_advance(ps, 1);
      ret = make(ps, comp_pointer, demangle_parse_type(ps), nullptr);
      break;
    case 'R':
      demangle_advance(ps, 1);
      ret = make(ps, comp_reference, demangle_parse_type(ps), nullptr);
      break;
    case 'O':
      demangle_advance(ps, 1);
      ret = make(ps, comp_rvalue_reference, demangle_parse_type(ps), nullptr);
      break;
    case 'C':
      demangle_advance(ps, 1);
      ret = make(ps, comp_complex, demangle_parse_type(ps), nullptr);
      break;
    case 'G':
      demangle_advance(ps, 1);
      ret = make(ps, comp_imaginary, demangle_parse_type(ps), nullptr);
      break;
    case 'U': {
      demangle_advance(ps, 1);
      dc_t *qual = demangle_parse_source_name(ps);
      // A vendor qualifier may have template arguments, which belong to the qualifier and not to
      // the type after it.
      if (qual && demangle_peek(ps) == 'I')
        qual = make(ps, comp_template, qual, demangle_parse_template_args(ps));
      if (!qual) return nullptr;
      ret = make(ps, comp_vendor_qualifier, demangle_parse_type(ps), qual);
      break;
    }
    case 'D': {
      demangle_advance(ps, 2);
      switch (n) {
        case 'T':
        case 't': {
          int hold = ps->in_expression;
          // The operand of decltype is an expression, so "cv" inside it has to be read as a cast.
          ps->in_expression = 1;
          dc_t *expr = demangle_parse_expression(ps);
          ps->in_expression = hold;
          if (!expr || !demangle_check_char(ps, 'E')) return nullptr;
          ret = make(ps, comp_decltype, expr, nullptr);
          break;
        }
        case 'p':
          ret = make(ps, comp_pack_expansion, demangle_parse_type(ps), nullptr);
          break;
        case 'a':
          return make_fixed_name(ps, "auto");
        case 'c':
          return make_fixed_name(ps, "decltype(auto)");
        case 'f':
        case 'd':
        case 'e':
        case 'h':
        case 'u':
        case 's':
        case 'i':
        case 'n': {
          // Rebuilds the two-letter code as a string, since these builtins are looked up by code
          // and not by position.
          char code[3] = {'D', n, '\0'};
          return make_builtin(ps, builtin_by_code(code));
        }
        case 'F':
          return parse_extended_float(ps);
        case 'v':
          ret = parse_vector_type(ps);
          break;
        default:
          return nullptr;
      }
      break;
    }
    default:
      // A class or enumeration name; the name parser records it.
      return demangle_parse_name(ps, 1);
  }
  if (!ret || !demangle_add_substitution(ps, ret)) return nullptr;
  return ret;
}
