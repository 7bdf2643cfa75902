// The built-in named specs, the link command and the compiler table, checked
// against a fixture that holds their texts, and the lookups built on them.
#include "vexel/vexel-specs.h"
#include "vexel/vexel-spec-expand.h"

#include "common/run_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns the two-character forms \n and \t of the fixture into a newline and a tab. Any other
// backslash is copied as it stands, also one at the very end, so a doubled backslash before n
// gives one backslash and then a newline.
std::string unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == 't')) {
      out += s[i + 1] == 'n' ? '\n' : '\t';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits into at most the given number of fields, and the last one takes the rest of the line with
// its tabs. Asked for 3 fields, a, b, c and d separated by tabs give a, b and "c<tab>d". A line
// with too few tabs gives fewer fields, so callers that index the result rely on a well-formed
// fixture.
std::vector<std::string> split_tabs(const std::string &line, size_t fields) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (out.size() + 1 < fields) {
    size_t tab = line.find('\t', pos);
    if (tab == std::string::npos)
      break;
    out.push_back(line.substr(pos, tab - pos));
    pos = tab + 1;
  }
  out.push_back(line.substr(pos));
  return out;
}

struct Fixture {
  std::vector<std::pair<std::string, std::string>> specs;   // in list order
  // Texts that take precedence over the one in specs when the listing is checked.
  std::map<std::string, std::string> loaded;                 // after loading
  std::string link_command;
  struct Row {
    std::string suffix, cpp_spec, text;
    int combinable, needs_preprocessing;
  };
  std::vector<Row> rows;
};

const Fixture &fixture() {
  // The file is parsed once, at the first call, and the returned reference stays valid for the
  // whole run. A file that cannot be opened is reported in the test that happens to call first and
  // leaves the lists empty, which the size checks of the tests then catch.
  static Fixture f = [] {
    Fixture f;
    std::ifstream in(SPECS_FIXTURE);
    EXPECT_TRUE(in) << SPECS_FIXTURE;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#')
        continue;
      std::string kind = line.substr(0, line.find('\t'));
      if (kind == "spec" || kind == "extra") {
        auto v = split_tabs(line, 3);
        f.specs.emplace_back(v[1], v[2] == "-" ? "-" : unescape(v[2]));
      } else if (kind == "loaded") {
        auto v = split_tabs(line, 3);
        f.loaded[v[1]] = unescape(v[2]);
      } else if (kind == "link_command") {
        f.link_command = unescape(split_tabs(line, 2)[1]);
      } else if (kind == "row") {
        // The text is the last column so that tabs inside it survive the split. A "-" in the third
        // column means no cpp_spec and is kept as an empty string.
        auto v = split_tabs(line, 6);
        f.rows.push_back({v[1], v[2] == "-" ? "" : unescape(v[2]),
                          unescape(v[5]), std::stoi(v[3]), std::stoi(v[4])});
      }
    }
    return f;
  }();
  return f;
}

// Texts that other parts of the driver build while it runs.
bool set_at_run_time(const std::string &name) {
  // rfind with position 0 can match at the start alone, so this is a prefix test. The two names
  // left out have fixed texts and are compared like the rest.
  return name.rfind("multilib", 0) == 0 && name != "multilib_extra" &&
         name != "multilib_options";
}

