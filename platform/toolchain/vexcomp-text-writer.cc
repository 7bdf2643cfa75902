// The -E writer of vexcomp.  The engine tells it where each source line
// starts (line-change hook) and when files are entered and left (file-change
// hook); the writer keeps the output line it is on in step with the source
// line it stands for, with new lines for short gaps and a line marker for
// longer ones or another file.  Between tokens it writes a blank where the
// source had one, and where two tokens would otherwise be read back as one
// (the engine's paste test), after a macro expansion or a removed comment.
#include "platform/toolchain/vexcomp-text-writer.h"

#include "libvexelpre/cpp-files.h"
#include "libvexelpre/cpp-literals.h"
#include "vexel/diagnostic-core.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <stdio_ext.h>

namespace {

// Gaps of fewer source lines than this are written as blank lines; longer
// ones get a line marker.
const unsigned blank_line_limit = 8;

struct text_writer {
  cpp_engine *engine = nullptr;
  FILE *out = nullptr;
  text_writer_options options;
  bool printed = false;    // the current output line has text
  // The source line the current output line is; unsigned as in the line
  // maps, which count on past the last line #line can name.
  uint32_t src_line = 1;
  const char *src_file = nullptr;
  int sysp = 0;            // system-header level of the current file
  bool have_prev = false;  // PREV is the last token written on this line
  preprocessing_token prev{};
  const preprocessing_token *source = nullptr;
  bool avoid_paste = false;
  bool first_file = true;
  int indent = 0;          // blanks still owed before the line's first token
  // Literal conversion (convert_narrow, convert_wide).
  struct pending_literal {
    std::string spelling;
    bool space;
    location_t location;
  };
  // Narrow strings written last: the literal after them decides their
  // kind (a narrow string joined to L"..." is a wide one).
  std::vector<pending_literal> pending;
  int prev_string_kind = 0;   // the last token written, if a string literal
  int keyword_wait = 0;       // after asm, __attribute__ ...: before its '('
  int plain_depth = 0;        // inside that operand: parentheses open
  int square_depth = 0;       // inside [[ ... ]]
  bool prev_open_square = false;
};

text_writer writer;

void flush_pending(int kind);

expanded_location expansion_point(location_t loc) {
  line_map_set *set = cpp_engine_get_line_map_set(writer.engine);
  const ordinary_line_map *map = nullptr;
  location_t at =
      linemap_resolve_location(set, loc, LRK_MACRO_EXPANSION_POINT, &map);
  if (!map)
    return expanded_location{nullptr, 0, 0, nullptr, false};
  return linemap_expand_location(set, map, at);
}

void end_output_line() {
  flush_pending(CPP_STRING);
  writer.indent = 0;
  if (writer.printed) {
    // The stream's locking is ours (see text_writer_attach).
    putc_unlocked('\n', writer.out);
    writer.src_line++;
    writer.printed = false;
  }
}

// "# LINE "FILE" FLAGS", the file name quoted as in a string literal.
void write_line_marker(uint32_t line, const char *file, const char *flags) {
  flush_pending(CPP_STRING);
  writer.indent = 0;
  if (writer.printed) {
    putc('\n', writer.out);
    writer.printed = false;
  }
  writer.src_line = line;
  writer.src_file = file;
  if (!writer.options.line_markers)
    return;
  fprintf(writer.out, "# %u \"", (unsigned)line);
  for (const char *p = file ? file : ""; *p; ++p) {
    unsigned char c = (unsigned char)*p;
    if (c == '\\' || c == '"')
      fprintf(writer.out, "\\%c", c);
    else if (c < 0x20 || c == 0x7f)
      fprintf(writer.out, "\\%03o", c);
    else
      putc(c, writer.out);
  }
  fprintf(writer.out, "\"%s", flags);
  if (writer.sysp == 1)
    fputs(" 3", writer.out);
  else if (writer.sysp == 2)
    fputs(" 3 4", writer.out);
  putc('\n', writer.out);
}

// Brings the output to the source line of X (an expansion point): blank
// lines for a short gap forwards in the same file, a line marker
// otherwise.
void move_to_expanded_line(const expanded_location &x) {
  end_output_line();
  if (!x.file)
    return;
  // Most lines are in the file of the line before, under the same name.
  bool same_file = writer.src_file && (x.file == writer.src_file ||
                                       !strcmp(x.file, writer.src_file));
  // The expanded line is the map's unsigned line in an int.
  uint32_t line = (uint32_t)x.line;
  if (same_file && line >= writer.src_line &&
      line - writer.src_line < blank_line_limit) {
    while (writer.src_line < line) {
      if (writer.options.line_markers)
        putc_unlocked('\n', writer.out);
      writer.src_line++;
    }
  } else {
    write_line_marker(line, x.file, "");
  }
}

void move_to_line(location_t loc) {
  move_to_expanded_line(expansion_point(loc));
}

// Literal conversion.

bool is_string_kind(int kind) {
  return kind == CPP_STRING || kind == CPP_WSTRING || kind == CPP_STRING16 ||
         kind == CPP_STRING32 || kind == CPP_UTF8STRING;
}

const char *prefix_of(int kind) {
  switch (kind) {
    case CPP_WSTRING:
    case CPP_WCHAR:
      return "L";
    case CPP_STRING16:
    case CPP_CHAR16:
      return "u";
    case CPP_STRING32:
    case CPP_CHAR32:
      return "U";
    case CPP_UTF8STRING:
    case CPP_UTF8CHAR:
      return "u8";
    default:
      return "";
  }
}

// SPELLING (prefix and quotes included) interpreted as a literal of KIND,
// written as hexadecimal escapes of its units: bytes for narrow kinds,
// wchar_t units (the target's 32 bits, little-endian) for wide ones.  Each
// escape is followed by another escape or the closing quote, so no digit
// after it can be taken into it.
void write_converted(const std::string &spelling, int kind, char quote) {
  cpp_counted_string from{(unsigned)spelling.size(),
                          reinterpret_cast<const unsigned char *>(
                              spelling.data())};
  cpp_counted_string to{0, nullptr};
  if (!cpp_interpret_string(writer.engine, &from, 1, &to, kind)) {
    // Reported by the engine; the literal goes on as written.
    fputs(spelling.c_str(), writer.out);
    return;
  }
  bool wide = kind == CPP_WSTRING || kind == CPP_WCHAR;
  charset_converter *cvt = charset_converter_for_token_kind(writer.engine, kind);
  size_t nul = cvt && cvt->width > 8 ? (size_t)cvt->width / 8 : 1;
  // The terminator the interpreter adds is the literal's own (strings)
  // or none at all (character constants).
  size_t length = to.length >= nul ? to.length - nul : 0;
  fputs(prefix_of(kind), writer.out);
  putc(quote, writer.out);
  if (wide) {
    for (size_t i = 0; i < length; i += 4) {
      unsigned long unit = 0;
      for (size_t b = 0; b < 4 && i + b < length; ++b)
        unit |= (unsigned long)to.text[i + b] << (8 * b);
      fprintf(writer.out, "\\x%lx", unit);
    }
  } else {
    for (size_t i = 0; i < length; ++i)
      fprintf(writer.out, "\\x%02x", to.text[i]);
  }
  putc(quote, writer.out);
  free(const_cast<unsigned char *>(to.text));
}

bool converted_kind(int kind) {
  if (kind == CPP_STRING || kind == CPP_CHAR)
    return writer.options.convert_narrow;
  if (kind == CPP_WSTRING || kind == CPP_WCHAR)
    return writer.options.convert_wide;
  return false;
}

// Writes the narrow strings held back, as literals of KIND: narrow ones
// unless a prefixed string joins them, before or after.
void flush_pending(int kind) {
  if (writer.pending.empty())
    return;
  std::vector<text_writer::pending_literal> run;
  run.swap(writer.pending);
  if (!is_string_kind(kind))
    kind = CPP_STRING;
  if (kind == CPP_STRING && writer.prev_string_kind &&
      writer.prev_string_kind != CPP_STRING)
    kind = writer.prev_string_kind;
  for (const auto &p : run) {
    if (p.space)
      putc(' ', writer.out);
    if (!converted_kind(kind))
      fputs(p.spelling.c_str(), writer.out);
    else
      write_converted(prefix_of(kind) + p.spelling, kind, '"');
  }
  writer.printed = true;
  writer.prev_string_kind = kind;
}

bool spelled(const preprocessing_token *token, const char *name) {
  return token->kind == CPP_NAME && token->val.ident.node &&
         !strcmp(reinterpret_cast<const char *>(
                     token->val.ident.node->spelling),
                 name);
}

// Names whose parenthesized operand holds literals that are not data:
// they stay in the source's set.
bool starts_plain_operand(const preprocessing_token *token) {
  static const char *const names[] = {
      "asm",           "__asm",          "__asm__",  "__attribute__",
      "__attribute",   "_Static_assert", "static_assert", "__declspec"};
  for (const char *n : names)
    if (spelled(token, n))
      return true;
  return false;
}

// Writes TOKEN (a blank first if SPACE), converting its literal when the
// execution sets ask for it.
void emit_token(const preprocessing_token *token, bool space) {
  if (!writer.options.convert_narrow && !writer.options.convert_wide) {
    // The stream's locking is the caller's (see text_writer_attach).
    if (space)
      putc_unlocked(' ', writer.out);
    write_token(token, writer.out);
    return;
  }
  int kind = token->kind;
  bool plain = writer.plain_depth > 0 || writer.square_depth > 0;
  // Where operands that stay as written begin and end.
  if (writer.plain_depth > 0) {
    if (kind == CPP_OPEN_PAREN)
      writer.plain_depth++;
    else if (kind == CPP_CLOSE_PAREN)
      writer.plain_depth--;
  } else if (writer.keyword_wait) {
    if (kind == CPP_OPEN_PAREN) {
      writer.plain_depth = 1;
      plain = true;
    }
    if (kind != CPP_NAME && kind != CPP_OPEN_PAREN)
      writer.keyword_wait = 0;
    else if (kind == CPP_OPEN_PAREN)
      writer.keyword_wait = 0;
  } else if (starts_plain_operand(token)) {
    writer.keyword_wait = 1;
  }
  if (writer.square_depth > 0) {
    if (kind == CPP_OPEN_SQUARE)
      writer.square_depth++;
    else if (kind == CPP_CLOSE_SQUARE)
      writer.square_depth--;
  } else if (kind == CPP_OPEN_SQUARE && writer.prev_open_square) {
    writer.square_depth = 2;
    plain = true;
  }
  writer.prev_open_square = kind == CPP_OPEN_SQUARE;

  if (!plain && kind == CPP_STRING) {
    writer.pending.push_back(
        {std::string(reinterpret_cast<const char *>(token->val.str.text),
                     token->val.str.length),
         space, token->location});
    writer.printed = true;
    return;
  }
  flush_pending(is_string_kind(kind) && !plain ? kind : CPP_STRING);
  if (space)
    putc(' ', writer.out);
  if (!plain && converted_kind(kind))
    write_converted(
        std::string(reinterpret_cast<const char *>(token->val.str.text),
                    token->val.str.length),
        kind, is_string_kind(kind) ? '"' : '\'');
  else
    write_token(token, writer.out);
  writer.prev_string_kind = is_string_kind(kind) && !plain ? kind : 0;
}

void on_line_change(cpp_engine *, const preprocessing_token *token,
                    int parsing_args) {
  if (token->kind == CPP_EOF || parsing_args)
    return;
  // Narrow strings at the end of the last line are joined to a prefixed
  // string that starts this one.
  if (!writer.pending.empty())
    flush_pending(token->kind);
  expanded_location x = expansion_point(token->location);
  move_to_expanded_line(x);
  writer.have_prev = false;
  writer.source = nullptr;
  writer.avoid_paste = false;
  // The line keeps its indentation: the token's own blank (PREV_WHITE)
  // comes on top of these.  A line that writes no token (a pragma the
  // engine ran) stays empty.
  writer.indent = x.column > 2 ? x.column - 2 : 0;
}

void on_file_change(cpp_engine *, const ordinary_line_map *map) {
  if (!map)
    return;
  const char *flags = "";
  if (!writer.first_file) {
    if (map->reason == LC_ENTER)
      flags = " 1";
    else if (map->reason == LC_LEAVE)
      flags = " 2";
  }
  // -H: one dot per level of inclusion, then the header's name.
  if (writer.options.list_includes && !writer.first_file &&
      map->reason == LC_ENTER) {
    line_map_set *set = cpp_engine_get_line_map_set(writer.engine);
    for (unsigned i = 1; set && i < set->depth; ++i)
      putc('.', stderr);
    fprintf(stderr, " %s\n", map->to_file);
  }
  writer.first_file = false;
  writer.sysp = map->sysp;
  writer.have_prev = false;
  write_line_marker(map->to_line, map->to_file, flags);
}

// Pragmas the engine does not run itself go on to the compiler as they
// stand.
void on_unknown_pragma(cpp_engine *engine, location_t loc) {
  move_to_line(loc);
  fputs("#pragma ", writer.out);
  write_rest_of_line(engine, writer.out);
  writer.src_line++;
  writer.have_prev = false;
}

void write_directive_line(location_t loc, const char *text) {
  move_to_line(loc);
  fputs(text, writer.out);
  putc('\n', writer.out);
  writer.src_line++;
  writer.have_prev = false;
}

// #ident and #sccs go on to the compiler, which records the text.
void on_ident(cpp_engine *, location_t loc, const cpp_counted_string *text) {
  std::string line = "#ident ";
  line.append(reinterpret_cast<const char *>(text->text), text->length);
  write_directive_line(loc, line.c_str());
}

void on_define(cpp_engine *engine, location_t loc, identifier_node *node) {
  std::string line = "#define ";
  if (writer.options.dump_macros == 'N') {
    line += reinterpret_cast<const char *>(node->spelling);
  } else {
    const unsigned char *text = cpp_macro_definition_text(engine, node);
    line += text ? reinterpret_cast<const char *>(text)
                 : reinterpret_cast<const char *>(node->spelling);
  }
  write_directive_line(loc, line.c_str());
}

void on_undef(cpp_engine *, location_t loc, identifier_node *node) {
  std::string line = "#undef ";
  line += reinterpret_cast<const char *>(node->spelling);
  write_directive_line(loc, line.c_str());
}

void on_include(cpp_engine *, location_t loc, const unsigned char *directive,
                const char *name, int angle, const preprocessing_token **) {
  std::string line = "#";
  line += reinterpret_cast<const char *>(directive);
  line += angle ? " <" : " \"";
  line += name;
  line += angle ? ">" : "\"";
  write_directive_line(loc, line.c_str());
}

}  // namespace

