// #pragma: the two-level table of registered pragmas (names and namespaces
// of names), deferred pragmas handed to the client as PRAGMA tokens, the
// unknown-pragma callback, and the built-in pragmas once, push_macro,
// pop_macro and the VEXEL namespace (poison, system_header, dependency,
// warning, error).
#include "libvexelpre/cpp-files.h"
#include "libvexelpre/cpp-internal.h"
#include "libvexelpre/macro-internal.h"

#include "support/must-alloc.h"

#include <cstdlib>
#include <cstring>

struct pragma_entry {
  pragma_entry *next;
  identifier_node *name;
  unsigned char is_namespace;
  unsigned char is_internal;
  unsigned char is_deferred;
  unsigned char allow_expansion;
  union {
    directive_handler handler;
    pragma_entry *space;
    unsigned int ident;
  } u;
};

// One saved macro state, linked in a stack at engine->pushed_macros with the most recent push
// first. The node owns name. The macro is identified by its text, so pop_macro looks the
// identifier up afresh.
struct pushed_macro {
  pushed_macro *next;
  char *name;
  char *definition;
  macro_record *record;  // the whole definition, restored by pop_macro
  location_t line;
  unsigned flags;  // 0x1 syshdr, 0x2 used, 0x4 undefined, 0x8 built-in
};

enum { PUSHED_SYSHDR = 0x1, PUSHED_USED = 0x2, PUSHED_UNDEF = 0x4,
       PUSHED_BUILTIN = 0x8 };

// Compares node pointers, not text. That works because identifiers are interned, so equal
// spellings share one node. It is also why names must be looked up again when the identifier table
// is replaced.
static pragma_entry *lookup_pragma_entry(pragma_entry *chain,
                                         const identifier_node *name) {
  for (; chain; chain = chain->next)
    if (chain->name == name)
      return chain;
  return nullptr;
}

// Prepends a zeroed entry to the given list. Zeroing matters: the flags start off, and a new
// namespace starts with an empty list in u.space.
static pragma_entry *new_pragma_entry(cpp_engine *engine,
                                      pragma_entry **chain) {
  pragma_entry *entry = reinterpret_cast<pragma_entry *>(
      aligned_alloc(engine, sizeof(pragma_entry)));
  memset(entry, 0, sizeof *entry);
  entry = reinterpret_cast<pragma_entry *>(
      commit_aligned(engine, sizeof(pragma_entry)));
  entry->next = *chain;
  *chain = entry;
  return entry;
}

static identifier_node *lookup_name(cpp_engine *engine, const char *name) {
  return cpp_identifier_lookup(engine, (const unsigned char *)name,
                               strlen(name));
}

// Finds or creates the namespace if one is given, then adds a new entry for the name and returns
// it for the caller to fill in. A clash is reported as an internal error and gives null. For
// "VEXEL" and "poison" on an empty table, it creates the VEXEL namespace, then adds poison to its
// list; a later "VEXEL" and "system_header" reuses the namespace.
pragma_entry *register_pragma_entry(cpp_engine *engine, const char *space,
                                    const char *name,
                                    bool allow_name_expansion) {
  pragma_entry **chain = &engine->pragmas;
  if (space) {
    identifier_node *node = lookup_name(engine, space);
    pragma_entry *entry = lookup_pragma_entry(*chain, node);
    if (!entry) {
      entry = new_pragma_entry(engine, chain);
      entry->name = node;
      entry->is_namespace = 1;
      entry->allow_expansion = allow_name_expansion;
    } else if (!entry->is_namespace) {
      cpp_report(engine, CPP_DL_ICE,
                 "registering \"%s\" as both a pragma and a pragma namespace",
                 node->spelling);
      return nullptr;
    } else if (entry->allow_expansion != allow_name_expansion) {
      // Name expansion is a property of the whole namespace, because it must be decided before the
      // second name has been read. Later registrations therefore have to agree with the first.
      cpp_report(engine, CPP_DL_ICE,
                 "registering pragmas in namespace \"%s\" with mismatched "
                 "name expansion",
                 node->spelling);
      return nullptr;
    }
    // From here chain points at the namespace's own list, so the duplicate check and the insertion
    // below serve both levels.
    chain = &entry->u.space;
  } else if (allow_name_expansion) {
    // A top-level name is always read with expansion held off in directive_pragma, so asking for
    // it to be expanded makes sense only inside a namespace.
    cpp_report(engine, CPP_DL_ICE,
               "registering pragma \"%s\" with name expansion and no "
               "namespace",
               name);
    return nullptr;
  }
  identifier_node *node = lookup_name(engine, name);
  pragma_entry *entry = lookup_pragma_entry(*chain, node);
  if (entry) {
    if (entry->is_namespace)
      cpp_report(engine, CPP_DL_ICE,
                 "registering \"%s\" as both a pragma and a pragma namespace",
                 node->spelling);
    else if (space)
      cpp_report(engine, CPP_DL_ICE, "#pragma %s %s is already registered",
                 space, name);
    else
      cpp_report(engine, CPP_DL_ICE, "#pragma %s is already registered", name);
    return nullptr;
  }
  entry = new_pragma_entry(engine, chain);
  entry->name = node;
  return entry;
}

