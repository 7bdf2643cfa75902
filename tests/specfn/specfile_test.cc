// Spec files read from real files: definitions, compiler rows, the link
// command, the commands of user files and the exact failure messages.
#include "harness.h"

#include "vexel/diagnostic.h"
#include "vexel/vexel-specfile.h"

#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace specfn_test;

namespace {

std::string spec_text(const char *name) {
  spec_entry *e = find_spec(name, strlen(name));
  return e ? *e->holder : "<none>";
}

// The lookup hook is a plain function that receives just a name, so the directory of the running
// test reaches it through this global. While it is empty, nothing is found.
std::string found_dir;
char *find_in_dir(const char *name) {
  std::string path = found_dir + "/" + name;
  if (found_dir.empty() || access(path.c_str(), R_OK) != 0)
    return nullptr;
  // A heap copy, because path ends with this function; it belongs to the caller.
  return strdup(path.c_str());
}

class SpecFile : public testing::Test {
protected:
  void SetUp() override {
    reset_environment();
    found_dir = dir_.path();
    specfn_env.find_startfile = find_in_dir;
  }
  void TearDown() override { found_dir.clear(); }

  // Returns the full path as a temporary that lives until the end of the full expression, so
  // c_str() on it stays valid during the read_spec_file call it is passed to.
  std::string write(const std::string &name, const std::string &text) {
    testkit::write_file(dir_ / name, text);
    return dir_ / name;
  }

  testkit::TempDir dir_;
};

TEST_F(SpecFile, DefinitionsReplaceAndAppend) {
  // The last argument marks the definitions as the user's. A text that starts with "+" and a blank
  // is appended with that blank, so "first" and "+ -lfoo" give "first -lfoo".
  read_spec_file(write("a.specs", "*sf_one:\n-DX\n\n*sf_two:\nfirst\n\n"
                                  "*sf_two:\n+ -lfoo\n")
                     .c_str(),
                 false, true);
  EXPECT_EQ(spec_text("sf_one"), "-DX");
  EXPECT_EQ(spec_text("sf_two"), "first -lfoo");
  EXPECT_TRUE(find_spec("sf_one", 6)->user_defined);
}

TEST_F(SpecFile, WindowsLineEndsParseLikePlainOnes) {
  // A lone carriage return ends a line too, as the sf_cr part shows.
  read_spec_file(write("crlf.specs", "# comment\r\n*sf_crlf:\r\n-a \\\r\n-b\r\n"
                                     "\r\n*sf_cr:\r-c\r")
                     .c_str(),
                 false, false);
  EXPECT_EQ(spec_text("sf_crlf"), "-a -b");
  EXPECT_EQ(spec_text("sf_cr"), "-c");
}

TEST_F(SpecFile, TextIsCleanedOfContinuationsAndComments) {
  // A continuation backslash goes together with its line end while the blank before it stays,
  // giving "-a -b". A comment is cut from "#" to the end of its line but the newline is kept,
  // hence the blank and the newline inside the second text.
  read_spec_file(write("c.specs", "# leading comment\n*sf_join:\n-a \\\n-b\n\n"
                                  "# between\n*sf_cut:\n-x # gone\n-y\n")
                     .c_str(),
                 false, false);
  EXPECT_EQ(spec_text("sf_join"), "-a -b");
  EXPECT_EQ(spec_text("sf_cut"), "-x \n-y");
}

TEST_F(SpecFile, SuffixRowsAndTheLinkCommand) {
  const char *old_link = link_command_spec;
  read_spec_file(write("rows.specs", ".zz:\nzzcomp %i\n\n*link_command:\nmylink %o\n")
                     .c_str(),
                 false, false);
  const compiler_entry *row = find_compiler_for_input("a.zz", 4, nullptr);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->spec, "zzcomp %i");
  EXPECT_STREQ(link_command_spec, "mylink %o");

  // A row for an existing suffix wins over the built-in one.
  read_spec_file(write("c.specs", ".c:\nmycc %i\n").c_str(), false, false);
  EXPECT_STREQ(find_compiler_for_input("x.c", 3, nullptr)->spec, "mycc %i");
  // The table and the link command are global, so both are put back for later tests.
  copy_builtin_compiler_table();
  link_command_spec = old_link;
}

TEST_F(SpecFile, RowsAddedLaterKeepTheInputsRows) {
  // An include from the link command may add rows after the inputs found
  // theirs; the inputs keep pointing at their rows.
  set_input("a.c");
  input_file_entry *in = driver_state.infiles;
  in->incompiler = find_compiler_for_input("a.c", 3, nullptr);
  driver_state.input_file_compiler = in->incompiler;
  std::string text;
  // Enough rows that the table has to grow and may move. A pointer left over from before the move
  // would differ from the fresh lookup below.
  for (int i = 0; i < 200; ++i)
    text += ".s" + std::to_string(i) + ":\nx\n\n";
  read_spec_file(write("many.specs", text).c_str(), false, false);
  EXPECT_EQ(in->incompiler, find_compiler_for_input("a.c", 3, nullptr));
  EXPECT_EQ(driver_state.input_file_compiler, in->incompiler);
  EXPECT_STREQ(in->incompiler->suffix, "@c");
  copy_builtin_compiler_table();
  // The table has been rebuilt once more, so the pointers into the previous one are dropped.
  in->incompiler = nullptr;
  driver_state.input_file_compiler = nullptr;
}

