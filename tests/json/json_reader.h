// A small reader of JSON text for the tests: it keeps object members in the
// order written and fails on anything that is not well-formed JSON, so a
// document that parses here is complete.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace jr {

struct Value {
  enum Type { Null, Bool, Number, String, Array, Object } type = Null;
  bool boolean = false;
  std::string text;  // strings; numbers keep their spelling
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;

  bool has(const std::string &key) const {
    for (const auto &m : members)
      if (m.first == key)
        return true;
    return false;
  }
  const Value &operator[](const std::string &key) const {
    for (const auto &m : members)
      if (m.first == key)
        return m.second;
    throw std::runtime_error("no member " + key);
  }
  const Value &operator[](size_t i) const { return items.at(i); }
  size_t size() const { return type == Array ? items.size() : members.size(); }
  std::vector<std::string> keys() const {
    std::vector<std::string> k;
    for (const auto &m : members)
      k.push_back(m.first);
    return k;
  }
  long integer() const {
    if (type != Number)
      throw std::runtime_error("not a number");
    return std::strtol(text.c_str(), nullptr, 10);
  }
};

class Parser {
public:
  explicit Parser(const std::string &s) : s_(s) {}

  Value document() {
    Value v = value();
    if (pos_ != s_.size())
      fail("text after the value");
    return v;
  }

private:
  [[noreturn]] void fail(const std::string &why) {
    throw std::runtime_error(why + " at " + std::to_string(pos_));
  }
  void blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n'))
      ++pos_;
  }
  bool take(char c) {
    blanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c))
      fail(std::string("expected ") + c);
  }
  bool word(const char *w) {
    std::string t(w);
    if (s_.compare(pos_, t.size(), t) == 0) {
      pos_ += t.size();
      return true;
    }
    return false;
  }
  std::string string() {
    expect('"');
    std::string out;
    for (;;) {
      if (pos_ >= s_.size())
        fail("unterminated string");
      char c = s_[pos_++];
      if (c == '"')
        return out;
      if (static_cast<unsigned char>(c) < 0x20)
        fail("raw control byte in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size())
        fail("bad escape");
      char e = s_[pos_++];
      switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        if (pos_ + 4 > s_.size())
          fail("bad \\u");
        unsigned long code = std::strtoul(s_.substr(pos_, 4).c_str(), nullptr, 16);
        pos_ += 4;
        if (code > 0x7f)
          fail("\\u beyond ASCII is not expected");
        out += static_cast<char>(code);
        break;
      }
      default:
        fail("bad escape");
      }
    }
  }
  Value value() {
    blanks();
    Value v;
    if (pos_ >= s_.size())
      fail("missing value");
    char c = s_[pos_];
    if (c == '{') {
      ++pos_;
      v.type = Value::Object;
      if (take('}'))
        return v;
      do {
        blanks();
        std::string key = string();
        expect(':');
        v.members.emplace_back(key, value());
      } while (take(','));
      expect('}');
    } else if (c == '[') {
      ++pos_;
      v.type = Value::Array;
      if (take(']'))
        return v;
      do
        v.items.push_back(value());
      while (take(','));
      expect(']');
    } else if (c == '"') {
      v.type = Value::String;
      v.text = string();
    } else if (word("true")) {
      v.type = Value::Bool;
      v.boolean = true;
    } else if (word("false")) {
      v.type = Value::Bool;
    } else if (word("null")) {
      v.type = Value::Null;
    } else {
      size_t start = pos_;
      while (pos_ < s_.size() && std::string("+-0123456789.eE").find(s_[pos_]) != std::string::npos)
        ++pos_;
      if (start == pos_)
        fail("unexpected character");
      v.type = Value::Number;
      v.text = s_.substr(start, pos_ - start);
    }
    return v;
  }

  const std::string &s_;
  size_t pos_ = 0;
};

// Parses one document written as one line followed by a newline.
inline Value parse_line(const std::string &text) {
  if (text.empty() || text.back() != '\n' ||
      text.find('\n') != text.size() - 1)
    throw std::runtime_error("not one line ending in a newline: " + text);
  std::string body = text.substr(0, text.size() - 1);
  return Parser(body).document();
}

}  // namespace jr
