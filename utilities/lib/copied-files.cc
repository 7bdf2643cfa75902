/*
 * Remembers, in hash tables of heap entries, which files a run has copied and which names it has
 * read or written. init_copied_file_table must run before the functions that use the one
 * file-scope table of copied files; the triple sets are handed to the caller. Each entry owns its
 * own copy of the name. An insertion that meets an equal entry keeps the old one and drops the
 * new, and a failed insertion goes to report_memory_exhausted.
 */
#include "copied-files.h"

#include <stdlib.h>
#include <string.h>

#include "alloc.h"
#include "file-names.h"
#include "platform.h"

namespace {

struct copied_file {
  ino_t inode;
  dev_t device;
  char *name;
};

hash_table *copied_files;

// Only the inode picks the bucket; equal inodes on two devices share it and are told apart by
// copied_file_equal.
size_t copied_file_hash(const void *entry, size_t n) {
  return static_cast<const copied_file *>(entry)->inode % n;
}

bool copied_file_equal(const void *a, const void *b) {
  const copied_file *x = static_cast<const copied_file *>(a);
  const copied_file *y = static_cast<const copied_file *>(b);
  return x->inode == y->inode && x->device == y->device;
}

void copied_file_free(void *entry) {
  copied_file *e = static_cast<copied_file *>(entry);
  free(e->name);
  free(e);
}

struct triple {
  char *name;
  ino_t inode;
  dev_t device;
};

size_t destination_triple_hash(const void *entry, size_t n) {
  const triple *t = static_cast<const triple *>(entry);
  return (hash_string_rotating(t->name, n) ^ t->inode) % n;
}

// The name plays no part in the bucket, so spellings that same_name accepts as equal still meet in
// triple_equal.
size_t source_triple_hash(const void *entry, size_t n) {
  return static_cast<const triple *>(entry)->inode % n;
}

bool triple_equal(const void *a, const void *b) {
  const triple *x = static_cast<const triple *>(a);
  const triple *y = static_cast<const triple *>(b);
  return x->inode == y->inode && x->device == y->device &&
         same_name(x->name, y->name);
}

void triple_free(void *entry) {
  triple *t = static_cast<triple *>(entry);
  free(t->name);
  free(t);
}

hash_table *create_or_die(size_t candidate, ht_hasher hasher,
                          ht_comparator comparator, ht_freer freer) {
  hash_table *table = ht_create(candidate, nullptr, hasher, comparator, freer);
  if (!table)
    report_memory_exhausted();
  return table;
}

} // namespace

void init_copied_file_table() {
  copied_files = create_or_die(103, copied_file_hash, copied_file_equal,
                               copied_file_free);
}

const char *remember_copied_file(const char *name, ino_t inode, dev_t device) {
  copied_file *entry =
      static_cast<copied_file *>(alloc_or_die(sizeof *entry));
  entry->name = strdup_or_die(name);
  entry->inode = inode;
  entry->device = device;
  // ht_insert returns the entry now in the table: this one, or an equal one from before. In the
  // second case the new entry is freed and the earlier name is lent out; the table still owns it.
  copied_file *found = static_cast<copied_file *>(ht_insert(copied_files, entry));
  if (!found)
    report_memory_exhausted();
  if (found != entry) {
    copied_file_free(entry);
    return found->name;
  }
  return nullptr;
}

const char *lookup_copied_file(ino_t inode, dev_t device) {
  // A null name will do, since neither the hash nor the comparison reads it.
  copied_file probe = {inode, device, nullptr};
  copied_file *found =
      static_cast<copied_file *>(ht_find(copied_files, &probe));
  return found ? found->name : nullptr;
}

void forget_created_file(ino_t inode, dev_t device) {
  copied_file probe = {inode, device, nullptr};
  void *found = ht_remove(copied_files, &probe);
  // The table has let go of the entry, so it is freed here.
  if (found)
    copied_file_free(found);
}

hash_table *create_destination_triple_set() {
  return create_or_die(61, destination_triple_hash, triple_equal, triple_free);
}

hash_table *create_source_triple_set() {
  return create_or_die(61, source_triple_hash, triple_equal, triple_free);
}

void record_triple(hash_table *set, const char *name, const struct stat *st) {
  if (!set)
    return;
  triple *t = static_cast<triple *>(alloc_or_die(sizeof *t));
  t->name = strdup_or_die(name);
  t->inode = st->st_ino;
  t->device = st->st_dev;
  void *found = ht_insert(set, t);
  if (!found)
    report_memory_exhausted();
  if (found != t)
    triple_free(t);
}

bool triple_seen(const hash_table *set, const char *name,
                 const struct stat *st) {
  if (!set)
    return false;
  triple probe = {const_cast<char *>(name), st->st_ino, st->st_dev};
  return ht_find(set, &probe) != nullptr;
}
