// The handlers of #define, #undef, the #include family, #line and line
// markers, #error, #warning and #ident, the readers they share, and the
// announcement through which every change of the current file goes.
#include "libvexelpre/cpp-files.h"
#include "libvexelpre/cpp-internal.h"
#include "libvexelpre/cpp-literals.h"
#include "libvexelpre/macro-internal.h"

#include "support/must-alloc.h"

#include <cstdlib>
#include <cstring>

// Carries out the directives that define macros, bring in files, renumber lines or emit messages.
// A handler pulls its operands from the lexer one token at a time, and engine->directive supplies
// the name for its error texts. Macro handlers settle on a node through read_macro_name and then
// change it; include handlers turn the operand into a heap string and hand it to stack_include;
// line handlers collect a number, name and flags for announce_file_change, which updates the line
// maps and tells the client. The rest of the line is consumed before a file is stacked or a change
// announced.
static const preprocessing_token *next_nonpadding(cpp_engine *engine) {
  const preprocessing_token *t;
  do
    t = cpp_next_token(engine);
  while (t->kind == CPP_PADDING);
  return t;
}

// The callers pass the result straight to a "%s" message and do not free it.
static const char *spelling_of(cpp_engine *engine,
                               const preprocessing_token *token) {
  return reinterpret_cast<const char *>(token_text(engine, token));
}

// Returns the node to define, undefine or test, or null when the directive should stop.
identifier_node *read_macro_name(cpp_engine *engine, bool is_def_or_undef) {
  const preprocessing_token *token = _cpp_lex_token(engine);
  if (token->kind == CPP_NAME) {
    identifier_node *node = token->val.ident.node;
    // The name is refused for #define and #undef alone; with is_def_or_undef false the node is
    // returned like that of any other identifier.
    if (is_def_or_undef && node == engine->spec_nodes.n_defined) {
      cpp_report(engine, CPP_DL_ERROR, "\"%s\" cannot be used as a macro name",
                 node->spelling);
      return nullptr;
    }
    // Null without a message from here.
    if (node->flags & NODE_POISONED)
      return nullptr;
    return node;
  }
  // C++ operator spellings such as "and" arrive with an operator's kind, not CPP_NAME, but keep
  // their identifier node, which is where the message gets the spelling. Tested first so that they
  // do not fall through to the general message.
  if (token->flags & NAMED_OP)
    cpp_report(engine, CPP_DL_ERROR,
               "\"%s\" cannot be used as a macro name as it is an operator "
               "in C++",
               token->val.ident.node->spelling);
  else if (token->kind == CPP_EOF)
    cpp_report(engine, CPP_DL_ERROR, "no macro name given in #%s directive",
               engine->directive->name);
  else
    cpp_report(engine, CPP_DL_ERROR, "macro names must be identifiers");
  return nullptr;
}

// Builds NODE's definition from the rest of the line.
static bool create_definition(cpp_engine *engine, identifier_node *node) {
  return create_macro_definition(engine, node);
}

// Needs no check_eol of its own, because the rest of the line is the macro's body.
void directive_define(cpp_engine *engine) {
  identifier_node *node = read_macro_name(engine, true);
  if (!node)
    return;
  // Has to be set before create_definition reads the body, as it decides whether comments in the
  // body reach the definition as tokens.
  engine->state.save_comments =
      !CPP_OPTION(engine, discard_comments_in_macro_exp);
  // Runs while the node still has its earlier definition, if it had one.
  if (engine->cb.before_define_hook)
    engine->cb.before_define_hook(engine);
  // A definition that failed is not announced to the client.
  if (create_definition(engine, node) && engine->cb.define_hook)
    engine->cb.define_hook(engine, engine->directive_line, node);
  // The mark from uses of an earlier definition must not count for the new one; it is cleared even
  // when creating the definition failed.
  node->flags &= ~NODE_USED;
}

