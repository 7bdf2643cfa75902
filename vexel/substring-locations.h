// Locations of characters inside string literals, possibly spread over
// adjacent literals that were concatenated.  Every failure is a short reason
// text instead of a location, so the caller can fall back to the whole
// literal.
//
// The step that maps each character of a literal's text back to a source
// span belongs to the preprocessor's string interpretation; it reaches this
// module through `string_literal_services`, which the preprocessor provides.
#pragma once

#include "libvexelpre/line-map.h"
#include "vexel/hash-table.h"

#include <vector>

struct string_concat_record {
  int count;
  location_t *locations;  // owned copy
};

// Concatenated literal tokens, by the start of the first token's spelling.
class string_concat_table {
public:
  string_concat_table() : map_(64) {}
  ~string_concat_table();
  string_concat_table(const string_concat_table &) = delete;
  string_concat_table &operator=(const string_concat_table &) = delete;

  void record(location_t key, int count, const location_t *locations);
  const string_concat_record *lookup(location_t key);

private:
  struct entry {
    location_t key;
    string_concat_record record;
  };
  struct descriptor {
    typedef entry value_type;
    typedef location_t compare_type;
    static uintptr_t key_word(const entry &e) { return e.key; }
    static void set_key_word(entry &e, uintptr_t w) {
      e = entry();
      e.key = (location_t)w;
    }
    static location_t key_of(const entry &e) { return e.key; }
    static hashval_t hash(location_t k) { return (hashval_t)k; }
    static bool equal(const entry &e, location_t k) { return e.key == k; }
  };
  hash_table<descriptor> map_;
};

// The source text of one literal token and where its first byte is.
struct string_literal_piece {
  const char *text;  // the token's spelling, quotes included
  size_t length;
  const ordinary_line_map *map;
  location_t start;  // location of the first byte
};

// One interpreted character and the source bytes it came from.
struct string_char_range {
  location_t start;
  location_t finish;
};

class string_literal_services {
public:
  virtual ~string_literal_services() {}
  // The macro-tracking level (-ftrack-macro-expansion).
  virtual int track_macro_expansion() const = 0;
  // The character ranges of the concatenated literal, or an error text.
  virtual const char *
  literal_ranges(const string_literal_piece *pieces, int count,
                 int token_kind,
                 std::vector<string_char_range> *ranges) const = 0;
};

string_concat_table *string_concat_table_create();
void record_string_concatenation(string_concat_table *table, int count,
                                 const location_t *locations);
bool get_string_concatenation(string_concat_table *table, location_t loc,
                              int *out_count, location_t **out_locations);
// Null and *OUT set, or the reason there is no location.
const char *get_location_within_string(const string_literal_services *services,
                                       string_concat_table *table,
                                       location_t literal, int token_kind,
                                       int caret_index, int start_index,
                                       int end_index, location_t *out);
