// The engine's option defaults per language, the string hash table and the
// token spelling family, through the library's interfaces.
#include "libvexelpre/cpp-engine.h"
#include "libvexelpre/string-table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Ties an engine to its own line map set for one test. The global `line_table` points into the
// fixture, so two fixtures must not be alive at once: the second would take over the pointer and
// the first to go would clear it.
struct engine_fixture {
  line_map_set set;
  cpp_engine *engine;
  std::string text;
  std::vector<std::string> messages;

  // Stores the message as it arrives, before any formatting, so tests compare strings that still
  // contain %s. Returning true tells the engine that the diagnostic was issued.
  static bool record(cpp_engine *engine, int, int, annotated_location *,
                     const char *message, va_list *) {
    (void)engine;
    last_messages().push_back(message);
    return true;
  }
  // The hook is a plain function without access to a fixture, so the list is static and shared.
  // The constructor empties it to keep one test's messages out of the next.
  static std::vector<std::string> &last_messages() {
    static std::vector<std::string> m;
    return m;
  }

  // Without a source the options stay open: the test can change them and call
  // cpp_apply_post_options itself. With a source they are settled at once, a file `t.c` is entered
  // and the text is ready to be lexed, so later option changes come after that step.
  explicit engine_fixture(int lang, const std::string &source = "") {
    line_map_set_init(&set, BUILTINS_LOCATION);
    line_table = &set;
    engine = cpp_create_engine(lang, nullptr, &set);
    cpp_engine_get_callbacks(engine)->diagnostic_hook = record;
    last_messages().clear();
    if (!source.empty()) {
      cpp_apply_post_options(engine);
      linemap_add_ordinary_map(&set, LC_ENTER, 0, "t.c", 1);
      linemap_start_line(&set, 1, 80);
      // The text is kept in a member so that the buffer outlives the constructor. Its final
      // newline is there for the lexer but is not counted in the length passed on.
      text = source + '\n';
      push_input_buffer(engine, reinterpret_cast<unsigned char *>(&text[0]),
                        source.size(), false);
    }
  }
  // The engine goes first, while the line maps it refers to still exist. The macro maps' location
  // arrays are then freed before the array of maps, which holds the only pointers to them.
  ~engine_fixture() {
    cpp_destroy_engine(engine);
    line_table = nullptr;
    // The set's client releases its arrays.
    free(set.info_ordinary.maps);
    // Each macro map's location array belongs to the client too.
    for (unsigned i = 0; i < set.info_macro.used; i++)
      free(set.info_macro.maps[i].macro_locations);
    free(set.info_macro.maps);
    free(set.location_adhoc_data_map.data);
  }
};

TEST(CppEngine, LanguageDefaults) {
  struct Row {
    int lang;
    int trigraphs, va_opt, utf8_char_literals, cplusplus, digraphs, c99;
  };
  // The strict C rows have trigraphs on and GNU C17 has them off; CLK_STDC94 differs from
  // CLK_STDC89 only in digraphs. The columns follow the order of the fields in Row.
  const Row rows[] = {
      {CLK_CXX17, 0, 0, 1, 1, 1, 1},  {CLK_STDC89, 1, 0, 0, 0, 0, 0},
      {CLK_STDC94, 1, 0, 0, 0, 1, 0}, {CLK_GNUC17, 0, 1, 0, 0, 1, 1},
      {CLK_CXX20, 0, 1, 1, 1, 1, 1},  {CLK_ASM, 0, 0, 0, 0, 0, 0},
  };
  for (const Row &r : rows) {
    engine_fixture f(r.lang);
    const cpp_engine_options *o = cpp_engine_get_options(f.engine);
    EXPECT_EQ(o->lang, r.lang);
    EXPECT_EQ(o->trigraphs, r.trigraphs) << r.lang;
    EXPECT_EQ(o->va_opt, r.va_opt) << r.lang;
    EXPECT_EQ(o->utf8_char_literals, r.utf8_char_literals) << r.lang;
    EXPECT_EQ(o->cplusplus, r.cplusplus) << r.lang;
    EXPECT_EQ(o->digraphs, r.digraphs) << r.lang;
    EXPECT_EQ(o->c99, r.c99) << r.lang;
    // The value 2 means undecided at this stage; cpp_apply_post_options replaces it, as the next
    // test shows.
    EXPECT_EQ(o->warn_trigraphs, 2) << r.lang;
    EXPECT_EQ(o->cpp_warn_bidirectional, 1) << r.lang;
    EXPECT_EQ(o->max_include_depth, 200u);
    EXPECT_STREQ(o->narrow_charset, "UTF-8");
    EXPECT_EQ(o->wide_charset, nullptr);
  }
}

