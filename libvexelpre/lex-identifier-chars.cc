// The identifier characters the lexer accepts beyond letters, digits and
// '_': UTF-8 characters and the escapes "\u", "\U", "\u{...}" and
// "\N{NAME}", and the turning of such a spelling into its UTF-8 node.  The
// checks and their messages are those of universal character names.
#include "libvexelpre/cpp-internal.h"

#include "libvexelpre/ucn.h"

bool lex_accept_ucn(cpp_engine *engine, const unsigned char **pstr,
                    const unsigned char *limit, int identifier_pos,
                    normalize_state *nst, uint32_t *cp) {
  return _cpp_valid_ucn(engine, pstr, limit, identifier_pos, nst, cp, nullptr,
                        nullptr);
}

bool lex_accept_utf8(cpp_engine *engine, const unsigned char **pstr,
                     const unsigned char *limit, int identifier_pos,
                     normalize_state *nst, uint32_t *cp) {
  return _cpp_check_utf8_char(engine, pstr, limit, identifier_pos, nst, cp);
}

identifier_node *lex_identifier_from_spelling(cpp_engine *engine,
                                              const unsigned char *spelling,
                                              size_t length) {
  return _cpp_identifier_from_spelling(engine, spelling, length);
}
