// Canonical file names, the working directory and yes/no answers, through
// their interfaces.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "canonicalize.h"
#include "common/run_program.h"
#include "common/temp_dir.h"

namespace {

// A tree: d/sub (directory), d/f (file), links to them, a link cycle, a
// dangling link and a link that climbs with "..".
class Tree : public testing::Test {
protected:
  void SetUp() override {
    // The temporary directory may itself be reached through a link. The canonical names under test
    // would then not begin with its path, so the root is resolved first.
    char *real = realpath(t_.path().c_str(), nullptr);
    root_ = real;
    free(real);
    mkdir((root_ + "/d").c_str(), 0755);
    mkdir((root_ + "/d/sub").c_str(), 0755);
    testkit::write_file(root_ + "/d/f", "x");
    symlink("d/sub", (root_ + "/to-sub").c_str());
    symlink(("" + root_ + "/d/f").c_str(), (root_ + "/abs-f").c_str());
    // A relative target counts from the directory that holds the link, so this one leads to d/f,
    // also when reached through to-sub.
    symlink("../f", (root_ + "/d/sub/up-f").c_str());
    symlink("loop-b", (root_ + "/loop-a").c_str());
    symlink("loop-a", (root_ + "/loop-b").c_str());
    symlink("missing", (root_ + "/dangling").c_str());
    // The cases use names relative to the root. The old directory is saved before the move so that
    // TearDown can go back.
    ASSERT_EQ(getcwd(saved_, sizeof saved_), saved_);
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  // Runs before t_ is destroyed, so the process has left the tree by then.
  void TearDown() override { ASSERT_EQ(chdir(saved_), 0); }
  testkit::TempDir t_;
  std::string root_;
  char saved_[4096];
};

TEST_F(Tree, CanonicalNames) {
  // With links followed, "to-sub/../f" first becomes d/sub, and ".." then leads to d, giving /d/f.
  // With CAN_NOLINKS the ".." merely drops the name before it, so "to-sub/.." is the root itself.
  // The last case combines two of the existence modes, which is refused with EINVAL.
  struct Case {
    const char *name;
    int mode;
    const char *expected;  // under the root; null for failure
    int errnum;
  } cases[] = {
      {"d/../d/./sub", CAN_EXISTING, "/d/sub", 0},
      {"d//sub///", CAN_EXISTING, "/d/sub", 0},
      {"to-sub/up-f", CAN_EXISTING, "/d/f", 0},
      {"abs-f", CAN_EXISTING, "/d/f", 0},
      {"to-sub/../f", CAN_EXISTING, "/d/f", 0},
      {"abs-f", CAN_EXISTING | CAN_NOLINKS, "/abs-f", 0},
      {"to-sub/..", CAN_EXISTING | CAN_NOLINKS, "", 0},
      {"d/new", CAN_EXISTING, nullptr, ENOENT},
      {"d/new", CAN_ALL_BUT_LAST, "/d/new", 0},
      {"d/new/deeper", CAN_ALL_BUT_LAST, nullptr, ENOENT},
      {"d/new/deeper", CAN_MISSING, "/d/new/deeper", 0},
      {"dangling", CAN_EXISTING, nullptr, ENOENT},
      {"dangling", CAN_ALL_BUT_LAST, "/d/../missing", 0},
      {"d/f/x", CAN_EXISTING, nullptr, ENOTDIR},
      {"d/f/", CAN_EXISTING, nullptr, ENOTDIR},
      {"loop-a", CAN_EXISTING, nullptr, ELOOP},
      {"loop-a/x", CAN_ALL_BUT_LAST, nullptr, ELOOP},
      {"", CAN_EXISTING, nullptr, ENOENT},
      {"d", CAN_ALL_BUT_LAST | CAN_MISSING, nullptr, EINVAL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    // Cleared so that a value left by the previous case cannot pass for this one's error.
    errno = 0;
    char *r = canonicalize_name(c.name, c.mode);
    if (c.expected) {
      std::string expected = root_ + c.expected;
      // The link sits in the root and its target is "missing", so the result is that name directly
      // under the root.
      if (strcmp(c.expected, "/d/../missing") == 0)
        expected = root_ + "/missing";
      ASSERT_NE(r, nullptr) << strerror(errno);
      EXPECT_EQ(r, expected);
    } else {
      EXPECT_EQ(r, nullptr) << r;
      EXPECT_EQ(errno, c.errnum) << strerror(errno);
    }
    free(r);
  }
  EXPECT_EQ(canonicalize_name(nullptr, CAN_EXISTING), nullptr);
  EXPECT_EQ(errno, EINVAL);
  char *abs = canonicalize_existing((root_ + "/to-sub").c_str());
  EXPECT_EQ(std::string(abs), root_ + "/d/sub");
  free(abs);
}

TEST_F(Tree, WorkingDirectory) {
  ASSERT_EQ(chdir("d/sub"), 0);
  // Given no buffer and size 0, the call allocates the result, which the caller frees.
  char *wd = read_working_directory(nullptr, 0);
  ASSERT_NE(wd, nullptr);
  EXPECT_EQ(std::string(wd), root_ + "/d/sub");
  free(wd);
  char small[4];
  // Four bytes cannot hold this path, which is ERANGE; a buffer of size 0 is a wrong argument and
  // gives EINVAL.
  EXPECT_EQ(read_working_directory(small, sizeof small), nullptr);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(read_working_directory(small, 0), nullptr);
  EXPECT_EQ(errno, EINVAL);
  ASSERT_EQ(chdir("/"), 0);
  char root[8];
  EXPECT_STREQ(read_working_directory(root, sizeof root), "/");
}

TEST(ScratchBuffers, GrowAndFind) {
  scratch_buffer b;
  scratch_init(&b);
  EXPECT_EQ(b.length, 1024u);
  memset(b.data, 'a', b.length);
  // This growth must carry the old 1024 bytes over, so the last of them is checked. For
  // scratch_grow below only the new size is.
  ASSERT_TRUE(scratch_grow_keep(&b));
  EXPECT_EQ(b.length, 2048u);
  EXPECT_EQ(static_cast<char *>(b.data)[1023], 'a');
  ASSERT_TRUE(scratch_grow(&b));
  EXPECT_EQ(b.length, 4096u);
  scratch_free(&b);
  const char text[] = "find the byte somewhere well past a word boundary";
  // Eight successive offsets start the search at every position within an 8-byte word. The
  // terminator can be searched for itself, and it also ends the search for a byte that does not
  // occur.
  for (size_t offset = 0; offset < 8; ++offset) {
    EXPECT_EQ(find_byte(text + offset, 'w'), strchr(text + offset, 'w'));
    EXPECT_EQ(find_byte(text + offset, 0), text + sizeof text - 1);
    EXPECT_EQ(find_byte(text + offset, 'Q'), nullptr);
  }
}

} // namespace
