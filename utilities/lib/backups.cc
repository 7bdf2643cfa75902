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

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "alloc.h"
#include "diagnostics.h"
#include "file-names.h"
#include "quote.h"
#include "translation.h"

namespace {

const char *simple_backup_suffix = nullptr;

const char *const backup_words[] = {"none",     "off", "simple", "never",
                                    "existing", "nil", "numbered", "t",
                                    nullptr};
const backup_mode backup_values[] = {
    no_backups,       no_backups,
    simple_backups,   simple_backups,
    numbered_if_existing_backups, numbered_if_existing_backups,
    numbered_backups, numbered_backups};

// Index of the word ARG names (exactly or as an unambiguous abbreviation,
// synonyms counting as one), -1 for none, -2 for ambiguous.
int match_backup_word(const char *arg) {
  size_t n = strlen(arg);
  int found = -1;
  bool ambiguous = false;
  for (int i = 0; backup_words[i]; ++i) {
    if (strncmp(backup_words[i], arg, n) != 0)
      continue;
    if (strlen(backup_words[i]) == n)
      return i;
    if (found < 0)
      found = i;
    else if (backup_values[found] != backup_values[i])
      ambiguous = true;
  }
  return ambiguous ? -2 : found;
}

[[noreturn]] void bad_backup_word(const char *context, const char *arg,
                                  int problem) {
  report_error(0, 0,
               problem == -1 ? _("invalid argument %s for %s")
                             : _("ambiguous argument %s for %s"),
               quote_with_style_n(0, locale_quoting_style, arg),
               quote_name_n(1, context));
  fputs(_("Valid arguments are:"), stderr);
  backup_mode line_value = no_backups;
  for (int i = 0; backup_words[i]; ++i) {
    if (i == 0 || backup_values[i] != line_value) {
      fprintf(stderr, "\n  - %s", quote_name(backup_words[i]));
      line_value = backup_values[i];
    } else {
      fprintf(stderr, ", %s", quote_name(backup_words[i]));
    }
  }
  putc('\n', stderr);
  fprintf(stderr, _("Try '%s --help' for more information.\n"),
          get_program_name());
  exit(1);
}


// Highest numbered backup version of BASE in the directory DIRNAME
// ("" when there is none); false when the directory cannot be read.
bool highest_backup_version(int dirfd, const char *dir_name, const char *base,
                            size_t base_len, std::string *highest) {
  int fd = openat(dirfd, dir_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  DIR *dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  highest->clear();
  while (struct dirent *e = readdir(dir)) {
    const char *name = e->d_name;
    if (strncmp(name, base, base_len) != 0 || name[base_len] != '.' ||
        name[base_len + 1] != '~')
      continue;
    const char *digits = name + base_len + 2;
    if (*digits < '1' || *digits > '9')
      continue;
    const char *p = digits;
    while (*p >= '0' && *p <= '9')
      ++p;
    if (p[0] != '~' || p[1] != '\0')
      continue;
    std::string version(digits, p - digits);
    if (version.size() > highest->size() ||
        (version.size() == highest->size() && version > *highest))
      *highest = version;
  }
  closedir(dir);
  return true;
}

// The longest file name the directory of FILE accepts (255 when unknown).
long name_length_limit(int dirfd, const char *file) {
  char *dir = directory_part_or_die(file);
  long limit = -1;
  int fd = openat(dirfd, dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    limit = fpathconf(fd, _PC_NAME_MAX);
    close(fd);
  }
  free(dir);
  return limit > 0 ? limit : 255;
}

std::string next_version(std::string v) {
  int i = (int)v.size() - 1;
  for (; i >= 0 && v[i] == '9'; --i)
    v[i] = '0';
  if (i < 0)
    v.insert(v.begin(), '1');
  else
    ++v[i];
  return v;
}

} // namespace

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
  if (flags & ~(unsigned int)RENAME_NOREPLACE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (flags & RENAME_NOREPLACE) {
    struct stat st;
    if (fstatat(destination_dirfd, destination, &st, AT_SYMLINK_NOFOLLOW) == 0 ||
        errno == EOVERFLOW) {
      errno = EEXIST;
      return -1;
    }
    if (errno != ENOENT)
      return -1;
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
  if (!text || !*text || last_name_component(text) != text)
    text = "~";
  simple_backup_suffix = text;
}

backup_mode backup_mode_from_option(const char *context, const char *text) {
  if (!text || !*text) {
    text = getenv("VERSION_CONTROL");
    context = "$VERSION_CONTROL";
    if (!text || !*text)
      return numbered_if_existing_backups;
  }
  int i = match_backup_word(text);
  if (i < 0)
    bad_backup_word(context, text, i);
  return backup_values[i];
}

char *rename_to_backup(int dirfd, const char *file, backup_mode mode) {
  const char *base = last_name_component(file);
  size_t base_len = trailing_slash_trimmed_length(base);
  std::string name(file, (base - file) + base_len);
  for (;;) {
    std::string candidate;
    backup_mode kind = mode;
    if (mode != simple_backups) {
      std::string base_name(base, base_len);
      char *dir = directory_part_or_die(file);
      std::string highest;
      bool readable =
          highest_backup_version(dirfd, dir, base_name.c_str(), base_len,
                                 &highest);
      free(dir);
      if (!readable) {
        if (errno == ENOMEM)
          return nullptr;
        if (mode == numbered_if_existing_backups)
          kind = simple_backups;
        else
          candidate = name + ".~1~";
      } else if (highest.empty()) {
        if (mode == numbered_if_existing_backups)
          kind = simple_backups;
        else
          candidate = name + ".~1~";
      } else {
        candidate = name + ".~" + next_version(highest) + "~";
      }
    }
    if (kind == simple_backups)
      candidate = name + get_backup_suffix();

    // A name too long for the directory becomes the base cut short,
    // followed by "~".
    bool truncated = false;
    size_t dir_length = base - file;
    size_t component = candidate.size() - dir_length;
    if (component >= 256) {
      long limit = name_length_limit(dirfd, file);
      if ((long)component > limit) {
        size_t keep = std::min(base_len, (size_t)(limit - 1));
        candidate = std::string(file, dir_length) + std::string(base, keep) + "~";
        truncated = true;
      }
    }

    // A simple backup replaces an older one; a numbered one never does.
    int flags = kind == simple_backups ? 0 : RENAME_NOREPLACE;
    if (rename_no_replace(dirfd, file, dirfd, candidate.c_str(), flags) == 0)
      return strdup_or_die(candidate.c_str());
    if (errno == EEXIST && kind != simple_backups && !truncated)
      continue;  // another process took this number
    return nullptr;
  }
}

// The sets are small and live for the whole run.
struct triple_set {
  std::multimap<std::pair<dev_t, ino_t>, std::string> entries;
};

triple_set *create_triple_set() { return new triple_set; }

bool triple_seen(const triple_set *set, const char *name,
                 const struct stat *st) {
  if (!set)
    return false;
  auto range = set->entries.equal_range({st->st_dev, st->st_ino});
  for (auto it = range.first; it != range.second; ++it)
    if (same_name(it->second.c_str(), name))
      return true;
  return false;
}

void record_triple(triple_set *set, const char *name, const struct stat *st) {
  if (!set || triple_seen(set, name, st))
    return;
  set->entries.emplace(std::make_pair(st->st_dev, st->st_ino), name);
}