void directive_undef(cpp_engine *engine) {
  identifier_node *node = read_macro_name(engine, true);
  if (node) {
    if (engine->cb.before_define_hook)
      engine->cb.before_define_hook(engine);
    // Called before the node is reset, so the client can still look at the old definition. It is
    // also called for a name that is not a macro.
    if (engine->cb.undef_hook)
      engine->cb.undef_hook(engine, engine->directive_line, node);
    // Undefining a name that is no macro changes nothing and gives no message.
    if (node->type == NT_USER_MACRO || node->type == NT_BUILTIN_MACRO) {
      // NODE_WARN comes first, so a built-in macro that carries it gets this one warning and not
      // the second as well.
      if (node->flags & NODE_WARN)
        cpp_report(engine, CPP_DL_WARNING, "undefining \"%s\"",
                   node->spelling);
      else if (node->type == NT_BUILTIN_MACRO &&
               CPP_OPTION(engine, warn_builtin_macro_redefined))
        cpp_report_warning_with_line(engine, CPP_W_BUILTIN_MACRO_REDEFINED,
                                     engine->directive_line, 0,
                                     "undefining \"%s\"", node->spelling);
      // Type and value are cleared together, so that no stale macro pointer stays on a node that
      // is no longer a macro.
      node->type = NT_VOID;
      node->value.macro = nullptr;
    }
  }
  check_eol(engine, false);
}

// The name of a header between '<' and '>', built from the tokens' spellings.
static char *read_angled_header_name(cpp_engine *engine) {
  // len counts the bytes written so far, without a terminator; capacity grows as needed, and the
  // caller frees the buffer.
  size_t capacity = 1024, len = 0;
  char *buffer = static_cast<char *>(must_malloc(capacity));
  for (;;) {
    const preprocessing_token *token = next_nonpadding(engine);
    if (token->kind == CPP_GREATER)
      break;
    // The text gathered up to the end of the line is still returned, so the caller goes on with it
    // as the name.
    if (token->kind == CPP_EOF) {
      cpp_report(engine, CPP_DL_ERROR, "missing terminating > character");
      break;
    }
    size_t n = token_spelling_size(token);
    // The 2 leaves room for one blank before the token and for the final NUL. With capacity 1024,
    // len 1000 and n 30, 1032 is too much and the buffer grows to (1024 + 30 + 2) * 2 = 2112
    // bytes.
    if (len + n + 2 > capacity) {
      capacity = (capacity + n + 2) * 2;
      buffer = static_cast<char *>(must_realloc(buffer, capacity));
    }
    // Any amount of white space before a token becomes one blank. A blank before the closing '>'
    // is lost, since the loop ends at that token.
    if (token->flags & PREV_WHITE)
      buffer[len++] = ' ';
    // n is only the room set aside; the length really written comes from the end pointer that
    // spell_token returns.
    unsigned char *end = spell_token(
        engine, token, reinterpret_cast<unsigned char *>(buffer + len), true);
    len = (size_t)(reinterpret_cast<char *>(end) - buffer);
  }
  buffer[len] = '\0';
  return buffer;
}

char *cpp_read_angled_header(cpp_engine *engine) {
  return read_angled_header_name(engine);
}

