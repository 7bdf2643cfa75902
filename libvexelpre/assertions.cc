// Assertions (#assert, #unassert and the #pred(answer) test of #if) and the
// entry points through which a client defines, undefines and asserts from
// its command line: each builds the operand of one directive and runs it
// as text.
#include "libvexelpre/cpp-internal.h"

#include "support/must-alloc.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// One answer of a predicate, newest first on the predicate's node.
struct assertion_answer {
  assertion_answer *next;
  unsigned count;
  // Really count tokens long: the block is allocated with room for the rest behind the struct.
  preprocessing_token tokens[1];
};

// The struct already holds one token, so 4 tokens need space for 3 more. Zero is handled apart
// because count - 1 would wrap around.
static size_t answer_size(unsigned count) {
  return sizeof(assertion_answer) + (count ? count - 1 : 0) *
                                        sizeof(preprocessing_token);
}

// Reads "pred" or "pred(answer)".  The answer is built in a heap block the
// caller owns.
static identifier_node *read_assertion(cpp_engine *engine, int directive,
                                       assertion_answer **answer) {
  // Stays null on every error, and then *answer is null too. A node with a null answer means a
  // bare predicate.
  identifier_node *result = nullptr;
  *answer = nullptr;
  // Predicate and answer are taken as written, without macro expansion. There is one exit below,
  // so the counter is always lowered again.
  engine->state.prevent_expansion++;
  const preprocessing_token *predicate = cpp_next_token(engine);
  if (predicate->kind == CPP_EOF) {
    cpp_report(engine, CPP_DL_ERROR, "assertion without predicate");
  } else if (predicate->kind != CPP_NAME) {
    cpp_report_with_line(engine, CPP_DL_ERROR, predicate->location, 0,
                         "predicate must be an identifier");
  } else {
    identifier_node *pred = predicate->val.ident.node;
    const preprocessing_token *paren = cpp_next_token(engine);
    bool ok = true;
    if (paren->kind == CPP_OPEN_PAREN) {
      // Room doubles when full, so the fifth token grows the block from 4 to 8.
      unsigned room = 4, count = 0;
      assertion_answer *a =
          static_cast<assertion_answer *>(must_malloc(answer_size(room)));
      for (;;) {
        const preprocessing_token *t = cpp_next_token(engine);
        // The first closing parenthesis ends the answer; nested ones are not counted, so "p(a(b))"
        // gives the answer "a(b" and leaves one parenthesis unread.
        if (t->kind == CPP_CLOSE_PAREN)
          break;
        if (t->kind == CPP_EOF) {
          cpp_report(engine, CPP_DL_ERROR, "missing ')' to complete answer");
          ok = false;
          break;
        }
        if (count == room) {
          room *= 2;
          a = static_cast<assertion_answer *>(
              must_realloc(a, answer_size(room)));
        }
        a->tokens[count++] = *t;
      }
      if (ok && !count) {
        cpp_report(engine, CPP_DL_ERROR, "predicate's answer is empty");
        ok = false;
      }
      if (ok) {
        a->count = count;
        a->next = nullptr;
        // White space after the opening parenthesis is not part of the answer, so "p( x)" and
        // "p(x)" store the same flag here.
        a->tokens[0].flags &= (uint16_t)~PREV_WHITE;
        *answer = a;
      } else {
        free(a);
      }
    } else if (directive == T_IF) {
      // In "#if #cpu && X" the token just read is the "&&", which belongs to the rest of the
      // expression.
      _cpp_backup_tokens(engine, 1);
    } else if (directive == T_UNASSERT && paren->kind == CPP_EOF) {
      // A bare predicate.
    } else {
      cpp_report_with_line(engine, CPP_DL_ERROR, predicate->location, 0,
                           "missing '(' after predicate");
      ok = false;
    }
    if (ok) {
      // Predicate cpu is looked up as "#cpu", which keeps its answers apart from a macro called
      // cpu. The lookup takes a length, so no NUL is written.
      size_t len = pred->length;
      char *name = static_cast<char *>(must_malloc(len + 2));
      name[0] = '#';
      memcpy(name + 1, pred->spelling, len);
      result = cpp_identifier_lookup(
          engine, reinterpret_cast<unsigned char *>(name), len + 1);
      free(name);
    }
  }
  engine->state.prevent_expansion--;
  return result;
}

// Returns the link that leads to the matching answer, or the null link at the end of the list.
// Callers can therefore test it and also unlink through it without tracking a predecessor. A match
// needs the same number of equivalent tokens in the same order.
static assertion_answer **find_assertion_answer(identifier_node *node,
                                                const assertion_answer *candidate) {
  assertion_answer **link =
      reinterpret_cast<assertion_answer **>(&node->value.answers);
  for (; *link; link = &(*link)->next) {
    const assertion_answer *a = *link;
    if (a->count != candidate->count)
      continue;
    unsigned i = 0;
    while (i < a->count && tokens_equivalent(&a->tokens[i], &candidate->tokens[i]))
      i++;
    if (i == a->count)
      break;
  }
  return link;
}

