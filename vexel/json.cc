// The JSON value tree and its printing.
#include "vexel/json.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds, owns and prints a tree of JSON values. Containers take over the pointers given to set
// and append and delete them in their destructors, so a value must not be put in two places.
// Printing starts at any element and recurses through the virtual print on one shared text
// printer, which write_to_stream creates for a plain stream. Null arguments to the building calls
// are reported as internal check failures.
#define JSON_SOURCE "vexel/json"
// This is a macro so that __LINE__ gives the line of the failing check.
#define json_check_failed(function) \
  internal_check_failed(JSON_SOURCE, __LINE__, function)

namespace json {

void element::write_to_stream(FILE *stream) const {
  text_printer *pp = new text_printer(0);
  pp->buffer->stream = stream;
  print(pp);
  pp_flush_if_enabled(pp);
  delete pp;
}

object_value::object_value() : map_(13) {}

object_value::~object_value() {
  // The key copies belong to the map's members. keys_ only borrows them, so its vector is freed
  // without touching the strings.
  map_.traverse([](member &m) {
    free(m.key);
    delete m.value;
    return true;
  });
  vec_free(keys_);
}

void object_value::print(text_printer *pp) const {
  pp_put_char(pp, '{');
  for (unsigned i = 0; i < vec_length(keys_); ++i) {
    const char *key = (*keys_)[i];
    if (i > 0)
      pp_put_string(pp, ", ");
    // Keys are the program's own texts and are written as they stand.
    pp_put_char(pp, '"');
    pp_put_string(pp, key);
    pp_put_string(pp, "\": ");
    // Each key in keys_ was entered in the map by the same call to set, and no method here removes
    // one, so the lookup succeeds.
    member *m = map_.find(key);
    m->value->print(pp);
  }
  pp_put_char(pp, '}');
}

void object_value::set(const char *key, element *value) {
  if (!key || !value)
    json_check_failed("set");
  member *slot = map_.find_slot(key, HASH_INSERT);
  // A slot with a key was set before. Its key copy and its place in keys_ stay, so setting a, b
  // and then a again still prints a first.
  if (slot->key) {
    delete slot->value;
    slot->value = value;
    return;
  }
  slot->key = must_strdup(key);
  slot->value = value;
  vec_push(keys_, static_cast<const char *>(slot->key));
}

element *object_value::get(const char *key) const {
  if (!key)
    json_check_failed("get");
  member *m = map_.find(key);
  return m ? m->value : nullptr;
}

array_value::~array_value() {
  for (unsigned i = 0; i < vec_length(elements_); ++i)
    delete (*elements_)[i];
  vec_free(elements_);
}

void array_value::print(text_printer *pp) const {
  pp_put_char(pp, '[');
  for (unsigned i = 0; i < vec_length(elements_); ++i) {
    if (i > 0)
      pp_put_string(pp, ", ");
    (*elements_)[i]->print(pp);
  }
  pp_put_char(pp, ']');
}

void array_value::append(element *value) {
  if (!value)
    json_check_failed("append");
  vec_push(elements_, value);
}

void array_value::append_all_of(array_value *other) {
  // Only the pointers move. The truncation afterwards is what keeps both destructors from deleting
  // the same elements.
  for (unsigned i = 0; i < other->length(); ++i)
    vec_push(elements_, (*other->elements_)[i]);
  vec_truncate(other->elements_, 0);
}

void integer_value::print(text_printer *pp) const {
  char buffer[1024];
  snprintf(buffer, sizeof buffer, "%ld", number_);
  pp_put_string(pp, buffer);
}

void float_value::print(text_printer *pp) const {
  char buffer[1024];
  // %g keeps six significant digits, so 1234567.0 prints as 1.23457e+06. A float of 2.0 prints as
  // 2, which parse reads back as an integer_value.
  snprintf(buffer, sizeof buffer, "%g", number_);
  pp_put_string(pp, buffer);
}

string_value::string_value(const char *text) {
  if (!text)
    json_check_failed("string");
  length_ = strlen(text);
  bytes_ = static_cast<char *>(must_memdup(text, length_ + 1, length_ + 1));
}

string_value::string_value(const char *bytes, size_t length) {
  if (!bytes)
    json_check_failed("string");
  // The length is stored because the bytes may include NULs; the terminator added below is for
  // users of get_string.
  length_ = length;
  // One byte more so that an empty string still owns a block.
  bytes_ = static_cast<char *>(must_malloc(length + 1));
  memcpy(bytes_, bytes, length);
  bytes_[length] = '\0';
}

string_value::~string_value() { free(bytes_); }

void string_value::print(text_printer *pp) const {
  pp_put_char(pp, '"');
  // The loop goes by length_, so an embedded NUL is written as an escape and does not end the
  // text.
  for (size_t i = 0; i < length_; ++i) {
    char c = bytes_[i];
    switch (c) {
    case '\0':
      pp_put_string(pp, "\\u0000");
      break;
    case '\b':
      pp_put_string(pp, "\\b");
      break;
    case '\t':
      pp_put_string(pp, "\\t");
      break;
    case '\n':
      pp_put_string(pp, "\\n");
      break;
    case '\f':
      pp_put_string(pp, "\\f");
      break;
    case '\r':
      pp_put_string(pp, "\\r");
      break;
    case '"':
      pp_put_string(pp, "\\\"");
      break;
    case '\\':
      pp_put_string(pp, "\\\\");
      break;
    default:
      // The grammar admits no raw control character in a string: an
      // "#error" holding ESC or a vertical tab in a quoted comment would
      // make the whole document unreadable.
      if ((unsigned char)c < 0x20 || c == 0x7f) {
        char escape[8];
        snprintf(escape, sizeof escape, "\\u%04x", (unsigned)(unsigned char)c);
        pp_put_string(pp, escape);
      } else
        pp_put_char(pp, c);
      break;
    }
  }
  pp_put_char(pp, '"');
}

void literal_value::print(text_printer *pp) const {
  switch (kind_) {
  case JSON_TRUE:
    pp_put_string(pp, "true");
    break;
  case JSON_FALSE:
    pp_put_string(pp, "false");
    break;
  case JSON_NULL:
    pp_put_string(pp, "null");
    break;
  // The constructor accepts any json_kind, so a kind that is no literal is noticed only when it is
  // printed.
  default:
    json_check_failed("print");
  }
}

}  // namespace json
