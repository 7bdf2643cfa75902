// Backup names and controls (simple and numbered), and rename without
// replacing.
#pragma once

#include <sys/stat.h>

enum backup_mode {
  no_backups = 0,
  simple_backups = 1,
  numbered_if_existing_backups = 2,
  numbered_backups = 3,
};

// The simple backup suffix: TEXT, else $SIMPLE_BACKUP_SUFFIX, else "~"
// (also for an empty value or one holding a slash).
void set_backup_suffix(const char *text);
// The suffix in use (set from the environment on first use).
const char *get_backup_suffix();

// The backup mode named by TEXT (abbreviations allowed), or by
// $VERSION_CONTROL when TEXT is null or empty.  An invalid or ambiguous word
// ends the program with the list of valid words and the usage hint.
backup_mode backup_mode_from_option(const char *context, const char *text);
// The same lookup for a given word; empty means numbered-if-existing.
backup_mode backup_mode_from_word(const char *context, const char *text);

// The backup name of FILE (relative to DIRFD) under MODE, in a new string;
// with RENAME the file is renamed to it.  Null with errno on failure.
char *make_backup_name(int dirfd, const char *file, backup_mode mode,
                       bool rename);
char *rename_to_backup(int dirfd, const char *file, backup_mode mode);
// The name only; memory exhaustion ends the program.
char *find_backup_name(int dirfd, const char *file, backup_mode mode);

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

// Rename that, with RENAME_NOREPLACE in FLAGS, never replaces an existing
// destination.  0, or -1 with errno.
int rename_no_replace(int source_dirfd, const char *source,
                      int destination_dirfd, const char *destination,
                      unsigned int flags);