void text_writer_attach(cpp_engine *engine, FILE *out,
                        const text_writer_options &options) {
  writer = text_writer();
  writer.engine = engine;
  writer.out = out;
  // The text goes out a token at a time from this one thread: the stream's
  // lock would be taken and released for every token.
  __fsetlocking(out, FSETLOCKING_BYCALLER);
  writer.options = options;
  cpp_engine_callbacks *cb = cpp_engine_get_callbacks(engine);
  cb->line_change_hook = on_line_change;
  cb->file_change_hook = on_file_change;
  cb->unknown_pragma_hook = on_unknown_pragma;
  cb->ident_hook = on_ident;
  if (options.dump_macros == 'D' || options.dump_macros == 'N') {
    cb->define_hook = on_define;
    cb->undef_hook = on_undef;
  }
  if (options.dump_macros == 'I')
    cb->include_hook = on_include;
}

void text_writer_start(cpp_engine *engine) {
  line_map_set *set = cpp_engine_get_line_map_set(engine);
  if (!set || !set->info_ordinary.used)
    return;
  on_file_change(engine,
                 &set->info_ordinary.maps[set->info_ordinary.used - 1]);
}

void text_writer_run(cpp_engine *engine) {
  for (;;) {
    location_t loc;
    const preprocessing_token *token =
        cpp_next_token_with_location(engine, &loc);
    if (token->kind == CPP_PADDING) {
      writer.avoid_paste = true;
      if (!writer.source || (!(writer.source->flags & PREV_WHITE) &&
                             token->val.source == nullptr))
        writer.source = token->val.source;
      continue;
    }
    if (token->kind == CPP_EOF)
      break;
    for (; writer.indent > 0; --writer.indent)
      putc_unlocked(' ', writer.out);
    bool space = false;
    if (writer.avoid_paste) {
      const preprocessing_token *s = writer.source ? writer.source : token;
      if ((s->flags & PREV_WHITE) ||
          (writer.have_prev &&
           tokens_would_paste(engine, &writer.prev, token)) ||
          (!writer.have_prev && token->kind == CPP_HASH))
        space = true;
    } else if (token->flags & PREV_WHITE) {
      space = true;
    }
    writer.avoid_paste = false;
    writer.source = nullptr;
    emit_token(token, space);
    // A comment kept by -C may span lines: the output is that much further.
    if (token->kind == CPP_COMMENT)
      for (unsigned i = 0; i < token->val.str.length; ++i)
        if (token->val.str.text[i] == '\n')
          writer.src_line++;
    writer.prev = *token;
    writer.have_prev = true;
    writer.printed = true;
  }
  end_output_line();
}