// Returns the file name (the caller frees it) or null.
static char *parse_include_operand(cpp_engine *engine, bool *angle,
                                   const preprocessing_token ***comments,
                                   location_t *location) {
  // The location is stored before the operand is checked, so the caller has it even when the
  // result is null.
  const preprocessing_token *header = next_nonpadding(engine);
  *location = header->location;
  char *name;
  // Raw strings are turned away because their text starts with R and a delimiter, which cutting
  // one character off each end would not remove.
  if ((header->kind == CPP_STRING && header->val.str.text[0] != 'R') ||
      header->kind == CPP_HEADER_NAME) {
    // Drops the delimiters: "foo.h" with its quotes has 7 characters, so 5 are copied from the
    // second on. For "" nothing is left, and the caller reports the empty name.
    name = must_strndup(
        reinterpret_cast<const char *>(header->val.str.text) + 1,
        header->val.str.length - 2);
    *angle = header->kind == CPP_HEADER_NAME;
  } else if (header->kind == CPP_LESS) {
    // The '<' is a token of its own when the operand was not lexed as a header name, as with one
    // that comes from a macro; the name is then put together from the tokens up to '>'.
    name = read_angled_header_name(engine);
    *angle = true;
  } else {
    const char *dir = engine->directive == &directive_table[T_PRAGMA]
                          ? "pragma dependency"
                          : engine->directive->name;
    cpp_report(engine, CPP_DL_ERROR, "#%s expects \"FILENAME\" or <FILENAME>",
               dir);
    return nullptr;
  }
  if (engine->directive == &directive_table[T_PRAGMA])
    return name;
  // *comments is written in this branch alone, so the caller has to set it to null beforehand.
  if (comments && !CPP_OPTION(engine, discard_comments)) {
    size_t count = 0, room = 8;
    const preprocessing_token **array = static_cast<const preprocessing_token **>(
        must_malloc(room * sizeof *array));
    for (;;) {
      const preprocessing_token *t = _cpp_lex_token(engine);
      if (t->kind == CPP_EOF)
        break;
      if (t->kind == CPP_COMMENT) {
        // Keeps one slot free for the closing null: with room for 8, the eighth comment, at count
        // 7, makes it grow to 16.
        if (count + 1 >= room) {
          room *= 2;
          array = static_cast<const preprocessing_token **>(
              must_realloc(array, room * sizeof *array));
        }
        array[count++] = t;
      } else {
        cpp_report(engine, CPP_DL_PEDWARN,
                   "extra tokens at end of #%s directive",
                   engine->directive->name);
      }
    }
    array[count] = nullptr;
    *comments = array;
  } else {
    check_eol(engine, true);
  }
  return name;
}


// TYPE is 0 for #include, 1 for #include_next and 2 for #import, and goes unchanged to
// stack_include.
static void include_directive_common(cpp_engine *engine, int type) {
  // Both settings must come before the operand is read, as they decide whether comments are kept
  // and the line is lexed as an include-like one.
  engine->state.save_comments = !CPP_OPTION(engine, discard_comments);
  engine->state.in_directive = 2;
  bool angle = false;
  const preprocessing_token **comments = nullptr;
  location_t location;
  char *name = parse_include_operand(engine, &angle, &comments, &location);
  // Nothing leaks here: the comment array is made only once a name has been accepted.
  if (!name)
    return;
  // Errors come in the order of the tests. The depth test refuses a file once the limit is
  // reached: with a maximum of 200, an #include at depth 199 is taken and one at depth 200 is not.
  // Without a line table there is no depth to test.
  if (!*name) {
    cpp_report_at(engine, CPP_DL_ERROR, location, "empty filename in #%s",
                  engine->directive->name);
  } else if (engine->line_table &&
             engine->line_table->depth >= CPP_OPTION(engine, max_include_depth)) {
    cpp_report(engine, CPP_DL_ERROR,
               "#include nested depth %u exceeds maximum of %u (use "
               "-fmax-include-depth=DEPTH to increase the maximum)",
               engine->line_table->depth, CPP_OPTION(engine, max_include_depth));
  } else {
    // Finishes this line while its buffer is still the current one; after stack_include, reading
    // would continue in the new file.
    skip_rest_of_line(engine);
    if (engine->cb.include_hook)
      engine->cb.include_hook(engine, engine->directive_line,
                              (const unsigned char *)engine->directive->name,
                              name, angle, comments);
    stack_include(engine, name, angle, type, location);
  }
  // Name and comments end here, so the include hook must copy what it wants to keep.
  free(name);
  free(comments);
}

void directive_include(cpp_engine *engine) {
  include_directive_common(engine, 0);
}

void directive_import(cpp_engine *engine) {
  include_directive_common(engine, 2);
}