void cpp_register_pragma_handler(cpp_engine *engine, const char *space,
                                 const char *name, directive_handler handler,
                                 bool allow_expansion) {
  if (!handler) {
    cpp_report(engine, CPP_DL_ICE, "registering pragma with NULL handler");
    return;
  }
  pragma_entry *entry = register_pragma_entry(engine, space, name, false);
  if (entry) {
    entry->allow_expansion = allow_expansion;
    entry->u.handler = handler;
  }
}

void cpp_register_deferred_pragma(cpp_engine *engine, const char *space,
                                  const char *name, unsigned ident,
                                  bool allow_expansion,
                                  bool allow_name_expansion) {
  pragma_entry *entry =
      register_pragma_entry(engine, space, name, allow_name_expansion);
  if (entry) {
    entry->is_deferred = 1;
    entry->allow_expansion = allow_expansion;
    entry->u.ident = ident;
  }
}

static void register_internal(cpp_engine *engine, const char *space,
                              const char *name, directive_handler handler) {
  pragma_entry *entry = register_pragma_entry(engine, space, name, false);
  entry->is_internal = 1;
  entry->u.handler = handler;
}

static const preprocessing_token *next_nonpadding(cpp_engine *engine) {
  const preprocessing_token *t;
  do
    t = cpp_next_token(engine);
  while (t->kind == CPP_PADDING);
  return t;
}

// With the main_search option set, even the main file's buffer does not count as the main file, so
// the checks in once and system_header let it through.
static bool in_main_file(cpp_engine *engine) {
  return engine->buffer->main_file && !CPP_OPTION(engine, main_search);
}

static location_t pragma_location(cpp_engine *engine) {
  return engine->cur_token[-1].location;
}

static void do_pragma_once(cpp_engine *engine) {
  if (in_main_file(engine))
    cpp_report(engine, CPP_DL_WARNING, "#pragma once in main file");
  check_eol(engine, false);
  // A buffer with no file behind it has nothing to mark. For _Pragma("once") the file is there,
  // because destringize_and_run lends its buffer the file of the buffer below.
  if (engine->buffer->file)
    mark_file_once_only(engine, engine->buffer->file);
}

// Reads "( string )"; returns the string token or null.
static const preprocessing_token *get_paren_string(cpp_engine *engine) {
  const preprocessing_token *paren = next_nonpadding(engine);
  // An end-of-line token is put back here and after the two reads below, so that the caller can
  // still meet the end of the line when it checks or skips the rest.
  if (paren->kind == CPP_EOF)
    _cpp_backup_tokens(engine, 1);
  if (paren->kind != CPP_OPEN_PAREN)
    return nullptr;
  const preprocessing_token *string = next_nonpadding(engine);
  if (string->kind == CPP_EOF)
    _cpp_backup_tokens(engine, 1);
  if (string->kind != CPP_STRING && string->kind != CPP_WSTRING &&
      string->kind != CPP_STRING32 && string->kind != CPP_STRING16 &&
      string->kind != CPP_UTF8STRING)
    return nullptr;
  const preprocessing_token *close = next_nonpadding(engine);
  if (close->kind == CPP_EOF)
    _cpp_backup_tokens(engine, 1);
  if (close->kind != CPP_CLOSE_PAREN)
    return nullptr;
  // The result points at the lexer's own token, not at a copy. Callers take what they need from it
  // before reading further.
  return string;
}