// Text already laid out by the engine: the output is as many lines
// further on as the text holds newlines.
void write_text(const unsigned char *text, size_t length) {
  for (; writer.indent > 0; --writer.indent)
    putc(' ', writer.out);
  fwrite(text, 1, length, writer.out);
  for (size_t i = 0; i < length; ++i)
    if (text[i] == '\n')
      writer.src_line++;
  writer.printed = length && text[length - 1] != '\n';
  writer.have_prev = false;
}

void text_writer_run_traditional(cpp_engine *engine) {
  while (cpp_read_logical_line_traditional(engine)) {
    size_t length;
    location_t first;
    const unsigned char *text = cpp_traditional_line(engine, &length, &first);
    move_to_line(first);
    write_text(text, length);
    if (length)
      writer.printed = true;
    end_output_line();
  }
  end_output_line();
}

namespace {

void on_directives_only_task(cpp_engine *, int task, void *data, ...) {
  va_list ap;
  va_start(ap, data);
  switch (task) {
    case CPP_DO_PRINT: {
      (void)va_arg(ap, unsigned);  // the newlines, counted by write_text
      const unsigned char *start = va_arg(ap, const unsigned char *);
      size_t length = va_arg(ap, size_t);
      write_text(start, length);
      break;
    }
    case CPP_DO_LOCATION:
      move_to_line(va_arg(ap, location_t));
      break;
    case CPP_DO_TOKEN: {
      // A module control line: its tokens with the blanks they had.
      const preprocessing_token *token =
          va_arg(ap, const preprocessing_token *);
      if (writer.printed && (token->flags & PREV_WHITE))
        putc(' ', writer.out);
      write_token(token, writer.out);
      writer.printed = true;
      break;
    }
    default:
      break;
  }
  va_end(ap);
}

}  // namespace

void text_writer_run_directives_only(cpp_engine *engine) {
  cpp_directive_only_process(engine, nullptr, on_directives_only_task);
  end_output_line();
}

void write_macro_definitions(cpp_engine *engine, FILE *out) {
  std::vector<std::string> lines;
  cpp_for_each_identifier(
      engine,
      [](cpp_engine *e, identifier_node *node, void *data) {
        if (node->type == NT_USER_MACRO) {
          if (const unsigned char *text = cpp_macro_definition_text(e, node))
            static_cast<std::vector<std::string> *>(data)->push_back(
                std::string("#define ") +
                reinterpret_cast<const char *>(text));
        }
        return 1;
      },
      &lines);
  std::sort(lines.begin(), lines.end());
  for (const std::string &l : lines) {
    fputs(l.c_str(), out);
    putc('\n', out);
  }
}