void directive_include_next(cpp_engine *engine) {
  int type = 1;
  // The main file was not found through the search path, so there is no "next" directory to start
  // from and the directive acts as a plain #include, unless main_search is set.
  if (engine->buffer->main_file && !CPP_OPTION(engine, main_search)) {
    cpp_report(engine, CPP_DL_WARNING, "#include_next in primary source file");
    type = 0;
  }
  include_directive_common(engine, type);
}

// 0 with *VALUE, or 1 when a character is not a digit.
int parse_line_number(const unsigned char *text, size_t length,
                      uint32_t *value, bool *wrapped) {
  // Builds the value modulo 2^32. Empty text gives 0 and success.
  uint32_t reg = 0;
  bool skipped_quote = false;
  *wrapped = false;
  for (size_t i = 0; i < length; i++) {
    unsigned char c = text[i];
    // Accepts single digit separators: 1'000 reads as 1000, while 1''000 and a trailing quote
    // reach the digit test and fail.
    if (c == '\'' && !skipped_quote && i + 1 < length) {
      skipped_quote = true;
      continue;
    }
    skipped_quote = false;
    if (c < '0' || c > '9')
      return 1;
    // Worked out in 64 bits so that overflow can be seen before the value is cut: for 4294967296
    // the last step gives 2^32, wrapped is set and 0 is kept. Once set, wrapped stays set for the
    // later digits.
    uint64_t next = (uint64_t)reg * 10 + (c - '0');
    if (reg > 429496729 || next > 0xFFFFFFFFu)
      *wrapped = true;
    reg = (uint32_t)next;
  }
  *value = reg;
  return 0;
}

// The newest map describes the current file. Null before the first one, and the callers then start
// from an empty name and sysp 0.
static const ordinary_line_map *last_map(cpp_engine *engine) {
  line_map_set *set = engine->line_table;
  if (!set || !set->info_ordinary.used)
    return nullptr;
  return &set->info_ordinary.maps[set->info_ordinary.used - 1];
}

// The text of a narrow string token with its escapes interpreted and no
// conversion to the execution character set (file names of line
// directives, texts of the warning and error pragmas); the caller frees it.
char *interpret_untranslated(cpp_engine *engine,
                             const preprocessing_token *token) {
  cpp_counted_string text = {0, nullptr};
  // A failed conversion gives an allocated empty string, not null, so callers can use and free the
  // result without a test.
  if (!cpp_interpret_string_untranslated(engine, &token->val.str, 1, &text,
                                         CPP_STRING))
    return static_cast<char *>(must_calloc(1, 1));
  return reinterpret_cast<char *>(const_cast<unsigned char *>(text.text));
}

// File names of line directives live as long as the line maps; the engine
// keeps them on its identifier storage.
static const char *keep_name(cpp_engine *engine, char *name) {
  // Takes over NAME: the heap copy is freed, and the string returned belongs to the obstack and
  // must not be freed.
  const char *kept = obstack_copy_text(&engine->hash_table->stack, name,
                                       strlen(name));
  free(name);
  return kept;
}

