// Classification of code points for identifiers: whether a character may
// appear in an identifier of the engine's language, may start one, and how
// it moves the identifier's normalisation state.
#pragma once

#include "libvexelpre/charset.h"
#include "libvexelpre/cpp-internal.h"

// 0 not valid in an identifier, 1 valid, 2 valid but not at the start.
int ucn_valid_in_identifier(cpp_engine *engine, cppchar_t c,
                            normalize_state *nst);