// Once options are applied, the undecided 2 becomes 0 if trigraphs are on and 1 if they are off: a
// warning is of use only where they are ignored. Traditional mode turns both off, even when
// trigraphs were asked for.
TEST(CppEngine, TrigraphWarningSettles) {
  for (int trigraphs = 0; trigraphs < 2; trigraphs++) {
    engine_fixture f(CLK_GNUC17);
    cpp_engine_options *o = cpp_engine_get_options(f.engine);
    o->trigraphs = (unsigned char)trigraphs;
    cpp_apply_post_options(f.engine);
    EXPECT_EQ(o->warn_trigraphs, trigraphs ? 0 : 1);
  }
  engine_fixture t(CLK_GNUC17);
  cpp_engine_options *o = cpp_engine_get_options(t.engine);
  o->traditional = 1;
  o->trigraphs = 1;
  cpp_apply_post_options(t.engine);
  EXPECT_EQ(o->trigraphs, 0);
  EXPECT_EQ(o->warn_trigraphs, 0);
}

TEST(CppEngine, NamedOperatorNames) {
  EXPECT_STREQ(cpp_named_operator_name(CPP_AND_AND), "and");
  EXPECT_STREQ(cpp_named_operator_name(CPP_XOR_EQ), "xor_eq");
  EXPECT_EQ(cpp_named_operator_name(CPP_PLUS), nullptr);
  // The flag selects the spelling of a kind that has more than one: CPP_NOT_EQ gives `not_eq` only
  // with NAMED_OP, and CPP_OPEN_SQUARE gives `<:` only with DIGRAPH.
  EXPECT_STREQ(token_kind_name(CPP_NOT_EQ, NAMED_OP), "not_eq");
  EXPECT_STREQ(token_kind_name(CPP_OPEN_SQUARE, DIGRAPH), "<:");
  EXPECT_STREQ(token_kind_name(CPP_EOF, 0), "EOF");
}

// Nodes come zeroed from the heap one at a time, so each can be passed to free on its own.
identifier_node *plain_alloc(string_hash_table *) {
  return static_cast<identifier_node *>(calloc(1, sizeof(identifier_node)));
}

// A table of 2^order slots that also owns its nodes. The allocator is set in the constructor
// because the first insertion already needs it.
struct owned_table {
  string_hash_table *table;
  std::vector<identifier_node *> nodes;
  explicit owned_table(unsigned order) : table(string_table_create(order)) {
    table->alloc_node = plain_alloc;
  }
  // The nodes are reached through the slots, so they must be freed before the table is.
  // STRING_TABLE_DELETED only marks an emptied slot and is not a node to free.
  ~owned_table() {
    for (unsigned i = 0; i < table->nslots; i++) {
      identifier_node *n = table->entries[i];
      if (n && n != STRING_TABLE_DELETED)
        free(n);
    }
    string_table_destroy(table);
  }
  // With `insert` false an unknown string gives null and leaves the table as it was.
  identifier_node *get(const std::string &s, bool insert = true) {
    return string_table_lookup(table,
                               reinterpret_cast<const unsigned char *>(s.data()),
                               s.size(), insert);
  }
};

