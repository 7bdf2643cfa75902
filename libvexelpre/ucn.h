// Universal character names and UTF-8 characters in identifiers and
// literals: their checks, with the messages of the engine's language, and
// the UTF-8 spelling of an identifier written with escapes.
#pragma once

#include "libvexelpre/charset.h"
#include "libvexelpre/cpp-internal.h"
#include "libvexelpre/substring-ranges.h"

// *PSTR is after the backslash and the letter ('u', 'U' or 'N').
// IDENTIFIER_POS is 0 in a literal, 1 at an identifier's start, 2 inside
// one.  True with *CP and *PSTR past the escape when there is a character
// (in a literal always: a malformed escape is reported and given a stand-in
// value); false, with nothing consumed, when an identifier ends before it.
// With LOC_READER, CHAR_RANGE is extended over the escape's characters.
bool _cpp_valid_ucn(cpp_engine *engine, const unsigned char **pstr,
                    const unsigned char *limit, int identifier_pos,
                    normalize_state *nst, cppchar_t *cp,
                    source_span *char_range,
                    literal_location_reader *loc_reader);

// A UTF-8 character at *PSTR; false when it does not decode (the byte is
// then a token of its own) or, in C, when it may not appear in an
// identifier at IDENTIFIER_POS.
bool _cpp_check_utf8_char(cpp_engine *engine, const unsigned char **pstr,
                          const unsigned char *limit, int identifier_pos,
                          normalize_state *nst, cppchar_t *cp);

// The node of the identifier SPELLING with its escapes written in UTF-8.
identifier_node *_cpp_identifier_from_spelling(cpp_engine *engine,
                                               const unsigned char *spelling,
                                               size_t length);
