// Looking a character up by its Unicode 15.0 name, for the named-character
// escapes: strictly, or loosely with the canonical name given back.
#pragma once

#include "libvexelpre/charset.h"

#include <cstddef>

#define UNICODE_NAME_MAX_LENGTH 88
#define UNICODE_NAME_NONE ((cppchar_t)-1)

// The generated name tables.
struct unicode_name_table;
extern const unicode_name_table *const unicode_name_tree;

// The code point named by the LENGTH bytes at NAME, or UNICODE_NAME_NONE.
// Without CANONICAL the name must match exactly.  With CANONICAL (room for
// UNICODE_NAME_MAX_LENGTH + 1 bytes) NAME is taken as already reduced by
// the loose-matching rule (upper case; blanks, '_' and medial hyphens
// removed) and CANONICAL receives the character's name.
cppchar_t unicode_name_lookup(const char *name, size_t length,
                              const unicode_name_table *tree, char *canonical);
