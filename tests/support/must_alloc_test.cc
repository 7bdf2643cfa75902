/*
 * Checks the allocation helpers in two ways. Successful calls run inside the test process and are
 * judged by the contents, length and alignment of the blocks they return, which are released with
 * plain free. Failing calls end the process, so they run in a child program whose exit status and
 * error text are examined. A parameterised test builds the child's arguments from a case record
 * and expects a single report line with the asked size and the running total.
 */
#include "support/must-alloc.h"

#include "common/run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <regex>

namespace {

// Turns a variable argument list into the va_list that format_length_estimate takes, so the tests
// can write calls the way they would for printf.
size_t estimate(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  size_t n = format_length_estimate(format, ap);
  va_end(ap);
  return n;
}

TEST(MustAlloc, ZeroSizedRequestsGiveUsableBlocks) {
  char *p = static_cast<char *>(must_malloc(0));
  p[0] = 'x';
  // A resize to zero must give back a block with at least one writable byte, where plain realloc
  // may free the block and return null.
  p = static_cast<char *>(must_realloc(p, 0));
  p[0] = 'y';
  free(p);
  unsigned char *z = static_cast<unsigned char *>(must_calloc(0, 100));
  EXPECT_EQ(z[0], 0);
  free(z);
  char *r = static_cast<char *>(must_realloc(nullptr, 10));
  memset(r, 1, 10);
  free(r);
}

TEST(MustAlloc, CopiesAndDuplicates) {
  const char src[] = "abcdef";
  // Three bytes are copied into a block of eight, and the other five must be zero.
  unsigned char *m = static_cast<unsigned char *>(must_memdup(src, 3, 8));
  EXPECT_EQ(0, memcmp(m, "abc\0\0\0\0\0", 8));
  free(m);

  struct Case {
    const char *text;
    size_t n;
    const char *want;
  } cases[] = {{"abcdef", 3, "abc"}, {"ab", 10, "ab"}, {"", 4, ""},
               {"xyz", 0, ""}};
  // The count is an upper limit: "ab" with 10 stops at its terminator, "abcdef" with 3 is cut to
  // "abc", and a count of 0 gives an empty string that still has to be freed.
  for (const auto &c : cases) {
    char *d = must_strndup(c.text, c.n);
    EXPECT_STREQ(d, c.want) << c.text << " " << c.n;
    free(d);
  }
  char *s = must_strdup("hello");
  EXPECT_STREQ(s, "hello");
  free(s);
}

TEST(MustAlloc, FormatsIntoNewBlocks) {
  // UINT32_MAX + 5 is 4294967300, which needs a 64-bit unsigned long; a formatter that cut the
  // argument to 32 bits would print 4. The width of 5 puts one space before 3.14.
  char *s = must_asprintf("%s=%d;%5.2f|%lu", "key", -42, 3.14159,
                          static_cast<unsigned long>(UINT32_MAX) + 5);
  EXPECT_STREQ(s, "key=-42; 3.14|4294967300");
  free(s);
  std::string long_text(5000, 'q');
  s = must_asprintf("[%s]", long_text.c_str());
  EXPECT_EQ(strlen(s), 5002u);
  free(s);
}

// The base is the length of the format plus one for the terminator. A conversion adds 30, and on
// top of that come string lengths, widths and precisions. "%s=%d" with "ab" gives 6 + 32 + 30 =
// 68.
TEST(MustAlloc, LengthEstimateFollowsTheConversions) {
  EXPECT_EQ(estimate("%s=%d", "ab", 7), 6u + (30 + 2) + 30);
  EXPECT_EQ(estimate("%10.3f", 1.5), 7u + 10 + 3 + 30 + 307);
  // A width taken from the arguments counts by its absolute value, so -12 adds 12.
  EXPECT_EQ(estimate("%*d", -12, 5), 4u + 12 + 30);
  EXPECT_EQ(estimate("plain"), 6u);
  // An escaped percent sign is charged like a conversion although it uses no argument, which keeps
  // the result an upper bound.
  EXPECT_EQ(estimate("%%"), 3u + 30);
  // The estimate is an upper bound of the formatted length.
  const char *fmt = "%ld and %s and %x";
  char buf[256];
  snprintf(buf, sizeof buf, fmt, -123456789L, "text", 0xdeadu);
  EXPECT_GE(estimate(fmt, -123456789L, "text", 0xdeadu), strlen(buf) + 1);
}

TEST(MustAlloc, DescribesErrorNumbers) {
  EXPECT_STREQ(describe_errno(ENOENT), strerror(ENOENT));
  EXPECT_STREQ(describe_errno(987654), "undocumented error #987654");
}

// Each step grows one block to the next size; the bytes written before
// must survive every step, whichever side of 2 MiB the two sizes lie.
TEST(MustAlloc, LargeBlocksKeepTheirBytesAcrossGrowth) {
  const size_t mib = 1u << 20;
  // The last two steps shrink the block, from 8 MiB + 5 to 2 MiB and then to 64 bytes, so both
  // directions across the 2 MiB mark are covered.
  const size_t steps[] = {100, 1 * mib, 3 * mib, 8 * mib + 5, 2 * mib, 64};
  unsigned char *p = static_cast<unsigned char *>(must_malloc_large(10));
  size_t size = 10, filled = 0;
  for (size_t next : steps) {
    p = static_cast<unsigned char *>(must_realloc_large(p, size, next));
    // Only bytes present both before and after the resize can be compared. In the first step
    // filled is 0, because the initial ten bytes were never written.
    size_t kept = filled < next ? filled : next;
    size_t bad = 0;
    for (size_t i = 0; i < kept; i++)
      if (p[i] != (unsigned char)(i * 7 + i / 4096))
        bad++;
    EXPECT_EQ(bad, 0u) << size << " -> " << next;
    if (next >= 2 * mib)
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (2 * mib), 0u) << next;
    // Writes just the new bytes, as the kept ones already hold the pattern. i * 7 alone repeats
    // every 256 bytes; adding i / 4096 makes neighbouring pages differ, so byte 0 is 0 and byte
    // 4096 is 1.
    for (size_t i = kept; i < next; i++)
      p[i] = (unsigned char)(i * 7 + i / 4096);
    size = filled = next;
  }
  free(p);
  unsigned char *q = static_cast<unsigned char *>(must_malloc_large(5 * mib));
  memset(q, 0xA5, 5 * mib);
  EXPECT_EQ(q[5 * mib - 1], 0xA5);
  free(q);
}

