// Mode strings, numeric parsing and file-name helpers of install.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "file-names.h"
#include "mode-change.h"
#include "xstrtoumax.h"

namespace {

// One row for the apply test. The text is compiled and applied to old_mode, and the result must
// equal expected. umask_value shows its effect where the text names nobody: "+w" on 0444 with mask
// 022 adds only the owner's write bit and gives 0644, while "=r" under the same mask still gives
// 0444, as 022 holds no read bits.
struct ModeCase {
  const char *text;
  mode_t old_mode;
  bool is_directory;
  mode_t umask_value;
  mode_t expected;
};

TEST(InstallModeStrings, ApplyGivesTheExpectedModes) {
  // "+X" adds execute bits only for a directory or a file that already has one: 0644 stays as it
  // is for a file, while 0744 becomes 0755. "g=u" copies the owner's bits to the group, so 0750
  // becomes 0770.
  const ModeCase cases[] = {
      {"755", 0, false, 0, 0755},
      {"644", 0777, false, 0, 0644},
      {"7777", 0, false, 0, 07777},
      // Directories keep unnamed set-user/group-ID bits with up to four
      // digits; five digits name every bit.
      {"755", 02755, true, 0, 02755},
      {"2755", 0, true, 0, 02755},
      {"00755", 02755, true, 0, 0755},
      {"u=rwx,go+rx", 0, false, 0, 0755},
      {"g=u", 0750, false, 0, 0770},
      {"+X", 0644, false, 0, 0644},
      {"+X", 0744, false, 0, 0755},
      {"+X", 0644, true, 0, 0755},
      {"+x", 0644, false, 0, 0755},
      {"+x", 0644, false, 022, 0755},
      {"+w", 0444, false, 022, 0644},
      {"a=xr,u+w", 0, false, 0, 0755},
      {"ug=rwx+t", 0, false, 0, 0770},
      {"o-rwx", 0777, false, 0, 0770},
      {"u+s", 0755, false, 0, 04755},
      {"=", 0755, false, 0, 0},
      {"=r", 0, false, 022, 0444},
  };
  for (const ModeCase &c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.is_directory ? " (dir)" : ""));
    mode_change *changes = compile_mode_change(c.text);
    // A null result means the text was refused. ASSERT leaves the test here, so apply_mode_change
    // never gets a null list.
    ASSERT_NE(changes, nullptr);
    EXPECT_EQ(apply_mode_change(c.old_mode, c.is_directory, c.umask_value,
                                changes, nullptr),
              c.expected);
    free(changes);
  }
}

// Reads the mask that apply_mode_change reports through its last argument. Bits taken away count
// as well as bits added: "u+r,g-w" gives 0400 | 0020 = 0420.
TEST(InstallModeStrings, AffectedBitsForDirectories) {
  struct {
    const char *text;
    mode_t bits;
  } cases[] = {
      {"755", 01777},   // set-user/group-ID not named
      {"2755", 03777},
      {"00755", 07777},
      {"u+r,g-w", 0420},
      {"go=", 01077},  // the directory's set-group-ID stays
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    mode_change *changes = compile_mode_change(c.text);
    ASSERT_NE(changes, nullptr);
    mode_t bits = 0;
    // The returned mode is ignored. Old mode and umask are both 0, so neither can influence the
    // mask under test.
    apply_mode_change(0, true, 0, changes, &bits);
    EXPECT_EQ(bits, c.bits);
    free(changes);
  }
}

TEST(InstallModeStrings, CompiledEntryCounts) {
  // An entry stands for one operator, not for one comma-separated part: "ug=rwx+t" has no comma
  // but two operators, so it compiles to 2.
  struct {
    const char *text;
    int entries;
  } cases[] = {{"u+r,g-w", 2}, {"a=xr,u+w", 2}, {"ug=rwx+t", 2},
               {"644", 1},     {"=644", 1},     {"u=g", 1}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    mode_change *changes = compile_mode_change(c.text);
    ASSERT_NE(changes, nullptr);
    int n = 0;
    // The compiled list carries no length; an entry with the flag MODE_CHANGE_END closes it and is
    // not counted.
    while (changes[n].flag != MODE_CHANGE_END)
      ++n;
    EXPECT_EQ(n, c.entries);
    free(changes);
  }
}

