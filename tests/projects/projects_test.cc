// Two real C projects as a Pelmora user builds them: Lua 5.4 and zlib from
// Debian's source packages, compiled and linked by the installed vexel with
// the projects' own makefiles and configure script, then run under qemu-arm
// (Lua running scripts that exercise its interpreter, zlib's own example
// program and minigzip round trips).
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string stage = STAGE_DIR;
const std::string vexel = stage + "/usr/bin/vexel";
const std::string vexel_ar = stage + "/usr/bin/vexel-ar";
const std::string vexel_ranlib = stage + "/usr/bin/vexel-ranlib";
const std::string sources = PROJECT_SOURCES;
const std::string lua_scripts = LUA_SCRIPTS;

// The unpacked source tree of a Debian source package, or "" when the
// set-up could not fetch it.
std::string source_tree(const std::string &package) {
  if (!testkit::file_exists(sources + "/" + package + ".ready"))
    return "";
  return sources + "/" + package;
}

std::string no_sources(const std::string &package) {
  return "the " + package + " sources are not in " + sources +
         "; scripts/setup.sh fetches them with apt-get source, which needs "
         "access to deb.debian.org";
}

// Runs a build step in DIR; the driver's temporary files go there too.
testkit::RunResult build_step(const std::string &dir,
                              const std::vector<std::string> &argv,
                              std::map<std::string, std::string> env = {}) {
  testkit::RunOptions o;
  o.cwd = dir;
  o.env = std::move(env);
  o.env["TMPDIR"] = dir;
  o.timeout_seconds = 240;
  return testkit::run_program(argv, o);
}

// Runs a target program under qemu in DIR.
testkit::RunResult on_target(const std::string &dir,
                             std::vector<std::string> argv,
                             const std::string &input = "",
                             std::map<std::string, std::string> env = {}) {
  argv.insert(argv.begin(), {"qemu-arm-static", "-L", stage});
  testkit::RunOptions o;
  o.cwd = dir;
  o.env = std::move(env);
  o.stdin_data = input;
  o.timeout_seconds = 120;
  return testkit::run_program(argv, o);
}