TEST_F(SpecFile, RenameKeepsTheOldText) {
  define_spec("sf_cpp", "-DOLD", false);
  // The rename has to come first: it keeps -DOLD reachable under the new name before the
  // definition replaces the text of sf_cpp. The reference then resolves to the old text and not to
  // sf_cpp itself.
  read_spec_file(write("r.specs", "%rename sf_cpp sf_old_cpp\n"
                                  "*sf_cpp:\n%(sf_old_cpp) -DY\n")
                     .c_str(),
                 false, false);
  EXPECT_EQ(spec_text("sf_old_cpp"), "-DOLD");
  EXPECT_EQ(spec_text("sf_cpp"), "%(sf_old_cpp) -DY");
  set_switches({});
  EXPECT_EQ(expand("%(sf_cpp)"), (Words{"-DOLD", "-DY"}));
}

TEST_F(SpecFile, IncludeReadsFromTheStartFilePrefixes) {
  write("inc.specs", "*sf_included:\nyes\n");
  read_spec_file(write("top.specs", "%include <inc.specs>\n"
                                    "%include_noerr <missing.specs>\n")
                     .c_str(),
                 false, false);
  EXPECT_EQ(spec_text("sf_included"), "yes");

  // The spec function reads the same way.
  write("fn.specs", "*sf_from_function:\nfn\n");
  set_switches({});
  // The function yields no words; what counts is the spec it defines on the way.
  EXPECT_EQ(expand("%:include(fn.specs)"), Words{});
  EXPECT_EQ(spec_text("sf_from_function"), "fn");
}

TEST_F(SpecFile, MainFileTakesNoCommands) {
  // In the installation's file a "%" line is a definition attempt.
  write("x", "*sf_x:\nx\n");
  std::string path = write("main.specs", "%include <x>\n");
  // The count is the length of "%include <x>", 8 + 1 + 3 = 12: the line was taken as a name and
  // ended without a colon.
  EXPECT_EXIT(read_spec_file(path.c_str(), true, false),
              testing::ExitedWithCode(1),
              "specs file malformed after 12 characters");
  // With a colon the same kind of line is accepted, and as its name has no leading "*" it becomes
  // a compiler row behind the built-in ones.
  read_spec_file(write("main2.specs", "%weird: text\n").c_str(), true, false);
  std::vector<compiler_entry> added(compilers + BUILTIN_COMPILER_COUNT,
                                    compilers + n_compilers);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_STREQ(added[0].suffix, "%weird");
  copy_builtin_compiler_table();
}

TEST_F(SpecFile, MalformedFilesAreFatal) {
  // The counts are offsets into the file's text. In "%rename cpp new extra" the second name ends
  // at 7 + 1 + 3 + 1 + 3 = 15, where the line should have ended; in "*sf_a" without a colon the
  // name ends at 5.
  struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"%include\n", "specs unknown % command after 0 characters"},
      {"%include <x\n", "specs %include syntax malformed after 9 characters"},
      {"%include x>\n", "specs %include syntax malformed after 9 characters"},
      {"%rename\n", "specs unknown % command after 0 characters"},
      {"%rename sf_nothing new\n",
       "specs sf_nothing spec was not found to be renamed"},
      {"%rename cpp lib\n",
       "attempt to rename spec 'cpp' to already defined spec 'lib'"},
      {"%rename 1cpp x\n", "specs %rename syntax malformed after 8 characters"},
      {"%rename cpp new extra\n",
       "specs %rename syntax malformed after 15 characters"},
      {"%frobnicate\n", "specs unknown % command after 0 characters"},
      {"*sf_a\nno colon\n", "specs file malformed after 5 characters"},
      {"*sf_a:\n-x\n\n\nafter\n", "specs file malformed after 10 characters"},
      {"*sf_a:x", "specs file malformed after 6 characters"},
      {"*sf_a:", "specs file malformed after 6 characters"},
  };
  int n = 0;
  for (const auto &c : cases) {
    std::string path = write("bad" + std::to_string(n++), c.text);
    // Each file is read in a child process, so whatever it defined or renamed before failing does
    // not reach the next case.
    EXPECT_EXIT(read_spec_file(path.c_str(), false, false),
                testing::ExitedWithCode(1), c.message)
        << c.text;
  }
  // Set up as the driver does before it reads specs, so that nothing
  // between the failed open and the report touches errno.
  diagnostic_state_init(global_diagnostic_state, 0);
  EXPECT_EXIT(read_spec_file((dir_ / "absent").c_str(), false, false),
              testing::ExitedWithCode(1),
              "cannot read spec file '.*absent': No such file");
  // The hook finds no such file, so the message gives the name as written, without a directory.
  EXPECT_EXIT(read_spec_file(write("inc", "%include <absent.specs>\n").c_str(),
                             false, false),
              testing::ExitedWithCode(1),
              "cannot read spec file 'absent.specs'");
}

TEST_F(SpecFile, CommentOnTheLastLineWithoutNewline) {
  read_spec_file(write("tail.specs", "*sf_tail:\nt\n\n# end").c_str(), false,
                 false);
  EXPECT_EQ(spec_text("sf_tail"), "t");
}

TEST_F(SpecFile, VerboseReportsReadsAndRenames) {
  define_spec("sf_v", "v", false);
  std::string path = write("v.specs", "%rename sf_v sf_v2\n"
                                      "%include_noerr <nowhere.specs>\n");
  verbose_flag = true;
  testing::internal::CaptureStderr();
  read_spec_file(path.c_str(), false, false);
  std::string err = testing::internal::GetCapturedStderr();
  verbose_flag = false;
  // %include_noerr lets the read go on without the file, yet in verbose mode the miss is still
  // mentioned.
  EXPECT_EQ(err, "Reading specs from " + path +
                     "\nrename spec sf_v to sf_v2\n"
                     "could not find specs file nowhere.specs\n");
}

}  // namespace
