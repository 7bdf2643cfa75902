// Quoting of file names and arguments for messages.  Results live in
// reusable slots so that several quoted strings can appear in one message.
#pragma once

#include <stddef.h>

// Declares an interface for quoting text under one of several styles. A quote_options object
// gathers a style, flag bits, a set of bytes and a pair of marks; the setters fill it, and
// quote_into_buffer, quote_alloc and quote_in_slot take it by pointer to const.
// quote_into_buffer_styled takes the same settings as separate arguments. The shorter functions
// further down accept a style, a char or a pair of marks directly, and those with an n also take
// an int. Because slots are reused, a result that must outlast later calls should be copied.
enum quote_style {
  literal_quoting_style = 0,
  shell_quoting_style = 1,
  shell_always_quoting_style = 2,
  shell_escape_quoting_style = 3,
  shell_escape_always_quoting_style = 4,
  c_quoting_style = 5,
  c_maybe_quoting_style = 6,
  escape_quoting_style = 7,
  locale_quoting_style = 8,
  clocale_quoting_style = 9,
  custom_quoting_style = 10
};

// Keywords of the styles that have one, in style order, null-terminated.
extern const char *const quoting_style_args[];
// Declared without a bound, like quoting_style_args, so sizeof cannot give the count here; a
// reader has to stop at the null pointer that ends the keyword array.
extern const quote_style quoting_style_vals[];

// Each flag is a bit of its own, so they combine with |: eliding null bytes and splitting
// trigraphs together is 1 | 4 = 5. The result goes into the plain int flags of quote_options.
enum quoting_flags {
  QA_ELIDE_NULL_BYTES = 1,
  QA_ELIDE_OUTER_QUOTES = 2,
  QA_SPLIT_TRIGRAPHS = 4
};

struct quote_options {
  quote_style style;
  int flags;
  // One bit for each of the 256 byte values. With a 32-bit unsigned int that is 256 / 32 = 8
  // words, and the division keeps the total at 256 bits for other word sizes.
  unsigned int quote_these_too[256 / (sizeof(unsigned int) * 8)];
  // Both marks are plain pointers, so assigning one quote_options to another shares the strings;
  // they have to outlive each copy still in use.
  const char *left_quote;
  const char *right_quote;
};

// The core: writes at most SIZE bytes, returns the full length.  LENGTH may
// be (size_t)-1 for a NUL-terminated TEXT.
size_t quote_into_buffer_styled(char *buffer, size_t size, const char *text,
                                size_t length, quote_style style, int flags,
                                const unsigned int *quote_these_too,
                                const char *left_quote,
                                const char *right_quote);
const char *locale_quote_mark(const char *msgid, quote_style style);
char *quote_in_slot(int n, const char *text, size_t length,
                    const quote_options *options);

quote_options *copy_quoting_options(const quote_options *options);
quote_style quoting_style_of(const quote_options *options);
void set_quoting_style_of(quote_options *options, quote_style style);
int set_char_quoting(quote_options *options, char c, int on);
int set_quoting_flags(quote_options *options, int flags);
void set_custom_marks(quote_options *options, const char *left,
                      const char *right);

size_t quote_into_buffer(char *buffer, size_t size, const char *text,
                         size_t length, const quote_options *options);
char *quote_alloc(const char *text, size_t length,
                  const quote_options *options);
// As quote_alloc; *SIZE receives the length when SIZE is not null.
char *quote_alloc_length(const char *text, size_t length, size_t *size,
                         const quote_options *options);
void quote_slots_free();

char *quote_default(const char *text);
char *quote_default_n(int n, const char *text);
char *quote_default_length(const char *text, size_t length);
char *quote_default_n_length(int n, const char *text, size_t length);
char *quote_with_style(quote_style style, const char *text);
char *quote_with_style_n(int n, quote_style style, const char *text);
char *quote_with_style_length(quote_style style, const char *text,
                              size_t length);
char *quote_with_style_n_length(int n, quote_style style, const char *text,
                                size_t length);
char *quote_with_char(const char *text, char ch);
char *quote_with_char_length(const char *text, size_t length, char ch);
char *quote_colon(const char *text);
char *quote_colon_length(const char *text, size_t length);
char *quote_with_style_colon_n(int n, quote_style style, const char *text);
char *quote_custom(const char *left, const char *right, const char *text);
char *quote_custom_n(int n, const char *left, const char *right,
                     const char *text);
char *quote_custom_length(const char *left, const char *right,
                          const char *text, size_t length);
char *quote_custom_n_length(int n, const char *left, const char *right,
                            const char *text, size_t length);
const char *quote_name(const char *text);
const char *quote_name_n(int n, const char *text);
const char *quote_name_length(const char *text, size_t length);
const char *quote_name_n_length(int n, const char *text, size_t length);
