// dirwipe through its harness: trees with links to outside files and
// directories, a starting path that is a link, trees deeper than the
// descriptor limit and than PATH_MAX, and unreadable directories.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/temp_dir.h"

namespace {

using testkit::file_exists;
using testkit::write_file;

std::string wipe(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {DIRWIPE_HARNESS};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = testkit::run_program(argv);
  EXPECT_TRUE(r.exited && r.status == 0) << r.err;
  return r.out;
}

bool is_dir(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A tree with every kind of entry and links that lead out of it.
void make_tree(const testkit::TempDir &dir, const std::string &root) {
  mkdir(root.c_str(), 0755);
  mkdir((root + "/sub").c_str(), 0755);
  mkdir((root + "/sub/deeper").c_str(), 0700);
  write_file(root + "/file", "f");
  write_file(root + "/sub/deeper/file", "f");
  mkfifo((root + "/sub/fifo").c_str(), 0600);
  symlink((dir / "outside").c_str(), (root + "/to-outside-dir").c_str());
  symlink((dir / "outside/keep").c_str(), (root + "/sub/to-outside-file").c_str());
  symlink("/nonexistent", (root + "/dangling").c_str());
}

class Dirwipe : public ::testing::Test {
protected:
  void SetUp() override {
    mkdir((dir / "outside").c_str(), 0755);
    write_file(dir / "outside/keep", "keep");
  }
  void expect_outside_intact() {
    EXPECT_EQ(testkit::read_file(dir / "outside/keep"), "keep");
  }
  testkit::TempDir dir;
};

TEST_F(Dirwipe, RemovesTreeAndLinksButNotWhatTheyName) {
  const std::string root = dir / "home";
  make_tree(dir, root);
  EXPECT_EQ(wipe({root, "1"}), "result=0\n");
  EXPECT_FALSE(file_exists(root));
  expect_outside_intact();

  make_tree(dir, root);
  EXPECT_EQ(wipe({root, "0"}), "result=0\n");
  EXPECT_TRUE(is_dir(root));
  EXPECT_FALSE(file_exists(root + "/sub"));
  EXPECT_FALSE(file_exists(root + "/file"));
  expect_outside_intact();
}

TEST_F(Dirwipe, StartingPathErrors) {
  symlink((dir / "outside").c_str(), (dir / "link").c_str());
  write_file(dir / "plain", "p");
  struct Case {
    std::string path, want;
  } cases[] = {
      {dir / "link", "result=-1 errno=ENOTDIR\n"},
      {dir / "plain", "result=-1 errno=ENOTDIR\n"},
      {dir / "missing", "result=-1 errno=ENOENT\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(wipe({c.path, "1"}), c.want) << c.path;
  }
  EXPECT_TRUE(file_exists(dir / "link"));
  expect_outside_intact();
}

// DEPTH nested directories "d" below ROOT, each with a file.
void make_deep(const std::string &root, int depth) {
  mkdir(root.c_str(), 0755);
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < depth && fd >= 0; i++) {
    close(openat(fd, "f", O_CREAT | O_WRONLY, 0644));
    mkdirat(fd, "d", 0755);
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  close(fd);
}

void remove_leftovers(const std::string &path) {
  if (file_exists(path))
    testkit::run_program({"rm", "-rf", path});
}

TEST_F(Dirwipe, TreesDeeperThanTheDescriptorLimit) {
  const std::string root = dir / "deep";
  struct Case {
    int depth;
    std::vector<std::string> limit;
  } cases[] = {
      {3000, {}},                 // deeper than PATH_MAX as a path
      {3000, {"--spare-fds", "12"}}, // far deeper than the descriptors allow
      {40, {"--spare-fds", "2"}},    // the fewest the walk can work with
  };
  for (const auto &c : cases) {
    make_deep(root, c.depth);
    std::vector<std::string> args = c.limit;
    args.push_back(root);
    args.push_back("1");
    EXPECT_EQ(wipe(args), "result=0\n") << c.depth;
    EXPECT_FALSE(file_exists(root)) << c.depth;
    remove_leftovers(root);
  }

  // Room for the starting directory only: reported, not silently partial.
  make_deep(root, 3);
  EXPECT_EQ(wipe({"--spare-fds", "1", root, "1"}),
            "result=-1 errno=EMFILE\n");
  EXPECT_TRUE(is_dir(root + "/d/d"));
  remove_leftovers(root);
}

// A directory moved elsewhere while its stream was given up is not followed
// to its new parent: the walk stops there.
TEST_F(Dirwipe, TreeMovedDuringTheWalk) {
  const std::string root = dir / "deep";
  make_deep(root, 40);
  // With two descriptors the first ".." opened is that of the 39th level.
  std::string moved = root;
  for (int i = 0; i < 38; i++)
    moved += "/d";
  EXPECT_EQ(wipe({"--spare-fds", "2", "--move-before-reopen", moved,
                  dir / "outside/moved", root, "1"}),
            "result=-1 errno=ESTALE\n");
  EXPECT_TRUE(is_dir(dir / "outside/moved"));
  expect_outside_intact();
  remove_leftovers(root);
}

TEST_F(Dirwipe, UnreadableDirectories) {
  const std::string root = dir / "home";
  make_tree(dir, root);
  chmod((root + "/sub/deeper").c_str(), 0);
  chmod((root + "/sub").c_str(), 0);
  // The administrator removes it all the same.
  EXPECT_EQ(wipe({root, "1"}), "result=0\n");
  EXPECT_FALSE(file_exists(root));

  // Its owner cannot read the locked directory: the walk stops there and
  // says so.
  make_tree(dir, root);
  chmod((root + "/sub/deeper").c_str(), 0);
  testkit::run_program({"chown", "-R", "-h", "65534:65534", dir.path()});
  EXPECT_EQ(wipe({"--uid", "65534", root, "1"}), "result=-1 errno=EACCES\n");
  EXPECT_TRUE(is_dir(root + "/sub/deeper"));
  EXPECT_TRUE(file_exists(root + "/sub/deeper/file"));
  chmod((root + "/sub/deeper").c_str(), 0700);
  expect_outside_intact();
}

}  // namespace