// One way to run out of memory. The first two members become arguments of the child program, and
// the limit is passed as a third only when it is not null.
struct OomCase {
  const char *how;
  bool named;
  const char *limit;  // address-space cap, or null
};

class OutOfMemory : public ::testing::TestWithParam<OomCase> {};

TEST_P(OutOfMemory, PrintsOneLineAndExitsWithOne) {
  const OomCase &c = GetParam();
  std::vector<std::string> argv = {OOM_CHILD, c.how,
                                   c.named ? "named" : "anonymous"};
  if (c.limit)
    argv.push_back(c.limit);
  testkit::RunOptions opts;
  // The sanitizer's allocator must hand the failure back to our code.
  opts.env["ASAN_OPTIONS"] = "allocator_may_return_null=1:detect_leaks=0";
  auto r = testkit::run_program(argv, opts);
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  // A sanitizer may announce the failed request on a line of its own.
  std::string err = std::regex_replace(r.err, std::regex("==[0-9]+==WARNING[^\n]*\n"), "");
  std::string prefix = c.named ? "\nvexel: " : "\n";
  std::regex line(prefix +
                  "out of memory allocating [0-9]+ bytes after a total of "
                  "[0-9]+ bytes\n");
  // The whole text has to match, so any further output on stderr fails the test once the
  // sanitizer's warning lines are removed.
  EXPECT_TRUE(std::regex_match(err, line)) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Allocators, OutOfMemory,
    ::testing::Values(OomCase{"malloc", true, nullptr},
                      OomCase{"malloc", false, nullptr},
                      OomCase{"calloc", true, nullptr},
                      OomCase{"realloc", true, nullptr},
                      OomCase{"large", true, nullptr}),
    [](const ::testing::TestParamInfo<OomCase> &i) {
      // The suffix keeps the two malloc cases apart, as test names within a suite must be unique.
      return std::string(i.param.how) + (i.param.named ? "_named" : "_anonymous");
    });

#if !defined(__SANITIZE_ADDRESS__)
// A real limit on the address space, where a sanitizer does not need the
// space for its own shadow memory.
INSTANTIATE_TEST_SUITE_P(
    AddressSpaceLimit, OutOfMemory,
    ::testing::Values(OomCase{"limited", true, "268435456"}));
#endif

TEST(OutOfMemoryReport, SizeIsTheAskedAmount) {
  testkit::RunOptions opts;
  opts.env["ASAN_OPTIONS"] = "allocator_may_return_null=1:detect_leaks=0";
  auto r = testkit::run_program({OOM_CHILD, "malloc", "named"}, opts);
  // The report must show the request as it was made, not a rounded size. With a 64-bit size_t that
  // is 4611686018427387903.
  std::string want = std::to_string(SIZE_MAX / 4);
  EXPECT_NE(r.err.find("allocating " + want + " bytes"), std::string::npos)
      << r.err;
}

}  // namespace