TEST(StringTable, HashAndLookup) {
  EXPECT_EQ(string_table_hash(reinterpret_cast<const unsigned char *>(""), 0),
            0u);
  // h = 'a' - 113 = -16, then + length 1.
  EXPECT_EQ(string_table_hash(reinterpret_cast<const unsigned char *>("a"), 1),
            (uint32_t)(97 - 113 + 1));
  // The sum above is -15, which as an unsigned 32-bit value is 4294967281. Below, equal text must
  // give the same node, and the failed search for `beta` must not count as an element.
  owned_table t(4);
  identifier_node *a = t.get("alpha");
  EXPECT_EQ(t.get("alpha"), a);
  EXPECT_STREQ(reinterpret_cast<const char *>(a->spelling), "alpha");
  EXPECT_EQ(t.get("beta", false), nullptr);
  EXPECT_EQ(t.table->nelements, 1u);
}

// Both strings are given hash 7 by hand, so only a comparison of the text can tell them apart.
TEST(StringTable, EqualHashesStayApart) {
  owned_table t(4);
  const unsigned char x[] = "ab", y[] = "cd";
  identifier_node *n1 = string_table_lookup_with_hash(t.table, x, 2, 7, true);
  identifier_node *n2 = string_table_lookup_with_hash(t.table, y, 2, 7, true);
  EXPECT_NE(n1, n2);
  EXPECT_EQ(string_table_lookup_with_hash(t.table, x, 2, 7, false), n1);
  EXPECT_EQ(string_table_lookup_with_hash(t.table, y, 2, 7, false), n2);
  EXPECT_GE(t.table->collisions, 1u);
}

// Order 13 gives 8192 slots, of which three quarters are 6144. With 6143 entries the table keeps
// its size, and the next one doubles it to 16384. The final loop checks that growing moves the
// entries but keeps each node's address, on which holders of node pointers rely.
TEST(StringTable, GrowsAtThreeQuarters) {
  owned_table t(13);
  std::vector<identifier_node *> nodes;
  for (int i = 0; i < 6143; i++)
    nodes.push_back(t.get("id" + std::to_string(i)));
  EXPECT_EQ(t.table->nslots, 8192u);
  nodes.push_back(t.get("id6143"));
  EXPECT_EQ(t.table->nslots, 16384u);
  for (int i = 0; i < 6144; i++)
    ASSERT_EQ(t.get("id" + std::to_string(i), false), nodes[i]) << i;
}

TEST(StringTable, PurgedSlotIsReused) {
  owned_table t(4);
  const unsigned char a[] = "a", b[] = "b";
  // Hash 3 in a table of 16 slots lands on slot 3. `b` has the same hash and has to settle
  // elsewhere.
  identifier_node *first = string_table_lookup_with_hash(t.table, a, 1, 3, true);
  string_table_lookup_with_hash(t.table, b, 1, 3, true);
  unsigned slot = 3;
  ASSERT_EQ(t.table->entries[slot], first);
  string_table_purge(
      t.table,
      [](cpp_engine *, identifier_node *n, void *) {
        return n->spelling[0] == 'a' ? 1 : 0;
      },
      nullptr);
  // Purging only empties the slot and leaves the node to its owner. The table's destructor can no
  // longer find it, so it is freed here.
  free(first);
  EXPECT_EQ(t.table->entries[slot], STRING_TABLE_DELETED);
  const unsigned char c[] = "c";
  identifier_node *third = string_table_lookup_with_hash(t.table, c, 1, 3, true);
  EXPECT_EQ(t.table->entries[slot], third);
}

