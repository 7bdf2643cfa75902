// Diagnostic paths without a client: which paths are interprocedural and
// how an event's meaning is printed.
#include "vexel/diagnostic-path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds paths from events that carry little more than a function and a depth, then checks what
// the path derives from them: the first event inside a function, and whether the path is
// interprocedural. A second group of tables checks how an event's meaning is printed and which
// names its numbers map to. Functions are plain addresses here, so two distinct pointers are
// enough to stand for two functions.
struct fixed_event : path_event {
  fixed_event(const void *function, int depth)
      : function_(function), depth_(depth) {}
  location_t location() const override { return 0; }
  const void *function() const override { return function_; }
  int stack_depth() const override { return depth_; }
  range_label_text description(bool) const override {
    // The false marks the text as not owned, so a caller must not free this literal.
    return {const_cast<char *>("e"), false};
  }
  const void *function_;
  int depth_;
};

struct fixed_path : diagnostic_path {
  unsigned event_count() const override { return events.size(); }
  // The reference points into the vector and goes stale if events is reassigned or grows.
  const path_event &event_at(unsigned i) const override { return events[i]; }
  std::vector<fixed_event> events;
};

TEST(PathModel, InterproceduralPaths) {
  static const char f[] = "f", g[] = "g";
  struct Case {
    const char *name;
    std::vector<fixed_event> events;
    bool has_first;
    // Compared only when has_first is true. An event without a function can still be the first if
    // its depth is above 0, as in the last case.
    unsigned first;
    bool interprocedural;
  } cases[] = {
      {"empty", {}, false, 0, false},
      {"no function, depth 0", {{nullptr, 0}, {nullptr, 0}}, false, 0, false},
      {"same function, depths 1 and 2", {{f, 1}, {f, 2}}, true, 0, true},
      {"one function throughout", {{nullptr, 0}, {f, 1}, {f, 1}}, true, 1,
       false},
      {"another function later", {{f, 0}, {f, 0}, {g, 0}}, true, 0, true},
      {"depth alone counts", {{nullptr, 0}, {nullptr, 2}, {nullptr, 2}}, true,
       1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fixed_path path;
    path.events = c.events;
    // 99 is no index in these paths, so a call that returns true without storing a result fails
    // below.
    unsigned first = 99;
    EXPECT_EQ(path.first_event_in_function(&first), c.has_first);
    if (c.has_first)
      EXPECT_EQ(first, c.first);
    EXPECT_EQ(path.is_interprocedural(), c.interprocedural);
  }
}

TEST(PathModel, MeaningsPrintTheirSetItems) {
  struct Case {
    // Verb, noun and property numbers in that order; 0 leaves an item out, so {7, 0, 1} prints no
    // noun.
    event_meaning meaning;
    const char *text;
  } cases[] = {
      {{0, 0, 0}, "{}"},
      {{0, 0, 2}, "{property: 'false'}"},
      {{1, 4, 0}, "{verb: 'acquire', noun: 'lock'}"},
      {{8, 6, 1}, "{verb: 'danger', noun: 'resource', property: 'true'}"},
      {{7, 0, 1}, "{verb: 'branch', property: 'true'}"},
  };
  for (const Case &c : cases) {
    text_printer pp;
    event_meaning_print(c.meaning, &pp);
    EXPECT_STREQ(pp_text_so_far(&pp), c.text);
  }
  const char *verbs[] = {"acquire", "release", "enter",  "exit",
                         "call",    "return",  "branch", "danger"};
  // Names are numbered from 1, which is why verb v is at v - 1; 0 yields null.
  for (int v = 1; v <= 8; ++v)
    EXPECT_STREQ(maybe_get_verb_str(v), verbs[v - 1]);
  const char *nouns[] = {"taint", "sensitive", "function",
                         "lock",  "memory",    "resource"};
  for (int n = 1; n <= 6; ++n)
    EXPECT_STREQ(maybe_get_noun_str(n), nouns[n - 1]);
  EXPECT_EQ(maybe_get_verb_str(0), nullptr);
}

}  // namespace
