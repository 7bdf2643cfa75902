// Message translation through the "vexel" text domain, the locale's quote
// marks and conversion of identifiers into the locale's character set.
#pragma once

#include <cstddef>

// Quote marks: both "'" until localization_init runs.
extern const char *open_quote;
extern const char *close_quote;
// The locale's character-set name (may be null) and whether it is UTF-8.
extern const char *locale_encoding;
extern bool locale_utf8;

void localization_init();

// Translation of a message id in the current domain.
const char *translate_message(const char *msgid);
const char *translate_plural(const char *singular, const char *plural,
                             unsigned long count);

#define _(msgid) translate_message(msgid)
// Marks a text for the catalogue without translating it here.
#define N_(msgid) msgid

// The translated name of the built-in location.
const char *builtin_file_name();

// Display width of a multibyte text in the current locale.
size_t display_width_of_text(const char *text);
// A new string of blanks as wide as TEXT (freed with free).
char *blank_string_of_width(const char *text);

// Allocation hooks of identifier_to_locale_charset.
extern void *(*identifier_to_locale_alloc)(size_t);
extern void (*identifier_to_locale_free)(void *);

// IDENT itself when it can be shown as it is, else a new string from the
// allocation hook with the identifier converted or escaped.
const char *identifier_to_locale_charset(const char *ident);
