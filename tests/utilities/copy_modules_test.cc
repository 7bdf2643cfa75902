// The copy engine's own modules through their interfaces: hash table,
// keyword matching, backup names, temporary names and forced links, data
// transfer helpers and timestamps.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "backups.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "copied-files.h"
#include "copy-data.h"
#include "force-link.h"
#include "hash.h"
#include "keywords.h"
#include "timestamps.h"

namespace {

// The int is converted to size_t before the modulus, so the result is below n whatever the value.
size_t int_hash(const void *e, size_t n) {
  return *static_cast<const int *>(e) % n;
}
// Compares the pointed-to numbers, not the addresses, so a separate int can serve as a probe for a
// stored one.
bool int_equal(const void *a, const void *b) {
  return *static_cast<const int *>(a) == *static_cast<const int *>(b);
}

TEST(HashTable, BucketCountsFromCandidates) {
  struct Case {
    size_t candidate;
    size_t buckets;
  } cases[] = {{61, 79}, {103, 131}, {0, 11}, {16, 23}, {7, 11}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.candidate);
    hash_table *t = ht_create(c.candidate, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(ht_bucket_count(t), c.buckets);
    ht_destroy(t);
  }
  ht_tuning exact;
  ht_reset_tuning(&exact);
  // With this flag the candidate is itself the bucket count, so 61, already prime, stays 61
  // instead of becoming 79.
  exact.is_n_buckets = true;
  hash_table *t = ht_create(61, &exact, nullptr, nullptr, nullptr);
  EXPECT_EQ(ht_bucket_count(t), 61u);
  ht_destroy(t);
}

// Each row leaves a margin of just 0.05 at one limit: 0.95 below 1, 1.05 above 1, 0.55 above 0.5,
// and 0.75 below 0.8.
TEST(HashTable, BadTuningsAreRefused) {
  struct Case {
    float shrink_threshold, shrink_factor, growth_threshold, growth_factor;
  } cases[] = {
      {0.0f, 1.0f, 0.95f, 1.414f},  // growth threshold too high
      {0.0f, 1.0f, 0.8f, 1.05f},    // growth factor too small
      {0.5f, 0.55f, 0.8f, 1.414f},  // shrink factor too close
      {0.75f, 1.0f, 0.8f, 1.414f},  // shrink threshold near growth threshold
  };
  for (const Case &c : cases) {
    ht_tuning t = {c.shrink_threshold, c.shrink_factor, c.growth_threshold,
                   c.growth_factor, false};
    // Cleared for each row, so an EINVAL left by the previous one cannot satisfy the check below.
    errno = 0;
    EXPECT_EQ(ht_create(10, &t, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
  }
}

TEST(HashTable, InsertFindRemoveAndGrowth) {
  hash_table *t = ht_create(10, nullptr, int_hash, int_equal, nullptr);
  // Sized up front because the table keeps pointers to these elements; growing the vector later
  // would leave them dangling.
  std::vector<int> values(1000);
  for (int i = 0; i < 1000; ++i) {
    values[i] = i * 7;
    EXPECT_EQ(ht_insert(t, &values[i]), &values[i]);
  }
  EXPECT_EQ(ht_entry_count(t), 1000u);
  EXPECT_GT(ht_bucket_count(t), 1000u) << "grown to keep the load low";
  EXPECT_TRUE(ht_check(t));
  // An equal entry is reported, not added.
  int again = 21;
  // 21 is 3 * 7, so the address of values[3] comes back rather than that of the new int.
  EXPECT_EQ(ht_insert(t, &again), &values[3]);
  const void *existing = nullptr;
  // Here 0 means an equal entry was already present, and its address is delivered through the last
  // argument.
  EXPECT_EQ(ht_insert_unique(t, &again, &existing), 0);
  EXPECT_EQ(existing, &values[3]);
  EXPECT_EQ(ht_entry_count(t), 1000u);
  // 700 is 100 * 7, so the probe equals values[100] while living at another address.
  int probe = 700;
  EXPECT_EQ(ht_find(t, &probe), &values[100]);
  EXPECT_EQ(ht_remove(t, &probe), &values[100]);
  EXPECT_EQ(ht_find(t, &probe), nullptr);
  EXPECT_EQ(ht_remove(t, &probe), nullptr);
  EXPECT_EQ(ht_entry_count(t), 999u);
  // Every entry is reached once by walking.
  size_t walked = 0;
  for (void *e = ht_first(t); e; e = ht_next(t, e))
    ++walked;
  EXPECT_EQ(walked, 999u);
  ht_clear(t);
  EXPECT_EQ(ht_entry_count(t), 0u);
  EXPECT_TRUE(ht_check(t));
  ht_destroy(t);
}

// Differs from the earlier tables in its nonzero shrink threshold of 0.3, which lets removals
// reduce the bucket count.
TEST(HashTable, ShrinksUnderAShrinkingTuning) {
  ht_tuning tuning = {0.3f, 0.5f, 0.8f, 1.414f, false};
  hash_table *t = ht_create(10, &tuning, int_hash, int_equal, nullptr);
  std::vector<int> values(500);
  for (int i = 0; i < 500; ++i) {
    values[i] = i;
    ht_insert(t, &values[i]);
  }
  size_t grown = ht_bucket_count(t);
  // Leaves the five entries 495 to 499, few enough for the load to drop below the shrink
  // threshold.
  for (int i = 0; i < 495; ++i)
    ht_remove(t, &values[i]);
  EXPECT_LT(ht_bucket_count(t), grown);
  EXPECT_TRUE(ht_check(t));
  EXPECT_EQ(ht_entry_count(t), 5u);
  ht_destroy(t);
}

// Parallel to backup_values: neighbouring words that share a value are synonyms. The null ends the
// list and has no value of its own.
const char *const backup_words[] = {"none",     "off", "simple",   "never",
                                    "existing", "nil", "numbered", "t",
                                    nullptr};
const int backup_values[] = {0, 0, 1, 1, 2, 2, 3, 3};

// The result is the index of the matched word, -1 when nothing matches, or -2 when the prefix fits
// words of differing values. For example, "n" fits none, never, nil and numbered, whose values are
// 0, 1, 2 and 3, so it gives -2, while "ne" fits never alone and gives 3.
TEST(Keywords, AbbreviationsSynonymsAndAmbiguity) {
  struct Case {
    const char *argument;
    ptrdiff_t index;
  } cases[] = {{"t", 7},   {"nu", 6},  {"n", -2}, {"ne", 3}, {"no", 0},
               {"e", 4},   {"x", -1},  {"", -2},  {"numbered", 6},
               {"si", 2},  {"nil", 5}, {"of", 1}, {"nonex", -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(match_keyword(c.argument, backup_words, backup_values,
                            sizeof backup_values[0]),
              c.index);
  }
  // Without values every shared prefix is ambiguous.
  EXPECT_EQ(match_keyword("o", backup_words, nullptr, 0), 1);
  EXPECT_EQ(match_keyword("n", backup_words, nullptr, 0), -2);
  // Prefix matches that are all synonyms give the first of them.
  const char *const words[] = {"alpha", "alps", "beta", nullptr};
  const int values[] = {5, 5, 6};
  EXPECT_EQ(match_keyword("al", words, values, sizeof values[0]), 0);
  // The empty prefix fits beta as well, and its value 6 differs from the 5 of the other two, so
  // the match is ambiguous.
  EXPECT_EQ(match_keyword("", words, values, sizeof values[0]), -2);
  EXPECT_EQ(match_keyword_exact("al", words), -1);
  EXPECT_EQ(match_keyword_exact("alps", words), 1);
  // Both "numbered" and "t" carry 3; the earlier word is the one returned.
  int three = 3;
  EXPECT_STREQ(keyword_of_value(&three, backup_words, backup_values,
                                sizeof backup_values[0]),
               "numbered");
}

TEST(Keywords, FailureListsTheWordsAndEnds) {
  // Through install, whose backup words are matched here.
  testkit::TempDir t;
  testkit::write_file(t / "a", "x");
  testkit::RunOptions o;
  o.cwd = t.path();
  // Fixes the program name that appears in the expected messages, independent of where the binary
  // lies.
  o.argv0 = "install";
  testkit::RunResult r =
      testkit::run_program({INSTALL_PROGRAM, "--backup=x", "a", "b"}, o);
  EXPECT_EQ(r.status, 1);
  // Words with equal values share one line of the list, following the pairs in backup_values.
  EXPECT_EQ(r.err, "install: invalid argument 'x' for 'backup type'\n"
                   "Valid arguments are:\n"
                   "  - 'none', 'off'\n"
                   "  - 'simple', 'never'\n"
                   "  - 'existing', 'nil'\n"
                   "  - 'numbered', 't'\n"
                   "Try 'install --help' for more information.\n");
  // The bad word stops the run before anything is copied.
  EXPECT_FALSE(testkit::file_exists(t / "b"));
}

// Gives each test a fresh directory and a descriptor on it, so names can be passed relative to
// dirfd_. The descriptor is closed in TearDown, before the directory member is destroyed.
class InDirectory : public testing::Test {
protected:
  void SetUp() override {
    // An O_PATH descriptor serves as the base for the *at calls but cannot itself be used to read
    // directory entries.
    dirfd_ = open(dir_.path().c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(dirfd_, 0);
  }
  void TearDown() override { close(dirfd_); }
  // The content is the file's own name, so a test can tell after a rename which file it is looking
  // at.
  void touch(const std::string &name) {
    testkit::write_file(dir_ / name, name);
  }
  testkit::TempDir dir_;
  int dirfd_ = -1;
};

// Version numbers are compared as numbers, not text: with "f.~2~" and "f.~10~" present the next is
// 11. Zero, stray characters and another file's backups do not count.
TEST_F(InDirectory, BackupNames) {
  struct Case {
    const char *title;
    std::vector<const char *> present;
    backup_mode mode;
    const char *expected;
  } cases[] = {
      {"first numbered", {}, numbered_backups, "f.~1~"},
      {"after nine", {"f.~9~"}, numbered_backups, "f.~10~"},
      {"highest counts", {"f.~2~", "f.~10~"}, numbered_backups, "f.~11~"},
      {"carry into a new digit", {"f.~99~"}, numbered_backups, "f.~100~"},
      {"odd names ignored", {"f.~0~", "f.~3x~", "f.~4~x", "g.~7~"},
       numbered_backups, "f.~1~"},
      {"existing without numbered backups", {}, numbered_if_existing_backups,
       "f~"},
      {"existing with one", {"f.~4~"}, numbered_if_existing_backups, "f.~5~"},
      {"simple", {"f.~4~"}, simple_backups, "f~"},
  };
  set_backup_suffix("~");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    // A new directory for each row keeps one row's files from raising the next row's number.
    testkit::TempDir d;
    int fd = open(d.path().c_str(), O_PATH | O_DIRECTORY);
    for (const char *p : c.present)
      testkit::write_file(d / p, "x");
    char *name = find_backup_name(fd, "f", c.mode);
    EXPECT_STREQ(name, c.expected);
    // The returned name is heap memory owned by the caller.
    free(name);
    close(fd);
  }
  // A name too long for the directory is cut and ends in "~".
  std::string long_name(254, 'l');
  touch(long_name);
  char *name = find_backup_name(dirfd_, long_name.c_str(), numbered_backups);
  // The numbered form would take 254 + 4 = 258 bytes, over the usual limit of 255; 254 letters
  // plus "~" just fit.
  EXPECT_EQ(std::string(name), std::string(254, 'l') + "~");
  free(name);
}

TEST_F(InDirectory, RenameToBackupAndRenameWithoutReplacing) {
  touch("f");
  touch("f.~1~");
  char *backup = rename_to_backup(dirfd_, "f", numbered_backups);
  EXPECT_STREQ(backup, "f.~2~");
  free(backup);
  // The content shows that f itself was moved, not copied from the older backup.
  EXPECT_EQ(testkit::read_file(dir_ / "f.~2~"), "f");
  touch("a");
  EXPECT_EQ(rename_no_replace(dirfd_, "a", dirfd_, "f.~1~", RENAME_NOREPLACE),
            -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(rename_no_replace(dirfd_, "a", dirfd_, "b", RENAME_NOREPLACE), 0);
  // A trailing slash demands a directory, but b is a regular file, so the rename fails even with
  // no flags set.
  EXPECT_EQ(rename_no_replace(dirfd_, "b", dirfd_, "c/", 0), -1);
  EXPECT_EQ(errno, ENOTDIR);
}

// Callback that stores each proposed name and rejects it with EEXIST, which makes the generator
// try another. It accepts on the 2000th call, so the vector's size decides when the loop ends.
int try_record(char *name, void *argument) {
  auto *seen = static_cast<std::vector<std::string> *>(argument);
  seen->push_back(name);
  errno = EEXIST;
  return seen->size() < 2000 ? -1 : 0;
}

TEST(TemporaryNames, UniformLettersAndTemplateChecks) {
  std::vector<std::string> seen;
  char name[] = "dir/CuXXXXXX.tmp";
  // The 4 is the length of ".tmp" after the run of X and the last 6 is the length of that run, so
  // positions 6 to 11 are replaced.
  EXPECT_EQ(make_temporary_name(name, 4, &seen, try_record, 6), 0);
  ASSERT_EQ(seen.size(), 2000u);
  std::set<char> letters;
  for (const std::string &s : seen) {
    ASSERT_EQ(s.size(), strlen("dir/CuXXXXXX.tmp"));
    EXPECT_EQ(s.substr(0, 6), "dir/Cu");
    EXPECT_EQ(s.substr(12), ".tmp");
    for (char ch : s.substr(6, 6)) {
      EXPECT_TRUE(isalnum((unsigned char)ch)) << s;
      letters.insert(ch);
    }
  }
  // 62 is 26 lower-case letters, 26 capitals and 10 digits.
  EXPECT_EQ(letters.size(), 62u) << "12000 draws reach every letter";
  std::set<std::string> distinct(seen.begin(), seen.end());
  // With 62^6 possible names, repeats among 2000 are very unlikely; the bound leaves room for a
  // few.
  EXPECT_GT(distinct.size(), 1990u);

  char short_template[] = "XXX";
  // seen already holds 2000 names, so try_record would accept at once; the -1 therefore comes from
  // the template check.
  EXPECT_EQ(make_temporary_name(short_template, 0, &seen, try_record, 6), -1);
  EXPECT_EQ(errno, EINVAL);
  // The last six characters are "XXaXXX", so the run is broken.
  char not_xes[] = "CuXXaXXX";
  EXPECT_EQ(make_temporary_name(not_xes, 0, &seen, try_record, 6), -1);
  EXPECT_EQ(errno, EINVAL);
}

// The results are 0 when the link was made directly, -1 when it replaced an existing name, and a
// positive errno value on failure.
TEST_F(InDirectory, ForcedLinksLeaveNoTemporaryName) {
  touch("a");
  touch("b");
  EXPECT_EQ(force_link_at(dirfd_, "a", dirfd_, "b", 0, false, -1), EEXIST);
  EXPECT_EQ(force_link_at(dirfd_, "a", dirfd_, "b", 0, true, -1), -1);
  EXPECT_EQ(force_link_at(dirfd_, "a", dirfd_, "c", 0, true, -1), 0);
  // Already links of one file: still no temporary name left.
  EXPECT_EQ(force_link_at(dirfd_, "a", dirfd_, "c", 0, true, -1), -1);
  EXPECT_EQ(force_symlink_at("a", dirfd_, "b", true, -1), -1);
  EXPECT_EQ(force_symlink_at("a", dirfd_, "s", false, -1), 0);
  EXPECT_EQ(force_symlink_at("a", dirfd_, "s", false, -1), EEXIST);
  // With -A hidden names are listed too, so a leftover temporary name beginning with a dot would
  // show up.
  std::string listing = testkit::run_program({"ls", "-A", dir_.path()}).out;
  EXPECT_EQ(listing, "a\nb\nc\ns\n");
  struct stat a, c;
  fstatat(dirfd_, "a", &a, 0);
  fstatat(dirfd_, "c", &c, 0);
  EXPECT_EQ(a.st_ino, c.st_ino);
}

// Files are keyed by the pair of numbers: (5, 1) and (5, 2) are separate entries. A repeated pair
// returns the first name and keeps it, while a new pair returns null.
TEST(CopiedFiles, TableAndTriples) {
  init_copied_file_table();
  EXPECT_EQ(remember_copied_file("d/one", 5, 1), nullptr);
  EXPECT_STREQ(remember_copied_file("d/two", 5, 1), "d/one");
  EXPECT_EQ(remember_copied_file("d/three", 5, 2), nullptr);
  EXPECT_STREQ(lookup_copied_file(5, 1), "d/one");
  forget_created_file(5, 1);
  EXPECT_EQ(lookup_copied_file(5, 1), nullptr);
  EXPECT_STREQ(lookup_copied_file(5, 2), "d/three");

  hash_table *set = create_destination_triple_set();
  struct stat st {};
  st.st_ino = 9;
  st.st_dev = 3;
  EXPECT_FALSE(triple_seen(set, "/tmp/x", &st));
  record_triple(set, "/tmp/x", &st);
  // Recording the same triple twice must leave one entry.
  record_triple(set, "/tmp/x", &st);
  EXPECT_EQ(ht_entry_count(set), 1u);
  EXPECT_TRUE(triple_seen(set, "/tmp/x", &st));
  struct stat other = st;
  other.st_ino = 10;
  EXPECT_FALSE(triple_seen(set, "/tmp/x", &other));
  EXPECT_FALSE(triple_seen(set, "/tmp/y", &st));
  // A null set is accepted and reports nothing as seen.
  EXPECT_FALSE(triple_seen(nullptr, "/tmp/x", &st));
  ht_destroy(set);
}

// A zero size is ignored, and two zeros fall back to 8192. 131072 and 196608 give their least
// common multiple, 393216; for 3 and 5 it would be 15, above the limit of 14, so the first size is
// used. Releases are compared by number, so 5.10 ranks above 5.3.
TEST(DataTransfer, BufferSizesAndTheOffloadGate) {
  struct LcmCase {
    size_t a, b, limit, expected;
  } lcm[] = {{0, 0, 100, 8192},         {0, 512, 100, 512},
             {4096, 131072, 1u << 30, 131072}, {131072, 196608, 1u << 30, 393216},
             {3, 5, 14, 3},             {131072, 0, 1u << 30, 131072}};
  for (const LcmCase &c : lcm)
    EXPECT_EQ(lcm_within_limit(c.a, c.b, c.limit), c.expected)
        << c.a << " " << c.b;
  struct GateCase {
    const char *release;
    bool usable;
  } gate[] = {{"4.19.0", false}, {"5.0.1", false}, {"5.2.21", false},
              {"5.3.0", true},   {"5.10.0-21-amd64", true}, {"6.1.0", true},
              {"10.0", true}};
  for (const GateCase &c : gate)
    EXPECT_EQ(offload_release_usable(c.release), c.usable) << c.release;
}

TEST(DataTransfer, ZeroBlocksBecomeHoles) {
  testkit::TempDir t;
  std::string src = t / "src", dst = t / "dst";
  // Three blocks of 65536 bytes, with data in the middle one alone, so there is a hole both inside
  // the file and at its end.
  std::string data(3 * 65536, '\0');
  memset(&data[65536], 'x', 65536);
  testkit::write_file(src, data);
  int in = open(src.c_str(), O_RDONLY);
  int out = open(dst.c_str(), O_WRONLY | O_CREAT, 0600);
  char *buffer = nullptr;
  uint64_t total = 0;
  bool hole = false;
  // This is shared state, reset so that the later checks see what this copy recorded.
  copy_debug = {};
  ASSERT_TRUE(copy_file_data(in, out, &buffer, 65536, 4096, false, true, "src",
                             "dst", UINT64_MAX, &total, &hole));
  free(buffer);
  EXPECT_EQ(total, data.size());
  EXPECT_TRUE(hole) << "the file ends in zeros";
  EXPECT_EQ(copy_debug.sparse_detection, COPY_DEBUG_YES);
  EXPECT_EQ(copy_debug.offload, COPY_DEBUG_AVOIDED);
  // Seeking over trailing zeros does not lengthen a file, so the size must be set explicitly
  // before the contents are compared.
  ASSERT_EQ(ftruncate(out, total), 0);
  close(in);
  close(out);
  EXPECT_EQ(testkit::read_file(dst), data);
  struct stat st;
  stat(dst.c_str(), &st);
  // st_blocks counts units of 512 bytes. One block holds data; the bound allows for overhead yet
  // stays below the 196608 bytes of a full copy.
  EXPECT_LE(st.st_blocks * 512, 2 * 65536);
}

TEST(Timestamps, SettingAndComparing) {
  testkit::TempDir t;
  std::string f = t / "f";
  testkit::write_file(f, "x");
  // Nanoseconds must be below 1000000000, so the first entry is just out of range.
  struct timespec bad[2] = {{1, 1000000000}, {1, 0}};
  EXPECT_EQ(set_file_times(-1, f.c_str(), bad), -1);
  EXPECT_EQ(errno, EINVAL);
  struct timespec both[2] = {{1000000000, 5}, {1100000000, 7}};
  ASSERT_EQ(set_file_times(-1, f.c_str(), both), 0);
  // UTIME_OMIT leaves the access time alone, so the 1000000000 and 5 set before must survive this
  // call.
  struct timespec keep_access[2] = {{0, UTIME_OMIT}, {1200000000, 9}};
  int fd = open(f.c_str(), O_RDONLY);
  ASSERT_EQ(set_file_times(fd, nullptr, keep_access), 0);
  close(fd);
  struct stat st;
  stat(f.c_str(), &st);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_atim.tv_nsec, 5);
  EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
  // With neither a descriptor nor a name there is nothing to act on.
  EXPECT_EQ(set_file_times(-1, nullptr, nullptr), -1);
  EXPECT_EQ(errno, EBADF);

  struct stat src = st, dst = st;
  src.st_mtim = {10, 700000000};
  dst.st_mtim = {10, 0};
  // The sign describes the destination: 10.0 against a source of 10.7 is older, giving -1.
  EXPECT_EQ(compare_mtimes(AT_FDCWD, f.c_str(), &dst, &src, 0), -1);
  dst.st_mtim = {12, 0};
  EXPECT_EQ(compare_mtimes(AT_FDCWD, f.c_str(), &dst, &src, 0), 1);
  EXPECT_EQ(compare_mtimes(AT_FDCWD, f.c_str(), &dst, &src,
                           COMPARE_TRUNCATE_SOURCE),
            1)
      << "more than a second apart";
  // Identical stamps of 10.7 must compare equal even with the flag, although simply cutting the
  // source to 10 would make the destination look newer.
  dst.st_mtim = src.st_mtim;
  EXPECT_EQ(compare_mtimes(AT_FDCWD, f.c_str(), &dst, &src,
                           COMPARE_TRUNCATE_SOURCE),
            0);
}

} // namespace