TEST(BuiltinSpecs, DumpspecsPrintsEverySpecThenTheLinkCommand) {
  const Fixture &f = fixture();
  ASSERT_EQ(f.specs.size(), 49u);
  auto r = testkit::run_program({VEXEL_BIN, "-dumpspecs"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");

  const std::string &out = r.out;
  size_t pos = 0;
  for (const auto &spec : f.specs) {
    const std::string &name = spec.first;
    std::string head = "*" + name + ":\n";
    // Fatal on a mismatch, because pos is carried from block to block and the offsets after a
    // wrong heading would mean nothing.
    ASSERT_EQ(out.compare(pos, head.size(), head), 0)
        << "expected the block of " << name << " at offset " << pos;
    pos += head.size();
    // Later sources win: the plain text, then the one after loading, then the version number,
    // which is fixed here and not taken from the fixture.
    std::string text = spec.second;
    if (f.loaded.count(name))
      text = f.loaded.at(name);
    if (name == "version")
      text = "13.3.0";
    if (set_at_run_time(name)) {
      // The unknown text is skipped by searching for the blank line and star that open the next
      // block. For "x", two newlines and "*next" at offset 0, the search gives 1, and 1 + 2 = 3 is
      // the offset of the star.
      size_t end = out.find("\n\n*", pos);
      ASSERT_NE(end, std::string::npos) << name;
      pos = end + 2;
      continue;
    }
    std::string block = text + "\n\n";
    EXPECT_EQ(out.substr(pos, block.size()), block) << "text of " << name;
    pos += block.size();
  }
  // Compares everything that is left, so extra output after the link command fails as well.
  EXPECT_EQ(out.substr(pos), "*link_command:\n" + f.link_command + "\n\n");

  // The fixed landmarks of the listing.
  EXPECT_EQ(out.rfind("*asm:\n" + f.specs[0].second + "\n\n", 0), 0u);
  EXPECT_NE(out.find("*version:\n13.3.0\n\n"), std::string::npos);
  EXPECT_NE(out.find("*linker:\nlinkgather\n\n"), std::string::npos);
}

TEST(BuiltinSpecs, CompilerTableRowsHoldTheirTexts) {
  const Fixture &f = fixture();
  ASSERT_EQ(f.rows.size(), 24u);
  // The entry behind the counted ones has a null suffix and ends the table.
  EXPECT_EQ(builtin_compilers[BUILTIN_COMPILER_COUNT].suffix, nullptr);
  for (int i = 0; i < BUILTIN_COMPILER_COUNT; ++i) {
    ASSERT_NE(builtin_compilers[i].suffix, nullptr) << i;
    ASSERT_NE(builtin_compilers[i].spec, nullptr) << i;
  }
  // The rows without an installed compiler come first, 38 of them.
  for (int i = 0; i < BUILTIN_COMPILER_COUNT; ++i)
    EXPECT_EQ(builtin_compilers[i].spec[0] == '#', i < 38) << i;
  for (const auto &want : f.rows) {
    // The loop does not stop at a match, so with a repeated suffix the last row is taken, the same
    // one that the lookup prefers.
    const compiler_entry *found = nullptr;
    for (int i = 0; i < BUILTIN_COMPILER_COUNT; ++i)
      if (want.suffix == builtin_compilers[i].suffix)
        found = &builtin_compilers[i];
    ASSERT_NE(found, nullptr) << want.suffix;
    EXPECT_EQ(found->spec, want.text) << want.suffix;
    // A null cpp_spec is compared as an empty string, which is how the fixture holds it.
    EXPECT_EQ(found->cpp_spec ? found->cpp_spec : "", want.cpp_spec)
        << want.suffix;
    EXPECT_EQ(found->combinable, want.combinable) << want.suffix;
    EXPECT_EQ(found->needs_preprocessing, want.needs_preprocessing)
        << want.suffix;
  }
}

TEST(BuiltinSpecs, SuffixRowFlags) {
  struct Flags {
    const char *suffix, *spec;
    int combinable, needs_preprocessing;
  } flagged[] = {
      {".go", "#Go", 1, 0}, {".d", "#D", 1, 0},    {".dd", "#D", 1, 0},
      {".di", "#D", 1, 0},  {".go", "@go", 1, 0}, {".c", "@c", 0, 1},
  };
  int seen = 0;
  for (int i = 0; i < BUILTIN_COMPILER_COUNT; ++i) {
    const compiler_entry &c = builtin_compilers[i];
    if (c.suffix[0] == '@')
      continue;  // language rows are checked against the fixture
    int comb = 0, npp = 0;
    // Suffix and spec are compared together because .go has two rows, "#Go" and "@go". A row that
    // matches no entry must have both flags at 0.
    for (const Flags &f : flagged)
      if (strcmp(f.suffix, c.suffix) == 0 && strcmp(f.spec, c.spec) == 0) {
        comb = f.combinable;
        npp = f.needs_preprocessing;
        ++seen;
      }
    EXPECT_EQ(c.combinable, comb) << c.suffix << " " << c.spec;
    EXPECT_EQ(c.needs_preprocessing, npp) << c.suffix << " " << c.spec;
    EXPECT_EQ(c.cpp_spec, nullptr) << c.suffix;
  }
  // Without this count, a flagged row that vanished from the table would go unnoticed, since the
  // loop above starts from the rows that exist.
  EXPECT_EQ(seen, 6);
}

// Every suffix of the table, and the row (or "not installed" language) an
// input with it is compiled by.
TEST(BuiltinSpecs, EverySuffixFindsItsRow) {
  copy_builtin_compiler_table();
  struct Case {
    const char *suffix;
    const char *row;  // resolved row's suffix, or the "#" spec text
  } cases[] = {
      {".m", "@objective-c"},       {".mi", "@objective-c-cpp-output"},
      {".mm", "#Objective-C++"},    {".M", "#Objective-C++"},
      {".mii", "#Objective-C++"},   {".cc", "@c++"},
      {".cxx", "@c++"},             {".cpp", "@c++"},
      {".cp", "@c++"},              {".c++", "@c++"},
      {".C", "@c++"},               {".CPP", "@c++"},
      {".ii", "@c++-cpp-output"},   {".ads", "@ada"},
      {".adb", "@ada"},             {".f", "@f77"},
      {".F", "@f77-cpp-input"},     {".for", "@f77"},
      {".FOR", "@f77-cpp-input"},   {".ftn", "@f77"},
      {".FTN", "@f77-cpp-input"},   {".fpp", "@f77-cpp-input"},
      {".FPP", "@f77-cpp-input"},   {".f90", "@f95"},
      {".F90", "@f95-cpp-input"},   {".f95", "@f95"},
      {".F95", "@f95-cpp-input"},   {".f03", "@f95"},
      {".F03", "@f95-cpp-input"},   {".f08", "@f95"},
      {".F08", "@f95-cpp-input"},   {".r", "#Ratfor"},
      {".go", "@go"},               {".d", "#D"},
      {".dd", "#D"},                {".di", "#D"},
      {".mod", "#Modula-2"},        {".m2i", "#Modula-2"},
      {".c", "@c"},                 {".h", "@c-header"},
      {".i", "@cpp-output"},        {".s", "@assembler"},
      {".sx", "@assembler-with-cpp"}, {".S", "@assembler-with-cpp"},
      {".H", "@c++-header"},        {".hpp", "@c++-header"},
      {".hp", "@c++-header"},       {".hxx", "@c++-header"},
      {".h++", "@c++-header"},      {".HPP", "@c++-header"},
      {".tcc", "@c++-header"},      {".hh", "@c++-header"},
  };
  // Each suffix row of the table must appear above.
  for (int i = 0; i < BUILTIN_COMPILER_COUNT; ++i) {
    // Works from the table towards the list, so a suffix row added later without a case here is
    // reported.
    const char *s = builtin_compilers[i].suffix;
    if (s[0] != '.')
      continue;
    bool listed = false;
    for (const Case &c : cases)
      listed = listed || strcmp(c.suffix, s) == 0;
    EXPECT_TRUE(listed) << s;
  }
  for (const Case &c : cases) {
    std::string name = std::string("dir/file") + c.suffix;
    const compiler_entry *row =
        find_compiler_for_input(name.c_str(), name.size(), nullptr);
    ASSERT_NE(row, nullptr) << name;
    // A row for a language that is not installed is its own result and keeps the file suffix, so
    // its "#" text identifies it. The other suffix rows lead on to a language row: .go ends at
    // "@go", whose suffix row comes after the "#Go" one and wins.
    if (c.row[0] == '#')
      EXPECT_STREQ(row->spec, c.row) << name;
    else
      EXPECT_STREQ(row->suffix, c.row) << name;
  }
}

TEST(BuiltinSpecs, NamesWithoutARow) {
  copy_builtin_compiler_table();
  struct Case {
    const char *name;
    const char *language;
    const char *row;  // null when the input gets none
  } cases[] = {
      {"-", nullptr, "-"},         // standard input has its own row
      {".c", nullptr, nullptr},    // the suffix must be shorter than the name
      {"x.o", nullptr, nullptr},   // object files go to the linker
      {"README", nullptr, nullptr},
      {"x.o", "c", "@c"},          // -x c wins over the suffix
      {"x.c", "assembler", "@assembler"},
      {"-lm", "*", nullptr},       // linker words
  };
  for (const Case &c : cases) {
    const compiler_entry *row =
        find_compiler_for_input(c.name, strlen(c.name), c.language);
    // A missing row is reported without ending the test, so the remaining names are still tried.
    if (!c.row)
      EXPECT_EQ(row, nullptr) << c.name;
    else if (!row)
      ADD_FAILURE() << c.name << " found no row";
    else
      EXPECT_STREQ(row->suffix, c.row) << c.name;
  }
}

TEST(BuiltinSpecs, LaterRowsWin) {
  copy_builtin_compiler_table();
  // Room for two entries: the new row and the end marker. The row overwrites the old marker at
  // index n_compilers, the count goes up by one, and a new marker is written behind it without
  // being counted. The spec "@assembler" sends the lookup on to that language's row, hence the
  // suffix expected below.
  compiler_entry *grown = static_cast<compiler_entry *>(
      realloc(compilers, sizeof(compiler_entry) * (n_compilers + 2)));
  compilers = grown;
  compilers[n_compilers++] = {".c", "@assembler", nullptr, 0, 0};
  compilers[n_compilers] = {nullptr, nullptr, nullptr, 0, 0};
  const compiler_entry *row = find_compiler_for_input("a.c", 3, nullptr);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->suffix, "@assembler");
  copy_builtin_compiler_table();
}

TEST(BuiltinSpecs, UnknownLanguageIsReportedOnce) {
  copy_builtin_compiler_table();
  testing::internal::CaptureStderr();
  const compiler_entry *row = find_compiler_for_input("x.c", 3, "foo");
  std::string err = testing::internal::GetCapturedStderr();
  // An unknown language gives no row at all; there is no falling back to the .c suffix.
  EXPECT_EQ(row, nullptr);
  EXPECT_NE(err.find("language foo not recognized"), std::string::npos) << err;
}

TEST(BuiltinSpecsDeathTest, StandardInputCannotBeAPrecompiledHeader) {
  copy_builtin_compiler_table();
  // The refusal depends on this flag: with it off, standard input as a header is fatal, and with
  // it on the same kind of request gets its row. It is global, so it is switched off again at the
  // end.
  spec_env.preprocess_only = false;
  EXPECT_EXIT(find_compiler_for_input("-", 1, "c-header"),
              testing::ExitedWithCode(1),
              "cannot use .-. as input filename for a precompiled header");
  spec_env.preprocess_only = true;
  const compiler_entry *row = find_compiler_for_input("-", 1, "c++-header");
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->suffix, "@c++-header");
  spec_env.preprocess_only = false;
}