// Asking about an unknown name must not enter it in the table, so the identifiers are counted
// before and after. The callback returns 1 to keep the walk going.
TEST(CppEngine, IsMacroCreatesNothing) {
  engine_fixture f(CLK_GNUC17);
  int before = 0;
  cpp_for_each_identifier(
      f.engine, [](cpp_engine *, identifier_node *, void *d) {
        ++*static_cast<int *>(d);
        return 1;
      },
      &before);
  EXPECT_FALSE(cpp_identifier_is_macro(
      f.engine, reinterpret_cast<const unsigned char *>("nosuchname"), 10));
  int after = 0;
  cpp_for_each_identifier(
      f.engine, [](cpp_engine *, identifier_node *, void *d) {
        ++*static_cast<int *>(d);
        return 1;
      },
      &after);
  EXPECT_EQ(before, after);
  EXPECT_GT(before, 20);  // directive names and special nodes
}

// Reads up to EOF, which is left out. The pointers refer to tokens held by the engine, so they
// must not be used after it is destroyed.
std::vector<const preprocessing_token *> lex_all(cpp_engine *engine) {
  std::vector<const preprocessing_token *> tokens;
  for (;;) {
    const preprocessing_token *t = _cpp_lex_token(engine);
    if (t->kind == CPP_EOF)
      break;
    tokens.push_back(t);
  }
  return tokens;
}

TEST(CppEngine, WouldPaste) {
  struct Case {
    const char *pair;
    bool paste;
  };
  const Case cases[] = {
      {"+ +", true},   {"- >", true},   {"a 1", true},   {"a 1.5", false},
      {") x", false},  {"< =", true},   {"1 .", true},   {"# %:", true},
      {". 5", true},   {"x \"s\"", true}, {"/ *", true}, {"& |", false},
  };
  for (const Case &c : cases) {
    // A leading name keeps a '#' from starting a directive.
    engine_fixture f(CLK_GNUC17, std::string("_ ") + c.pair);
    _cpp_lex_token(f.engine);
    const preprocessing_token *a = _cpp_lex_token(f.engine);
    // The first token is copied so that the comparison does not depend on its slot once another
    // token is lexed.
    preprocessing_token first = *a;
    const preprocessing_token *b = _cpp_lex_token(f.engine);
    EXPECT_EQ(tokens_would_paste(f.engine, &first, b), c.paste) << c.pair;
  }
}

TEST(CppEngine, SpellingFamily) {
  // The bytes c3 a9 are U+00E9 in UTF-8. token_text writes that as a universal character name,
  // while token_is_identifier compares with the UTF-8 form. The named operator and the digraph
  // must keep the spelling used in the source.
  engine_fixture f(CLK_CXX11, "caf\xc3\xa9 and <: 'x' ++");
  const preprocessing_token *t = _cpp_lex_token(f.engine);
  EXPECT_STREQ(reinterpret_cast<char *>(token_text(f.engine, t)),
               "caf\\U000000e9");
  EXPECT_TRUE(token_is_identifier(t, "caf\xc3\xa9"));
  t = _cpp_lex_token(f.engine);
  EXPECT_STREQ(reinterpret_cast<char *>(token_text(f.engine, t)), "and");
  t = _cpp_lex_token(f.engine);
  EXPECT_STREQ(reinterpret_cast<char *>(token_text(f.engine, t)), "<:");
  t = _cpp_lex_token(f.engine);
  EXPECT_STREQ(reinterpret_cast<char *>(token_text(f.engine, t)), "'x'");
  EXPECT_EQ(token_spelling_size(t), 3u);
  // A directive name puts "#warning " in front of the remaining tokens, while null puts nothing
  // there. The caller frees the result.
  char *rest = rest_of_line_text(f.engine, "warning");
  EXPECT_STREQ(rest, "#warning ++");
  free(rest);
}

TEST(CppEngine, RestOfLineGrows) {
  // 200 names and 199 blanks make 399 characters, long enough to need more than a small first
  // buffer.
  std::string line;
  for (int i = 0; i < 200; i++)
    line += i ? " x" : "x";
  engine_fixture f(CLK_GNUC17, line);
  char *rest = rest_of_line_text(f.engine, nullptr);
  EXPECT_EQ(std::string(rest), line);
  free(rest);
}

