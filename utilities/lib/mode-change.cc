/*
 * Turns a mode string into an array of changes and replays them on a mode value. A leading octal
 * digit makes a single '=' change; other text is parsed clause by clause, with one entry for each
 * operator. apply_mode_change walks the array up to its end marker, and each entry works on the
 * result of those before it, so their order matters. Separate functions render a mode as letters.
 */
#include "mode-change.h"

#include <stdlib.h>
#include <sys/stat.h>

#include "alloc.h"

namespace {

constexpr mode_t all_mode_bits = 07777;

// Reads octal digits from *P.  Returns false when the value exceeds 07777.
bool read_octal(const char **p, mode_t *value, int *digits) {
  mode_t v = 0;
  int n = 0;
  const char *s = *p;
  while (*s >= '0' && *s <= '7') {
    // The range test after each digit stops the value long before it can overflow: 7777 passes,
    // 10000 fails at its fifth digit. Leading zeros raise only the digit count.
    v = v * 8 + (mode_t)(*s - '0');
    ++n;
    ++s;
    if (v > all_mode_bits)
      return false;
  }
  *p = s;
  *value = v;
  *digits = n;
  return true;
}

mode_change *octal_change(mode_t value, mode_t mentioned) {
  mode_change *list =
      static_cast<mode_change *>(array_alloc_or_die(2, sizeof(mode_change)));
  list[0] = {'=', MODE_CHANGE_ORDINARY, all_mode_bits, value, mentioned};
  list[1] = {'\0', MODE_CHANGE_END, 0, 0, 0};
  return list;
}

} // namespace

mode_change *compile_mode_change(const char *text) {
  if (*text >= '0' && *text <= '7') {
    const char *p = text;
    mode_t value;
    int digits;
    if (!read_octal(&p, &value, &digits) || *p != '\0')
      return nullptr;
    // Up to four digits leave unnamed set-user-ID/set-group-ID bits of
    // directories alone; more digits name every bit.
    mode_t mentioned =
        digits > 4 ? all_mode_bits : (value & (S_ISUID | S_ISGID)) | 01777;
    // For 755 mentioned is 01777, so a directory keeps its set-ID bits; 00755 has five digits, so
    // mentioned is 07777 and they are cleared.
    return octal_change(value, mentioned);
  }

  // An operator yields at most one entry, so this count bounds the list; the extra slot is for the
  // end marker.
  size_t ops = 0;
  for (const char *p = text; *p; ++p)
    if (*p == '=' || *p == '+' || *p == '-')
      ++ops;
  mode_change *list = static_cast<mode_change *>(
      array_alloc_or_die(ops + 1, sizeof(mode_change)));
  size_t used = 0;
  const char *p = text;

  for (;;) {
    // Who letters.
    mode_t who = 0;
    for (;; ++p) {
      if (*p == 'u')
        who |= S_ISUID | S_IRWXU;
      else if (*p == 'g')
        who |= S_ISGID | S_IRWXG;
      else if (*p == 'o')
        who |= S_ISVTX | S_IRWXO;
      else if (*p == 'a')
        who |= all_mode_bits;
      else
        break;
    }

    // One or more operator groups.
    do {
      char op = *p;
      // A clause needs an operator, so empty text, a bare "u" and a trailing comma are rejected
      // here.
      if (op != '=' && op != '+' && op != '-')
        goto invalid;
      ++p;
      mode_change &c = list[used++];
      c.op = op;
      c.flag = MODE_CHANGE_ORDINARY;
      mode_t value = 0;
      if (*p >= '0' && *p <= '7') {
        int digits;
        // Octal digits after an operator exclude who letters and must end the clause: +755 is
        // accepted, u+755 is not.
        if (who != 0 || !read_octal(&p, &value, &digits))
          goto invalid;
        if (*p != '\0' && *p != ',')
          goto invalid;
        c.affected = all_mode_bits;
        c.value = value;
        c.mentioned = all_mode_bits;
        // In a do-while this jumps to the loop condition, which is false here because *p is a
        // comma or the terminator.
        continue;
      }
      if (*p == 'u' || *p == 'g' || *p == 'o') {
        value = *p == 'u' ? S_IRWXU : *p == 'g' ? S_IRWXG : S_IRWXO;
        c.flag = MODE_CHANGE_COPY;
        ++p;
      } else {
        // A letter sets its bit for all the classes at once, and affected narrows that when the
        // change is applied. X only sets a flag, because its effect depends on the mode it meets.
        for (;; ++p) {
          if (*p == 'r')
            value |= S_IRUSR | S_IRGRP | S_IROTH;
          else if (*p == 'w')
            value |= S_IWUSR | S_IWGRP | S_IWOTH;
          else if (*p == 'x')
            value |= S_IXUSR | S_IXGRP | S_IXOTH;
          else if (*p == 'X')
            c.flag = MODE_CHANGE_X_IF_ANY;
          else if (*p == 's')
            value |= S_ISUID | S_ISGID;
          else if (*p == 't')
            value |= S_ISVTX;
          else
            break;
        }
      }
      c.affected = who;
      c.value = value;
      // Who letters cut the value down to their own bits, so u+s mentions set-user-ID but not
      // set-group-ID.
      c.mentioned = who ? who & value : value;
    } while (*p == '=' || *p == '+' || *p == '-');

    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p == '\0')
      break;
    goto invalid;
  }
  list[used] = {'\0', MODE_CHANGE_END, 0, 0, 0};
  return list;

