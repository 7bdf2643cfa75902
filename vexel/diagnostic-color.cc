/*
 * Supplies the escape sequences that colour diagnostics and decides, from a rule and the
 * environment, whether colours and hyperlinks are used. The shared state is color_table:
 * parse_color_variable replaces its sequences through set_color, and color_start_sequence hands
 * out pointers into it. So colorize_init belongs before the first lookup, as it applies the user's
 * settings besides giving the yes or no. Link formats are worked out separately, from the terminal
 * and the URL variables.
 */
#include "vexel/diagnostic-color.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#define SGR(params) "\033[" params "m\033[K"
// sizeof counts the closing NUL, hence the minus one; owned starts false because the sequence is a
// literal that must not be freed.
#define COLOR(name, params) {name, SGR(params), sizeof(name) - 1, false}

color_entry color_table[] = {
    COLOR("error", "01;31"),        COLOR("warning", "01;35"),
    COLOR("note", "01;36"),         COLOR("range1", "32"),
    COLOR("range2", "34"),          COLOR("locus", "01"),
    COLOR("quote", "01"),           COLOR("path", "01;36"),
    COLOR("fnname", "01;32"),       COLOR("targs", "35"),
    COLOR("fixit-insert", "32"),    COLOR("fixit-delete", "31"),
    COLOR("diff-filename", "01"),   COLOR("diff-hunk", "36"),
    COLOR("diff-delete", "31"),     COLOR("diff-insert", "32"),
    COLOR("type-diff", "01;32"),    {nullptr, nullptr, 0, false},
};

static const char color_stop[] = "\033[m\033[K";

const char *color_start_sequence(bool show_color, const char *name,
                                 size_t name_length) {
  if (!show_color)
    return "";
  // Lengths are compared first, so NAME need not end in NUL and a mere prefix does not match; an
  // unknown name yields an empty string.
  for (color_entry *e = color_table; e->name; ++e)
    if (e->name_length == name_length && !memcmp(e->name, name, name_length))
      return e->sequence;
  return "";
}

const char *color_start_sequence(bool show_color, const char *name) {
  return color_start_sequence(show_color, name, strlen(name));
}

const char *color_stop_sequence(bool show_color) {
  return show_color ? color_stop : "";
}

// Gives the colour NAME (LEN bytes) the SGR parameters PARAMS (PLEN bytes).
static void set_color(const char *name, size_t len, const char *params,
                      size_t plen) {
  for (color_entry *e = color_table; e->name; ++e) {
    if (e->name_length != len || memcmp(e->name, name, len))
      continue;
    // Seven extra bytes: two for ESC and "[", four for "m" and the erase sequence, one for the
    // NUL. PARAMS "01;34" takes 5 + 7 = 12.
    char *seq = static_cast<char *>(must_malloc(plen + 7));
    memcpy(seq, "\033[", 2);
    memcpy(seq + 2, params, plen);
    memcpy(seq + 2 + plen, "m\033[K", 5);
    if (e->owned)
      free(const_cast<char *>(e->sequence));
    e->sequence = seq;
    e->owned = true;
    return;
  }
}

bool parse_color_variable() {
  const char *p = getenv("VEXEL_COLORS");
  if (!p)
    return true;
  // Set but empty turns colours off, even under COLOR_ALWAYS, while an unset variable keeps the
  // defaults.
  if (!*p)
    return false;

  // Items "name=params" separated by ':'.  A malformed item ends the parse;
  // what was set before it stays.
  const char *name = p, *params = nullptr;
  size_t name_len = 0;
  for (;; ++p) {
    char c = *p;
    if (c == '\0' || c == ':') {
      // An item without '=' is skipped. In "error=01;34:note=", error gets 01;34 and note gets
      // empty parameters.
      if (params)
        set_color(name, name_len, params, p - params);
      if (c == '\0')
        return true;
      name = p + 1;
      params = nullptr;
    } else if (c == '=') {
      if (params || p == name)
        return true;
      name_len = p - name;
      params = p + 1;
    } else if (params && !(c == ';' || (c >= '0' && c <= '9'))) {
      return true;
    }
  }
}

static bool should_colorize() {
  const char *term = getenv("TERM");
  return term && strcmp(term, "dumb") != 0 && isatty(STDERR_FILENO);
}

bool colorize_init(int rule) {
  switch (rule) {
  case COLOR_NEVER:
    return false;
  case COLOR_ALWAYS:
    return parse_color_variable();
  case COLOR_AUTO:
    return should_colorize() && parse_color_variable();
  default:
    internal_check_failed("vexel/diagnostic-color", __LINE__, __func__);
  }
}

diagnostic_link_format url_format_from_environment() {
  const char *v = getenv("VEXEL_URLS");
  if (!v)
    v = getenv("TERM_URLS");
  // VEXEL_URLS set but empty still hides TERM_URLS, and then means no links.
  if (!v)
    return URL_FORMAT_BEL;
  if (!*v || !strcmp(v, "no"))
    return URL_FORMAT_NONE;
  if (!strcmp(v, "st"))
    return URL_FORMAT_ST;
  return URL_FORMAT_BEL;
}

diagnostic_link_format determine_url_format(int rule) {
  switch (rule) {
  case COLOR_NEVER:
    return URL_FORMAT_NONE;
  case COLOR_ALWAYS:
    return url_format_from_environment();
  case COLOR_AUTO: {
    if (!should_colorize())
      return URL_FORMAT_NONE;
    const char *colorterm = getenv("COLORTERM");
    // Under COLOR_AUTO these two terminals get no links even when the URL variables ask for them.
    if (colorterm && (!strcmp(colorterm, "xfce4-terminal") ||
                      !strcmp(colorterm, "gnome-terminal")))
      return URL_FORMAT_NONE;
    if (getenv("VEXEL_URLS") || getenv("TERM_URLS"))
      return url_format_from_environment();
    const char *term = getenv("TERM");
    // TERM cannot be null here, since should_colorize has already required it.
    if (!colorterm && (!strcmp(term, "xterm") || !strcmp(term, "linux")))
      return URL_FORMAT_NONE;
    return url_format_from_environment();
  }
  default:
    internal_check_failed("vexel/diagnostic-color", __LINE__, __func__);
  }
}

const char *end_url_string(int format) {
  switch (format) {
  case URL_FORMAT_NONE:
    return "";
  case URL_FORMAT_ST:
    return "\033]8;;\033\\";
  case URL_FORMAT_BEL:
    return "\033]8;;\a";
  default:
    internal_check_failed("vexel/diagnostic-color", __LINE__, __func__);
  }
}
