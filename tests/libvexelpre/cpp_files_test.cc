// Include search, stacking and once-only files, and dependency rules, run
// through the test client on real directory trees; the dependency record's
// quoting and wrapping through the library.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "libvexelpre/cpp-files.h"
#include "libvexelpre/line-map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Tree = std::vector<std::pair<std::string, std::string>>;

void make_tree(const testkit::TempDir &dir, const Tree &tree) {
  for (const auto &f : tree) {
    fs::path p = fs::path(dir.path()) / f.first;
    fs::create_directories(p.parent_path());
    testkit::write_file(p.string(), f.second);
  }
}

testkit::RunResult run_in(const testkit::TempDir &dir,
                          const std::vector<std::string> &options,
                          const std::string &file = "t.c") {
  std::vector<std::string> argv = {CPP_LEX_HARNESS};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(file);
  testkit::RunOptions run;
  run.env["LC_ALL"] = "C";
  run.cwd = dir.path();
  return testkit::run_program(argv, run);
}

// The names (NAME tokens) the run handed out, blank-separated.
std::string names(const std::string &out) {
  std::string r;
  size_t pos = 0;
  while ((pos = out.find(" NAME ", pos)) != std::string::npos) {
    pos += 6;
    size_t end = out.find_first_of(" \n", pos);
    if (!r.empty())
      r += ' ';
    r += out.substr(pos, end - pos);
  }
  return r;
}

// Where h.h is found: each directory holds an h.h naming its directory;
// the table says which directories exist, the include and the options.
TEST(CppFiles, SearchOrder) {
  struct Row {
    const char *label;
    std::vector<std::string> with_header;  // directories that hold h.h
    std::string include;
    std::vector<std::string> options;
    std::string expected;
  };
  const std::vector<std::string> chains = {"-iquote", "q",      "-I",
                                           "b",       "-isystem", "s",
                                           "-idirafter", "a"};
  std::vector<Row> rows = {
      {"quoted: the source's directory first", {".", "q", "b", "s", "a"},
       "\"h.h\"", chains, "from_dot"},
      {"quoted: then the quote chain", {"q", "b", "s", "a"}, "\"h.h\"", chains,
       "from_q"},
      {"quoted: then the bracket chain", {"b", "s", "a"}, "\"h.h\"", chains,
       "from_b"},
      {"quoted: system directories", {"s", "a"}, "\"h.h\"", chains, "from_s"},
      {"quoted: after directories last", {"a"}, "\"h.h\"", chains, "from_a"},
      {"angled: skips the source's and the quote directories",
       {".", "q", "b", "s", "a"}, "<h.h>", chains, "from_b"},
      {"angled: system before after", {".", "q", "s", "a"}, "<h.h>", chains,
       "from_s"},
      {"-I- leaves out the source's directory", {".", "q", "a"}, "\"h.h\"",
       {"-I-", "-iquote", "q", "-idirafter", "a"}, "from_q"},
  };
  for (const Row &row : rows) {
    testkit::TempDir dir;
    Tree tree = {{"t.c", "#include " + row.include + "\nint main;\n"}};
    for (const std::string &d : {"q", "b", "s", "a"})
      fs::create_directories(fs::path(dir.path()) / d);
    for (const std::string &d : row.with_header)
      tree.push_back({d + "/h.h", "int from_" +
                                      std::string(d == "." ? "dot" : d) +
                                      ";\n"});
    make_tree(dir, tree);
    testkit::RunResult r = run_in(dir, row.options);
    EXPECT_EQ(r.err, "") << row.label;
    EXPECT_EQ(names(r.out), "int " + row.expected + " int main") << row.label;
  }
}

// A header found in a system directory is a system header; one in a user
// directory is not (the sysp of the file-change lines).
TEST(CppFiles, SystemDirectoriesMarkSystemHeaders) {
  testkit::TempDir dir;
  make_tree(dir, {{"t.c", "#include <u.h>\n#include <s.h>\n"},
                  {"b/u.h", "int u;\n"},
                  {"s/s.h", "int s;\n"}});
  testkit::RunResult r = run_in(dir, {"-I", "b", "-isystem", "s"});
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("# file b/u.h line 1 sysp 0 reason 0\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("# file s/s.h line 1 sysp 1 reason 0\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("# file t.c line 2 sysp 0 reason 1\n"),
            std::string::npos);
}

