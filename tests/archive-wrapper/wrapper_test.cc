// vexel-ar, vexel-nm and vexel-ranlib as their users meet them: installed in
// the tree, they run Debian's ARM binary tools with our plug-in on objects
// that the installed driver compiled, and the archive links into a program
// that runs under qemu.  Stand-in tools in -B directories show the exact
// words a tool gets, the search order, and how exit statuses and signals
// come back.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Words = std::vector<std::string>;

const std::string stage = STAGE_DIR;
const std::string bin = stage + "/usr/bin/";
const std::string machine = "armv7-sorvik-linux-musleabihf";
const std::string installed_plugin =
    stage + "/usr/bin/../libexec/vexel/" + machine + "/13.3.0/liblto_relay.so";
const std::string usage = "Usage: vexel-ar [-B prefix] ar arguments ...\n";
// The driver that makes the objects and programs the wrappers work on
// (the host's, when the wrappers are the target's).
#ifndef COMPILER_STAGE_DIR
#define COMPILER_STAGE_DIR STAGE_DIR
#endif
const std::string compiler = std::string(COMPILER_STAGE_DIR) + "/usr/bin/vexel";
// How the wrappers are started: WRAPPER_LAUNCHER, when the build gives one,
// holds the blank-separated words in front of the program (the target's
// files run under qemu-arm).
#ifndef WRAPPER_LAUNCHER
#define WRAPPER_LAUNCHER ""
#endif

// A stand-in tool: writes its zeroth argument and its arguments, one a line,
// to $TOOL_LOG, then ends as $TOOL_END says (an exit status, or "kill SIG").
const char stand_in_tool[] =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$0\" \"$@\" > \"$TOOL_LOG\"\n"
    "case \"$TOOL_END\" in\n"
    "  kill*) kill -s \"${TOOL_END#kill }\" $$ ;;\n"
    "esac\n"
    "exit \"${TOOL_END:-0}\"\n";

Words lines_of(const std::string &text) {
  Words words;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    words.push_back(line);
  return words;
}

std::string join(const Words &words) {
  std::string s;
  for (const auto &w : words)
    s += "[" + w + "]";
  return s;
}

class ArchiveWrapper : public ::testing::Test {
protected:
  // Runs PROGRAM (a path) with ARGS in the test directory.
  testkit::RunResult run(const std::string &program, const Words &args,
                         testkit::RunOptions o = {}) {
    Words argv;
    std::istringstream launcher(WRAPPER_LAUNCHER);
    for (std::string word; launcher >> word;)
      argv.push_back(word);
    return run_host(program, args, std::move(o), std::move(argv));
  }
  // Runs a program of the machine itself (never under the launcher).
  testkit::RunResult run_host(const std::string &program, const Words &args,
                              testkit::RunOptions o = {}, Words argv = {}) {
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    if (o.cwd.empty())
      o.cwd = dir.path();
    o.env["TOOL_LOG"] = log;
    return testkit::run_program(argv, o);
  }

  // A directory holding stand-in tools (and optionally a plug-in file).
  std::string tool_dir(const std::string &name, bool with_plugin = true) {
    std::string d = dir / name;
    mkdir(d.c_str(), 0755);
    for (const char *tool : {"ar", "nm", "ranlib"})
      testkit::write_file(d + "/" + tool, stand_in_tool, 0755);
    if (with_plugin)
      testkit::write_file(d + "/liblto_relay.so", "", 0644);
    return d;
  }

  // A copy of a wrapper in a directory with no installation tree around it.
  std::string lone_copy(const std::string &wrapper) {
    std::string d = dir / "lone";
    mkdir(d.c_str(), 0755);
    std::string copy = d + "/" + wrapper;
    testkit::write_file(copy, testkit::read_file(bin + wrapper), 0755);
    return copy;
  }

  Words tool_words() { return lines_of(testkit::read_file(log)); }

  void compile(const std::string &source, const std::string &object) {
    auto r = run_host(compiler, {"-c", source, "-o", object});
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  }

  testkit::TempDir dir;
  std::string log = dir / "tool.log";
};