TEST(NamedSpecs, DefineFindAndAppend) {
  define_spec("vx_test_a", "-a", false);
  spec_entry *e = find_spec("vx_test_a", 9);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(*e->holder, "-a");
  define_spec("vx_test_a", "+ -x", true);
  // Read through the entry found before the second definition: the spec is changed in place, so e
  // stays usable. The "+" is dropped and the blank after it kept, which joins "-a" and " -x".
  EXPECT_STREQ(*e->holder, "-a -x");
  EXPECT_TRUE(e->user_defined);
  // Appending to a name that does not exist yet starts from nothing, so the text keeps its leading
  // blank.
  define_spec("vx_test_b", "+ -x", false);
  EXPECT_STREQ(*find_spec("vx_test_b", 9)->holder, " -x");
  define_spec("vx_test_b", "+-y", false);  // no blank: a plain text
  EXPECT_STREQ(*find_spec("vx_test_b", 9)->holder, "+-y");

  // Lengths are compared first: "asm" is not "asm_final".
  spec_entry *a = find_spec("asm_final", 3);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->name, "asm");
  EXPECT_EQ(find_spec("no_such_spec", 12), nullptr);
}

TEST(NamedSpecsDeathTest, UnknownHolderIsAnInternalFault) {
  // The address of this pointer belongs to no entry in the spec list, and set_static_spec looks
  // entries up by the address of their holder.
  static const char *not_a_spec = "x";
  EXPECT_DEATH(set_static_spec(&not_a_spec, "y", false), "set_static_spec");
}

}  // namespace