void directive_line(cpp_engine *engine) {
  const ordinary_line_map *map = last_map(engine);
  // The largest line number of the language standard in use; it matters only in pedantic mode.
  unsigned cap = CPP_OPTION(engine, c99) ? 2147483647u : 32767u;
  // Without a file operand the directive changes the line number alone, so name and system-header
  // state start from the current map.
  const char *new_file = map ? map->to_file : "";
  int sysp = map ? map->sysp : 0;
  const preprocessing_token *token = next_nonpadding(engine);
  uint32_t value = 0;
  bool wrapped;
  if (token->kind != CPP_NUMBER ||
      parse_line_number(token->val.str.text, token->val.str.length, &value,
                        &wrapped)) {
    if (token->kind == CPP_EOF)
      cpp_report(engine, CPP_DL_ERROR, "unexpected end of file after #line");
    else
      cpp_report(engine, CPP_DL_ERROR,
                 "\"%s\" after #line is not a positive integer",
                 spelling_of(engine, token));
    return;
  }
  if (CPP_PEDANTIC(engine) && (value == 0 || value > cap || wrapped))
    cpp_report(engine, CPP_DL_PEDWARN, "line number out of range");
  else if (wrapped)
    cpp_report(engine, CPP_DL_WARNING, "line number out of range");

  token = next_nonpadding(engine);
  if (token->kind == CPP_STRING) {
    new_file = keep_name(engine, interpret_untranslated(engine, token));
    check_eol(engine, true);
  } else if (token->kind != CPP_EOF) {
    cpp_report(engine, CPP_DL_ERROR, "\"%s\" is not a valid filename",
               spelling_of(engine, token));
    return;
  }
  // The new number is for the line after the directive, so this line is finished before the maps
  // change.
  skip_rest_of_line(engine);
  announce_file_change(engine, LC_RENAME_VERBATIM, new_file, value, sysp);
  if (engine->line_table)
    engine->line_table->seen_line_directive = true;
}

// Reads one flag that may follow LAST; 0 stands for the end of the line and for a bad flag, which
// is reported.
static unsigned read_linemarker_flag(cpp_engine *engine, unsigned last) {
  const preprocessing_token *token = _cpp_lex_token(engine);
  if (token->kind == CPP_NUMBER && token->val.str.length == 1) {
    unsigned flag = token->val.str.text[0] - '0';
    // Flags have to rise, 2 can only come first and 4 only after 3. So "1 3 4" and "2 3" pass,
    // while "1 2" and "1 4" are refused at their second flag.
    if (flag > last && flag <= 4 && (flag != 4 || last == 3) &&
        (flag != 2 || last == 0))
      return flag;
  }
  if (token->kind != CPP_EOF)
    cpp_report(engine, CPP_DL_ERROR, "invalid flag \"%s\" in line directive",
               spelling_of(engine, token));
  return 0;
}

void directive_linemarker(cpp_engine *engine) {
  const ordinary_line_map *map = last_map(engine);
  const char *new_file = map ? map->to_file : "";
  int new_sysp = map ? map->sysp : 0;
  int reason = LC_RENAME_VERBATIM;
  // The number has already been read when this handler runs, so it is given back and fetched again
  // below.
  _cpp_backup_tokens(engine, 1);
  const preprocessing_token *token = next_nonpadding(engine);
  uint32_t value = 0;
  bool wrapped;
  if (token->kind != CPP_NUMBER ||
      parse_line_number(token->val.str.text, token->val.str.length, &value,
                        &wrapped)) {
    cpp_report(engine, CPP_DL_ERROR,
               "\"%s\" after # is not a positive integer",
               spelling_of(engine, token));
    return;
  }
  token = next_nonpadding(engine);
  if (token->kind == CPP_STRING) {
    new_file = keep_name(engine, interpret_untranslated(engine, token));
    // A marker that names a file states the whole system-header status: without flag 3 the file
    // counts as ordinary, whatever the current map says.
    new_sysp = 0;
    unsigned flag = read_linemarker_flag(engine, 0);
    if (flag == 1) {
      reason = LC_ENTER;
      // Recorded so that questions about included files know the name.
      fake_include(engine, new_file);
      flag = read_linemarker_flag(engine, flag);
    } else if (flag == 2) {
      reason = LC_LEAVE;
      flag = read_linemarker_flag(engine, flag);
    }
    // Traced for # 1 "a.h" 1 3 4: flag 1 sets LC_ENTER, 3 sets new_sysp to 1, and 4 raises it to
    // 2.
    if (flag == 3) {
      new_sysp = 1;
      flag = read_linemarker_flag(engine, flag);
      if (flag == 4)
        new_sysp = 2;
    }
    // The buffer's copy is what CPP_IN_SYSTEM_HEADER reads; the line map gets the same value
    // through announce_file_change.
    engine->buffer->sysp = (unsigned char)new_sysp;
    check_eol(engine, false);
  } else if (token->kind != CPP_EOF) {
    cpp_report(engine, CPP_DL_ERROR, "\"%s\" is not a valid filename",
               spelling_of(engine, token));
    return;
  }
  skip_rest_of_line(engine);

  // Leaving is accepted only if the current map has an includer and the marker names that file. An
  // empty name stands for the includer's own. Otherwise the marker is dropped with a warning and
  // the maps stay as they are.
  if (reason == LC_LEAVE) {
    const ordinary_line_map *from =
        map ? linemap_includer_map(engine->line_table, map) : nullptr;
    if (!from) {
      cpp_report(engine, CPP_DL_WARNING,
                 "file \"%s\" linemarker ignored due to incorrect nesting",
                 new_file);
      return;
    }
    if (!*new_file)
      new_file = from->to_file;
    else if (strcmp(from->to_file, new_file) != 0) {
      cpp_report(engine, CPP_DL_WARNING,
                 "file \"%s\" linemarker ignored due to incorrect nesting",
                 new_file);
      return;
    }
  }
  // Adding a map starts it one past the highest location; stepping back first keeps the marker
  // from using up a location. It has to come before the announcement.
  if (engine->line_table)
    engine->line_table->highest_location--;
  announce_file_change(engine, reason, new_file, value, new_sysp);
  if (engine->line_table)
    engine->line_table->seen_line_directive = true;
}