// The name inside a push_macro or pop_macro string.
static char *destringize_name(const preprocessing_token *string) {
  const unsigned char *p = string->val.str.text;
  const unsigned char *end = p + string->val.str.length;
  if (*p == 'L')
    p++;
  while (p < end && *p != '"')
    p++;
  p++;
  end--;
  char *name = static_cast<char *>(must_malloc((size_t)(end - p) + 1));
  size_t n = 0;
  for (; p < end; p++) {
    if (*p == '\\' && p + 1 < end && (p[1] == '\\' || p[1] == '"'))
      p++;
    name[n++] = (char)*p;
  }
  name[n] = '\0';
  return name;
}

// Saves the current meaning of the named macro on top of the stack and leaves the macro itself as
// it is. A name that is not a macro is saved too, flagged as undefined, so that the matching pop
// can undefine it again.
static void do_pragma_push_macro(cpp_engine *engine) {
  location_t loc = pragma_location(engine);
  const preprocessing_token *string = get_paren_string(engine);
  if (!string) {
    cpp_report_at(engine, CPP_DL_ERROR, loc,
                  "invalid #pragma push_macro directive");
    check_eol(engine, false);
    skip_rest_of_line(engine);
    return;
  }
  char *name = destringize_name(string);
  // The name has already been copied out, so the string token may be overwritten while the rest of
  // the line is read.
  check_eol(engine, false);
  skip_rest_of_line(engine);
  pushed_macro *c = static_cast<pushed_macro *>(must_calloc(1, sizeof *c));
  c->name = name;
  c->next = engine->pushed_macros;
  engine->pushed_macros = c;
  identifier_node *node = lookup_name(engine, name);
  if (node->type == NT_BUILTIN_MACRO)
    c->flags |= PUSHED_BUILTIN;
  else if (node->type != NT_USER_MACRO)
    c->flags |= PUSHED_UNDEF;
  else
    c->record = macro_record_of(engine, node, loc);
}

static void do_pragma_pop_macro(cpp_engine *engine) {
  location_t loc = pragma_location(engine);
  const preprocessing_token *string = get_paren_string(engine);
  if (!string) {
    cpp_report_at(engine, CPP_DL_ERROR, loc,
                  "invalid #pragma pop_macro directive");
    check_eol(engine, false);
    skip_rest_of_line(engine);
    return;
  }
  char *name = destringize_name(string);
  check_eol(engine, false);
  skip_rest_of_line(engine);
  // Walking with a pointer to the link lets the same store unlink the head of the stack or an
  // entry in the middle.
  pushed_macro **link = &engine->pushed_macros;
  while (*link && strcmp((*link)->name, name) != 0)
    link = &(*link)->next;
  free(name);
  pushed_macro *c = *link;
  if (!c)
    return;
  *link = c->next;
  identifier_node *node = lookup_name(engine, c->name);
  if (engine->cb.before_define_hook)
    engine->cb.before_define_hook(engine);
  // Any present definition is dropped first, and the undef hook runs while the node still holds
  // it. If the saved state was undefined, this is the whole effect: push X while undefined, define
  // X, pop, and X is undefined again.
  if (node->type == NT_USER_MACRO || node->type == NT_BUILTIN_MACRO) {
    if (engine->cb.undef_hook)
      engine->cb.undef_hook(engine, engine->directive_line, node);
    node->type = NT_VOID;
    node->value.macro = nullptr;
  }
  if (c->flags & PUSHED_BUILTIN)
    cpp_restore_special_builtin(engine, c->name);
  else if (!(c->flags & PUSHED_UNDEF) && c->record) {
    node->type = NT_USER_MACRO;
    // The record goes back to the identifier, so it must not be freed along with the stack entry
    // below.
    node->value.macro = c->record;
    node->flags &= ~(NODE_DISABLED | NODE_CONDITIONAL);
  }
  free(c->name);
  free(c->definition);
  free(c);
}

