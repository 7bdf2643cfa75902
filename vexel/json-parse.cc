// Reading JSON text back into the value tree: the driver adds its messages
// to a document that a program of the same compile wrote before it.  Only
// text that follows the grammar strictly is accepted.
#include "vexel/json.h"

#include <cstdlib>
#include <cstring>

namespace json {

namespace {

// Deeper nesting than any document of ours is refused rather than recursed
// into without bound.
const int max_depth = 64;

// Parses JSON by recursive descent over the bytes from at up to end, which need no terminator. The
// parse function starts value at depth 0; value looks at the first character and hands over to
// string_bytes, number or take_word, or calls itself for members and items. Each step moves at
// past what it accepted, and a failure is passed up as null or false without moving back, so a
// reader is of no use after one. Containers under construction are deleted on the way out,
// together with what they already hold.
struct reader {
  const char *at;
  const char *end;

  void skip_blanks() {
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
      ++at;
  }

  bool take(char c) {
    skip_blanks();
    if (at < end && *at == c) {
      ++at;
      return true;
    }
    return false;
  }

  // Unlike take, this skips no blanks, which matters inside a string, where the second half of a
  // surrogate pair must follow at once. The length is compared first so that memcmp stays within
  // the input.
  bool take_word(const char *word) {
    size_t n = strlen(word);
    if ((size_t)(end - at) < n || memcmp(at, word, n) != 0)
      return false;
    at += n;
    return true;
  }

  // Four digits give at most 0xffff, so -1 is free to mean too little input or a character that is
  // not a hex digit.
  int hex4() {
    if (end - at < 4)
      return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      char c = *at++;
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0)
        return -1;
      value = value * 16 + digit;
    }
    return value;
  }

  // The lead byte tells the sequence length and the others carry six bits each: 0xe9 becomes c3
  // a9, and 0x1f600 becomes f0 9f 98 80.
  static void put_utf8(vec<char> *&out, unsigned code) {
    if (code < 0x80) {
      vec_push(out, (char)code);
    } else if (code < 0x800) {
      vec_push(out, (char)(0xc0 | (code >> 6)));
      vec_push(out, (char)(0x80 | (code & 0x3f)));
    } else if (code < 0x10000) {
      vec_push(out, (char)(0xe0 | (code >> 12)));
      vec_push(out, (char)(0x80 | ((code >> 6) & 0x3f)));
      vec_push(out, (char)(0x80 | (code & 0x3f)));
    } else {
      vec_push(out, (char)(0xf0 | (code >> 18)));
      vec_push(out, (char)(0x80 | ((code >> 12) & 0x3f)));
      vec_push(out, (char)(0x80 | ((code >> 6) & 0x3f)));
      vec_push(out, (char)(0x80 | (code & 0x3f)));
    }
  }

  // The string's bytes into OUT (the opening quote already taken).
  bool string_bytes(vec<char> *&out) {
    while (at < end) {
      unsigned char c = (unsigned char)*at++;
      if (c == '"')
        return true;
      // The byte was made unsigned above; as a signed char, UTF-8 bytes from 0x80 up would count
      // as control characters here.
      if (c < 0x20)
        return false;
      if (c != '\\') {
        vec_push(out, (char)c);
        continue;
      }
      if (at == end)
        return false;
      char e = *at++;
      switch (e) {
      case '"': case '\\': case '/':
        vec_push(out, e);
        break;
      case 'b': vec_push(out, '\b'); break;
      case 'f': vec_push(out, '\f'); break;
      case 'n': vec_push(out, '\n'); break;
      case 'r': vec_push(out, '\r'); break;
      case 't': vec_push(out, '\t'); break;
      case 'u': {
        int code = hex4();
        if (code < 0)
          return false;
        if (code >= 0xd800 && code < 0xdc00) {
          if (!take_word("\\u"))
            return false;
          int low = hex4();
          if (low < 0xdc00 || low >= 0xe000)
            return false;
          code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        } else if (code >= 0xdc00 && code < 0xe000) {
          return false;
        }
        put_utf8(out, (unsigned)code);
        break;
      }
      default:
        return false;
      }
    }
    return false;
  }

