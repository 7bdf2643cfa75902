// Traditional (pre-standard) preprocessing: what the scanner over text
// shares with the directive and macro code.
#pragma once

#include "libvexelpre/macro-internal.h"

// Scans one logical line of the current context into the engine's output
// line; MACRO is the definition being read (null otherwise).  True when a
// line of text was produced, false for a directive or a null directive.
bool scan_logical_line(cpp_engine *, macro_record *macro,
                       bool builtin_argument);
// The rest of a #define line (after the name) as a text macro, or null
// after a syntax error in the parameter list.
macro_record *create_traditional_definition(cpp_engine *);
// Whether two text macros differ beyond the amount of white space outside
// quotes.
bool traditional_texts_differ(const macro_record *a, const macro_record *b);
// Lets the token-based directive code lex TEXT in place of the current
// line; remove_overlay gives the buffer its line back.
void overlay_buffer(cpp_engine *, const unsigned char *text, size_t length);
void remove_overlay(cpp_engine *);
// The replacement text of a text macro with parameters written by their
// spellings: its length, and the text written at DEST (returns its end).
size_t traditional_expansion_length(const macro_record *m);
unsigned char *write_traditional_expansion(const macro_record *m,
                                           unsigned char *dest);
// Directive preparation in traditional mode (directives.cc).
void prepare_traditional_directive(cpp_engine *);

// From the lexer and the expander.
bool skip_block_comment(cpp_engine *);
bool arguments_ok(cpp_engine *, const macro_record *m, identifier_node *node,
                  unsigned n);