static void do_pragma_poison(cpp_engine *engine) {
  // Lets names that are already poisoned be listed again. The loop skips them, and the flag is
  // cleared on both ways out of the loop.
  engine->state.poisoned_ok = 1;
  for (;;) {
    const preprocessing_token *token = _cpp_lex_token(engine);
    if (token->kind == CPP_EOF)
      break;
    if (token->kind != CPP_NAME) {
      // Names before the bad token stay poisoned; the rest of the list is not looked at.
      cpp_report(engine, CPP_DL_ERROR,
                 "invalid #pragma VEXEL poison directive");
      break;
    }
    identifier_node *node = token->val.ident.node;
    if (node->flags & NODE_POISONED)
      continue;
    if (node->type == NT_USER_MACRO || node->type == NT_BUILTIN_MACRO) {
      cpp_report(engine, CPP_DL_WARNING, "poisoning existing macro \"%s\"",
                 node->spelling);
      // The definition is removed before the name is poisoned, so the name no longer counts as a
      // macro.
      node->type = NT_VOID;
      node->value.macro = nullptr;
    }
    node->flags |= NODE_POISONED | NODE_DIAGNOSTIC;
  }
  engine->state.poisoned_ok = 0;
}

// Sets the buffer's system-header level and announces a rename to the same file name. The rename
// starts a new stretch of the line map, so lines from here on carry the new level while earlier
// ones keep theirs. Without a line map, just the buffer changes.
void cpp_make_system_header(cpp_engine *engine, int level) {
  engine->buffer->sysp = (unsigned char)level;
  line_map_set *set = engine->line_table;
  if (!set || !set->info_ordinary.used)
    return;
  const ordinary_line_map *map =
      &set->info_ordinary.maps[set->info_ordinary.used - 1];
  announce_file_change(engine, LC_RENAME, map->to_file,
                       linemap_source_line(map, set->highest_line), level);
}

static void do_pragma_system_header(cpp_engine *engine) {
  if (in_main_file(engine)) {
    cpp_report(engine, CPP_DL_WARNING,
               "#pragma system_header ignored outside include file");
    return;
  }
  check_eol(engine, false);
  skip_rest_of_line(engine);
  cpp_make_system_header(engine, 1);
}

// The operand is searched for like an include; its time is compared with
// the current file's.
static void do_pragma_dependency(cpp_engine *engine) {
  bool angle;
  const preprocessing_token *header = next_nonpadding(engine);
  char *name = nullptr;
  // Raw strings are turned away because the code strips exactly one character at each end. For
  // "foo.h", of length 7, it copies the 5 characters after the opening quote.
  if ((header->kind == CPP_STRING && header->val.str.text[0] != 'R') ||
      header->kind == CPP_HEADER_NAME) {
    name = must_strndup(
        reinterpret_cast<const char *>(header->val.str.text) + 1,
        header->val.str.length - 2);
    angle = header->kind == CPP_HEADER_NAME;
  } else if (header->kind == CPP_LESS) {
    name = cpp_read_angled_header(engine);
    angle = true;
  } else {
    cpp_report(engine, CPP_DL_ERROR, "#%s expects \"FILENAME\" or <FILENAME>",
               "pragma dependency");
    return;
  }
  int ordering = compare_file_date(engine, name, angle);
  // Negative means the file was not found, positive means it is newer than the current one, and
  // zero produces no message.
  if (ordering < 0) {
    cpp_report(engine, CPP_DL_WARNING, "cannot find source file %s", name);
  } else if (ordering > 0) {
    cpp_report(engine, CPP_DL_WARNING, "current file is older than %s", name);
    // Text after the file name is the user's own message and is shown as a second warning. The
    // token read to test for it is put back so that it becomes part of the message.
    if (cpp_next_token(engine)->kind != CPP_EOF) {
      _cpp_backup_tokens(engine, 1);
      location_t before = engine->cur_token[-1].location;
      // Macros in the message are left unexpanded while it is gathered, so it reads as written.
      engine->state.prevent_expansion++;
      char *text = rest_of_line_text(engine, nullptr);
      engine->state.prevent_expansion--;
      cpp_report_at(engine, CPP_DL_WARNING, before, "%s", text);
      free(text);
    }
  }
  free(name);
}

