// The whole-file converting reader that the diagnostics use to quote source
// lines of files in another character set.
#include "libvexelpre/charset-convert.h"

#include "support/must-alloc.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the whole of FD into a buffer with 16 spare bytes; false on a read
// error or a file that cannot be held.
bool read_whole(int fd, const struct stat &st, unsigned char **buf_out,
                size_t *size_out, size_t *len_out) {
  bool regular = S_ISREG(st.st_mode);
  size_t size;
  if (regular) {
    if (st.st_size > INT_MAX)
      return false;
    size = (size_t)st.st_size + 16;
  } else {
    size = 8192 + 16;
  }
  unsigned char *buf = static_cast<unsigned char *>(must_malloc(size));
  size_t len = 0;
  size_t limit = regular ? (size_t)st.st_size : size - 16;
  for (;;) {
    if (len == limit) {
      if (regular)
        break;  // a file that grows while read is read to its size
      size = (size - 16) * 2 + 16;
      buf = static_cast<unsigned char *>(must_realloc(buf, size));
      limit = size - 16;
    }
    ssize_t n = read(fd, buf + len, limit - len);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      free(buf);
      return false;
    }
    if (n == 0)
      break;
    len += n;
  }
  *buf_out = buf;
  *size_out = size;
  *len_out = len;
  return true;
}

}  // namespace

converted_source cpp_read_converted_source(const char *path,
                                           const char *input_charset) {
  converted_source result = {nullptr, nullptr, 0};
  if (!input_charset)
    input_charset = _cpp_default_input_charset();
  int fd = *path ? open(path, O_RDONLY | O_NOCTTY, 0666) : 0;
  if (fd < 0)
    return result;
  struct stat st;
  unsigned char *buf = nullptr;
  size_t size = 0, len = 0;
  bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode) &&
            !S_ISBLK(st.st_mode) && read_whole(fd, st, &buf, &size, &len);
  if (fd != 0)
    close(fd);
  if (!ok)
    return result;
  unsigned char *start = nullptr;
  size_t text_len = 0;
  unsigned char *text = _cpp_convert_input_buffer(nullptr, input_charset, buf,
                                                  size, len, &start, &text_len);
  if (!text)
    return result;
  result.to_free = reinterpret_cast<char *>(start);
  result.data = reinterpret_cast<char *>(text);
  result.len = text_len;
  return result;
}