static void free_answers(identifier_node *node) {
  assertion_answer *a = static_cast<assertion_answer *>(node->value.answers);
  while (a) {
    // The successor is read before the block holding it is freed.
    assertion_answer *next = a->next;
    free(a);
    a = next;
  }
  node->value.answers = nullptr;
}

// Token texts of an answer live in the engine's buffers, which outlive the
// answer, so the tokens are kept as they are.
void directive_assert(cpp_engine *engine) {
  assertion_answer *answer;
  identifier_node *node = read_assertion(engine, T_ASSERT, &answer);
  if (!node || !answer) {
    free(answer);
    return;
  }
  if (*find_assertion_answer(node, answer)) {
    // Skips the '#' of the stored name, so the message shows the predicate as the user wrote it.
    cpp_report(engine, CPP_DL_WARNING, "\"%s\" re-asserted",
               node->spelling + 1);
    free(answer);
    return;
  }
  // From here the node's list owns the answer, so this path must not free it.
  answer->next = static_cast<assertion_answer *>(node->value.answers);
  node->value.answers = answer;
  check_eol(engine, false);
}

void directive_unassert(cpp_engine *engine) {
  assertion_answer *answer;
  identifier_node *node = read_assertion(engine, T_UNASSERT, &answer);
  if (!node)
    return;
  if (!answer) {
    // Without an answer the whole predicate goes. The end of the directive was already consumed
    // while reading, so check_eol is called only in the other branch.
    free_answers(node);
    node->type = NT_VOID;
  } else {
    assertion_answer **link = find_assertion_answer(node, answer);
    // Retracting an answer that was never asserted is silently accepted. The answer just read is
    // only a pattern and is freed below, separately from the stored one.
    if (*link) {
      assertion_answer *gone = *link;
      *link = gone->next;
      free(gone);
    }
    check_eol(engine, false);
  }
  free(answer);
}

// Returns true on a malformed test, not on a true one; the result is in *value. A bare predicate
// holds if it has at least one answer, and "#cpu(x)" only if x is among them.
bool test_assertion(cpp_engine *engine, int *value) {
  assertion_answer *answer;
  identifier_node *node = read_assertion(engine, T_IF, &answer);
  *value = 0;
  if (node) {
    if (node->value.answers)
      *value = !answer || *find_assertion_answer(node, answer) != nullptr;
  } else if (engine->cur_token[-1].kind == CPP_EOF) {
    // The failed read consumed the end of the line; it is put back so that the expression's parser
    // still meets it.
    _cpp_backup_tokens(engine, 1);
  }
  free(answer);
  return node == nullptr;
}

void cpp_free_assertions(cpp_engine *engine) {
  cpp_for_each_identifier(
      engine,
      [](cpp_engine *, identifier_node *node, void *) {
        // The spelling is tested first, so the answers field is read only for predicate names.
        if (node->spelling[0] == '#' && node->value.answers)
          free_answers(node);
        return 1;
      },
      nullptr);
}

// Command-line definitions.

static void run_text(cpp_engine *engine, int directive, char *text,
                     size_t len) {
  // Writes one byte past the text, so callers must allocate at least len + 1. The length handed on
  // leaves the newline out, and the buffer is freed here, not by the caller.
  text[len] = '\n';
  run_directive_text(engine, directive, text, len);
  free(text);
}

void cpp_define_macro(cpp_engine *engine, const char *text) {
  size_t count = strlen(text);
  // Three spare bytes: a space and a '1' for a name without a value, and the newline of run_text.
  char *buf = static_cast<char *>(must_malloc(count + 3));
  memcpy(buf, text, count);
  // Only the first '=' is replaced: "EQ=a==b" becomes "EQ a==b", "FOO=" gets an empty body, and
  // plain "FOO" becomes "FOO 1".
  char *eq = static_cast<char *>(memchr(buf, '=', count));
  if (eq) {
    *eq = ' ';
  } else {
    buf[count++] = ' ';
    buf[count++] = '1';
  }
  run_text(engine, T_DEFINE, buf, count);
}

// The option is off just while the definition is made, then gets its former value back, whichever
// it was.
void cpp_define_macro_quietly(cpp_engine *engine, const char *text) {
  unsigned char saved = CPP_OPTION(engine, warn_unused_macros);
  CPP_OPTION(engine, warn_unused_macros) = 0;
  cpp_define_macro(engine, text);
  CPP_OPTION(engine, warn_unused_macros) = saved;
}

// The formatted result follows cpp_define_macro's rules, so it should read NAME=value.
void cpp_define_formatted(cpp_engine *engine, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char *text = must_vasprintf(format, ap);
  va_end(ap);
  cpp_define_macro(engine, text);
  free(text);
}

void cpp_define_formatted_quietly(cpp_engine *engine, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char *text = must_vasprintf(format, ap);
  va_end(ap);
  cpp_define_macro_quietly(engine, text);
  free(text);
}

// Takes the operand in directive form, "NAME value"; an '=' is not translated and no " 1" is
// added.
void cpp_define_builtin_text(cpp_engine *engine, const char *text) {
  size_t len = strlen(text);
  char *buf = static_cast<char *>(must_malloc(len + 1));
  memcpy(buf, text, len);
  run_text(engine, T_DEFINE, buf, len);
}

