// What a copy run remembers: the table of files already copied (to make
// hard links among copies and notice directories copied into themselves),
// and sets of (device, inode, name) triples of what it wrote and read.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "hash.h"

void init_copied_file_table();
// Records NAME for (INODE, DEVICE); when an entry exists already, nothing
// is recorded and the earlier name is returned.
const char *remember_copied_file(const char *name, ino_t inode, dev_t device);
const char *lookup_copied_file(ino_t inode, dev_t device);
void forget_created_file(ino_t inode, dev_t device);

// Triple sets.  A null set records nothing and has seen nothing.
hash_table *create_destination_triple_set();
hash_table *create_source_triple_set();
void record_triple(hash_table *set, const char *name, const struct stat *st);
bool triple_seen(const hash_table *set, const char *name,
                 const struct stat *st);