TEST(InstallModeStrings, InvalidTextsAreRejected) {
  // Each text breaks the syntax at one point: "10000" exceeds 07777, "8" is no octal digit, "u"
  // has no operator, "u=rw,," has an empty part, and "u+r g+w" uses a space for the comma.
  const char *cases[] = {"10000", "75a", "u+5", "x+r", "", "u", "u+rq",
                         "8",     "a=7777,", "rw", "u=rw,,", "+644x",
                         "u+r g+w"};
  for (const char *text : cases) {
    SCOPED_TRACE(text);
    mode_change *changes = compile_mode_change(text);
    EXPECT_EQ(changes, nullptr);
    // EXPECT lets the loop go on, so a list returned by mistake is still released; for the
    // expected null, free does nothing.
    free(changes);
  }
}

TEST(InstallModeStrings, PermissionLetters) {
  // A special bit shares the place of an execute letter. It is lower case when that execute bit is
  // set and upper case when it is not: 06711 gives "s" twice, 04644 gives "S", and 01000 gives
  // "T".
  struct {
    mode_t mode;
    const char *letters;
  } cases[] = {
      {S_IFREG | 0755, "-rwxr-xr-x "},  {S_IFDIR | 01777, "drwxrwxrwt "},
      {S_IFREG | 04644, "-rwSr--r-- "}, {S_IFREG | 06711, "-rws--s--x "},
      {S_IFLNK | 0777, "lrwxrwxrwx "},  {S_IFIFO | 0600, "prw------- "},
      {S_IFDIR | 01000, "d--------T "}, {S_IFSOCK | 0, "s--------- "},
      {S_IFCHR | 0620, "crw--w---- "},  {S_IFBLK | 0660, "brw-rw---- "},
  };
  for (auto &c : cases) {
    // Room for the type letter, nine permission letters, the trailing space and the terminating
    // null: 12 bytes exactly.
    char out[12];
    format_mode_letters(c.mode, out);
    EXPECT_STREQ(out, c.letters);
  }
}

// One call of xstrtoumax. suffixes lists the accepted multiplier letters, and base 0 lets the
// prefix choose, so "010" is 8 and "0x1f" is 31.
struct NumberCase {
  const char *text;
  const char *suffixes;
  int base;
  strtol_result code;
  uintmax_t value;  // checked unless the code is STRTOL_INVALID
};

