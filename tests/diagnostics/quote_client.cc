// A client of the diagnostics that builds a line-map set over real files and
// reports diagnostics with ranges, labels and fix-its, run by the tests as a
// child so that each run has its own process-wide state.
//
//   quote_client [SETTING...] -- WORD...
//
// Settings: caret, no-caret, line-numbers, labels, color, column, ruler,
// byte-columns, origin0, werror, margin=N, width=N, tab=N, escape=0|1, rules,
// edit (an edit context, as -fdiagnostics-generate-patch makes: the unified
// diff of the applied fix-its follows the diagnostics on standard error),
// content=FILE (with edit: FILE's edited text on standard output at the
// end, or "no content"), print-path (a text path printer), hooks (client hooks naming a tool with
// one plug-in, a logical location and the source language "c"),
// format=N (the -fdiagnostics-format= value), parseable (byte-column
// fix-it lines), chain=MAIN:LINE,INC:LINE,...,LAST (each file includes
// the next one at that line; LAST is entered from the one before it),
// module=MAIN:LINE,NAME,FILE (MAIN imports module NAME at that line, and
// FILE is entered from within the module).
//
// Words, in order:
//   error|warning|note F:L:C TEXT   starts a diagnostic at F line L column C
//   span F:L:C-L:C                  the primary location gets that range
//   range F:L:C-L:C                 adds a range without caret
//   caret-range F:L:C-L:C           adds a range with caret
//   label TEXT                      labels the last range added (or range 0)
//   insert F:L:C TEXT               fix-it: insert before L:C
//   replace F:L:C-L:C TEXT          fix-it: replace the bytes of L:C..L:C
//   remove F:L:C-L:C                fix-it: remove them
//   escape                          quote the source escaped
//   rule TEXT                       the diagnostic is about a rule
//   manual                          its fix-its may not be applied
//   event F:L:C DEPTH FN MEANING TEXT  adds an event to the diagnostic's
//                                   path; FN "-" for none; MEANING "-" for a
//                                   plain event or VERB/NOUN/PROPERTY numbers
//   debug-path                      prints the path so far as a debug note
// Every file named gets an ordinary map with a line for each of its lines;
// a diagnostic is reported when the next one starts or the words end.
#include "vexel/diagnostic-client-data-hooks.h"
#include "vexel/diagnostic-path.h"
#include "vexel/diagnostic.h"
#include "vexel/edit-context.h"
#include "vexel/intl.h"
#include "vexel/vexel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

line_map_set maps;
std::map<std::string, const char *> file_names;  // one pointer per file
// (file, line) -> index of the ordinary map that holds that line.
std::map<std::pair<std::string, int>, unsigned> line_maps;

const char *file_name(const std::string &name) {
  auto it = file_names.find(name);
  if (it != file_names.end())
    return it->second;
  const char *copy = strdup(name.c_str());
  file_names[name] = copy;
  return copy;
}