static void diagnostic_pragma(cpp_engine *engine, bool error) {
  const preprocessing_token *token = _cpp_lex_token(engine);
  char *text = nullptr;
  if (token->kind == CPP_STRING) {
    text = interpret_untranslated(engine, token);
    // An empty message is treated like a missing one and reported as an invalid directive.
    if (!*text) {
      free(text);
      text = nullptr;
    }
  }
  if (!text) {
    cpp_report(engine, CPP_DL_ERROR, "invalid \"#pragma VEXEL %s\" directive",
               error ? "error" : "warning");
    return;
  }
  // The text is passed as an argument, not as the format, so a percent sign in the user's message
  // is printed as it is.
  cpp_report(engine, error ? CPP_DL_ERROR : CPP_DL_WARNING, "%s", text);
  free(text);
}

static void do_pragma_warning(cpp_engine *engine) {
  diagnostic_pragma(engine, false);
}
static void do_pragma_error(cpp_engine *engine) {
  diagnostic_pragma(engine, true);
}

// New entries go to the front, so on an empty table the top level reads VEXEL, pop_macro,
// push_macro, once, and the VEXEL list reads error, warning, dependency, system_header, poison.
void register_builtin_pragmas(cpp_engine *engine) {
  register_internal(engine, nullptr, "once", do_pragma_once);
  register_internal(engine, nullptr, "push_macro", do_pragma_push_macro);
  register_internal(engine, nullptr, "pop_macro", do_pragma_pop_macro);
  register_internal(engine, "VEXEL", "poison", do_pragma_poison);
  register_internal(engine, "VEXEL", "system_header", do_pragma_system_header);
  register_internal(engine, "VEXEL", "dependency", do_pragma_dependency);
  register_internal(engine, "VEXEL", "warning", do_pragma_warning);
  register_internal(engine, "VEXEL", "error", do_pragma_error);
}

void directive_pragma(cpp_engine *engine) {
  const pragma_entry *p = nullptr;
  unsigned count = 1;
  engine->state.prevent_expansion++;
  const preprocessing_token *token = next_nonpadding(engine);
  // Copied because token is reused for the second name, while the first token's location and flags
  // are still needed later.
  preprocessing_token ns_token = *token;
  if (token->kind == CPP_NAME) {
    p = lookup_pragma_entry(engine->pragmas, token->val.ident.node);
    if (p && p->is_namespace) {
      // Kept in a local because p is about to be replaced by the entry inside the namespace, and
      // the counter must be raised again by the same condition that lowered it.
      bool allow = p->allow_expansion;
      if (allow)
        engine->state.prevent_expansion--;
      token = next_nonpadding(engine);
      p = token->kind == CPP_NAME
              ? lookup_pragma_entry(p->u.space, token->val.ident.node)
              : nullptr;
      if (allow)
        engine->state.prevent_expansion++;
      count = 2;
    }
  }

  if (p && p->is_deferred) {
    engine->directive_result.location = ns_token.location;
    engine->directive_result.kind = CPP_PRAGMA;
    engine->directive_result.flags = ns_token.flags;
    engine->directive_result.val.pragma = p->u.ident;
    engine->state.in_deferred_pragma = 1;
    // Without operand expansion, prevent_expansion is still raised on return, because the operands
    // have yet to be read. This flag records which case applies, so the count can be settled at
    // the end of the line.
    engine->state.pragma_allow_expansion = p->allow_expansion;
    if (p->allow_expansion)
      engine->state.prevent_expansion--;
    return;
  }
  if (p) {
    if (engine->cb.line_change_hook)
      engine->cb.line_change_hook(engine, &ns_token, 0);
    // The count is lowered once in either case: before the handler if its operands may expand,
    // after it if not.
    if (p->allow_expansion)
      engine->state.prevent_expansion--;
    p->u.handler(engine);
    if (!p->allow_expansion)
      engine->state.prevent_expansion--;
    return;
  }
  if (engine->cb.unknown_pragma_hook) {
    // Names lexed straight from the buffer can be backed up over. Of two names where the second
    // came from a macro, they do not lie side by side in the token run, so stepping back would not
    // return both.
    if (count == 1 || !engine->context->prev) {
      _cpp_backup_tokens(engine, count);
    } else {
      // The name came out of a token context: hand both names back as a
      // context of their own, never to be expanded again.
      preprocessing_token *toks = static_cast<preprocessing_token *>(
          must_malloc(2 * sizeof(preprocessing_token)));
      toks[0] = ns_token;
      toks[0].flags |= NO_EXPAND;
      toks[1] = *token;
      toks[1].flags |= NO_EXPAND | PREV_WHITE;
      push_token_context(engine, toks, 2, toks);
    }
    engine->cb.unknown_pragma_hook(engine, engine->directive_line);
  }
  engine->state.prevent_expansion--;
}

