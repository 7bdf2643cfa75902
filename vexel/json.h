// A small tree of JSON values, built bottom-up in memory and written in one
// piece as compact one-line JSON text through a text printer.  Every value is
// owned by exactly one parent; destroying a value destroys everything below.
#pragma once

#include "vexel/hash-table.h"
#include "vexel/pretty-print.h"
#include "vexel/vec.h"

#include <cstddef>
#include <cstdio>

namespace json {

enum json_kind {
  JSON_OBJECT = 0,
  JSON_ARRAY = 1,
  JSON_INTEGER = 2,
  JSON_FLOAT = 3,
  JSON_STRING = 4,
  JSON_TRUE = 5,
  JSON_FALSE = 6,
  JSON_NULL = 7
};

class element {
public:
  virtual ~element() {}
  virtual json_kind kind() const = 0;
  virtual void print(text_printer *pp) const = 0;

  // Prints the value on a fresh unwrapped printer aimed at STREAM; no
  // newline is added.
  void write_to_stream(FILE *stream) const;
};

// Members keep the order in which each key was first set.
class object_value : public element {
public:
  object_value();
  ~object_value() override;
  object_value(const object_value &) = delete;
  object_value &operator=(const object_value &) = delete;

  json_kind kind() const override { return JSON_OBJECT; }
  void print(text_printer *pp) const override;

  // Takes VALUE over; a value already set under KEY is destroyed and the new
  // one takes its place.
  void set(const char *key, element *value);
  element *get(const char *key) const;

private:
  struct member {
    char *key;
    element *value;
  };
  typedef record_hash_descriptor<member, string_hash_descriptor> member_hasher;

  mutable hash_table<member_hasher> map_;
  vec<const char *> *keys_ = nullptr;
};

class array_value : public element {
public:
  array_value() {}
  ~array_value() override;
  array_value(const array_value &) = delete;
  array_value &operator=(const array_value &) = delete;

  json_kind kind() const override { return JSON_ARRAY; }
  void print(text_printer *pp) const override;

  void append(element *value);
  unsigned length() const { return vec_length(elements_); }
  element *get(unsigned index) const {
    return index < length() ? (*elements_)[index] : nullptr;
  }
  // Moves OTHER's elements, in order, to the end of this array.
  void append_all_of(array_value *other);

private:
  vec<element *> *elements_ = nullptr;
};

class integer_value : public element {
public:
  explicit integer_value(long number) : number_(number) {}
  json_kind kind() const override { return JSON_INTEGER; }
  void print(text_printer *pp) const override;
  long get() const { return number_; }

private:
  long number_;
};

class float_value : public element {
public:
  explicit float_value(double number) : number_(number) {}
  json_kind kind() const override { return JSON_FLOAT; }
  void print(text_printer *pp) const override;
  double get() const { return number_; }

private:
  double number_;
};

class string_value : public element {
public:
  explicit string_value(const char *text);
  string_value(const char *bytes, size_t length);
  ~string_value() override;
  string_value(const string_value &) = delete;
  string_value &operator=(const string_value &) = delete;

  json_kind kind() const override { return JSON_STRING; }
  void print(text_printer *pp) const override;
  const char *get_string() const { return bytes_; }
  size_t get_length() const { return length_; }

private:
  char *bytes_;
  size_t length_;
};

class literal_value : public element {
public:
  explicit literal_value(json_kind kind) : kind_(kind) {}
  explicit literal_value(bool value) : kind_(value ? JSON_TRUE : JSON_FALSE) {}
  json_kind kind() const override { return kind_; }
  void print(text_printer *pp) const override;

private:
  json_kind kind_;
};

// The value that TEXT (LENGTH bytes, one JSON document with blanks around
// it) holds, new and owned by the caller; null when the text does not follow
// the grammar strictly or nests deeper than any document of ours.
element *parse(const char *text, size_t length);

}  // namespace json