  element *number() {
    const char *start = at;
    bool integral = true;
    if (at < end && *at == '-')
      ++at;
    // A leading zero ends the integer part. In 012 the number is 0 and the remaining 12 makes the
    // caller fail, since it is no comma, bracket or end of text.
    if (at < end && *at == '0')
      ++at;
    else if (at < end && *at >= '1' && *at <= '9')
      while (at < end && *at >= '0' && *at <= '9')
        ++at;
    else
      return nullptr;
    if (at < end && *at == '.') {
      integral = false;
      ++at;
      if (at == end || *at < '0' || *at > '9')
        return nullptr;
      while (at < end && *at >= '0' && *at <= '9')
        ++at;
    }
    if (at < end && (*at == 'e' || *at == 'E')) {
      integral = false;
      ++at;
      if (at < end && (*at == '+' || *at == '-'))
        ++at;
      if (at == end || *at < '0' || *at > '9')
        return nullptr;
      while (at < end && *at >= '0' && *at <= '9')
        ++at;
    }
    // strtol and strtod need a terminated string, which the input does not promise, so the checked
    // characters are copied. A fraction or an exponent selects the float type: 1e2 is a
    // float_value, 100 an integer_value.
    size_t n = (size_t)(at - start);
    char *text = static_cast<char *>(malloc(n + 1));
    if (!text)
      return nullptr;
    memcpy(text, start, n);
    text[n] = '\0';
    element *result;
    if (integral)
      result = new integer_value(strtol(text, nullptr, 10));
    else
      result = new float_value(strtod(text, nullptr));
    free(text);
    return result;
  }

  element *value(int depth) {
    // The outermost value has depth 0, so values at depths 0 to 64 are accepted and one at 65 is
    // refused.
    if (depth > max_depth)
      return nullptr;
    skip_blanks();
    if (at == end)
      return nullptr;
    switch (*at) {
    case '{': {
      ++at;
      object_value *object = new object_value;
      if (take('}'))
        return object;
      do {
        if (!take('"'))
          break;
        vec<char> *key = nullptr;
        bool ok = string_bytes(key);
        // Keys are written back as they stand, so only plain ones do.
        for (unsigned i = 0; ok && i < vec_length(key); ++i) {
          unsigned char c = (unsigned char)(*key)[i];
          ok = c >= 0x20 && c != '"' && c != '\\';
        }
        // The terminator turns the bytes into the C string that set expects. It is added after the
        // check above, which would refuse it as a control character.
        vec_push(key, '\0');
        element *member = ok && take(':') ? value(depth + 1) : nullptr;
        // The object owns the member from here on, so the delete below covers it. A repeated key
        // replaces the earlier value.
        if (member)
          object->set(key->data(), member);
        vec_free(key);
        if (!member)
          break;
        // After a member only a closing brace or a comma will do, and a comma leads back to the
        // demand for a quote, so a trailing comma is refused.
        if (take('}'))
          return object;
      } while (take(','));
      delete object;
      return nullptr;
    }
    case '[': {
      ++at;
      array_value *array = new array_value;
      if (take(']'))
        return array;
      do {
        // In an array a trailing comma fails here: value finds the bracket, tries it as a number
        // and gives null.
        element *item = value(depth + 1);
        if (!item)
          break;
        array->append(item);
        if (take(']'))
          return array;
      } while (take(','));
      delete array;
      return nullptr;
    }
    case '"': {
      ++at;
      // An empty string pushes nothing and leaves this null, which the string_value constructor
      // taking bytes refuses; hence the separate case for length zero.
      vec<char> *bytes = nullptr;
      element *result = nullptr;
      if (string_bytes(bytes))
        result = vec_length(bytes)
                     ? new string_value(bytes->data(), vec_length(bytes))
                     : new string_value("");
      vec_free(bytes);
      return result;
    }
    case 't':
      return take_word("true") ? new literal_value(JSON_TRUE) : nullptr;
    case 'f':
      return take_word("false") ? new literal_value(JSON_FALSE) : nullptr;
    case 'n':
      return take_word("null") ? new literal_value(JSON_NULL) : nullptr;
    default:
      return number();
    }
  }
};

}  // namespace

element *parse(const char *text, size_t length) {
  reader r = {text, text + length};
  element *result = r.value(0);
  if (!result)
    return nullptr;
  r.skip_blanks();
  // Anything but blanks after the value, such as a second document, makes the whole text invalid.
  if (r.at != r.end) {
    delete result;
    return nullptr;
  }
  return result;
}

}  // namespace json
