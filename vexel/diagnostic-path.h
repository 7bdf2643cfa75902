// Diagnostic paths: the ordered events (location, function, stack depth,
// description, meaning) that explain how a problem arises.  Clients attach
// a path to an annotated location; the text format hands it to the
// context's path printer and the SARIF format writes it as a code flow.
#pragma once

#include "libvexelpre/annotated-location.h"
#include "vexel/pretty-print.h"

#include <vector>

struct diagnostic_state;
struct diagnostic_record;
class logical_place;

// What an event means, in three small enumerations; 0 in each is none.
struct event_meaning {
  enum verb { VERB_NONE, VERB_ACQUIRE, VERB_RELEASE, VERB_ENTER, VERB_EXIT,
              VERB_CALL, VERB_RETURN, VERB_BRANCH, VERB_DANGER };
  enum noun { NOUN_NONE, NOUN_TAINT, NOUN_SENSITIVE, NOUN_FUNCTION,
              NOUN_LOCK, NOUN_MEMORY, NOUN_RESOURCE };
  enum property { PROPERTY_NONE, PROPERTY_TRUE, PROPERTY_FALSE };

  int verb = VERB_NONE;
  int noun = NOUN_NONE;
  int property = PROPERTY_NONE;
};

// Texts of the meanings; null for 0, a failed internal check beyond the
// table.
const char *maybe_get_verb_str(int verb);
const char *maybe_get_noun_str(int noun);
const char *maybe_get_property_str(int property);
// "{verb: 'v', noun: 'n', property: 'p'}" with only the items that are set.
void event_meaning_print(const event_meaning &meaning, text_printer *pp);

class path_event {
public:
  virtual ~path_event() {}
  virtual location_t location() const = 0;
  // An opaque handle of the client's function; null when none.
  virtual const void *function() const = 0;
  virtual int stack_depth() const = 0;
  // The text and whether the caller must free it.
  virtual range_label_text description(bool can_colorize) const = 0;
  virtual const logical_place *logical_location() const { return nullptr; }
  virtual event_meaning meaning() const { return event_meaning(); }
};

// An event with a fixed description (owned by the event).
class simple_event : public path_event {
public:
  simple_event(location_t loc, const void *function, int depth,
               const char *description);
  ~simple_event() override;
  simple_event(const simple_event &) = delete;
  simple_event &operator=(const simple_event &) = delete;

  location_t location() const override { return location_; }
  const void *function() const override { return function_; }
  int stack_depth() const override { return depth_; }
  range_label_text description(bool) const override {
    return {description_, false};
  }

private:
  location_t location_;
  const void *function_;
  int depth_;
  char *description_;
};

class diagnostic_path {
public:
  virtual ~diagnostic_path() {}
  virtual unsigned event_count() const = 0;
  virtual const path_event &event_at(unsigned index) const = 0;

  // The first event with a function or a stack depth other than 0.
  bool first_event_in_function(unsigned *index) const;
  // Whether the events leave the function (or depth) of that first one.
  bool is_interprocedural() const;
};

typedef diagnostic_path event_path;

// A path that owns its events; descriptions are formatted with the
// diagnostics' directives.
class simple_event_path : public diagnostic_path {
public:
  explicit simple_event_path(text_printer *printer);
  ~simple_event_path() override;
  simple_event_path(const simple_event_path &) = delete;
  simple_event_path &operator=(const simple_event_path &) = delete;

  unsigned event_count() const override { return events_.size(); }
  const path_event &event_at(unsigned index) const override {
    return *events_[index];
  }
  // Returns the new event's index.
  int add_event(location_t loc, const void *function, int depth,
                const char *gmsgid, ...);
  // Takes EVENT over.
  int add_owned_event(path_event *event);

private:
  std::vector<path_event *> events_;
  text_printer *printer_;
};

// Calls the context's path printer when the diagnostic carries a path.
void diagnostic_show_path(diagnostic_state *context,
                          diagnostic_record *record);
// Reports the note "debug path" at location 0 with PATH attached.
void debug_print_path(const diagnostic_path *path);
