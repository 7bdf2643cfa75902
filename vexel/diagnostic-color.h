// Colours (terminal SGR sequences) and terminal hyperlinks of diagnostics.
#pragma once

#include <cstddef>

enum color_rule { COLOR_NEVER = 0, COLOR_ALWAYS = 1, COLOR_AUTO = 2 };

enum diagnostic_link_format {
  URL_FORMAT_NONE = 0,
  URL_FORMAT_ST = 1,   // ended by ESC "\"
  URL_FORMAT_BEL = 2,  // ended by BEL
};

struct color_entry {
  const char *name;
  const char *sequence;
  unsigned char name_length;
  bool owned;
};

// The seventeen named colours followed by an all-null entry.
extern color_entry color_table[];

bool colorize_init(int rule);
bool parse_color_variable();
const char *color_start_sequence(bool show_color, const char *name,
                                 size_t name_length);
const char *color_start_sequence(bool show_color, const char *name);
const char *color_stop_sequence(bool show_color);

diagnostic_link_format determine_url_format(int rule);
diagnostic_link_format url_format_from_environment();
// Text that ends a hyperlink in FORMAT.
const char *end_url_string(int format);