void announce_file_change(cpp_engine *engine, int reason, const char *name,
                          unsigned line, int sysp) {
  line_map_set *set = engine->line_table;
  const ordinary_line_map *map = nullptr;
  if (!set)
    return;
  const ordinary_line_map *last = last_map(engine);
  if (reason == LC_RENAME_VERBATIM && line == 0 && last && last->to_line == 0 &&
      !strcmp(last->to_file, name) &&
      set->highest_line == linemap_line_column_location(set, last, 2, 0)) {
    // Both marks go back to the start of the map, so the next line is counted from there.
    set->highest_location = set->highest_line = last->start_location;
    map = last;
  } else {
    map = linemap_add_ordinary_map(set, (line_map_reason)reason, (unsigned)sysp,
                                   name, line);
    // No map may come back, as when the outermost file is left; then no line is started, and the
    // hook below receives null.
    if (map)
      linemap_start_line(set, map->to_line, 127);
  }
  if (engine->cb.file_change_hook)
    engine->cb.file_change_hook(engine, map);
}

static void error_or_warning(cpp_engine *engine, bool is_error) {
  const char *name = engine->directive->name;
  // Taken before the text is read, because reading moves cur_token on and [-1] would no longer be
  // the directive's name.
  location_t loc = engine->cur_token[-1].location;
  // Macro names in the message are to appear as written, so expansion is off just while the text
  // is read.
  engine->state.prevent_expansion++;
  char *text = rest_of_line_text(engine, name);
  engine->state.prevent_expansion--;
  if (is_error)
    cpp_report_at(engine, CPP_DL_ERROR, loc, "%s", text);
  else
    cpp_report_warning_with_line_syshdr(engine, CPP_W_WARNING_DIRECTIVE, loc,
                                        0, "%s", text);
  free(text);
}

void directive_error(cpp_engine *engine) { error_or_warning(engine, true); }

void directive_warning(cpp_engine *engine) { error_or_warning(engine, false); }

void directive_ident(cpp_engine *engine) {
  const preprocessing_token *str = next_nonpadding(engine);
  // Only a narrow string literal is accepted. The message takes its name from the table entry, so
  // it fits whichever directive led here.
  if (str->kind != CPP_STRING)
    cpp_report(engine, CPP_DL_ERROR, "invalid #%s directive",
               engine->directive->name);
  else if (engine->cb.ident_hook)
    engine->cb.ident_hook(engine, engine->directive_line, &str->val.str);
  check_eol(engine, false);
}