// Releases pushes that were never popped. The saved macro records are not freed here.
void cpp_free_pushed_macros(cpp_engine *engine) {
  while (pushed_macro *c = engine->pushed_macros) {
    engine->pushed_macros = c->next;
    free(c->name);
    free(c->definition);
    free(c);
  }
}

// Pragma names around a precompiled-header load, which replaces the
// identifier table: every entry's name is saved as text in walk order
// (a namespace's own list before its name) and looked up again after.
static unsigned count_registered_pragmas(const pragma_entry *p) {
  unsigned count = 0;
  for (; p; p = p->next) {
    count++;
    if (p->is_namespace)
      count += count_registered_pragmas(p->u.space);
  }
  return count;
}

// Returns the next free slot, so a nested call and its caller fill one flat array. With just the
// built-ins the order is error, warning, dependency, system_header, poison, VEXEL, pop_macro,
// push_macro, once.
static char **save_registered_pragmas(const pragma_entry *p, char **out) {
  for (; p; p = p->next) {
    if (p->is_namespace)
      out = save_registered_pragmas(p->u.space, out);
    *out++ = must_strdup(reinterpret_cast<const char *>(p->name->spelling));
  }
  return out;
}

static char **restore_registered_pragmas(cpp_engine *engine, pragma_entry *p,
                                         char **in) {
  for (; p; p = p->next) {
    if (p->is_namespace)
      in = restore_registered_pragmas(engine, p->u.space, in);
    p->name = lookup_name(engine, *in);
    free(*in);
    in++;
  }
  return in;
}

char **cpp_save_pragma_names(cpp_engine *engine) {
  unsigned count = count_registered_pragmas(engine->pragmas);
  char **result = static_cast<char **>(must_malloc((count + 1) * sizeof(char *)));
  save_registered_pragmas(engine->pragmas, result);
  return result;
}

void cpp_restore_pragma_names(cpp_engine *engine, char **saved) {
  restore_registered_pragmas(engine, engine->pragmas, saved);
  free(saved);
}

