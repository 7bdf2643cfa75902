// Every option spelling vexcomp decodes, and every "no-" form, through
// `vexel -c`: each is mapped onto clang, dropped, or refused in our own
// words, so clang never speaks about the command line.  A stand-in "clang"
// first on PATH runs the real one and keeps whatever it writes to its error
// stream, which the walk must leave empty.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "vexcomp/staged_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace {

using vexcomp_test::vexel;

std::vector<std::vector<std::string>> read_walk() {
  std::vector<std::vector<std::string>> forms;
  std::ifstream in(CLANG_WALK);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> words;
    std::stringstream s(line);
    std::string w;
    while (std::getline(s, w, '\t'))
      words.push_back(w);
    if (!words.empty())
      forms.push_back(words);
  }
  return forms;
}

class OptionWalk : public ::testing::Test {
protected:
  void SetUp() override {
    auto real = testkit::run_program({"sh", "-c", "command -v clang"});
    ASSERT_EQ(real.status, 0);
    std::string clang = real.out.substr(0, real.out.find('\n'));
    testkit::run_program({"mkdir", dir / "bin"});
    // The stand-in keeps clang's messages, each under the command that
    // produced them, and passes them on unchanged.
    testkit::write_file(
        dir / "bin/clang",
        "#!/bin/sh\n"
        "t=$(mktemp)\n" +
            clang + " \"$@\" 2>\"$t\"\nst=$?\n"
                    "if [ -s \"$t\" ]; then { echo \"clang $*\"; cat \"$t\"; } "
                    ">>'" +
            (dir / "clang.log") +
            "'; fi\n"
            "cat \"$t\" >&2\nrm -f \"$t\"\nexit $st\n",
        0755);
  }

  // Runs `vexel -c u.c WORDS` in a directory of its own.
  testkit::RunResult compile(const std::vector<std::string> &words,
                             const std::string &where) {
    if (mkdir(where.c_str(), 0755) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot make " + where + ": " +
                               strerror(errno));
    testkit::write_file(where + "/u.c", "int walk_unit_value;\n");
    std::vector<std::string> args = {vexel, "-c", "u.c"};
    args.insert(args.end(), words.begin(), words.end());
    testkit::RunOptions o;
    o.cwd = where;
    o.env["TMPDIR"] = where;
    o.env["PATH"] = dir / "bin" + ":" + testkit::default_environment()["PATH"];
    return testkit::run_program(args, o);
  }

  testkit::TempDir dir;
};

TEST_F(OptionWalk, NoMessageComesFromClang) {
  auto forms = read_walk();
  ASSERT_GT(forms.size(), 1500u);
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::vector<std::string> faults;
  auto worker = [&](int id) {
    for (size_t i; (i = next++) < forms.size();) {
      // A directory of its own for each form, so that nothing one compile
      // leaves behind meets the next.
      std::string where =
          dir / ("w" + std::to_string(id) + "-" + std::to_string(i));
      auto r = compile(forms[i], where);
      testkit::remove_tree(where);
      std::string label;
      for (const auto &w : forms[i])
        label += " " + w;
      // vexcomp's internal errors and crashes are faults as well.
      if (!r.exited || r.err.find("internal compiler error") !=
                           std::string::npos) {
        std::lock_guard<std::mutex> g(lock);
        faults.push_back(label + ": " + r.err);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < 6; ++id)
    threads.emplace_back(worker, id);
  for (auto &t : threads)
    t.join();
  std::string log;
  if (testkit::file_exists(dir / "clang.log"))
    log = testkit::read_file(dir / "clang.log");
  EXPECT_EQ(log, "");
  for (const auto &f : faults)
    ADD_FAILURE() << f;
}

// The forms a user met: each compiles without a word from clang, or is
// refused by vexcomp itself.
TEST_F(OptionWalk, FormsUsersMet) {
  struct Case {
    std::vector<std::string> words;
    int status;
    const char *err;
  } cases[] = {
      {{"-fno-stack-limit"}, 0, ""},
      {{"-fcallgraph-info=su,da"}, 0, ""},
      {{"-fvar-tracking"}, 0,
       "vexcomp: warning: variable tracking requested, but useless unless "
       "producing debug info\n"},
      {{"-freorder-blocks-and-partition"}, 0, ""},
      {{"-Wframe-larger-than=16EiB"}, 0, ""},
      {{"-Wframe-larger-than=1KiB"}, 0, ""},
      {{"-Wno-frame-larger-than"}, 0, ""},
      {{"-fstack-check=bogus"}, 0,
       "vexcomp: warning: unknown stack check parameter 'bogus'\n"},
      {{"-fstack-check=no"}, 0, ""},
      {{"-fstack-check=specific"}, 1,
       "vexcomp: error: unsupported option '-fstack-check=specific'\n"},
      {{"-mfpu=auto"}, 0, ""},
      {{"-fcf-protection=none"}, 0, ""},
      {{"-fcf-protection=full"}, 1,
       "vexcomp: error: unsupported option '-fcf-protection=full'\n"},
      {{"-fdebug-prefix-map=/a=/b", "-g"}, 0, ""},
      // The struct-debug shorthands reach the parser of their language.
      {{"-femit-struct-debug-baseonly"}, 0, ""},
      {{"-femit-struct-debug-reduced"}, 0, ""},
      {{"-femit-struct-debug-detailed=dir:ord:sys"}, 0, ""},
      {{"-fno-emit-struct-debug-baseonly"}, 0, ""},
      {{"-fno-emit-struct-debug-reduced"}, 0, ""},
      {{"-femit-struct-debug-detailed=dir:bogus"}, 1,
       "vexcomp: error: argument 'bogus' to "
       "'-femit-struct-debug-detailed' not recognized\n"},
      {{"-femit-struct-debug-detailed=ind:any"}, 1,
       "vexcomp: error: '-femit-struct-debug-detailed=dir:...' must allow "
       "at least as much as '-femit-struct-debug-detailed=ind:...'\n"},
      // Build systems pass the "no-" forms of newer warnings everywhere.
      {{"-Wno-bogus-warning"}, 0, ""},
      {{"-Wbogus-warning"}, 1,
       "vexel: error: unrecognized command-line option '-Wbogus-warning'\n"},
      // The tab width: 1 to 100 is taken, other values are ignored quietly.
      {{"-ftabstop=101"}, 0, ""},
      {{"-ftabstop=0"}, 0, ""},
      {{"-ftabstop=257"}, 0, ""},
      {{"-ftabstop=4"}, 0, ""},
      // Other front ends' options that a C compile is given (by a build
      // that shares its flags) are left alone, as the driver leaves them.
      {{"-fno-rtti"}, 0, ""},
      {{"-std=c++17"}, 0, ""},
      {{"-fno-exceptions", "-fno-rtti", "-std=c++14"}, 0, ""},
  };
  for (const auto &c : cases) {
    std::string label;
    for (const auto &w : c.words)
      label += w + " ";
    SCOPED_TRACE(label);
    auto r = compile(c.words, dir / "one");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
  std::string log;
  if (testkit::file_exists(dir / "clang.log"))
    log = testkit::read_file(dir / "clang.log");
  EXPECT_EQ(log, "");
}

}  // namespace
