// A relocatable object as the installation tree holds it: a relocatable ELF
// file in the tree's library directory that defines exactly the functions it
// delivers and leaves the outside ones to the program it is linked into.
// OBJECT_SUITE (the test suite's name), OBJECT_FILE, DEFINED and UNDEFINED
// (blank-separated names) come from the build.
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/run_program.h"

namespace {

std::set<std::string> words(const std::string &text) {
  std::istringstream in(text);
  std::set<std::string> out;
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

TEST(OBJECT_SUITE, InstalledRelocatableWithItsInterface) {
  ASSERT_TRUE(testkit::file_exists(OBJECT_FILE)) << OBJECT_FILE;
  testkit::RunResult header = testkit::run_program({"readelf", "-h", OBJECT_FILE});
  ASSERT_EQ(header.status, 0) << header.err;
  EXPECT_NE(header.out.find("REL (Relocatable file)"), std::string::npos)
      << header.out;

  // Global symbols: defined (any section) and undefined ones.
  testkit::RunResult syms =
      testkit::run_program({"nm", "--extern-only", "--format=posix", OBJECT_FILE});
  ASSERT_EQ(syms.status, 0) << syms.err;
  std::set<std::string> defined, undefined;
  std::istringstream in(syms.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name, type;
    fields >> name >> type;
    if (type == "U") undefined.insert(name);
    else defined.insert(name);
  }
  EXPECT_EQ(defined, words(DEFINED));
  for (const std::string &name : words(UNDEFINED))
    EXPECT_TRUE(undefined.count(name)) << name << " is not left to the program";
}

}  // namespace