// #include_next continues after the directory the current header was found
// in, through the rest of the chain.
TEST(CppFiles, IncludeNext) {
  testkit::TempDir dir;
  make_tree(dir, {{"t.c", "#include <n.h>\n"},
                  {"one/n.h", "int one;\n#include_next <n.h>\n"},
                  {"two/n.h", "int two;\n#include_next \"n.h\"\n"},
                  {"three/n.h", "int three;\n"}});
  testkit::RunResult r =
      run_in(dir, {"-I", "one", "-I", "two", "-isystem", "three"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(names(r.out), "int one int two int three");
}

// A directory named like the header is passed over.
TEST(CppFiles, DirectoryNamedLikeTheHeaderIsSkipped) {
  testkit::TempDir dir;
  make_tree(dir, {{"t.c", "#include <h.h>\n"},
                  {"one/h.h/x", ""},
                  {"two/h.h", "int two;\n"}});
  testkit::RunResult r = run_in(dir, {"-I", "one", "-I", "two"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(names(r.out), "int two");
}

// Once-only files: #pragma once, a guard, #import, and the same file under
// a second name (a symbolic link) with #pragma once.
TEST(CppFiles, OnceOnly) {
  struct Row {
    const char *label;
    Tree tree;
    std::string expected;
  };
  std::vector<Row> rows = {
      {"pragma once",
       {{"t.c", "#include \"o.h\"\n#include \"o.h\"\n#include \"./o.h\"\n"},
        {"o.h", "#pragma once\nint o;\n"}},
       "int o"},
      {"guard",
       {{"t.c", "#include \"g.h\"\n#include \"g.h\"\n"},
        {"g.h", "#ifndef G\n#define G\nint g;\n#endif\n"}},
       "int g"},
      {"guard undefined again",
       {{"t.c", "#include \"g.h\"\n#undef G\n#include \"g.h\"\n"},
        {"g.h", "#ifndef G\n#define G\nint g;\n#endif\n"}},
       "int g int g"},
      {"no guard: read twice",
       {{"t.c", "#include \"p.h\"\n#include \"p.h\"\n"}, {"p.h", "int p;\n"}},
       "int p int p"},
      {"import",
       {{"t.c", "#import \"i.h\"\n#import \"i.h\"\n#include \"i.h\"\n"},
        {"i.h", "int i;\n"}},
       "int i"},
      {"code after the guard's end: not a guard",
       {{"t.c", "#include \"h.h\"\n#include \"h.h\"\n"},
        {"h.h", "#ifndef H\n#define H\n#endif\nint h;\n"}},
       "int h int h"},
  };
  for (const Row &row : rows) {
    testkit::TempDir dir;
    make_tree(dir, row.tree);
    testkit::RunResult r = run_in(dir, {"-follow", "-fno-deprecated"});
    EXPECT_EQ(r.err, "") << row.label;
    EXPECT_EQ(names(r.out), row.expected) << row.label;
  }
  // The same contents under another path: a symbolic link and a copy with
  // the same time.
  testkit::TempDir dir;
  make_tree(dir, {{"t.c", "#include \"o.h\"\n#include \"l.h\"\n"},
                  {"o.h", "#pragma once\nint o;\n"}});
  ASSERT_EQ(symlink("o.h", (dir / "l.h").c_str()), 0);
  testkit::RunResult r = run_in(dir, {"-follow"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(names(r.out), "int o");
}

// Missing headers and their messages; -MG turns a missing header into a
// dependency.
TEST(CppFiles, MissingHeaders) {
  struct Row {
    const char *label;
    std::string source;
    std::vector<std::string> options;
    std::string err;
    int status;
  };
  std::vector<Row> rows = {
      {"quoted", "#include \"nope.h\"\nint x;\n", {"-follow"},
       "t.c:1:10: fatal error: nope.h: No such file or directory\n"
       "compilation terminated.\n",
       1},
      {"angled through the chain", "\n#include <sub/nope.h>\n", {"-I", "b"},
       "t.c:2:10: fatal error: sub/nope.h: No such file or directory\n"
       "compilation terminated.\n",
       1},
      {"angled without any chain", "#include <nope.h>\n", {"-follow"},
       "t.c:1:18: error: no include path in which to search for nope.h\n", 1},
      {"-MG: a dependency, no message", "#include \"gen.h\"\n",
       {"-M", "-MG", "-MF", "t.d"}, "", 0},
      {"-MM: a missing angled header only warns", "#include <nope.h>\n",
       {"-MM", "-I", "b"},
       "t.c:1:10: warning: nope.h: No such file or directory\n", 0},
  };
  for (const Row &row : rows) {
    testkit::TempDir dir;
    make_tree(dir, {{"t.c", row.source}});
    fs::create_directories(fs::path(dir.path()) / "b");
    testkit::RunResult r = run_in(dir, row.options);
    ASSERT_TRUE(r.exited) << row.label;
    EXPECT_EQ(r.err, row.err) << row.label;
    EXPECT_EQ(r.status, row.status) << row.label;
  }
  testkit::TempDir dir;
  make_tree(dir, {{"t.c", "#include \"gen.h\"\n"}});
  run_in(dir, {"-M", "-MG", "-MF", "t.d"});
  EXPECT_EQ(testkit::read_file(dir / "t.d"), "t.o: t.c gen.h\n");
}

// A header that includes itself stops at the depth limit with its message.
TEST(CppFiles, SelfInclusionHitsTheDepthLimit) {
  testkit::TempDir dir;
  make_tree(dir, {{"t.c", "#include \"self.h\"\n"},
                  {"self.h", "#include \"self.h\"\n"}});
  testkit::RunResult r = run_in(dir, {"-follow"});
  EXPECT_NE(r.err.find("self.h:1:18: error: #include nested depth 200 "
                       "exceeds maximum of 200 (use -fmax-include-depth=DEPTH "
                       "to increase the maximum)\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.status, 1);
}

// Header-name maps ("header.vexel") with -remap.
TEST(CppFiles, HeaderNameMaps) {
  testkit::TempDir dir;
  std::string abs = dir / "elsewhere/a.h";
  make_tree(dir, {{"t.c", "#include <sys/a.h>\n#include <b.h>\n"},
                  {"m/header.vexel", "  sys/a.h " + abs + "\nb.h c.h trailing\n"},
                  {"elsewhere/a.h", "int mapped_a;\n"},
                  {"m/c.h", "int mapped_c;\n"}});
  testkit::RunResult r = run_in(dir, {"-remap", "-I", "m"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(names(r.out), "int mapped_a int mapped_c");
}

// Command-line includes are read before the main file, from the working
// directory.
TEST(CppFiles, CommandLineInclude) {
  testkit::TempDir dir;
  make_tree(dir, {{"t.c", "int main;\n"}, {"pre.h", "int pre;\n"}});
  testkit::RunResult r = run_in(dir, {"-include", "pre.h"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(names(r.out), "int pre int main");
}

// Dependency rules written by the client, compared as text.
TEST(CppFiles, DependencyRules) {
  struct Row {
    const char *label;
    std::vector<std::string> options;
    std::string rules;
  };
  std::vector<Row> rows = {
      {"-M: user and system headers", {"-M"},
       "t.o: t.c u.h s/s.h\n"},
      {"-MM: user headers only", {"-MM"}, "t.o: t.c u.h\n"},
      {"-MD", {"-MD"}, "t.o: t.c u.h s/s.h\n"},
      {"-MMD -MP: phony targets for the headers", {"-MMD", "-MP"},
       "t.o: t.c u.h\nu.h:\n"},
      {"-MT as given, -MQ quoted; given targets come first",
       {"-M", "-MQ", "$a b.o", "-MT", "$x.o"}, "$x.o $$a\\ b.o: t.c u.h s/s.h\n"},
  };
  for (const Row &row : rows) {
    testkit::TempDir dir;
    make_tree(dir, {{"t.c", "#include \"u.h\"\n#include <s.h>\n#include \"u.h\"\n"},
                    {"u.h", "int u;\n"},
                    {"s/s.h", "int s;\n"}});
    std::vector<std::string> options = row.options;
    options.insert(options.end(), {"-isystem", "s", "-MF", "t.d"});
    testkit::RunResult r = run_in(dir, options);
    EXPECT_EQ(r.err, "") << row.label;
    EXPECT_EQ(testkit::read_file(dir / "t.d"), row.rules) << row.label;
  }
  // Names that need quoting, and wrapping at 72 columns.
  testkit::TempDir dir;
  std::string long_a(30, 'a'), long_b(30, 'b');
  make_tree(dir, {{"t.c", "#include \"has space.h\"\n#include \"" + long_a +
                              ".h\"\n#include \"" + long_b + ".h\"\n"},
                  {"has space.h", ""},
                  {long_a + ".h", ""},
                  {long_b + ".h", ""}});
  testkit::RunResult r = run_in(dir, {"-M", "-MF", "t.d"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testkit::read_file(dir / "t.d"),
            "t.o: t.c has\\ space.h " + long_a + ".h \\\n " + long_b + ".h\n");
}

// The sysroot's stdio.h with its includes followed: no message, the
// headers it pulls in as file changes, and its dependency rule.
TEST(CppFiles, SysrootStdio) {
  testkit::TempDir dir;
  // A short name for the sysroot keeps the rule's wrapping fixed.
  std::string inc = "sys";
  ASSERT_EQ(symlink(SYSROOT_INCLUDE, (dir / inc).c_str()), 0);
  make_tree(dir, {{"t.c", "#include <stdio.h>\n"}});
  testkit::RunResult r = run_in(dir, {"-pedantic", "-isystem", inc, "-M",
                                      "-MF", "t.d"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("# file " + inc + "/stdio.h line 1 sysp 1 reason 0\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("# file " + inc + "/features.h line 1 sysp 1"),
            std::string::npos);
  EXPECT_NE(r.out.find("# file " + inc + "/bits/alltypes.h line 1 sysp 1"),
            std::string::npos);
  EXPECT_NE(r.out.find("NAME printf"), std::string::npos);
  EXPECT_EQ(testkit::read_file(dir / "t.d"),
            "t.o: t.c sys/stdio.h sys/features.h sys/bits/alltypes.h\n");
  r = run_in(dir, {"-isystem", inc, "-MM", "-MF", "t.d"});
  EXPECT_EQ(testkit::read_file(dir / "t.d"), "t.o: t.c\n");
}

// The dependency record on its own: target order, default targets, vpath
// normalisation, make quoting, wrapping, and the saved list.
TEST(CppDeps, Record) {
  cpp_dependency_options opts{};
  auto rules = [&](dependency_record *d, unsigned max) {
    char *text = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&text, &len);
    deps_write_record(d, &opts, f, max);
    fclose(f);
    std::string s(text, len);
    free(text);
    return s;
  };
  dependency_record *d = deps_new();
  deps_add_target(d, "a.o", true);
  deps_add_target(d, "b.o", false);
  deps_add_target(d, "c.o", false);
  deps_add_dep(d, "x.h");
  EXPECT_EQ(rules(d, 0), "b.o c.o a.o: x.h\n");
  deps_free(d);

  struct Default {
    const char *source, *target;
  } defaults[] = {{"dir/x.y.c", "x.y.o"}, {"noext", "noext.o"}, {"", "-"}};
  for (const Default &c : defaults) {
    d = deps_new();
    deps_add_default_target(d, c.source);
    deps_add_dep(d, "h");
    EXPECT_EQ(rules(d, 0), std::string(c.target) + ": h\n") << c.source;
    deps_free(d);
  }

  d = deps_new();
  deps_add_target(d, "t", true);
  deps_add_vpath(d, "other:src");
  for (const char *dep : {"src/../a.h", "src/b.h", "././/c.h", "a b#$c",
                          "a\\ b"})
    deps_add_dep(d, dep);
  EXPECT_EQ(rules(d, 0), "t: src/../a.h b.h c.h a\\ b\\#$$c a\\\\\\ b\n");
  deps_free(d);

  // Wrapping: a maximum of 10 acts as 34.
  d = deps_new();
  deps_add_target(d, "t.o", true);
  for (const char *dep : {"aaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbb",
                          "cccccccccccccccc"})
    deps_add_dep(d, dep);
  EXPECT_EQ(rules(d, 40),
            "t.o: aaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbb \\\n cccccccccccccccc\n");
  EXPECT_EQ(rules(d, 10),
            "t.o: aaaaaaaaaaaaaaaa \\\n bbbbbbbbbbbbbbbb cccccccccccccccc\n");
  opts.phony_targets = true;
  EXPECT_EQ(rules(d, 0), "t.o: aaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbb "
                         "cccccccccccccccc\nbbbbbbbbbbbbbbbb:\ncccccccccccccccc:\n");

  // Saved and restored: every name but the own one comes back.
  char *text = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&text, &len);
  ASSERT_EQ(deps_save(d, f), 0);
  fclose(f);
  EXPECT_EQ(len, 4 + 3 * (4 + 16u));
  dependency_record *back = deps_new();
  f = fmemopen(text, len, "rb");
  EXPECT_EQ(deps_restore(back, f, "bbbbbbbbbbbbbbbb"), 0);
  fclose(f);
  ASSERT_EQ(deps_count(back), 2u);
  EXPECT_STREQ(deps_dep(back, 0), "aaaaaaaaaaaaaaaa");
  EXPECT_STREQ(deps_dep(back, 1), "cccccccccccccccc");
  // A length larger than the rest of the list fails before anything is
  // allocated for it.
  {
    unsigned char bad[12] = {1, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 'a', 'b', 'c', 'd'};
    f = fmemopen(bad, sizeof bad, "rb");
    dependency_record *none = deps_new();
    EXPECT_EQ(deps_restore(none, f, "x"), -1);
    EXPECT_EQ(deps_count(none), 0u);
    fclose(f);
    deps_free(none);
  }
  // A list cut short fails.
  f = fmemopen(text, len - 3, "rb");
  EXPECT_EQ(deps_restore(back, f, "x"), -1);
  fclose(f);
  free(text);
  deps_free(back);
  deps_free(d);
}

// Files in another character set are converted as they are read; a UTF-8
// byte-order mark is dropped.
TEST(CppFiles, ConvertedSources) {
  testkit::TempDir dir;
  make_tree(dir, {{"t.c", "#include \"l.h\"\n#include \"bom.h\"\n"},
                  {"l.h", "char *s = \"caf\xe9\";\n"},
                  {"bom.h", "\xef\xbb\xbfint after_mark;\n"}});
  testkit::RunResult r = run_in(dir, {"-follow", "-finput-charset=ISO-8859-1"});
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("STRING \"caf\xc3\xa9\""), std::string::npos) << r.out;
  // Read as ISO-8859-1 the mark is three characters, of which only the
  // first may stand in an identifier; read as UTF-8 it goes.
  EXPECT_NE(r.out.find("1:1 NAME \xc3\xaf BOL\n1:3 OTHER \xc2\xbb\n"
                       "1:5 OTHER \xc2\xbf\n1:7 NAME int\n"),
            std::string::npos);
  r = run_in(dir, {"-follow"}, "bom.h");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "1:1 NAME int BOL\n1:5 NAME after_mark WS\n1:15 OP ;\n"
                   "2:0 EOF BOL\n");
}

// The list of files a precompiled header is built from: one entry per
// stacked file, sorted, with the once-only flag; a list whose count the
// stream cannot hold is refused.
TEST(CppFiles, PrecompiledHeaderFileEntries) {
  testkit::TempDir dir;
  make_tree(dir, {{"t.c", "#include \"a.h\"\n#include \"b.h\"\n"},
                  {"a.h", "#pragma once\nint a;\n"},
                  {"b.h", "int b;\n"}});
  static line_map_set set;
  line_map_set_init(&set, BUILTINS_LOCATION);
  cpp_engine *engine = cpp_create_engine(CLK_GNUC17, nullptr, &set);
  cpp_apply_post_options(engine);
  std::string main = dir / "t.c";
  ASSERT_NE(cpp_read_main_file(engine, main.c_str(), false), nullptr);
  while (cpp_next_token(engine)->kind != CPP_EOF) {
  }
  char *text = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&text, &len);
  ASSERT_TRUE(cpp_save_file_entries(engine, f));
  fclose(f);
  cpp_destroy_engine(engine);
  // t.c, a.h and b.h were stacked.
  ASSERT_EQ(len, 8 + 3 * 32u);
  uint32_t count;
  memcpy(&count, text, 4);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(text[4], 1);
  int once = 0;
  for (unsigned i = 0; i < 3; i++) {
    once += text[8 + i * 32 + 24];
    if (i)
      EXPECT_LT(memcmp(text + 8 + (i - 1) * 32, text + 8 + i * 32, 32), 0);
  }
  EXPECT_EQ(once, 1);

  // Loaded again, the once-only entry keeps a copy of a.h out.
  testkit::write_file(dir / "t2.c", "#include \"c.h\"\nint end;\n");
  testkit::write_file(dir / "c.h", "#pragma once\nint a;\n");
  engine = cpp_create_engine(CLK_GNUC17, nullptr, &set);
  cpp_apply_post_options(engine);
  f = fmemopen(text, len, "rb");
  EXPECT_TRUE(cpp_read_file_entries(engine, f));
  fclose(f);
  std::string main2 = dir / "t2.c";
  ASSERT_NE(cpp_read_main_file(engine, main2.c_str(), false), nullptr);
  std::string seen;
  for (const preprocessing_token *t; (t = cpp_next_token(engine))->kind != CPP_EOF;)
    if (t->kind == CPP_NAME)
      seen += std::string((const char *)t->val.ident.node->spelling) + " ";
  EXPECT_EQ(seen, "int end ");
  cpp_destroy_engine(engine);

  // A count larger than the stream holds is refused.
  text[0] = 50;
  f = fmemopen(text, len, "rb");
  EXPECT_FALSE(cpp_read_file_entries(nullptr, f));
  fclose(f);
  free(text);
}

}  // namespace
