/*
 * Returns the header's GREETING, so a changed header needs a recompile.
 */
#include "greet.h"
const char *greet(void) { return GREETING; }
