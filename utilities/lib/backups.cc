/*
 * Chooses backup names for files and can rename a file to its backup. A word from an option or the
 * environment is turned into a mode, and make_backup_name builds the name from it by adding the
 * simple suffix or the next free number found in the file's directory. When asked to rename, it
 * goes through rename_no_replace and counts again if a numbered name was taken meanwhile. The
 * simple suffix is shared process-wide state, filled on first use.
 */
#include "backups.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "alloc.h"
#include "file-names.h"
#include "keywords.h"
#include "translation.h"

namespace {

// Null until first needed. It holds the given pointer, not a copy, so the text passed to
// set_backup_suffix must stay alive and unchanged.
const char *simple_backup_suffix = nullptr;

// Runs parallel to backup_values: the index of a word is the index of its mode, so both must be
// changed together. Only this table has the closing null.
const char *const backup_words[] = {"none",     "off", "simple",   "never",
                                    "existing", "nil", "numbered", "t",
                                    nullptr};
const backup_mode backup_values[] = {
    no_backups,       no_backups,
    simple_backups,   simple_backups,
    numbered_if_existing_backups, numbered_if_existing_backups,
    numbered_backups, numbered_backups};

backup_mode lookup_backup_word(const char *context, const char *text) {
  ptrdiff_t i =
      match_keyword_or_die(context, text, backup_words, backup_values,
                           sizeof backup_values[0], keyword_exit_function, true);
  // The exit function does not return; this keeps the index in range if a
  // caller installed one that does.
  return i < 0 ? no_backups : backup_values[i];
}

bool ends_in_slash(const char *name) {
  size_t n = strlen(name);
  return n > 0 && name[n - 1] == '/';
}

// The version after the highest numbered backup of BASE among the entries
// of DIR ("" when there is none).
std::string next_backup_version(DIR *dir, const char *base, size_t base_len) {
  // Versions are kept as digit strings, so a number too long for any integer type still counts
  // correctly.
  std::string highest;
  while (struct dirent *e = readdir(dir)) {
    const char *name = e->d_name;
    if (strncmp(name, base, base_len) != 0 || name[base_len] != '.' ||
        name[base_len + 1] != '~')
      continue;
    const char *digits = name + base_len + 2;
    // Refusing a leading 0 gives each number just one spelling, which the comparison by length
    // below depends on.
    if (*digits < '1' || *digits > '9')
      continue;
    const char *p = digits;
    while (*p >= '0' && *p <= '9')
      ++p;
    // The "~" must end the name, so "f.~3~" counts but "f.~3~.old" does not.
    if (p[0] != '~' || p[1] != '\0')
      continue;
    std::string version(digits, p - digits);
    // The longer number is the larger, so "10" beats "9"; equal lengths compare digit by digit.
    if (version.size() > highest.size() ||
        (version.size() == highest.size() && version > highest))
      highest = version;
  }
  if (highest.empty())
    return highest;
  // Adds one in decimal: "199" turns its nines to zeros and becomes "200", while "99" runs out of
  // digits and gets a leading 1, "100".
  int i = (int)highest.size() - 1;
  for (; i >= 0 && highest[i] == '9'; --i)
    highest[i] = '0';
  if (i < 0)
    highest.insert(highest.begin(), '1');
  else
    ++highest[i];
  return highest;
}

} // namespace