void cpp_undefine_macro(cpp_engine *engine, const char *name) {
  size_t len = strlen(name);
  char *buf = static_cast<char *>(must_malloc(len + 1));
  memcpy(buf, name, len);
  run_text(engine, T_UNDEF, buf, len);
}

static void run_assertion_text(cpp_engine *engine, const char *text,
                               int directive) {
  size_t count = strlen(text);
  // Two spare bytes, for the closing parenthesis and the newline.
  char *buf = static_cast<char *>(must_malloc(count + 2));
  memcpy(buf, text, count);
  char *eq = static_cast<char *>(memchr(buf, '=', count));
  // "cpu=x86" becomes "cpu(x86)". Text without '=' runs as it stands, so a bare "cpu" retracts all
  // answers under T_UNASSERT but is an error under T_ASSERT.
  if (eq) {
    *eq = '(';
    buf[count++] = ')';
  }
  run_text(engine, directive, buf, count);
}

void cpp_assert_answer(cpp_engine *engine, const char *text) {
  run_assertion_text(engine, text, T_ASSERT);
}

void cpp_unassert_answer(cpp_engine *engine, const char *text) {
  run_assertion_text(engine, text, T_UNASSERT);
}

// Answers are freed before the node's value is reset, as their list would otherwise be lost.
// Poisoning is lifted too, not just definitions.
void cpp_undefine_all(cpp_engine *engine) {
  cpp_for_each_identifier(
      engine,
      [](cpp_engine *, identifier_node *node, void *) {
        if (node->spelling[0] == '#' && node->value.answers)
          free_answers(node);
        node->type = NT_VOID;
        node->value.macro = nullptr;
        node->flags &= ~(NODE_POISONED | NODE_DISABLED | NODE_USED);
        return 1;
      },
      nullptr);
}

void cpp_register_standard_macros(cpp_engine *engine, bool hosted) {
  cpp_register_special_builtins(engine);
  if (!CPP_OPTION(engine, traditional) &&
      !(CPP_OPTION(engine, stdc_0_in_system_headers) &&
        !CPP_OPTION(engine, std)))
    cpp_define_builtin_text(engine, "__STDC__ 1");
  int lang = CPP_OPTION(engine, lang);
  if (CPP_OPTION(engine, cplusplus)) {
    // The value for every C++ mode not matched below.
    const char *v = "__cplusplus 199711L";
    if (lang == CLK_GNUCXX14 || lang == CLK_CXX14)
      v = "__cplusplus 201402L";
    else if (lang == CLK_GNUCXX17 || lang == CLK_CXX17)
      v = "__cplusplus 201703L";
    else if (lang == CLK_GNUCXX20 || lang == CLK_CXX20)
      v = "__cplusplus 202002L";
    else if (lang == CLK_GNUCXX23 || lang == CLK_CXX23)
      v = "__cplusplus 202100L";
    else if (lang == CLK_GNUCXX11 || lang == CLK_CXX11)
      v = "__cplusplus 201103L";
    cpp_define_builtin_text(engine, v);
  } else if (lang == CLK_GNUC11 || lang == CLK_STDC11) {
    cpp_define_builtin_text(engine, "__STDC_VERSION__ 201112L");
  } else if (lang == CLK_GNUC17 || lang == CLK_STDC17) {
    cpp_define_builtin_text(engine, "__STDC_VERSION__ 201710L");
  } else if (lang == CLK_GNUC2X || lang == CLK_STDC2X) {
    cpp_define_builtin_text(engine, "__STDC_VERSION__ 202000L");
  } else if (lang == CLK_STDC94) {
    cpp_define_builtin_text(engine, "__STDC_VERSION__ 199409L");
  } else if (CPP_OPTION(engine, c99)) {
    // Comes after the modes tested by name, so a C11 or later mode keeps its own value even if its
    // c99 option is set. A C mode that matches nothing gets no __STDC_VERSION__.
    cpp_define_builtin_text(engine, "__STDC_VERSION__ 199901L");
  } else if (lang == CLK_ASM) {
    cpp_define_builtin_text(engine, "__ASSEMBLER__ 1");
  }
  // The two C++98 modes get neither macro, even with uliterals set.
  if (CPP_OPTION(engine, uliterals) &&
      !(CPP_OPTION(engine, cplusplus) &&
        (lang == CLK_GNUCXX || lang == CLK_CXX98))) {
    cpp_define_builtin_text(engine, "__STDC_UTF_16__ 1");
    cpp_define_builtin_text(engine, "__STDC_UTF_32__ 1");
  }
  // Defined either way, as 1 or 0, so a test of its value never depends on an undefined name.
  cpp_define_builtin_text(engine, hosted ? "__STDC_HOSTED__ 1"
                                         : "__STDC_HOSTED__ 0");
  // Independent of the language chain above, so it can accompany __cplusplus.
  if (CPP_OPTION(engine, objc))
    cpp_define_builtin_text(engine, "__OBJC__ 1");
}