TEST(CppEngine, EquivalentTokens) {
  engine_fixture f(CLK_GNUC17, "a a b \"s\" \"s\" + +");
  std::vector<preprocessing_token> t;
  for (const preprocessing_token *p : lex_all(f.engine))
    t.push_back(*p);
  ASSERT_EQ(t.size(), 7u);
  // The first `a` begins the line and the second follows a blank, so their flags differ. They are
  // made equal here to compare only kind and name, which works because the tokens were copied.
  t[1].flags = t[0].flags;
  EXPECT_TRUE(tokens_equivalent(&t[0], &t[1]));
  EXPECT_FALSE(tokens_equivalent(&t[1], &t[2]));
  EXPECT_TRUE(tokens_equivalent(&t[3], &t[4]));
  EXPECT_TRUE(tokens_equivalent(&t[5], &t[6]));
  EXPECT_FALSE(tokens_equivalent(&t[2], &t[3]));
}

TEST(CppEngine, SavedComments) {
  engine_fixture f(CLK_GNUC17);
  // Comments are saved only if they are not discarded, and this has to be set before the options
  // are applied. The fixture is therefore created without a source, and its remaining steps are
  // repeated here.
  cpp_engine_get_options(f.engine)->discard_comments = 0;
  cpp_apply_post_options(f.engine);
  linemap_add_ordinary_map(&f.set, LC_ENTER, 0, "t.c", 1);
  linemap_start_line(&f.set, 1, 80);
  std::string text = "/* one */ x // two\n";
  push_input_buffer(f.engine, reinterpret_cast<unsigned char *>(&text[0]),
                    text.size() - 1, false);
  lex_all(f.engine);
  comment_table *c = saved_comments(f.engine);
  ASSERT_EQ(c->count, 2);
  EXPECT_STREQ(c->entries[0].text, "/* one */");
  EXPECT_STREQ(c->entries[1].text, "// two");
}

}  // namespace

namespace {

TEST(CppPragmas, RegistrationAndSavedNames) {
  engine_fixture f(CLK_GNUC17);
  auto handler = [](cpp_engine *) {};
  // The first two registrations are valid and must be silent. Each of the five after the check
  // breaks a different rule, so the list expects one message apiece, in the same order.
  cpp_register_pragma_handler(f.engine, "ns", "one", handler, false);
  cpp_register_deferred_pragma(f.engine, "ns", "two", 7, false, false);
  EXPECT_TRUE(engine_fixture::last_messages().empty());
  cpp_register_pragma_handler(f.engine, "ns", "one", handler, false);
  cpp_register_pragma_handler(f.engine, nullptr, "ns", handler, false);
  cpp_register_deferred_pragma(f.engine, "ns", "three", 8, false, true);
  cpp_register_deferred_pragma(f.engine, nullptr, "four", 9, false, true);
  cpp_register_pragma_handler(f.engine, nullptr, "five", nullptr, false);
  const std::vector<std::string> expected = {
      "#pragma %s %s is already registered",
      "registering \"%s\" as both a pragma and a pragma namespace",
      "registering pragmas in namespace \"%s\" with mismatched name "
      "expansion",
      "registering pragma \"%s\" with name expansion and no namespace",
      "registering pragma with NULL handler"};
  EXPECT_EQ(engine_fixture::last_messages(), expected);

  char **names = cpp_save_pragma_names(f.engine);
  // Newest first: namespace ns (its list, then its name), then the
  // built-in namespace and top-level pragmas.
  EXPECT_STREQ(names[0], "two");
  EXPECT_STREQ(names[1], "one");
  EXPECT_STREQ(names[2], "ns");
  EXPECT_STREQ(names[3], "error");
  EXPECT_STREQ(names[8], "VEXEL");
  EXPECT_STREQ(names[9], "pop_macro");
  EXPECT_STREQ(names[11], "once");
  cpp_restore_pragma_names(f.engine, names);
}

}  // namespace

