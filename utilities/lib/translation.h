// Message translation for the utilities.  Every user-visible text goes
// through the program's text domain, bound at start-up.
#pragma once

#include <libintl.h>

#define UTILITIES_TEXT_DOMAIN "tamsel"
#define UTILITIES_LOCALE_DIR "/usr/share/locale"

#define _(text) gettext(text)
#define N_(text) text