std::vector<std::string> file_lines(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

unsigned longest_line(const std::vector<std::string> &lines) {
  size_t n = 0;
  for (const std::string &l : lines)
    n = l.size() > n ? l.size() : n;
  return (unsigned)n + 2;
}

// Starts lines FIRST..LAST of NAME in the current map.
void start_lines(const std::string &name, int first, int last, unsigned hint) {
  for (int l = first; l <= last; ++l) {
    linemap_start_line(&maps, (uint32_t)l, hint);
    // As a lexer would: every column of the line, and the one after it,
    // has been handed out.
    linemap_column_location(&maps, hint - 1);
    line_maps[{name, l}] = maps.info_ordinary.used - 1;
  }
}

void add_file(const std::string &name, bool first) {
  if (line_maps.count({name, 1}))
    return;
  std::vector<std::string> lines = file_lines(name);
  linemap_add_ordinary_map(&maps, first ? LC_ENTER : LC_RENAME, 0,
                           file_name(name), 1);
  start_lines(name, 1, (int)lines.size(), longest_line(lines));
}

// MAIN:5,A:2,B: MAIN's lines up to 5, then A entered, its lines up to 2,
// then B entered with all its lines; then back in A and MAIN for the rest.
void add_chain(const std::string &what) {
  struct link {
    std::string file;
    int line;
  };
  std::vector<link> chain;
  size_t pos = 0;
  while (pos <= what.size()) {
    size_t comma = what.find(',', pos);
    std::string item = what.substr(pos, comma == std::string::npos
                                            ? std::string::npos
                                            : comma - pos);
    size_t colon = item.rfind(':');
    if (colon == std::string::npos)
      chain.push_back({item, 0});
    else
      chain.push_back({item.substr(0, colon), atoi(item.c_str() + colon + 1)});
    if (comma == std::string::npos)
      break;
    pos = comma + 1;
  }
  for (size_t i = 0; i < chain.size(); ++i) {
    std::vector<std::string> lines = file_lines(chain[i].file);
    linemap_add_ordinary_map(&maps, LC_ENTER, 0, file_name(chain[i].file), 1);
    int upto = i + 1 < chain.size() ? chain[i].line : (int)lines.size();
    start_lines(chain[i].file, 1, upto, longest_line(lines));
  }
  for (size_t i = chain.size() - 1; i-- > 0;) {
    std::vector<std::string> lines = file_lines(chain[i].file);
    const ordinary_line_map *back =
        linemap_add_ordinary_map(&maps, LC_LEAVE, 0, nullptr, 0);
    if (!back)
      continue;
    start_lines(chain[i].file, chain[i].line + 1, (int)lines.size(),
                longest_line(lines));
  }
}

void add_module(const std::string &what) {
  size_t c1 = what.find(','), c2 = what.find(',', c1 + 1);
  std::string head = what.substr(0, c1);
  std::string name = what.substr(c1 + 1, c2 - c1 - 1);
  std::string file = what.substr(c2 + 1);
  size_t colon = head.rfind(':');
  std::string main_file = head.substr(0, colon);
  int line = atoi(head.c_str() + colon + 1);
  std::vector<std::string> lines = file_lines(main_file);
  linemap_add_ordinary_map(&maps, LC_ENTER, 0, file_name(main_file), 1);
  start_lines(main_file, 1, line, longest_line(lines));
  const ordinary_line_map *main_map =
      &maps.info_ordinary.maps[maps.info_ordinary.used - 1];
  location_t from = linemap_line_column_location(&maps, main_map, line, 0);
  linemap_add_module_map(&maps, from, file_name(name));
  std::vector<std::string> inner = file_lines(file);
  linemap_add_ordinary_map(&maps, LC_ENTER, 0, file_name(file), 1);
  start_lines(file, 1, (int)inner.size(), longest_line(inner));
}

struct place {
  std::string file;
  int line, column, line2, column2;
};

// F:L:C or F:L:C-L:C.
place parse_place(const std::string &text) {
  place p{};
  size_t dash = text.rfind('-');
  std::string head = text;
  if (dash != std::string::npos && text.find(':', dash) != std::string::npos) {
    head = text.substr(0, dash);
    sscanf(text.c_str() + dash + 1, "%d:%d", &p.line2, &p.column2);
  }
  size_t c2 = head.rfind(':');
  size_t c1 = head.rfind(':', c2 - 1);
  p.file = head.substr(0, c1);
  p.line = atoi(head.c_str() + c1 + 1);
  p.column = atoi(head.c_str() + c2 + 1);
  if (dash == std::string::npos || head == text) {
    p.line2 = p.line;
    p.column2 = p.column;
  }
  return p;
}

location_t location_of(const std::string &file, int line, int column) {
  auto it = line_maps.find({file, line});
  if (it == line_maps.end()) {
    fprintf(stderr, "quote_client: no line %s:%d\n", file.c_str(), line);
    exit(2);
  }
  const ordinary_line_map *map = &maps.info_ordinary.maps[it->second];
  return linemap_line_column_location(&maps, map, (uint32_t)line,
                                      (unsigned)column);
}

location_t span_of(const place &p) {
  location_t start = location_of(p.file, p.line, p.column);
  location_t finish = location_of(p.file, p.line2, p.column2);
  return linemap_combine_location(&maps, start, start, finish, nullptr, 0);
}

class text_label : public range_label {
public:
  explicit text_label(std::string text) : text_(std::move(text)) {}
  range_label_text text_for_range(unsigned) const override {
    return {strdup(text_.c_str()), true};
  }

private:
  std::string text_;
};

struct pending {
  int kind = 0;
  location_t where = 0;
  std::string message;
  std::unique_ptr<annotated_location> location;
  std::vector<std::unique_ptr<plain_diagnostic_rule>> rules;
  std::vector<const diagnostic_rule *> rule_list;
  std::unique_ptr<simple_event_path> path;
};

std::vector<std::unique_ptr<text_label>> labels;
std::list<std::string> rule_texts;
std::list<std::string> function_names;

void report(pending &p) {
  if (!p.location)
    return;
  if (p.kind == DK_WARNING) {
    diagnostic_tags tags;
    tags.rules = p.rule_list.data();
    tags.rule_count = (unsigned)p.rule_list.size();
    warning_meta(p.location.get(), tags, 0, "%s", p.message.c_str());
  } else {
    issue_diagnostic(p.location.get(), 0, p.kind, "%s", p.message.c_str());
  }
  p.location.reset();
  p.path.reset();
  p.rules.clear();
  p.rule_list.clear();
}

// An event with a meaning and a logical location of its function.
class place_of_function : public logical_place {
public:
  explicit place_of_function(const char *name) : name_(name) {}
  const char *short_name() const override { return name_; }
  const char *name_with_scope() const override { return name_; }
  const char *internal_name() const override { return nullptr; }
  int kind() const override { return LOGICAL_PLACE_FUNCTION; }

private:
  const char *name_;
};

class meaningful_event : public path_event {
public:
  meaningful_event(location_t loc, const char *function, int depth,
                   event_meaning meaning, const std::string &text)
      : loc_(loc), function_(function), depth_(depth), meaning_(meaning),
        text_(text), place_(function) {}
  location_t location() const override { return loc_; }
  const void *function() const override { return function_; }
  int stack_depth() const override { return depth_; }
  range_label_text description(bool) const override {
    return {strdup(text_.c_str()), true};
  }
  const logical_place *logical_location() const override {
    return function_ ? &place_ : nullptr;
  }
  event_meaning meaning() const override { return meaning_; }

private:
  location_t loc_;
  const char *function_;
  int depth_;
  event_meaning meaning_;
  std::string text_;
  place_of_function place_;
};

// Each event on its own line: its id, its place and its text, then whether
// the path leaves its first function.
void print_path(diagnostic_state *context, const diagnostic_path *path) {
  text_printer *pp = context->printer;
  char *prefix = pp_release_prefix(pp);
  for (unsigned i = 0; i < path->event_count(); ++i) {
    const path_event &event = path->event_at(i);
    path_event_id id((int)i);
    expanded_location x = expand_location(event.location());
    range_label_text text = event.description(false);
    pp_printf_text(pp, "  %@ %s:%i: %s (depth %i)", &id, x.file ? x.file : "-",
                   x.line, text.text, event.stack_depth());
    if (text.owned)
      free(text.text);
    pp_newline_flush(pp);
  }
  pp_printf_text(pp, "  %s", path->is_interprocedural() ? "interprocedural"
                                                         : "intraprocedural");
  pp_newline_flush(pp);
  pp_replace_prefix(pp, prefix);
}

class test_plugin : public client_plugin_entry {
public:
  const char *short_name() const override { return "counter"; }
  const char *full_name() const override { return "counter plug-in"; }
  const char *version() const override { return nullptr; }
};

class test_tool : public client_tool_info {
public:
  const char *tool_name() const override { return "quote_client"; }
  char *full_name() const override { return strdup("quote_client 1.0"); }
  const char *version() const override { return "1.0"; }
  char *version_url() const override { return strdup("https://example.org/qc"); }
  void for_each_plugin(client_plugin_visitor &visitor) const override {
    visitor.on_plugin(plugin_);
  }

private:
  test_plugin plugin_;
};

class test_hooks : public diagnostic_client_hooks {
public:
  const client_tool_info *tool_info() const override { return &tool_; }
  const logical_place *current_logical_place() const override {
    return &place_;
  }
  const char *source_language(const char *) const override { return "c"; }

private:
  test_tool tool_;
  place_of_function place_{"main"};
};

}  // namespace