namespace {

// The strings have 2 + 4 = 6 bytes without terminators, so the average is 3 with a deviation of 1.
// The 16 slots take 128 bytes with 8-byte pointers, which this expectation assumes.
TEST(StringTable, Statistics) {
  owned_table t(4);
  t.get("ab");
  t.get("abcd");
  testing::internal::CaptureStderr();
  string_table_dump_statistics(t.table);
  std::string out = testing::internal::GetCapturedStderr();
  const char *expected_start =
      "\nString pool\n"
      "entries:                        2\n"
      "identifiers:                    2 (100.00%)\n"
      "slots:                          16\n"
      "deleted:                        0\n"
      "obstack bytes:                  6 ";
  // Only the start is compared in full; lines further on are searched for one by one.
  EXPECT_EQ(out.compare(0, strlen(expected_start), expected_start), 0) << out;
  EXPECT_NE(out.find("table size:                     128 \n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("avg. entry:                     3.00 bytes (+/- 1.00)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("longest entry:                  4\n"), std::string::npos)
      << out;
}

}  // namespace

#include "libvexelpre/cpp-internal.h"

namespace {

// Lookahead tokens keep their order when a temporary token is inserted at
// the end of a full run: the run's last token moves on into the next run.
TEST(TokenRuns, InsertedTokenPushesLookaheadIntoTheNextRun) {
  engine_fixture f(CLK_GNUC17);
  cpp_engine *e = f.engine;
  token_run *next = next_token_run(e->cur_run);
  preprocessing_token *base = e->cur_run->base;
  // Marks the last four tokens of the run, slots 246 to 249, with their own index, so that each
  // can be recognised after it has moved.
  for (unsigned i = 246; i < 250; i++)
    base[i].location = i;
  next->base[0].location = 1000;
  e->cur_token = base + 247;
  // The four lookaheads are slots 247, 248 and 249 and the first one of the next run, which holds
  // 1000. Insertion moves each up by one place: 249 crosses into the next run and 1000 goes to its
  // second slot.
  e->lookaheads = 4;
  preprocessing_token *slot = insert_temp_token(e);
  EXPECT_EQ(slot, base + 247);
  EXPECT_EQ(e->cur_token, base + 248);
  EXPECT_EQ(base[248].location, 247u);
  EXPECT_EQ(base[249].location, 248u);
  EXPECT_EQ(next->base[0].location, 249u);
  EXPECT_EQ(next->base[1].location, 1000u);
  // The new token takes the location of the one before it, slot 246, and not that of the token it
  // displaced.
  EXPECT_EQ(slot->location, 246u);
  // The lookaheads were made up by hand, so they are withdrawn before the engine is destroyed.
  e->lookaheads = 0;
}

}  // namespace

namespace {

TEST(CppEngine, WriteRestOfLine) {
  engine_fixture f(CLK_GNUC17, "a  +b caf\xc3\xa9 \"s\"");
  FILE *out = tmpfile();
  ASSERT_NE(out, nullptr);
  write_rest_of_line(f.engine, out);
  rewind(out);
  char buf[128] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, out);
  fclose(out);
  // Spacing is rebuilt from the tokens: two blanks shrink to one, and `+b` stays joined because
  // nothing separated it. A newline ends the output.
  EXPECT_EQ(std::string(buf, n), "a +b caf\\U000000e9 \"s\"\n");
}

// While a macro's arguments are looked for, a '#' at the start of a line
// is an ordinary token.
TEST(CppEngine, HashWhileLookingForArguments) {
  engine_fixture f(CLK_GNUC17, "#define X");
  // Sets by hand the state the engine is in while it looks for arguments, so no macro call is
  // needed. The next token, `define`, then arrives as a plain name, which shows that no directive
  // was started.
  f.engine->state.parsing_args = 1;
  const preprocessing_token *t = _cpp_lex_token(f.engine);
  EXPECT_EQ(t->kind, CPP_HASH);
  f.engine->state.parsing_args = 0;
  t = _cpp_lex_token(f.engine);
  EXPECT_TRUE(token_is_identifier(t, "define"));
}

}  // namespace