namespace {

// These run in a child so that the list they build stays their own.
TEST(NamedSpecsDeathTest, VerboseLoadSaysWhereTheSpecsComeFrom) {
  // An empty list forces a fresh load. The child can report back through its exit status, where 3
  // means that the extra spec is missing, and through its error output, which must be the one line
  // and nothing more.
  EXPECT_EXIT(
      {
        specs = nullptr;
        verbose_flag = true;
        load_builtin_specs();
        exit(find_spec("asm_cpu_spec", 12) ? 0 : 3);
      },
      testing::ExitedWithCode(0), "^Using built-in specs\\.\n$");
}

TEST(NamedSpecsDeathTest, DefiningFirstLeavesTheExtraSpecsOut) {
  // A definition made while the list is empty brings in the standard specs, so asm is found, but
  // not the extra ones such as asm_cpu_spec. The new spec stands at the head of the list. Code
  // that needs the extra specs therefore has to call load_builtin_specs before it defines
  // anything.
  EXPECT_EXIT(
      {
        specs = nullptr;
        define_spec("mine", "x", true);
        bool ok = find_spec("asm_cpu_spec", 12) == nullptr &&
                  find_spec("asm", 3) != nullptr &&
                  strcmp(specs->name, "mine") == 0;
        exit(ok ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
