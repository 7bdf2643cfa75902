// The text the driver exports in COLLECT_VEXEL_OPTIONS (every argument in
// single quotes, a quote inside one written '\'') read back into an
// argument vector, and the assembler form of such a text.
#pragma once

#include "support/obstack.h"

// A null-terminated array of the arguments of TEXT, built on OB, and their
// number in *COUNT.  A text that ends inside an argument is a fatal error.
char **parse_collected_options(const char *text, obstack *ob, int *count);

// Appends to the object growing on OB " '-Xassembler' " and the quoted
// argument for every argument of TEXT, in order.
void prepend_xassembler_options(const char *text, obstack *ob);
