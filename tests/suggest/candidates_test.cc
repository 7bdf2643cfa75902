// The spellings a row can be written as, the suggester's list built from the
// whole table, its suggestions and its completions.
#include "vexel/opt-suggestions.h"
#include "vexel/opts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const option_descriptor *row_named(const char *text) {
  for (size_t i = 0; i < OPTION_ROW_COUNT; ++i)
    if (strcmp(option_table[i].text(), text) == 0)
      return &option_table[i];
  return nullptr;
}

std::vector<std::string> strings_of(vec<char *> *&v) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < vec_length(v); ++i) {
    out.push_back(v->data()[i]);
    free(v->data()[i]);
  }
  vec_free(v);
  return out;
}

using Strings = std::vector<std::string>;

TEST(MisspellingCandidates, SpellingsOfARow) {
  struct Case {
    const char *row;
    const char *spelling;  // null: the row's own
    Strings expected;
  } cases[] = {
      {"-Wall", nullptr, {"Wall", "Wno-all", "-warn-all", "-warn-no-all"}},
      {"-fexceptions",
       nullptr,
       {"fexceptions", "fno-exceptions", "-exceptions", "-no-exceptions"}},
      // No "no-" forms for an option that refuses them.
      {"-fdiagnostics-color=",
       "-fdiagnostics-color=never",
       {"fdiagnostics-color=never", "-diagnostics-color=never"}},
      // Every prefix form, the two-word "--machine" and "--std" ones too
      // (the negated one stays out: -mthumb has no negative form).
      {"-mthumb",
       nullptr,
       {"mthumb", "-machine-thumb", "-machine=thumb", "-machinethumb"}},
      {"-mapcs-frame",
       nullptr,
       {"mapcs-frame", "mno-apcs-frame", "-machine-apcs-frame",
        "-machine-no-apcs-frame", "-machine=apcs-frame",
        "-machine=no-apcs-frame", "-machineapcs-frame", "-machineapcs-frame"}},
      {"-std=c99", nullptr, {"std=c99", "-std=c99", "-stdc99"}},
      {"-O", nullptr, {"O", "-optimize="}},
      {"--param=align-threshold=",
       nullptr,
       {"-param=align-threshold=", "-param align-threshold="}},
      // The "-gno-" guard row is no spelling of its own.
      {"-gno-", nullptr, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.row);
    const option_descriptor *row = row_named(c.row);
    ASSERT_NE(row, nullptr);
    vec<char *> *v = nullptr;
    add_misspelling_candidates(&v, row, c.spelling ? c.spelling : row->text());
    EXPECT_EQ(strings_of(v), c.expected);
  }
}

TEST(MisspellingCandidates, AppendsToWhatIsThere) {
  vec<char *> *v = nullptr;
  add_misspelling_candidates(&v, row_named("-O"), "-O2");
  add_misspelling_candidates(&v, row_named("-Wall"), "-Wall");
  Strings got = strings_of(v);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], "O2");
  EXPECT_EQ(got[1], "-optimize=2");
  EXPECT_EQ(got[2], "Wall");
}

// Position of TEXT in the suggester's list, or -1.
long position_of(const option_suggester &s, const char *text) {
  const vec<char *> *list = s.candidates();
  for (unsigned i = 0; i < vec_length(list); ++i)
    if (strcmp(list->data()[i], text) == 0)
      return i;
  return -1;
}

TEST(OptionSuggester, ListFromTheTable) {
  option_suggester s;
  EXPECT_EQ(s.candidates(), nullptr);  // nothing until first needed
  s.build_option_suggestions(nullptr);
  ASSERT_NE(s.candidates(), nullptr);
  // Several spellings per row.
  EXPECT_GT(vec_length(s.candidates()), 2u * OPTION_ROW_COUNT);
  // An enumerated option: each value in list order, then the bare row.
  long always = position_of(s, "fdiagnostics-color=always");
  long autov = position_of(s, "fdiagnostics-color=auto");
  long never = position_of(s, "fdiagnostics-color=never");
  long bare = position_of(s, "fdiagnostics-color=");
  ASSERT_GE(always, 0);
  EXPECT_LT(always, autov);
  EXPECT_LT(autov, never);
  EXPECT_LT(never, bare);
  EXPECT_GE(position_of(s, "-diagnostics-color=never"), 0);
  // Rows in table order.
  EXPECT_LT(position_of(s, "Wabi"), position_of(s, "Wall"));
  EXPECT_GE(position_of(s, "fno-builtin"), 0);
}

TEST(OptionSuggester, Suggestions) {
  struct Case {
    const char *text;
    const char *expected;  // null: no suggestion
  } cases[] = {
      {"fno-builtinn", "fno-builtin"},
      {"Wmisleading-indentaton", "Wmisleading-indentation"},
      {"fdiagnostics-colour=never", "fdiagnostics-color=never"},
      {"-warn-unused-varible", "-warn-unused-variable"},
      {"Wall", nullptr},  // a spelling that exists
      {"fzzz", nullptr},
  };
  option_suggester s;  // built on first use
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const char *got = s.suggest_option(c.text);
    if (c.expected) {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.expected);
    } else {
      EXPECT_EQ(got, nullptr) << got;
    }
  }
}

TEST(OptionSuggester, Completions) {
  option_suggester s;
  vec<char *> *results = nullptr;
  s.get_completions(nullptr, &results);
  s.get_completions("", &results);
  EXPECT_EQ(results, nullptr);
  EXPECT_EQ(s.candidates(), nullptr);  // nothing asked, nothing built

  s.get_completions("-fdiagnostics-color=", &results);
  EXPECT_EQ(strings_of(results),
            (Strings{"-fdiagnostics-color=always", "-fdiagnostics-color=auto",
                     "-fdiagnostics-color=never", "-fdiagnostics-color="}));

  // Only one leading "-" is dropped: a long form names the "--" spellings.
  s.get_completions("--warn-al", &results);
  Strings got = strings_of(results);
  ASSERT_FALSE(got.empty());
  for (const auto &g : got)
    EXPECT_EQ(g.compare(0, 9, "--warn-al"), 0) << g;
  EXPECT_NE(std::find(got.begin(), got.end(), "--warn-all"), got.end());

  // Results are appended after what the vector holds.
  vec_push(results, static_cast<char *>(strdup("first")));
  s.get_completions("-Wall", &results);
  got = strings_of(results);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], "first");
  EXPECT_EQ(got[1], "-Wall");

  s.get_completions("-no-such-prefix-xyzzy", &results);
  EXPECT_EQ(results, nullptr);
}

}  // namespace
