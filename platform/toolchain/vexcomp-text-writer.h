// The preprocessed text as vexcomp writes it: the macro-expanded tokens
// with the spacing they need, one output line per source line (blank lines
// for short gaps), and line markers ("# LINE "FILE" FLAGS") where files
// change or lines jump, so that clang and the user see the original places.
#pragma once

#include "libvexelpre/cpp-engine.h"

#include <cstdio>

struct text_writer_options {
  bool line_markers = true;     // false under -P
  char dump_macros = 0;         // 'D', 'N', 'I' (-dD, -dN, -dI) or 0
  bool list_includes = false;   // -H: each header entered, on standard error
  // -fexec-charset= / -fwide-exec-charset= in a compile: narrow or wide
  // string literals and character constants are written as escapes of the
  // bytes the engine converted them to, so that clang, which only knows
  // UTF-8, puts the execution set's bytes in the object.  Literals that
  // are not data (asm, attribute and _Static_assert operands) stay as
  // written.
  bool convert_narrow = false;
  bool convert_wide = false;
};

// Installs the writer's hooks (line and file changes, unknown pragmas, and
// the definition and include hooks for -dD/-dN/-dI) on ENGINE.  One writer
// per process.
void text_writer_attach(cpp_engine *engine, FILE *out,
                        const text_writer_options &options);
// Announces the file the engine has just entered (the main file, whose
// entry happened before the hooks were in place).
void text_writer_start(cpp_engine *engine);
// Reads the whole unit from ENGINE and writes it.
void text_writer_run(cpp_engine *engine);
// The same in traditional mode: each logical line of text the engine's
// text scanner produced, on the source line where it began.
void text_writer_run_traditional(cpp_engine *engine);
// The same in directives-only mode: the directives are run, the text
// between them is copied as it stands.
void text_writer_run_directives_only(cpp_engine *engine);
// -dM: every macro defined at the end, "#define NAME(PARAMS) BODY", sorted.
void write_macro_definitions(cpp_engine *engine, FILE *out);