// The whole road with the real tools: objects from the installed driver, an
// archive, its listing and index, and a program linked against it.
TEST_F(ArchiveWrapper, ArchivesListsIndexesAndLinksWithTheRealTools) {
  testkit::write_file(dir / "scale.c",
                      "double scale(double x) { return 2.0 * x; }\n");
  compile(std::string(SAMPLE_DIR) + "/average.c", "average.o");
  compile("scale.c", "scale.o");

  struct Case {
    const char *what;
    Words ar_args;
  };
  const Case cases[] = {
      {"key letters with a dash", {"-rcS", "libx.a", "average.o", "scale.o"}},
      {"key letters without a dash", {"rcS", "libx.a", "average.o", "scale.o"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    unlink((dir / "libx.a").c_str());
    auto r = run(bin + "vexel-ar", c.ar_args);
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_EQ(r.err, "");

    auto members = run(bin + "vexel-ar", {"t", "libx.a"});
    EXPECT_EQ(members.out, "average.o\nscale.o\n") << members.err;

    auto listing = run(bin + "vexel-nm", {"libx.a"});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(listing.out.find("average.o:\n00000000 T average\n"),
              std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find("scale.o:\n00000000 T scale\n"),
              std::string::npos) << listing.out;

    // "S" left the index out; ranlib puts it in.
    auto index = run(bin + "vexel-nm", {"--print-armap", "libx.a"});
    EXPECT_EQ(index.out.find("Archive index:"), std::string::npos);
    auto ranlib = run(bin + "vexel-ranlib", {"libx.a"});
    ASSERT_TRUE(ranlib.exited && ranlib.status == 0) << ranlib.err;
    index = run(bin + "vexel-nm", {"--print-armap", "libx.a"});
    EXPECT_NE(index.out.find("Archive index:\naverage in average.o\n"
                             "scale in scale.o\n"),
              std::string::npos) << index.out;
  }

  auto link = run_host(compiler, {std::string(SAMPLE_DIR) + "/hello.c", "-L.",
                                  "-lx", "-o", "hello"});
  ASSERT_TRUE(link.exited && link.status == 0) << link.err;
  auto program =
      run_host("/usr/bin/qemu-arm-static", {"-L", stage, dir / "hello"});
  EXPECT_EQ(program.status, 28) << program.err;
  EXPECT_EQ(program.out, "Hello from Pelmora on armv7-a!\n"
                         "mean of 4 readings: 2.8750\n"
                         "arguments: 0\n");
}

// The tool gets its own path, "--plugin" and the plug-in's path, then the
// user's words; the first -B is the wrapper's, and only vexel-ar adds a dash.
TEST_F(ArchiveWrapper, GivesTheToolThePluginAndTheUserWords) {
  std::string tools = tool_dir("tools");
  std::string bare = tool_dir("bare", false);
  tool_dir("d");  // a one-letter directory, named relative to the cwd
  struct Case {
    const char *wrapper;
    Words args;
    Words expected;  // "T/" stands for the tools directory, "P" the plug-in
  };
  const Case cases[] = {
      {"vexel-ar", {"-B", tools, "rcs", "lib.a", "x.o"},
       {"T/ar", "--plugin", "T/liblto_relay.so", "-rcs", "lib.a", "x.o"}},
      {"vexel-ar", {"-B" + tools, "-rcs", "lib.a"},
       {"T/ar", "--plugin", "T/liblto_relay.so", "-rcs", "lib.a"}},
      {"vexel-ar", {"-B" + tools + "/", "t", "lib.a"},
       {"T/ar", "--plugin", "T/liblto_relay.so", "-t", "lib.a"}},
      {"vexel-ar", {"-B", tools, ""},
       {"T/ar", "--plugin", "T/liblto_relay.so", "-"}},
      {"vexel-ar", {"-B", tools}, {"T/ar", "--plugin", "T/liblto_relay.so"}},
      {"vexel-nm", {"-B", tools, "rcs", "-B", "/elsewhere", "lib.a"},
       {"T/nm", "--plugin", "T/liblto_relay.so", "rcs", "-B", "/elsewhere",
        "lib.a"}},
      {"vexel-ranlib", {"lib.a", "-B", tools},
       {"T/ranlib", "--plugin", "T/liblto_relay.so", "lib.a"}},
      // Without a plug-in there, the tree's own is taken.
      {"vexel-nm", {"-B", bare, "x.o"},
       {bare + "/nm", "--plugin", installed_plugin, "x.o"}},
      {"vexel-ar", {"-Bd", "q", "lib.a"},
       {"d/ar", "--plugin", "d/liblto_relay.so", "-q", "lib.a"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.wrapper) + " " + join(c.args));
    unlink(log.c_str());
    auto r = run(bin + c.wrapper, c.args);
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_EQ(r.err, "");
    Words expected;
    for (auto w : c.expected) {
      if (w.compare(0, 2, "T/") == 0)
        w = tools + w.substr(1);
      expected.push_back(w);
    }
    EXPECT_EQ(join(tool_words()), join(expected));
  }
}

// Where the tool and the plug-in are looked for, in order: the -B
// directory, the target's tool directory and the version directory of the
// tree (moved by VEXEL_EXEC_PREFIX), then PATH for the tool.
TEST_F(ArchiveWrapper, FindsToolAndPluginInSearchOrder) {
  std::string tools = tool_dir("tools");
  std::string path_tools = tool_dir("path-tools", false);
  std::string empty = dir / "empty";
  mkdir(empty.c_str(), 0755);
  std::string lone_nm = lone_copy("vexel-nm");
  // Things that are not usable tools are passed over.
  std::string odd = dir / "odd";
  mkdir(odd.c_str(), 0755);
  mkdir((odd + "/nm").c_str(), 0755);
  testkit::write_file(odd + "/liblto_relay.so", "", 0644);
  std::string plain = dir / "plain";
  mkdir(plain.c_str(), 0755);
  testkit::write_file(plain + "/nm", stand_in_tool, 0644);
  testkit::write_file(plain + "/liblto_relay.so", "", 0644);
  // A tree of stand-ins for VEXEL_EXEC_PREFIX to point at.
  std::string fake = dir / "fake";
  const std::string version_path = "/" + machine + "/13.3.0";
  testkit::run_program({"mkdir", "-p", fake + "/usr/bin",
                        fake + "/usr/lib/vexel" + version_path,
                        fake + "/usr/libexec/vexel" + version_path,
                        fake + "/usr/" + machine + "/bin"});
  testkit::write_file(fake + "/usr/" + machine + "/bin/nm", stand_in_tool, 0755);
  testkit::write_file(fake + "/usr/libexec/vexel" + version_path +
                          "/liblto_relay.so", "", 0644);

  struct Case {
    const char *what;
    std::string program;
    Words args;
    std::map<std::string, std::string> env;
    bool unset_path;
    // The tool's and the plug-in's paths; none when the tree's real nm runs.
    Words expected;
  };
  // VEXEL_EXEC_PREFIX followed by the program's name stands for the
  // program's own path, so it names the directory in place of usr/bin/.
  const std::string fake_lib = fake + "/usr/bin/../lib/vexel" + version_path;
  const Case cases[] = {
      {"-B before the tree", bin + "vexel-nm", {"-B", tools}, {}, false,
       {tools + "/nm", tools + "/liblto_relay.so"}},
      {"the tree before PATH", bin + "vexel-nm", {}, {{"PATH", path_tools}},
       false, {}},
      {"the tree without PATH", bin + "vexel-nm", {}, {}, true, {}},
      {"PATH when the tree has no tool", lone_nm, {"-B", odd},
       {{"PATH", path_tools}}, false,
       {path_tools + "/nm", odd + "/liblto_relay.so"}},
      {"a file without execute permission is no tool", lone_nm, {"-B", plain},
       {{"PATH", path_tools}}, false,
       {path_tools + "/nm", plain + "/liblto_relay.so"}},
      {"an empty PATH element is the working directory", lone_nm, {"-B", odd},
       {{"PATH", empty + "::"}}, false, {"./nm", odd + "/liblto_relay.so"}},
      {"an empty -B directory is the working directory", lone_nm, {"-B", ""},
       {}, false, {"./nm", "./liblto_relay.so"}},
      {"VEXEL_EXEC_PREFIX names the tree", lone_nm, {},
       {{"VEXEL_EXEC_PREFIX", fake + "/usr/bin/"}}, true,
       {fake_lib + "/../../../../" + machine + "/bin/nm",
        fake + "/usr/bin/../libexec/vexel" + version_path +
            "/liblto_relay.so"}},
      {"VEXEL_EXEC_PREFIX names the installed tree", lone_nm, {},
       {{"VEXEL_EXEC_PREFIX", stage + "/usr/bin/"}}, true, {}},
      {"VEXEL_EXEC_PREFIX before the program's own place", bin + "vexel-nm",
       {}, {{"VEXEL_EXEC_PREFIX", fake + "/usr/bin/"}}, false,
       {fake_lib + "/../../../../" + machine + "/bin/nm",
        fake + "/usr/bin/../libexec/vexel" + version_path +
            "/liblto_relay.so"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    unlink(log.c_str());
    testkit::RunOptions o;
    o.env = c.env;
    if (c.unset_path)
      o.unset = {"PATH"};
    // For the "./" cases the working directory holds stand-in tools.
    if (!c.expected.empty() && c.expected[0].compare(0, 2, "./") == 0)
      o.cwd = tools;
    Words args = c.args;
    args.push_back("-V");
    auto r = run(c.program, args, o);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    if (c.expected.empty()) {
      EXPECT_NE(r.out.find("GNU nm"), std::string::npos) << r.out;
      EXPECT_FALSE(testkit::file_exists(log)) << "a stand-in ran";
      continue;
    }
    Words got = tool_words();
    ASSERT_EQ(got.size(), 4u) << join(got);
    EXPECT_EQ(join({got[0], got[1], got[2], got[3]}),
              join({c.expected[0], "--plugin", c.expected[1], "-V"}));
  }
}

TEST_F(ArchiveWrapper, ReportsWhatItCannotFindOrRun) {
  std::string lone_ar = lone_copy("vexel-ar");
  std::string lone_ranlib = lone_copy("vexel-ranlib");
  std::string plugin_only = dir / "plugin-only";
  mkdir(plugin_only.c_str(), 0755);
  testkit::write_file(plugin_only + "/liblto_relay.so", "", 0644);
  std::string broken = dir / "broken";
  mkdir(broken.c_str(), 0755);
  testkit::write_file(broken + "/liblto_relay.so", "", 0644);
  testkit::write_file(broken + "/ar", "#!/nonexistent/interpreter\n", 0755);
  std::string empty = dir / "empty";
  mkdir(empty.c_str(), 0755);

  struct Case {
    const char *what;
    std::string program;
    Words args;
    std::string err;
    bool unset_path = false;
  };
  const Case cases[] = {
      {"no plug-in", lone_ar, {"rcs", "lib.a"},
       lone_ar + ": Cannot find plugin 'liblto_relay.so'\n"},
      {"no tool", lone_ranlib, {"-B", plugin_only, "lib.a"},
       lone_ranlib + ": Cannot find binary 'ranlib'\n"},
      {"no tool and no PATH", lone_ranlib, {"-B", plugin_only, "lib.a"},
       lone_ranlib + ": Cannot find binary 'ranlib'\n", true},
      {"a tool that cannot be started", lone_ar, {"-B" + broken, "t"},
       "Error running " + broken + "/ar: execvp\n"},
      {"-B without its directory (ar)", bin + "vexel-ar", {"t", "-B"}, usage},
      {"-B without its directory (nm)", bin + "vexel-nm", {"-B"}, usage},
      {"-B without its directory (ranlib)", bin + "vexel-ranlib", {"x", "-B"},
       usage},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    testkit::RunOptions o;
    if (c.unset_path)
      o.unset = {"PATH"};
    else
      o.env["PATH"] = empty;
    auto r = run(c.program, c.args, o);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

// The tool's own exit status comes back; a tool killed by a signal is a
// failure (status 1) with the signal named.
TEST_F(ArchiveWrapper, PassesOnTheToolsEnding) {
  std::string tools = tool_dir("tools");
  struct Case {
    const char *tool_end;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"0", 0, ""},
      {"3", 3, ""},
      {"255", 255, ""},
      {"kill KILL", 1, tools + "/ar terminated with signal 9 [Killed]\n"},
      {"kill TERM", 1, tools + "/ar terminated with signal 15 [Terminated]\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tool_end);
    testkit::RunOptions o;
    o.env["TOOL_END"] = c.tool_end;
    auto r = run(bin + "vexel-ar", {"-B", tools, "t", "lib.a"}, o);
    ASSERT_TRUE(r.exited) << "killed by " << r.term_signal;
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