TEST(InstallNumericParsing, CodesAndValues) {
  // A "0" among the suffixes allows a second part after the letter: "1kB" is then 1000 and "1KiB"
  // 1024. Without it, parsing stops after "k", and the rest makes the suffix invalid although 1024
  // is stored. A bare "k" counts as 1k. "15E" is 15 * 2^60 and fits, while "16E" is 2^64 and is
  // cut to UINTMAX_MAX.
  const NumberCase cases[] = {
      {"12", nullptr, 10, STRTOL_OK, 12},
      {"12k", "k", 10, STRTOL_OK, 12288},
      {"1kB", "kB0", 10, STRTOL_OK, 1000},
      {"1KiB", "K0", 10, STRTOL_OK, 1024},
      {"1kB", "k", 10, STRTOL_INVALID_SUFFIX, 1024},
      {"3MB", "M0", 10, STRTOL_OK, 3000000},
      {"2b", "b", 10, STRTOL_OK, 1024},
      {"2w", "w", 10, STRTOL_OK, 4},
      {"k", "k", 10, STRTOL_OK, 1024},
      {"", "k", 10, STRTOL_INVALID, 0},
      {"", nullptr, 10, STRTOL_INVALID, 0},
      {"-1", nullptr, 10, STRTOL_INVALID, 0},
      {" -1", "", 0, STRTOL_INVALID, 0},
      {" 7", nullptr, 10, STRTOL_OK, 7},
      {"18446744073709551616", nullptr, 10, STRTOL_OVERFLOW, UINTMAX_MAX},
      {"16E", "E", 10, STRTOL_OVERFLOW, UINTMAX_MAX},
      {"15E", "E", 10, STRTOL_OK, 15ull << 60},
      {"12x", "", 0, STRTOL_INVALID_SUFFIX, 12},
      {"12k", "", 0, STRTOL_INVALID_SUFFIX, 12},
      {"0x1f", "", 0, STRTOL_OK, 31},
      {"010", "", 0, STRTOL_OK, 8},
      {"4294967296", "", 0, STRTOL_OK, 4294967296ull},
      {"2kx", "k", 10, STRTOL_INVALID_SUFFIX, 2048},
      {"abc", "", 0, STRTOL_INVALID, 0},
  };
  for (const NumberCase &c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' with " +
                 (c.suffixes ? c.suffixes : "(null)"));
    // No row expects 4242, so finding it afterwards proves that the call stored nothing.
    uintmax_t value = 4242;
    EXPECT_EQ(xstrtoumax(c.text, nullptr, c.base, &value, c.suffixes), c.code);
    if (c.code != STRTOL_INVALID)
      EXPECT_EQ(value, c.value);
    else
      EXPECT_EQ(value, 4242u) << "nothing is stored for invalid input";
  }
}

TEST(InstallNumericParsing, EndPointsPastTheSuffix) {
  char *end = nullptr;
  uintmax_t value;
  const char *text = "5KiBz";
  // The digit and "KiB" take four characters, so end points at "z". That leftover makes the code
  // an error, yet 5 * 1024 = 5120 is still stored.
  EXPECT_EQ(xstrtoumax(text, &end, 10, &value, "K0"), STRTOL_INVALID_SUFFIX);
  EXPECT_EQ(end, text + 4);
  EXPECT_EQ(value, 5120u);
}

TEST(InstallFileNames, LastComponent) {
  struct {
    const char *name;
    const char *base;
  } cases[] = {{"a/b/c", "c"},   {"/", ""},       {"a/b/", "b/"},
               {"//x", "x"},     {"plain", "plain"}, {"a//b//", "b//"},
               {"", ""}};
  for (auto &c : cases)
    EXPECT_STREQ(last_name_component(c.name), c.base) << c.name;
}

TEST(InstallFileNames, DirectoryPart) {
  // Trailing slashes do not count as a separator, so "/a/b/" gives "/a", and a run of slashes
  // before the last component goes with it, so "a//c" gives "a".
  struct {
    const char *name;
    const char *dir;
  } cases[] = {{"a/b/c", "a/b"}, {"c", "."},  {"/c", "/"},
               {"a//c", "a"},    {"/a/b/", "/a"}, {"//", "/"}};
  for (auto &c : cases) {
    char *dir = directory_part(c.name);
    EXPECT_STREQ(dir, c.dir) << c.name;
    free(dir);
  }
}

TEST(InstallFileNames, Join) {
  // offset is where the name starts inside the joined text. A name with its own slash begins at
  // that slash, hence 3 for "dir" and "/f". "/" and "/f" get a "." between them, so the result
  // does not begin with two slashes.
  struct {
    const char *dir, *name, *joined;
    size_t offset;
  } cases[] = {
      {"dir", "f", "dir/f", 4},   {"dir/", "f", "dir/f", 4},
      {"dir//", "f", "dir/f", 4}, {"/", "/f", "/./f", 2},
      {"/", "f", "/f", 1},        {"", "f", "f", 0},
      {"dir", "/f", "dir/f", 3},  {".", "-x", "./-x", 2},
  };
  for (auto &c : cases) {
    char *start = nullptr;
    char *joined = join_file_names_or_die(c.dir, c.name, &start);
    EXPECT_STREQ(joined, c.joined) << c.dir << " + " << c.name;
    EXPECT_EQ((size_t)(start - joined), c.offset) << c.dir << " + " << c.name;
    free(joined);
  }
}

