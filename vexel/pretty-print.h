// The text printer: formatted text with wrapping, line prefixes,
// indentation, colours and hyperlinks, built in two obstacks and written to
// a stream when flushed.  All diagnostic text goes through it.
#pragma once

#include "libvexelpre/line-map.h"
#include "support/obstack.h"
#include "vexel/diagnostic-color.h"

#include <cstdarg>
#include <cstdio>

// Most arguments one message may take and most chunks one message may be
// split into (one more slot holds the end marker).
#define PP_MAX_ARGS 30
#define PP_MAX_CHUNKS 59

enum prefixing_rule {
  PREFIX_ONCE = 0,       // prefix on the first line, indentation after
  PREFIX_NEVER = 1,      // no prefix at all
  PREFIX_EVERY_LINE = 2  // prefix on every line
};

// The arguments of one message being formatted.
struct message_args {
  const char *format;     // already translated
  va_list *args;
  int saved_errno;        // for %m
  void **client_data;
  annotated_location *location;

  void set_location(unsigned index, location_t loc, range_display_kind kind);
};

// One formatted message split into text chunks; arrays form a stack so that
// a message may be formatted while another waits to be printed.
struct chunk_array {
  chunk_array *previous;
  const char *slots[PP_MAX_CHUNKS + 1];
};

// Id of an event of a diagnostic path: zero-based, -1 when unset.
class path_event_id {
public:
  path_event_id() : index_(-1) {}
  explicit path_event_id(int index) : index_(index) {}
  bool known() const { return index_ >= 0; }
  int one_based() const { return index_ + 1; }

private:
  int index_;
};

struct printer_buffer {
  printer_buffer();
  ~printer_buffer();
  printer_buffer(const printer_buffer &) = delete;
  printer_buffer &operator=(const printer_buffer &) = delete;

  obstack formatted_arena;
  obstack chunk_arena;
  obstack *current_arena;
  chunk_array *chunks;
  FILE *stream;
  int line_length;  // bytes since the last newline
  char digit_buffer[128];
  bool flush_enabled;
  // While the arguments of a message are converted: the settings that the
  // conversion suspended, put back when it ends.
  bool converting;
  prefixing_rule held_rule;
  int held_cutoff;
  int held_line_length;
};

class text_printer;

// Client decoder for directive letters that the printer does not know; it
// must return true.  QUOTE is in/out: the decoder may take over the quoting.
typedef bool (*printer_format_decoder)(text_printer *pp, message_args *msg,
                                       const char *spec, int l_count,
                                       bool wide, bool plus, bool hash,
                                       bool *quote, const char **slot);

// Run over a printer after each message has been formatted.
class format_postprocessor {
public:
  virtual ~format_postprocessor() {}
  virtual format_postprocessor *clone() const = 0;
  virtual void handle(text_printer *pp) = 0;
};

class text_printer {
public:
  explicit text_printer(int line_cutoff = 0);
  virtual ~text_printer();
  virtual text_printer *clone() const;
  text_printer(const text_printer &) = delete;
  text_printer &operator=(const text_printer &) = delete;

  printer_buffer *buffer;
  char *prefix;
  int space_pending;
  int maximum_length;  // effective wrap column
  int indentation;
  prefixing_rule rule;
  int line_cutoff;     // requested wrap column; 0 or less: no wrapping
  printer_format_decoder format_decoder;
  format_postprocessor *postprocessor;
  bool prefix_emitted;
  bool needs_newline;
  bool translate_identifiers;
  bool show_color;
  diagnostic_link_format url_format;
};

// Length of the UTF-8 sequence at BYTES (LENGTH > 0 bytes available), with
// its value in *CODE; 0 and 0xFFFFFFFF when it is not well formed.
int decode_utf8_char(const unsigned char *bytes, size_t length,
                     unsigned int *code);

void pp_set_line_cutoff(text_printer *pp, int cutoff);
void pp_replace_prefix(text_printer *pp, char *prefix);
char *pp_release_prefix(text_printer *pp);
void pp_drop_prefix(text_printer *pp);

void pp_emit_line_prefix(text_printer *pp);
void pp_append_run(text_printer *pp, const char *begin, const char *end);
void pp_append_wrapped(text_printer *pp, const char *begin, const char *end);
void pp_put_string(text_printer *pp, const char *text);
void pp_put_char(text_printer *pp, int c);
void pp_put_newline(text_printer *pp);
void pp_space_if_pending(text_printer *pp);
void pp_put_separator(text_printer *pp, int c);
void pp_emit_indentation(text_printer *pp);
void pp_newline_indent(text_printer *pp, int n);
void pp_open_quote(text_printer *pp, bool show_color);
void pp_close_quote(text_printer *pp, bool show_color);
void pp_append_escaped(text_printer *pp, const char *text, int length);
void pp_put_u16_decimal(text_printer *pp, unsigned short value);
void pp_put_i64_decimal(text_printer *pp, long long value);
void pp_put_u64_decimal(text_printer *pp, unsigned long long value);

const char *pp_text_so_far(text_printer *pp);
// Position of the last character of the current text; null when empty.
const char *pp_last_char_position(text_printer *pp);
int pp_columns_left(text_printer *pp);
void pp_discard_output(text_printer *pp);
void pp_flush_text_to_stream(text_printer *pp);
void pp_flush_if_enabled(text_printer *pp);
void pp_flush_always(text_printer *pp);
void pp_newline_flush(text_printer *pp);
void pp_write_text_as_dot_label_to_stream(text_printer *pp, bool for_record);
void pp_write_text_escaped_for_html(text_printer *pp);

void pp_format(text_printer *pp, message_args *msg);
// Puts the printer back in order after a failed check stopped the argument
// conversion of pp_format half-way (the internal error is then reported on
// the same printer).
void pp_abandon_conversion(text_printer *pp);
void pp_output_formatted_text(text_printer *pp);
void pp_printf_text(text_printer *pp, const char *format, ...);
void pp_printf_unwrapped(text_printer *pp, const char *format, ...);
void pp_format_unwrapped(text_printer *pp, message_args *msg);

void pp_begin_url(text_printer *pp, const char *url);
void pp_finish_url(text_printer *pp);
