// String literals and character constants as a front end reads them: their
// text interpreted into one of the execution character sets (escapes,
// universal character names, concatenation of adjacent literals), the value
// of a character constant, and the source span of each character of a
// literal for diagnostics that point inside it.
#pragma once

#include "libvexelpre/charset-convert.h"
#include "libvexelpre/charset.h"
#include "libvexelpre/cpp-engine.h"
#include "libvexelpre/substring-ranges.h"

// Sets the engine's five execution converters (narrow, UTF-8, UTF-16,
// UTF-32, wide) from its charset options; reports a pair iconv cannot
// convert.  The interpreters set them on first use when the client has not.
void cpp_init_converters(cpp_engine *engine);
void _cpp_close_converters(cpp_engine *engine);
// The converter for literals of KIND (the narrow one for kinds that have
// none of their own).
charset_converter *charset_converter_for_token_kind(cpp_engine *engine,
                                                    int kind);

// The execution character of a basic source character C, or 0 after an
// internal error when it has none of one byte.
cppchar_t cpp_host_to_exec_char(cpp_engine *engine, cppchar_t c);
// Appends N as one character of CVT's width, in bytes of the char
// precision and the target's byte order.
void emit_numeric_value(cpp_engine *engine, cppchar_t n, conversion_buffer *to,
                        const charset_converter *cvt);

// Interprets COUNT adjacent literals FROM (their spellings, prefixes and
// quotes included) as one literal of KIND.  With TO, TO gets a new text
// (free it) ending in a NUL of the kind's width; with READERS (one per
// literal) RANGES gets one source span per byte of the result.  False after
// a conversion failure or a missing quote, with the error reported.
bool cpp_interpret_string_1(cpp_engine *engine, const cpp_counted_string *from,
                            size_t count, cpp_counted_string *to, int kind,
                            literal_location_reader *readers,
                            substring_range_list *ranges);
bool cpp_interpret_string(cpp_engine *engine, const cpp_counted_string *from,
                          size_t count, cpp_counted_string *to, int kind);
// As a narrow string, with bytes kept as they are in the source character
// set (file names of line directives, texts of diagnostic pragmas).
bool cpp_interpret_string_untranslated(cpp_engine *engine,
                                       const cpp_counted_string *from,
                                       size_t count, cpp_counted_string *to,
                                       int kind);
// One span per character of the concatenated literals in OUT; null, or the
// reason there are none.  Nothing is reported.
const char *cpp_string_literal_ranges(cpp_engine *engine,
                                      const cpp_counted_string *from,
                                      literal_location_reader *readers,
                                      size_t count, substring_range_list *out,
                                      int kind);

// The value of a character-constant token, the number of characters it
// holds and whether its type is unsigned; 0 after an error.
cppchar_t cpp_character_constant_value(cpp_engine *engine,
                                       const preprocessing_token *token,
                                       unsigned *chars_seen, int *unsignedp);
