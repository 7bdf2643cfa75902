// Diagnostic paths and their events; see diagnostic-path.h.
#include "vexel/diagnostic-path.h"

#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/intl.h"
#include "support/must-alloc.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

// Turns the meanings of events into text, stores events in a growing path and tells whether a path
// leaves the function it starts in. add_event formats a message in the path's printer, copies the
// text into a new simple_event and hands that to add_owned_event; the path deletes its events when
// it is destroyed. The text tables are indexed by the enumerators of event_meaning, so both must
// keep the same order.
#define PATH_SOURCE "vexel/diagnostic-path"

namespace {

const char *const verb_texts[] = {nullptr,  "acquire", "release",
                                  "enter",  "exit",    "call",
                                  "return", "branch",  "danger"};
const char *const noun_texts[] = {nullptr,  "taint",  "sensitive", "function",
                                  "lock",   "memory", "resource"};
const char *const property_texts[] = {nullptr, "true", "false"};

// N is deduced from the table, so the bound follows when a text is added. With the three property
// texts, 2 gives "false" and 3 fails the check.
template <size_t N>
const char *table_text(const char *const (&table)[N], int value,
                       const char *function) {
  if (value < 0 || static_cast<size_t>(value) >= N)
    internal_check_failed(PATH_SOURCE, __LINE__, function);
  return table[value];
}

// Prints one "name: 'text'" item through the quoting directive.
void print_item(text_printer *pp, bool *first, const char *name,
                const char *text) {
  // A null text means the item is not set. Returning before the separator keeps a comma from
  // appearing for it.
  if (!text)
    return;
  if (!*first)
    pp_put_string(pp, ", ");
  *first = false;
  pp_printf_text(pp, "%s: %qs", name, text);
}

}  // namespace

const char *maybe_get_verb_str(int verb) {
  return table_text(verb_texts, verb, "maybe_get_verb_str");
}

const char *maybe_get_noun_str(int noun) {
  return table_text(noun_texts, noun, "maybe_get_noun_str");
}

const char *maybe_get_property_str(int property) {
  return table_text(property_texts, property, "maybe_get_property_str");
}

void event_meaning_print(const event_meaning &meaning, text_printer *pp) {
  bool first = true;
  pp_put_char(pp, '{');
  print_item(pp, &first, "verb", maybe_get_verb_str(meaning.verb));
  print_item(pp, &first, "noun", maybe_get_noun_str(meaning.noun));
  print_item(pp, &first, "property", maybe_get_property_str(meaning.property));
  pp_put_char(pp, '}');
}

simple_event::simple_event(location_t loc, const void *function, int depth,
                           const char *description)
    : location_(loc), function_(function), depth_(depth),
      description_(must_strdup(description)) {}

simple_event::~simple_event() { free(description_); }

// Leaves index untouched when it returns false, so callers must test the result first.
bool diagnostic_path::first_event_in_function(unsigned *index) const {
  for (unsigned i = 0; i < event_count(); ++i) {
    const path_event &event = event_at(i);
    if (event.function() || event.stack_depth() != 0) {
      *index = i;
      return true;
    }
  }
  return false;
}

bool diagnostic_path::is_interprocedural() const {
  unsigned first;
  if (!first_event_in_function(&first))
    return false;
  const path_event &start = event_at(first);
  for (unsigned i = first + 1; i < event_count(); ++i) {
    const path_event &event = event_at(i);
    // Recursion keeps the function handle but changes the depth, so either difference counts. For
    // events (null, 0), (f, 1), (f, 2) the start is the second event and the third makes the path
    // interprocedural.
    if (event.function() != start.function() ||
        event.stack_depth() != start.stack_depth())
      return true;
  }
  return false;
}

simple_event_path::simple_event_path(text_printer *printer)
    : printer_(printer) {}

simple_event_path::~simple_event_path() {
  for (path_event *event : events_)
    delete event;
}

int simple_event_path::add_event(location_t loc, const void *function,
                                 int depth, const char *gmsgid, ...) {
  // Drops what the printer still holds, so that the description is made of this message alone.
  pp_discard_output(printer_);
  va_list ap;
  va_start(ap, gmsgid);
  annotated_location where(line_table, UNKNOWN_LOCATION);
  message_args msg = {_(gmsgid), &ap, 0, nullptr, &where};
  pp_format(printer_, &msg);
  pp_output_formatted_text(printer_);
  va_end(ap);
  simple_event *event =
      new simple_event(loc, function, depth, pp_text_so_far(printer_));
  // The event has its own copy by now, so the printer can be emptied for its next user.
  pp_discard_output(printer_);
  return add_owned_event(event);
}

// The index stays valid for the life of the path, because events are appended and not removed or
// reordered.
int simple_event_path::add_owned_event(path_event *event) {
  events_.push_back(event);
  return static_cast<int>(events_.size()) - 1;
}

void diagnostic_show_path(diagnostic_state *context,
                          diagnostic_record *record) {
  const diagnostic_path *path = record->location->path;
  if (path && context->print_path)
    context->print_path(context, path);
}

void debug_print_path(const diagnostic_path *path) {
  annotated_location where(line_table, UNKNOWN_LOCATION);
  where.path = path;
  inform(&where, "debug path");
}