int main(int argc, char **argv) {
  progname = "vexel";
  localization_init();
  diagnostic_state *dc = global_diagnostic_state;
  diagnostic_state_init(dc, 0);
  dc->show_column = false;

  int i = 1;
  int format = 0;
  std::string chain, module, content_of;
  std::vector<std::string> words;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    std::string s = argv[i];
    if (s == "caret")
      dc->show_caret = true;
    else if (s == "no-caret")
      dc->show_caret = false;
    else if (s == "line-numbers")
      dc->show_line_numbers = true;
    else if (s == "labels")
      dc->show_labels = true;
    else if (s == "color")
      dc->printer->show_color = dc->colorize_source = true;
    else if (s == "column")
      dc->show_column = true;
    else if (s == "ruler")
      dc->show_ruler = true;
    else if (s == "byte-columns")
      dc->column_unit = DIAGNOSTICS_COLUMN_UNIT_BYTE;
    else if (s == "origin0")
      dc->column_origin = 0;
    else if (s == "werror")
      dc->warning_as_error_requested = true;
    else if (s == "rules")
      dc->show_rules = true;
    else if (s == "edit")
      diagnostic_generate_patch_init(dc);
    else if (!s.compare(0, 8, "content="))
      content_of = s.substr(8);
    else if (s == "print-path")
      dc->print_path = print_path;
    else if (s == "hooks")
      dc->client_data_hooks = new test_hooks;
    else if (s == "parseable")
      dc->extra_output_kind = 1;
    else if (!s.compare(0, 7, "margin="))
      dc->min_margin_width = atoi(s.c_str() + 7);
    else if (!s.compare(0, 6, "width="))
      diagnostic_set_caret_width_limit(dc, atoi(s.c_str() + 6));
    else if (!s.compare(0, 4, "tab="))
      dc->tabstop = atoi(s.c_str() + 4);
    else if (!s.compare(0, 7, "escape="))
      dc->escape_format = atoi(s.c_str() + 7);
    else if (!s.compare(0, 7, "format="))
      format = atoi(s.c_str() + 7);
    else if (!s.compare(0, 6, "chain="))
      chain = s.substr(6);
    else if (!s.compare(0, 7, "module="))
      module = s.substr(7);
    else
      return 2;
  }
  for (++i; i < argc; ++i)
    words.push_back(argv[i]);

  line_map_set_init(&maps, BUILTINS_LOCATION);
  line_table = &maps;
  if (!chain.empty())
    add_chain(chain);
  if (!module.empty())
    add_module(module);
  // Every other file named by a location.
  for (size_t w = 0; w < words.size(); ++w) {
    const std::string &s = words[w];
    bool takes_place = s == "error" || s == "warning" || s == "note" ||
                       s == "span" || s == "range" || s == "caret-range" ||
                       s == "insert" || s == "replace" || s == "remove" ||
                       s == "event";
    if (takes_place && w + 1 < words.size()) {
      place p = parse_place(words[w + 1]);
      add_file(p.file, maps.info_ordinary.used == 0);
    }
  }
  if (format)
    diagnostic_output_format_init(dc, "quote", format);

  pending current;
  for (size_t w = 0; w < words.size(); ++w) {
    const std::string &s = words[w];
    auto arg = [&](size_t k) -> std::string {
      if (w + k >= words.size())
        exit(2);
      return words[w + k];
    };
    if (s == "error" || s == "warning" || s == "note") {
      report(current);
      current.kind = s == "error" ? DK_ERROR : s == "warning" ? DK_WARNING
                                                               : DK_NOTE;
      place p = parse_place(arg(1));
      current.where = location_of(p.file, p.line, p.column);
      current.message = arg(2);
      current.location.reset(new annotated_location(&maps, current.where));
      w += 2;
    } else if (s == "span") {
      place p = parse_place(arg(1));
      location_t start = location_of(p.file, p.line, p.column);
      location_t finish = location_of(p.file, p.line2, p.column2);
      current.location->set_range(
          0,
          linemap_combine_location(&maps, current.where, start, finish,
                                   nullptr, 0),
          SHOW_RANGE_WITH_CARET);
      w += 1;
    } else if (s == "range" || s == "caret-range") {
      place p = parse_place(arg(1));
      location_t loc = span_of(p);
      current.location->add_range(
          loc, s == "range" ? SHOW_RANGE_WITHOUT_CARET : SHOW_RANGE_WITH_CARET,
          nullptr);
      w += 1;
    } else if (s == "label") {
      labels.emplace_back(new text_label(arg(1)));
      unsigned last = current.location->range_count() - 1;
      current.location->range_at_mutable(last)->label = labels.back().get();
      w += 1;
    } else if (s == "insert") {
      place p = parse_place(arg(1));
      current.location->add_fixit_insert_before(
          location_of(p.file, p.line, p.column), arg(2).c_str());
      w += 2;
    } else if (s == "replace") {
      place p = parse_place(arg(1));
      current.location->add_fixit_replace(span_of(p), arg(2).c_str());
      w += 2;
    } else if (s == "remove") {
      place p = parse_place(arg(1));
      current.location->add_fixit_remove(span_of(p));
      w += 1;
    } else if (s == "event") {
      place p = parse_place(arg(1));
      location_t loc = location_of(p.file, p.line, p.column);
      int depth = atoi(arg(2).c_str());
      function_names.push_back(arg(3));
      const char *function =
          arg(3) == "-" ? nullptr : function_names.back().c_str();
      std::string meaning = arg(4);
      if (!current.path) {
        current.path.reset(new simple_event_path(dc->printer));
        current.location->path = current.path.get();
      }
      if (meaning == "-") {
        current.path->add_event(loc, function, depth, "%s", arg(5).c_str());
      } else {
        event_meaning m;
        if (sscanf(meaning.c_str(), "%d/%d/%d", &m.verb, &m.noun,
                   &m.property) != 3)
          return 2;
        current.path->add_owned_event(
            new meaningful_event(loc, function, depth, m, arg(5)));
      }
      w += 5;
    } else if (s == "debug-path") {
      debug_print_path(current.path.get());
    } else if (s == "escape") {
      current.location->escape_source = true;
    } else if (s == "manual") {
      current.location->fixits_cannot_be_auto_applied = true;
    } else if (s == "rule") {
      rule_texts.push_back(arg(1));
      current.rules.emplace_back(
          new plain_diagnostic_rule(rule_texts.back().c_str(), nullptr));
      current.rule_list.push_back(current.rules.back().get());
      w += 1;
    } else {
      return 2;
    }
  }
  report(current);
  diagnostic_print_patch(dc, stderr);
  if (!content_of.empty() && dc->edit_context) {
    char *text = dc->edit_context->patched_content(file_name(content_of));
    fputs(text ? text : "no content", stdout);
    free(text);
  }
  diagnostic_state_finish(dc);
  return 0;
}
