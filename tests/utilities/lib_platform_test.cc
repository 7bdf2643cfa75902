// Platform stand-ins and the allocation front ends.

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "alloc.h"
#include "platform.h"

namespace {

// Checks the allocation front ends and the small platform helpers through their results and, for
// most failures, through errno. Where a null result can mean either failure or a block given up by
// size 0, errno is set first, so that its value afterwards tells the two apart. Blocks pass from
// call to call within a test, so a failed resize has to leave the old block usable by the next
// step. The descriptor test runs in a forked child, because it closes the standard descriptors.
TEST(UtilPlatform, CheckedAllocators) {
  void *a = malloc_checked_size(0);
  void *b = calloc_checked_size(0, 8);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_NE(a, b);
  free(a);
  free(b);

  errno = 0;
  EXPECT_EQ(nullptr, malloc_checked_size((size_t)INT32_MAX + 1));
  EXPECT_EQ(ENOMEM, errno);
  errno = 0;
  // The product is 65536 * 65536 = 2^32, which would wrap to 0 in 32 bits and then look like an
  // empty request.
  EXPECT_EQ(nullptr, calloc_checked_size(65536, 65536));
  EXPECT_EQ(ENOMEM, errno);

  void *c = malloc_checked_size(16);
  errno = 0;
  EXPECT_EQ(nullptr, realloc_checked_size(c, (size_t)INT32_MAX + 1));
  EXPECT_EQ(ENOMEM, errno);
  errno = 0;
  // 2^20 items of 2^13 bytes make 2^33 bytes. Block c has to survive this refusal and the one
  // before it, since the next resize still passes it in.
  EXPECT_EQ(nullptr, reallocarray_checked(c, 1u << 20, 1u << 13));
  EXPECT_EQ(ENOMEM, errno) << "overflowing 32 bits keeps the block";
  // Null is also the normal result for size 0, so an errno that stays EXDEV shows that this was no
  // failure. Block c is gone afterwards and must not be freed again.
  errno = EXDEV;
  EXPECT_EQ(nullptr, realloc_checked_size(c, 0)) << "size 0 frees";
  EXPECT_EQ(EXDEV, errno);
  void *d = malloc_checked_size(8);
  EXPECT_EQ(nullptr, reallocarray_checked(d, 0, 8));
}

TEST(UtilPlatform, DynarrayMovesOutOfScratch) {
  int scratch[4] = {1, 2, 3, 4};
  dynarray_header h{4, 4, scratch};
  EXPECT_TRUE(dynarray_resize(&h, 2, scratch, sizeof(int)));
  EXPECT_EQ(scratch, h.array);
  EXPECT_EQ(2u, h.used);
  // Counts all four elements as used again before the array leaves scratch, because the checks
  // below read elements 2 and 3 from the new block.
  h.used = 4;
  EXPECT_TRUE(dynarray_resize(&h, 10, scratch, sizeof(int)));
  ASSERT_NE((void *)scratch, h.array);
  EXPECT_EQ(10u, h.allocated);
  EXPECT_EQ(3, static_cast<int *>(h.array)[2]);
  EXPECT_TRUE(dynarray_resize(&h, 20, scratch, sizeof(int)));
  EXPECT_EQ(4, static_cast<int *>(h.array)[3]);
  dynarray_header before = h;
  // SIZE_MAX / 2 items of sizeof(int) bytes overflow size_t. The header must stay as it was, or
  // the free below would get the wrong pointer.
  EXPECT_FALSE(dynarray_resize(&h, SIZE_MAX / 2, scratch, sizeof(int)));
  EXPECT_EQ(ENOMEM, errno);
  EXPECT_EQ(before.array, h.array);
  EXPECT_EQ(before.used, h.used);
  free(h.array);
}

TEST(UtilPlatform, CloseStreamChecked) {
  // An earlier error without errno of its own: -1 with errno 0.
  FILE *f = fopen("/dev/null", "r");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(EOF, fputc('x', f));
  // A stale value that the close must replace with 0. The failed fputc left only the stream's
  // error flag, which does not record a cause.
  errno = EIO;
  EXPECT_EQ(-1, close_stream_checked(f));
  EXPECT_EQ(0, errno);

  FILE *full = fopen("/dev/full", "w");
  ASSERT_NE(nullptr, full);
  fputs("data", full);
  // The four bytes fit in the stdio buffer, so the device refuses them only when the close flushes
  // the stream.
  EXPECT_EQ(-1, close_stream_checked(full));
  EXPECT_EQ(ENOSPC, errno);

  FILE *ok = tmpfile();
  fputs("data", ok);
  EXPECT_EQ(0, close_stream_checked(ok));
}

TEST(UtilPlatform, OpenDirectorySaferAvoidsStandardDescriptors) {
  // The child ends with _exit, which skips the exit handlers and the stdio buffers inherited from
  // the parent; its status tells which check failed.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(0);
    close(1);
    close(2);
    // The system hands out the lowest free descriptor, which is 0 here, so a plain open would land
    // in the standard range.
    DIR *d = open_directory_safer("/");
    if (!d)
      _exit(10);
    int fd = dirfd(d);
    if (fd < 3)
      _exit(11);
    if (!(fcntl(fd, F_GETFD) & FD_CLOEXEC))
      _exit(12);
    if (fcntl(0, F_GETFD) != -1)
      _exit(13);  // the first stream was closed again
    _exit(0);
  }
  int status;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(UtilPlatform, DescriptorsAndSmallHelpers) {
  int fd = fcntl_portable(0, F_DUPFD_CLOEXEC, 10);
  ASSERT_GE(fd, 10);
  EXPECT_TRUE(fcntl_portable(fd, F_GETFD) & FD_CLOEXEC);
  close(fd);
  fd = duplicate_fd_above_stdio(0);
  EXPECT_GE(fd, 3);
  close(fd);

  EXPECT_EQ(0u, hash_string_rotating("", 97));
  // After "a" the value is 97; shifted by 9 bits it is 49664, and adding 98 gives 49762, which is
  // below the modulus.
  EXPECT_EQ((98u + (97u << 9)) % 1000003u, hash_string_rotating("ab", 1000003));
  EXPECT_EQ(0, ascii_casecmp("utf-8", "UTF-8"));
  EXPECT_LT(ascii_casecmp("abc", "abd"), 0);
  EXPECT_GT(ascii_casecmp("abc", "ab"), 0);
  EXPECT_NE(0, ascii_casecmp("\xc3\xa4", "\xc3\x84")) << "only ASCII folds";
  EXPECT_STREQ("ANSI_X3.4-1968", locale_charset_name());
  EXPECT_STREQ(nl_langinfo(MON_3), langinfo_mapped(10202));
  struct timespec now;
  current_time(&now);
  EXPECT_GT(now.tv_sec, 1700000000);
}

// Turns variable arguments into the va_list that format_string_or_die takes. The caller frees the
// result, which is null for a bad format such as "%y".
char *format_or_die(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char *s = format_string_or_die(format, ap);
  va_end(ap);
  return s;
}

TEST(UtilAllocation, FrontEnds) {
  void *p = alloc_or_die(0);
  ASSERT_NE(nullptr, p);
  free(p);

  ptrdiff_t count = 0;
  void *g = grow_array_or_die(nullptr, &count, 1, -1, 8);
  EXPECT_EQ(8, count);
  // The first call gave 8 items of 8 bytes, 64 bytes in all. From there the count grows by half, 8
  // + 4 = 12, unless the requested minimum is larger: 12 + 100 = 112.
  g = grow_array_or_die(g, &count, 1, -1, 8);
  EXPECT_EQ(12, count);
  g = grow_array_or_die(g, &count, 100, -1, 8);
  EXPECT_EQ(112, count);
  // Half more would be 112 + 56 = 168, so the maximum of 120 decides. The -1 in the calls above
  // sets no maximum.
  g = grow_array_or_die(g, &count, 1, 120, 8);
  EXPECT_EQ(120, count) << "limited to the maximum";
  free(g);

  size_t n = 0;
  void *b = grow_bytes_or_die(nullptr, &n);
  EXPECT_EQ(64u, n);
  // Grows by half plus one: 64 + 32 + 1 = 97.
  b = grow_bytes_or_die(b, &n);
  EXPECT_EQ(97u, n);
  free(b);
  n = 0;
  b = grow_items_or_die(nullptr, &n, 100);
  EXPECT_EQ(1u, n);
  free(b);

  char *s = format_or_die("%s%s", "con", "cat");
  EXPECT_STREQ("concat", s);
  free(s);
  s = format_or_die("%s=%d", "n", 5);
  EXPECT_STREQ("n=5", s);
  free(s);
  EXPECT_EQ(nullptr, format_or_die("%y"));

  char *t = memdup_terminated_or_die("abcdef", 3);
  EXPECT_STREQ("abc", t);
  free(t);
  t = strdup_or_die("xyz");
  EXPECT_STREQ("xyz", t);
  free(t);

  void *z = zalloc_or_die(4, 4);
  EXPECT_EQ(0, memcmp(z, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
  free(z);

  void *aligned = aligned_alloc_or_die(64, 0);
  EXPECT_EQ(0u, (uintptr_t)aligned % 64);
  EXPECT_EQ(0, errno);
  errno = EXDEV;
  free_preserving_errno(aligned);
  EXPECT_EQ(EXDEV, errno);

  // The block is consumed by the call, so the null result leaves nothing to free.
  void *r = realloc_or_die(malloc(4), 0);
  EXPECT_EQ(nullptr, r) << "size 0 frees";
}

}  // namespace