void copy_tree(const std::string &from, const std::string &to) {
  auto r = testkit::run_program({"cp", "-a", from + "/.", to + "/"});
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(Lua, BuildsWithItsMakefileAndRunsScripts) {
  std::string src = source_tree("lua5.4");
  if (src.empty())
    GTEST_FAIL() << no_sources("lua5.4");
  testkit::TempDir dir;
  std::string lua = dir / "lua";
  testkit::run_program({"mkdir", lua});
  ASSERT_NO_FATAL_FAILURE(copy_tree(src, lua));
  // Debian's packaging replaces Lua's makefiles with a libtool build that
  // also needs a C++ compiler; Lua's users build with the upstream ones, so
  // that patch is taken back (the security fixes stay). The packaging also
  // generates the header naming the multiarch directory.
  auto unpatch = build_step(lua, {"patch", "-R", "-p1", "-i",
                                  "debian/patches/0001-build-system.patch"});
  ASSERT_EQ(unpatch.status, 0) << unpatch.out << unpatch.err;
  testkit::write_file(lua + "/src/lua5.4-deb-multiarch.h",
                      "#define DEB_HOST_MULTIARCH \"arm-linux-musleabihf\"\n");
  auto make =
      build_step(lua + "/src", {"make", "-j4", "CC=" + vexel + " -std=olvat99",
                                "AR=" + vexel_ar + " rcu",
                                "RANLIB=" + vexel_ranlib, "posix"});
  ASSERT_EQ(make.status, 0) << make.out << make.err;
  // Lua builds clean under its own -Wall -Wextra: warnings that clang keeps
  // out of macro expansions stay out when it compiles our preprocessed text.
  EXPECT_EQ((make.out + make.err).find("warning:"), std::string::npos)
      << make.err;
  std::string interpreter = lua + "/src/lua";
  std::string compiler = lua + "/src/luac";

  // Each script's whole standard output is compared with its .expected
  // file; a script that fails writes to standard error.
  std::string run = dir / "run";
  testkit::run_program({"mkdir", run});
  const char *scripts[] = {"closures", "coroutines", "strings", "format",
                           "tables",   "math",       "errors",  "io"};
  for (const char *name : scripts) {
    SCOPED_TRACE(name);
    std::string script = std::string(name) + ".lua";
    testkit::write_file(run + "/" + script,
                        testkit::read_file(lua_scripts + "/" + script));
    auto r = on_target(run, {interpreter, script}, "",
                       {{"LUA_TEST_VALUE", "from-test"}});
    EXPECT_TRUE(r.exited && r.status == 0) << r.status << " " << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              testkit::read_file(lua_scripts + "/" + name + ".expected"));
  }

  // luac's bytecode runs with the same results as the source.
  auto luac = on_target(run, {compiler, "-o", "closures.luac", "closures.lua"});
  ASSERT_EQ(luac.status, 0) << luac.err;
  auto bytecode = on_target(run, {interpreter, "closures.luac"});
  EXPECT_EQ(bytecode.status, 0) << bytecode.err;
  EXPECT_EQ(bytecode.out,
            testkit::read_file(lua_scripts + "/closures.expected"));

  // The stand-alone interpreter's failures: a syntax error, an uncaught
  // error with its traceback, an explicit exit status, a script from
  // standard input.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;
    std::string err_start;
  };
  const Case cases[] = {
      {{"-e", "x = = 1"},
       "",
       1,
       "",
       "(command line):1: unexpected symbol near '='\n"},
      {{"-e", "error('fatal')"},
       "",
       1,
       "",
       "(command line):1: fatal\nstack traceback:\n"},
      {{"-e", "os.exit(3)"}, "", 3, "", ""},
      {{"-"}, "print(#arg, ...)\n", 0, "0\n", ""},
      {{"-", "a", "b"}, "print(#arg, ...)\n", 0, "2\ta\tb\n", ""},
      {{"-v"},
       "",
       0,
       "Lua 5.4.4  Copyright (C) 1994-2022 Lua.org, PUC-Rio\n",
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    std::vector<std::string> argv = {interpreter};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = on_target(run, argv, c.input);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    // The interpreter names itself by the path it was started with.
    std::string err_start =
        c.err_start.empty() ? "" : interpreter + ": " + c.err_start;
    EXPECT_EQ(r.err.substr(0, err_start.size()), err_start) << r.err;
    if (err_start.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }
}

// Data for the round trips: text, bytes that do not compress, long runs of
// one byte and a short tail, so every kind of deflate block appears.
std::string round_trip_data(const std::string &text) {
  std::string data = text;
  uint32_t x = 12345;
  for (int i = 0; i < 100000; ++i) {
    x = x * 1103515245u + 12345u;
    data.push_back(static_cast<char>(x >> 24));
  }
  data.append(70000, 'a');
  data.append(3000, '\0');
  data.append("end of data\n");
  return data;
}

bool is_gzip(const std::string &s) {
  return s.size() > 18 && s.compare(0, 3, "\x1f\x8b\x08") == 0;
}

TEST(Zlib, ConfiguresBuildsAndRoundTrips) {
  std::string src = source_tree("zlib");
  if (src.empty())
    GTEST_FAIL() << no_sources("zlib");
  testkit::TempDir dir;
  std::string z = dir / "zlib";
  testkit::run_program({"mkdir", z});
  ASSERT_NO_FATAL_FAILURE(copy_tree(src, z));
  // zlib's configure knows only a few compilers by name; for any other it
  // wants the shared-library link command and -fPIC from the user, as its
  // documentation says. -MMD has every compile write its
  // dependency file as well.
  auto conf = build_step(
      z, {"./configure"},
      {{"CC", vexel},
       {"AR", vexel_ar},
       {"RANLIB", vexel_ranlib},
       {"CFLAGS", "-O2 -fPIC -MMD"},
       {"LDSHARED",
        vexel + " -shared -Wl,-soname,libz.so.1,--version-script,zlib.map"}});
  ASSERT_EQ(conf.status, 0) << conf.out << conf.err;
  EXPECT_EQ(conf.out.find("No shared library support"), std::string::npos)
      << conf.out;
  auto make = build_step(
      z, {"make", "-j4", "example", "minigzip", "examplesh", "minigzipsh"});
  ASSERT_EQ(make.status, 0) << make.out << make.err;
  EXPECT_EQ((make.out + make.err).find("warning:"), std::string::npos)
      << make.err;

  // The dependency files name the project's headers, not the system's.
  for (const char *object : {"adler32", "deflate", "example"}) {
    SCOPED_TRACE(object);
    std::string deps = testkit::read_file(z + "/" + object + ".d");
    EXPECT_EQ(deps.rfind(std::string(object) + ".o:", 0), 0u) << deps;
    EXPECT_NE(deps.find("zlib.h"), std::string::npos) << deps;
    EXPECT_NE(deps.find("zconf.h"), std::string::npos) << deps;
    EXPECT_EQ(deps.find("stdio.h"), std::string::npos) << deps;
    EXPECT_EQ(deps.find("/usr/include"), std::string::npos) << deps;
  }
  EXPECT_NE(testkit::read_file(z + "/deflate.d").find("deflate.h"),
            std::string::npos);

  // zlib's own test program, linked statically and against libz.so.1. The
  // compile flags say 32-bit uInt, uLong and pointers and a 64-bit off_t.
  const std::string example_output =
      "zlib version 1.2.13 = 0x12d0, compile flags = 0x95\n"
      "uncompress(): hello, hello!\n"
      "gzread(): hello, hello!\n"
      "gzgets() after gzseek:  hello!\n"
      "inflate(): hello, hello!\n"
      "large_inflate(): OK\n"
      "after inflateSync(): hello, hello!\n"
      "inflate with dictionary: hello, hello!\n";
  for (const char *program : {"example", "examplesh"}) {
    SCOPED_TRACE(program);
    auto r = on_target(z, {z + "/" + program}, "", {{"LD_LIBRARY_PATH", z}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, example_output);
  }
  auto needed = testkit::run_program({"readelf", "-d", z + "/examplesh"});
  EXPECT_NE(needed.out.find("Shared library: [libz.so.1]"), std::string::npos)
      << needed.out;

  // minigzip through standard input and output, with each strategy and a
  // few levels, then the decompressed bytes compared with the original.
  std::string data = round_trip_data(testkit::read_file(z + "/zlib.h") +
                                     testkit::read_file(z + "/deflate.c"));
  const std::vector<std::string> modes[] = {{},     {"-1"}, {"-9"},
                                            {"-f"}, {"-h"}, {"-r"}};
  for (const auto &mode : modes) {
    SCOPED_TRACE(mode.empty() ? "default" : mode[0]);
    std::vector<std::string> argv = {z + "/minigzip"};
    argv.insert(argv.end(), mode.begin(), mode.end());
    auto packed = on_target(z, argv, data);
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_TRUE(is_gzip(packed.out));
    EXPECT_LT(packed.out.size(), data.size());
    auto unpacked = on_target(z, {z + "/minigzipsh", "-d"}, packed.out,
                              {{"LD_LIBRARY_PATH", z}});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_TRUE(unpacked.out == data) << "round trip changed the data";
  }

  // On files: the original is replaced by FILE.gz, then restored.
  std::string file = dir / "data.bin";
  testkit::write_file(file, data);
  auto gz = on_target(dir.path(), {z + "/minigzip", "-9", "data.bin"});
  ASSERT_EQ(gz.status, 0) << gz.err;
  EXPECT_FALSE(testkit::file_exists(file));
  std::string packed = testkit::read_file(file + ".gz");
  EXPECT_TRUE(is_gzip(packed));
  auto gunzip = on_target(dir.path(), {z + "/minigzip", "-d", "data.bin.gz"});
  ASSERT_EQ(gunzip.status, 0) << gunzip.err;
  EXPECT_FALSE(testkit::file_exists(file + ".gz"));
  EXPECT_TRUE(testkit::read_file(file) == data) << "file round trip differs";

  // A damaged stream is refused, not decompressed into wrong bytes.
  std::string damaged = packed;
  damaged[damaged.size() / 2] =
      static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  testkit::write_file(dir / "damaged.gz", damaged);
  auto bad = on_target(dir.path(), {z + "/minigzip", "-d", "damaged.gz"});
  EXPECT_TRUE(bad.exited);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("minigzip: "), std::string::npos) << bad.err;
}

}  // namespace