// Runs the text of a _Pragma string as a #pragma line in a buffer of its
// own, then hands back its tokens: a deferred pragma's PRAGMA ... PRAGMA_EOL
// tokens, or one padding token when the pragma was handled here.
static void destringize_and_run(cpp_engine *engine,
                                const cpp_counted_string *in,
                                location_t expansion_loc) {
  const unsigned char *src = in->text + 1 + (in->text[0] == 'L');
  const unsigned char *limit = in->text + in->length - 1;
  // Holds the unescaped text and a closing newline. For "once", n is 4 and the newline sits at
  // index 4, just past the length given to the buffer, where it ends the line for the lexer.
  unsigned char *text =
      static_cast<unsigned char *>(must_malloc((size_t)(limit - src) + 2));
  size_t n = 0;
  for (; src < limit; src++) {
    if (*src == '\\' && src + 1 < limit && (src[1] == '\\' || src[1] == '"'))
      src++;
    text[n++] = *src;
  }
  text[n] = '\n';

  token_context *saved_context = engine->context;
  preprocessing_token *saved_cur_token = engine->cur_token;
  token_run *saved_cur_run = engine->cur_run;
  const directive_entry *saved_directive = engine->directive;
  token_context *fresh =
      static_cast<token_context *>(must_calloc(1, sizeof(token_context)));
  engine->context = fresh;
  // The tokens of the line around the operator stay where they are while
  // the pragma's own line is lexed.
  engine->keep_tokens++;

  input_buffer *below = engine->buffer;
  push_input_buffer(engine, text, n, true);
  // The buffer borrows the identity of the one below, so once, system_header and the main-file
  // checks act on the file that contains the operator.
  engine->buffer->file = below ? below->file : nullptr;
  engine->buffer->sysp = below ? below->sysp : 0;
  engine->buffer->main_file = below && below->main_file;

  engine->state.in_directive = 1;
  engine->state.save_comments = 0;
  engine->directive_result.kind = CPP_PADDING;
  engine->directive_line = cpp_highest_line(engine);
  clean_logical_line(engine);
  engine->directive = &directive_table[T_PRAGMA];
  directive_pragma(engine);
  if (engine->directive_result.kind == CPP_PRAGMA)
    engine->directive_result.flags |= PRAGMA_OP;
  end_directive_line(engine, true);

  preprocessing_token *toks;
  unsigned count = 1;
  if (engine->directive_result.kind == CPP_PRAGMA) {
    unsigned room = 50;
    toks = static_cast<preprocessing_token *>(
        must_malloc(room * sizeof(preprocessing_token)));
    toks[0] = engine->directive_result;
    // The tokens were lexed from a temporary buffer, so they are all given the location of the
    // operator instead.
    toks[0].location = expansion_loc;
    do {
      if (count == room) {
        room = room * 3 / 2;
        toks = static_cast<preprocessing_token *>(
            must_realloc(toks, room * sizeof(preprocessing_token)));
      }
      toks[count] = *cpp_next_token(engine);
      toks[count].location = expansion_loc;
      // The tokens will be read a second time from the pushed context, and this keeps names in
      // them from being expanded then.
      toks[count++].flags |= NO_EXPAND;
    } while (toks[count - 1].kind != CPP_PRAGMA_EOL &&
             toks[count - 1].kind != CPP_EOF);
  } else {
    toks = nullptr;
    // The line goes on after the operator: the client hears of a token at
    // the operator's place (the token slot itself holds a stale token).
    if (engine->cb.line_change_hook) {
      preprocessing_token here{};
      here.kind = CPP_PADDING;
      here.location = expansion_loc;
      engine->cb.line_change_hook(engine, &here, 0);
    }
  }

  // Undoes the setup. The text is freed after the pop because the buffer reads from it, and the
  // saved context is back in place before the result is pushed, so the result lies on top of it.
  engine->keep_tokens--;
  // The file was borrowed from the buffer below, so the link is cut before this buffer is popped.
  engine->buffer->file = nullptr;
  pop_input_buffer(engine);
  free(text);
  free(fresh);
  engine->context = saved_context;
  engine->cur_token = saved_cur_token;
  engine->cur_run = saved_cur_run;
  engine->directive = saved_directive;
  // The collected array is passed a second time as the block behind the context, since it is not
  // freed here. The padding token belongs to the engine, so null is passed for it.
  if (toks)
    push_token_context(engine, toks, count, toks);
  else
    push_token_context(engine, &engine->avoid_paste, 1, nullptr);
}

int do_pragma_operator(cpp_engine *engine, location_t expansion_loc) {
  engine->keep_tokens++;
  const preprocessing_token *string = get_paren_string(engine);
  engine->directive_result.kind = CPP_PADDING;
  engine->keep_tokens--;
  if (!string) {
    cpp_report(engine, CPP_DL_ERROR,
               "_Pragma takes a parenthesized string literal");
    return 0;
  }
  cpp_counted_string text = string->val.str;
  destringize_and_run(engine, &text, expansion_loc);
  return 1;
}