// Tries the kernel's own call first, which applies the flags as part of the rename. Only errors
// meaning that the call or the flag is not supported lead to the emulation below; any other error
// is the final answer.
int rename_no_replace(int source_dirfd, const char *source,
                      int destination_dirfd, const char *destination,
                      unsigned int flags) {
#ifdef SYS_renameat2
  if (syscall(SYS_renameat2, source_dirfd, source, destination_dirfd,
              destination, flags) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
    return -1;
#endif
  // Plain renameat cannot imitate the other flags, such as an exchange.
  if (flags & ~(unsigned int)RENAME_NOREPLACE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  bool no_replace = flags & RENAME_NOREPLACE;
  struct stat dst_st;
  bool dst_found = false;
  if (no_replace) {
    // EOVERFLOW means the file exists but its data does not fit the structure, so it counts as
    // existing.
    if (fstatat(destination_dirfd, destination, &dst_st,
                AT_SYMLINK_NOFOLLOW) == 0 ||
        errno == EOVERFLOW) {
      errno = EEXIST;
      return -1;
    }
    if (errno != ENOENT)
      return -1;
  }
  // A trailing slash claims that the name is a directory. These checks give the matching error
  // before renameat is reached, whatever it would make of such names.
  if (ends_in_slash(source) || ends_in_slash(destination)) {
    struct stat src_st;
    if (fstatat(source_dirfd, source, &src_st, AT_SYMLINK_NOFOLLOW) != 0)
      return -1;
    if (no_replace) {
      if (!S_ISDIR(src_st.st_mode)) {
        errno = ENOENT;
        return -1;
      }
    } else {
      if (fstatat(destination_dirfd, destination, &dst_st,
                  AT_SYMLINK_NOFOLLOW) == 0)
        dst_found = true;
      else if (errno != ENOENT)
        return -1;
      if (dst_found && !S_ISDIR(dst_st.st_mode)) {
        errno = ENOTDIR;
        return -1;
      }
      if (!S_ISDIR(src_st.st_mode)) {
        // A non-directory source fails either way; the error depends on whether the destination is
        // an existing directory.
        errno = dst_found ? EISDIR : ENOTDIR;
        return -1;
      }
    }
  }
  return renameat(source_dirfd, source, destination_dirfd, destination);
}

const char *get_backup_suffix() {
  if (!simple_backup_suffix)
    set_backup_suffix(nullptr);
  return simple_backup_suffix;
}

void set_backup_suffix(const char *text) {
  if (!text)
    text = getenv("SIMPLE_BACKUP_SUFFIX");
  // last_name_component differs from text when a slash occurs. Such a suffix would move the backup
  // to another directory, so "~" is used.
  if (!text || !*text || last_name_component(text) != text)
    text = "~";
  simple_backup_suffix = text;
}

backup_mode backup_mode_from_option(const char *context, const char *text) {
  if (!text || !*text) {
    // The context is replaced too, so that a message about a bad word names the variable and not
    // the option.
    text = getenv("VERSION_CONTROL");
    context = "$VERSION_CONTROL";
    if (!text || !*text)
      return numbered_if_existing_backups;
  }
  return lookup_backup_word(context, text);
}

backup_mode backup_mode_from_word(const char *context, const char *text) {
  if (!text || !*text)
    return numbered_if_existing_backups;
  return lookup_backup_word(context, text);
}

char *make_backup_name(int dirfd, const char *file, backup_mode mode,
                       bool rename) {
  // Splits the path so that only its last component is counted, suffixed or cut. For "src/f.c"
  // base is "f.c" and base_offset 4; trailing slashes are dropped from name.
  const char *base = last_name_component(file);
  size_t base_offset = base - file;
  size_t base_len = trailing_slash_trimmed_length(base);
  const char *suffix = get_backup_suffix();
  std::string name(file, base_offset + base_len);
  std::string base_name(base, base_len);
  long name_max = -1;  // asked once, when a long name needs it
  // When the directory cannot be read its numbered backups cannot be
  // counted; the numbers are then tried in turn, each taken one giving
  // the next, so that the search ends.
  unsigned long unreadable_version = 1;

  for (;;) {
    std::string candidate = name;
    backup_mode kind = mode;
    bool unreadable = false;
    if (kind != simple_backups) {
      // The added "." makes a valid directory name even without a directory part: "src/f.c" gives
      // "src/." and "f.c" gives ".".
      std::string dir_name = std::string(file, base_offset) + ".";
      int fd = openat(dirfd, dir_name.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
      if (fd >= 0 && !dir)
        close(fd);
      if (!dir) {
        if (errno == ENOMEM)
          return nullptr;
        unreadable = true;
        if (kind == numbered_if_existing_backups)
          kind = simple_backups;
        else
          candidate += ".~" + std::to_string(unreadable_version) + "~";
      } else {
        std::string next = next_backup_version(dir, base_name.c_str(), base_len);
        // The 3 stands for the ".~" and "~" around the number. The limit is asked now, while the
        // directory is still open.
        if (name_max < 0 && candidate.size() - base_offset + next.size() + 3 >=
                                256)
          name_max = fpathconf(::dirfd(dir), _PC_NAME_MAX);
        closedir(dir);
        if (!next.empty())
          candidate += ".~" + next + "~";
        else if (kind == numbered_if_existing_backups)
          kind = simple_backups;
        else
          candidate += ".~1~";
      }
    }
    if (kind == simple_backups)
      candidate += suffix;

    // A last component too long for the directory becomes the base cut
    // short, followed by "~".
    bool truncated = false;
    size_t component = candidate.size() - base_offset;
    if (component >= 256) {
      if (name_max < 0) {
        std::string dir_name = std::string(file, base_offset) + ".";
        name_max = pathconf(dir_name.c_str(), _PC_NAME_MAX);
        // pathconf resolves a relative name from the working directory, so with another dirfd the
        // limit is asked again through a descriptor opened from it.
        if (dirfd != AT_FDCWD && file[0] != '/') {
          int fd = openat(dirfd, dir_name.c_str(),
                          O_PATH | O_DIRECTORY | O_CLOEXEC);
          if (fd >= 0) {
            name_max = fpathconf(fd, _PC_NAME_MAX);
            close(fd);
          }
        }
      }
      // No answer, or no fixed limit, counts as 255.
      long limit = name_max > 0 ? name_max : 255;
      if ((long)component > limit) {
        // Leaves room for the "~". With a limit of 255, a base of 252 plus ".~1~" makes 256, so
        // the result is the whole base and "~", 253 long; a base of 255 is cut to 254.
        size_t keep = base_len < (size_t)(limit - 1) ? base_len : limit - 1;
        candidate = std::string(file, base_offset) +
                    std::string(base, keep) + "~";
        truncated = true;
      }
    }

    if (!rename)
      return strdup_or_die(candidate.c_str());
    // A simple backup replaces an older one; a numbered one never does.
    unsigned flags = kind == simple_backups ? 0 : RENAME_NOREPLACE;
    if (rename_no_replace(dirfd, file, dirfd, candidate.c_str(), flags) == 0)
      return strdup_or_die(candidate.c_str());
    // A shortened name carries no number and would come out the same on each round, so it is not
    // retried.
    if (errno == EEXIST && kind != simple_backups && !truncated) {
      // Another process took this number: count again.
      if (unreadable)
        ++unreadable_version;
      continue;
    }
    return nullptr;
  }
}

char *rename_to_backup(int dirfd, const char *file, backup_mode mode) {
  return make_backup_name(dirfd, file, mode, true);
}

char *find_backup_name(int dirfd, const char *file, backup_mode mode) {
  // Without renaming, null is returned only for ENOMEM, which is why it can be reported as
  // exhaustion.
  char *name = make_backup_name(dirfd, file, mode, false);
  if (!name)
    report_memory_exhausted();
  return name;
}