TEST(InstallFileNames, SameDirectoryEntry) {
  testkit::TempDir tmp;
  ASSERT_EQ(mkdir((tmp / "d").c_str(), 0755), 0);
  ASSERT_EQ(symlink("d", (tmp / "link").c_str()), 0);
  std::string p = tmp.path();
  // Neither "f" nor "g" is ever created; the answers rest on the parent directories and the last
  // component alone.
  EXPECT_TRUE(same_name((p + "/d/f").c_str(), (p + "/./d/f").c_str()));
  EXPECT_TRUE(same_name((p + "/d/f").c_str(), (p + "/d//f/").c_str()));
  EXPECT_FALSE(same_name((p + "/d/f").c_str(), (p + "/d/g").c_str()));
  // A link to the directory is another directory entry.
  EXPECT_FALSE(same_name((p + "/d/f").c_str(), (p + "/link/f").c_str()));
}

TEST(InstallFileNames, LongLinkTextIsReadWhole) {
  testkit::TempDir tmp;
  // Longer than every first buffer (link texts stop at 4095 bytes here).
  std::string text(4000, 'x');
  std::string link = tmp / "l";
  ASSERT_EQ(symlink(text.c_str(), link.c_str()), 0);
  // The hint is only a first guess at the size. Zero, far too small and exactly the length must
  // all give the same 4000 characters.
  for (size_t hint : {(size_t)0, (size_t)10, (size_t)4000}) {
    char *got = read_link_text(link.c_str(), hint);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), text) << "hint " << hint;
    free(got);
  }
  // Cleared first, so that ENOENT below can only come from the failing call.
  errno = 0;
  EXPECT_EQ(read_link_text((tmp / "missing").c_str(), 0), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// Splits a block of null-terminated names that ends with an empty one: "a\0b\0\0" gives "a" and
// "b". The names are copied, so the result outlives the block.
std::vector<std::string> split_names(const char *block) {
  std::vector<std::string> names;
  for (const char *p = block; *p; p += strlen(p) + 1)
    names.push_back(p);
  return names;
}

TEST(InstallFileNames, ReadDirectory) {
  testkit::TempDir tmp;
  char *empty = read_directory(tmp.path().c_str(), DIRECTORY_ORDER_NONE);
  ASSERT_NE(empty, nullptr);
  // An empty directory still yields a block, holding just the end mark; null is kept for failure.
  EXPECT_EQ(empty[0], '\0');
  free(empty);

  // Created out of name order, so creation order alone cannot pass the sorted check.
  for (const char *n : {"b", "a", "c"}) {
    int fd = open((tmp / n).c_str(), O_CREAT | O_WRONLY, 0600);
    close(fd);
  }
  char *sorted = read_directory(tmp.path().c_str(), DIRECTORY_ORDER_NAME);
  ASSERT_NE(sorted, nullptr);
  EXPECT_EQ(split_names(sorted), (std::vector<std::string>{"a", "b", "c"}));
  free(sorted);

  char *by_inode = read_directory(tmp.path().c_str(), DIRECTORY_ORDER_INODE);
  ASSERT_NE(by_inode, nullptr);
  std::vector<std::string> names = split_names(by_inode);
  ASSERT_EQ(names.size(), 3u);
  ino_t last = 0;
  // Inode numbers are not known beforehand, so the test checks that they never fall from one name
  // to the next.
  for (const std::string &n : names) {
    struct stat st;
    ASSERT_EQ(stat((tmp / n).c_str(), &st), 0);
    EXPECT_GE(st.st_ino, last);
    last = st.st_ino;
  }
  free(by_inode);

  errno = 0;
  EXPECT_EQ(read_directory((tmp / "nope").c_str(), DIRECTORY_ORDER_NONE),
            nullptr);
  EXPECT_EQ(errno, ENOENT);
}

} // namespace