invalid:
  free(list);
  return nullptr;
}

mode_change *mode_change_from_reference(const char *file) {
  struct stat st;
  if (stat(file, &st) != 0)
    return nullptr;
  mode_change *list =
      static_cast<mode_change *>(array_alloc_or_die(2, sizeof(mode_change)));
  // st_mode also carries the file type, which apply_mode_change removes by masking with affected.
  list[0] = {'=', MODE_CHANGE_ORDINARY, all_mode_bits, st.st_mode,
             all_mode_bits};
  list[1] = {'\0', MODE_CHANGE_END, 0, 0, 0};
  return list;
}

mode_t apply_mode_change(mode_t old_mode, bool is_directory, mode_t umask_value,
                         const mode_change *changes, mode_t *mode_bits) {
  mode_t new_mode = old_mode & all_mode_bits;
  mode_t bits = 0;
  for (const mode_change *c = changes; c->flag != MODE_CHANGE_END; ++c) {
    // Set-user-ID and set-group-ID of a directory stay unless named.
    mode_t omitted = is_directory ? (S_ISUID | S_ISGID) & ~c->mentioned : 0;
    mode_t value = c->value;
    // Tests new_mode, not old_mode, so earlier changes count: u+x,g+X gives the group execute on a
    // file that had none.
    if (c->flag == MODE_CHANGE_X_IF_ANY) {
      if (is_directory || (new_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        value |= S_IXUSR | S_IXGRP | S_IXOTH;
    } else if (c->flag == MODE_CHANGE_COPY) {
      // Keeps the source class's current bits, then spreads them to all classes so that affected
      // can pick the target. For g=u on 0640 the value goes from 0700 to 0600 to 0666, and the
      // mask below leaves 0060.
      value &= new_mode;
      mode_t spread = 0;
      if (value & (S_IRUSR | S_IRGRP | S_IROTH))
        spread |= S_IRUSR | S_IRGRP | S_IROTH;
      if (value & (S_IWUSR | S_IWGRP | S_IWOTH))
        spread |= S_IWUSR | S_IWGRP | S_IWOTH;
      if (value & (S_IXUSR | S_IXGRP | S_IXOTH))
        spread |= S_IXUSR | S_IXGRP | S_IXOTH;
      value |= spread;
    }
    // Without who letters the umask holds bits back: +w under umask 022 becomes 0200.
    value &= ~omitted;
    if (c->affected)
      value &= c->affected;
    else
      value &= ~umask_value;

    switch (c->op) {
    case '-':
      new_mode &= ~value;
      bits |= value;
      break;
    case '+':
      new_mode |= value;
      bits |= value;
      break;
    default: {
      // '=' clears what it covers before setting the value. For u=r on 0755, preserved keeps 0055
      // and the value adds 0400, giving 0455.
      mode_t affected = c->affected ? c->affected : all_mode_bits;
      mode_t preserved = omitted | ~affected;
      new_mode = (new_mode & preserved) | value;
      bits |= all_mode_bits & ~preserved;
      break;
    }
    }
  }
  if (mode_bits)
    *mode_bits = bits;
  return new_mode;
}

void format_mode_letters(mode_t mode, char *out) {
  char type;
  if (S_ISFIFO(mode))
    type = 'p';
  else if (S_ISCHR(mode))
    type = 'c';
  else if (S_ISDIR(mode))
    type = 'd';
  else if (S_ISBLK(mode))
    type = 'b';
  else if (S_ISREG(mode))
    type = '-';
  else if (S_ISLNK(mode))
    type = 'l';
  else if (S_ISSOCK(mode))
    type = 's';
  else
    type = '?';
  out[0] = type;
  out[1] = (mode & S_IRUSR) ? 'r' : '-';
  out[2] = (mode & S_IWUSR) ? 'w' : '-';
  // The set-ID and sticky bits share the execute column: lower case when execute is set too, upper
  // case when it is not. So 04755 starts with rws and 04644 with rwS.
  out[3] = (mode & S_ISUID) ? ((mode & S_IXUSR) ? 's' : 'S')
                            : ((mode & S_IXUSR) ? 'x' : '-');
  out[4] = (mode & S_IRGRP) ? 'r' : '-';
  out[5] = (mode & S_IWGRP) ? 'w' : '-';
  out[6] = (mode & S_ISGID) ? ((mode & S_IXGRP) ? 's' : 'S')
                            : ((mode & S_IXGRP) ? 'x' : '-');
  out[7] = (mode & S_IROTH) ? 'r' : '-';
  out[8] = (mode & S_IWOTH) ? 'w' : '-';
  out[9] = (mode & S_ISVTX) ? ((mode & S_IXOTH) ? 't' : 'T')
                            : ((mode & S_IXOTH) ? 'x' : '-');
  out[10] = ' ';
  out[11] = '\0';
}

void format_file_mode_letters(const struct stat *st, char *out) {
  format_mode_letters(st->st_mode, out);
}
