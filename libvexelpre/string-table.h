// The string hash table that interns identifiers: open addressing over a
// power-of-two slot array with double hashing; spellings packed on the
// table's obstack.
#pragma once

#include "libvexelpre/cpp-engine.h"
#include "support/obstack.h"

#include <cstddef>
#include <cstdint>

// A slot holds null (empty), this value (deleted) or a node.
#define STRING_TABLE_DELETED ((identifier_node *)~(uintptr_t)0)

struct string_hash_table {
  obstack stack;
  identifier_node **entries;
  identifier_node *(*alloc_node)(string_hash_table *);
  void *(*alloc_subobject)(size_t);  // null: spellings on the obstack
  unsigned int nslots;
  unsigned int nelements;
  cpp_engine *engine;
  unsigned int searches;
  unsigned int collisions;
  bool entries_owned;
};

// A table of 2^ORDER slots.
string_hash_table *string_table_create(unsigned order);
void string_table_destroy(string_hash_table *table);
uint32_t string_table_hash(const unsigned char *bytes, size_t length);
identifier_node *string_table_lookup(string_hash_table *table,
                                     const unsigned char *bytes,
                                     size_t length, bool insert);
identifier_node *string_table_lookup_with_hash(string_hash_table *table,
                                               const unsigned char *bytes,
                                               size_t length, uint32_t hash,
                                               bool insert);
// Calls CALLBACK on every live node in slot order until it returns 0.
void string_table_for_each(string_hash_table *table,
                           cpp_identifier_callback callback, void *data);
// Marks deleted every live slot for which CALLBACK answers non-zero.
void string_table_purge(string_hash_table *table,
                        cpp_identifier_callback callback, void *data);
void string_table_load(string_hash_table *table, identifier_node **entries,
                       unsigned nslots, unsigned nelements, bool owned);
void string_table_dump_statistics(string_hash_table *table);

// The running hash step and its finish, shared with the lexer's scan.
#define STRING_HASH_STEP(h, c) ((h) * 67 + ((unsigned char)(c) - 113))
#define STRING_HASH_FINISH(h, len) ((h) + (len))
