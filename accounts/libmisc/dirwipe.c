/* dirwipe: removes a directory tree, such as a home directory whose owner
 * controls its contents, without ever following a symbolic link.
 *
 * The walk is iterative and holds open at most WINDOW directories (fewer
 * when the descriptor limit is reached), so neither the stack nor the
 * descriptor limit bounds the depth it can remove.  A directory whose
 * stream was closed is reopened through ".." from its child and must still
 * be the same directory (device and inode), else the walk stops: the tree
 * was moved under it. */
#define _DEFAULT_SOURCE
#include "acct-objects.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { WINDOW = 32 };

struct frame {
  DIR *dir; /* null while closed to spare descriptors */
  dev_t dev;
  ino_t ino;
  char *name; /* the name in its parent; null for the starting directory */
};

/* Opens NAME below AT as a directory, without following a link, into F. */
static int open_frame(int at, const char *name, struct frame *f) {
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !(f->dir = fdopendir(fd))) {
    int failure = errno;
    close(fd);
    errno = failure;
    return -1;
  }
  f->dev = st.st_dev;
  f->ino = st.st_ino;
  return 0;
}

/* Reopens the closed PARENT through ".." of the open CHILD. */
static int reopen_parent(struct frame *parent, const struct frame *child) {
  int fd = openat(dirfd(child->dir), "..",
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st;
  int failure = 0;
  if (fstat(fd, &st) != 0)
    failure = errno;
  else if (st.st_dev != parent->dev || st.st_ino != parent->ino)
    failure = ESTALE;
  else if (!(parent->dir = fdopendir(fd)))
    failure = errno;
  if (failure) {
    close(fd);
    errno = failure;
    return -1;
  }
  return 0;
}

/* Removes everything below PATH (relative to the directory AT), and PATH
 * itself when REMOVE_ROOT.  0, or -1 with errno at the first failure; what
 * was removed before it stays removed. */
static int dirwipe_at(int at, const char *path, bool remove_root) {
  size_t capacity = 16, depth = 1, lowest_open = 0;
  struct frame *frames = calloc(capacity, sizeof *frames);
  if (!frames)
    return -1;
  if (open_frame(at, path, &frames[0]) != 0)
    goto fail;

  while (depth > 0) {
    struct frame *f = &frames[depth - 1];
    errno = 0;
    struct dirent *entry = readdir(f->dir);
    if (!entry) {
      if (errno != 0)
        goto fail;
      if (depth == 1) {
        DIR *root = f->dir;
        f->dir = NULL;
        if (closedir(root) != 0)
          goto fail;
        if (remove_root && unlinkat(at, path, AT_REMOVEDIR) != 0)
          goto fail;
        free(frames);
        return 0;
      }
      struct frame *parent = &frames[depth - 2];
      if (!parent->dir) {
        if (reopen_parent(parent, f) != 0)
          goto fail;
        lowest_open = depth - 2;
      }
      DIR *done = f->dir;
      f->dir = NULL;
      closedir(done);
      if (unlinkat(dirfd(parent->dir), f->name, AT_REMOVEDIR) != 0)
        goto fail;
      free(f->name);
      f->name = NULL;
      depth--;
      continue;
    }
    const char *name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
      continue;
    struct stat st;
    if (fstatat(dirfd(f->dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      goto fail;
    if (!S_ISDIR(st.st_mode)) {
      if (unlinkat(dirfd(f->dir), name, 0) != 0)
        goto fail;
      continue;
    }

    if (depth == capacity) {
      struct frame *grown = realloc(frames, 2 * capacity * sizeof *frames);
      if (!grown)
        goto fail;
      frames = grown;
      f = &frames[depth - 1];
      memset(&frames[capacity], 0, capacity * sizeof *frames);
      capacity *= 2;
    }
    struct frame *child = &frames[depth];
    if (!(child->name = strdup(name)))
      goto fail;
    while (open_frame(dirfd(f->dir), name, child) != 0) {
      /* Out of descriptors: give up the oldest open ancestor, if any. */
      if ((errno != EMFILE && errno != ENFILE) || lowest_open + 1 >= depth) {
        depth++; /* so that the failure path frees the child's name */
        goto fail;
      }
      closedir(frames[lowest_open].dir);
      frames[lowest_open++].dir = NULL;
    }
    depth++;
    if (depth - lowest_open > WINDOW) {
      closedir(frames[lowest_open].dir);
      frames[lowest_open++].dir = NULL;
    }
  }
  /* Not reached: the starting directory ends the walk. */

fail:;
  int failure = errno;
  for (size_t i = 0; i < depth; i++) {
    if (frames[i].dir)
      closedir(frames[i].dir);
    free(frames[i].name);
  }
  free(frames);
  errno = failure;
  return -1;
}

int dirwipe(const char *path, bool remove_root) {
  return dirwipe_at(AT_FDCWD, path, remove_root);
}
