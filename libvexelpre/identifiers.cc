// The identifier table: the string hash table every spelling is interned
// in, and the engine's identifier operations on top of it.
#include "libvexelpre/cpp-internal.h"

#include "support/must-alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Interns spellings so that equal byte strings share one node, using an open-addressed table with
// double hashing and a power-of-two slot count. A lookup hashes the bytes, probes, and on a miss
// with insert set allocates a node, copies the spelling and may double the slot array. Nodes keep
// their address when the table grows, so node pointers may be kept but slot pointers may not.
// alloc_node is left unset here and must be set before the first insertion. The engine functions
// at the end need cpp_init_identifiers to have attached a table first.
string_hash_table *string_table_create(unsigned order) {
  unsigned nslots = 1u << order;
  string_hash_table *table =
      static_cast<string_hash_table *>(must_calloc(1, sizeof *table));
  obstack_init_sized(&table->stack, 0, 1, must_malloc, free);
  // With no alignment the spellings are packed end to end, without padding.
  table->stack.align_mask = 0;
  table->entries = static_cast<identifier_node **>(
      must_calloc(nslots, sizeof(identifier_node *)));
  table->entries_owned = true;
  table->nslots = nslots;
  return table;
}

void string_table_destroy(string_hash_table *table) {
  obstack_release(&table->stack, nullptr);
  // An array handed to string_table_load with owned false belongs to its supplier and is left
  // alone.
  if (table->entries_owned)
    free(table->entries);
  free(table);
}

uint32_t string_table_hash(const unsigned char *bytes, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; i++)
    h = STRING_HASH_STEP(h, bytes[i]);
  return STRING_HASH_FINISH(h, (uint32_t)length);
}

identifier_node *string_table_lookup(string_hash_table *table,
                                     const unsigned char *bytes,
                                     size_t length, bool insert) {
  return string_table_lookup_with_hash(
      table, bytes, length, string_table_hash(bytes, length), insert);
}

static bool node_matches(const identifier_node *node,
                         const unsigned char *bytes, size_t length,
                         uint32_t hash) {
  if (node->hash != hash || node->length != length)
    return false;
  // Most spellings are short: a loop here costs less than a call.
  const unsigned char *a = node->spelling;
  for (size_t i = 0; i < length; i++)
    if (a[i] != bytes[i])
      return false;
  return true;
}

// Re-enters every live node into a table twice the size; hashes are kept in
// the nodes, so no spelling is hashed again.
static void string_table_expand(string_hash_table *table) {
  unsigned size = table->nslots * 2;
  unsigned mask = size - 1;
  identifier_node **entries = static_cast<identifier_node **>(
      must_calloc(size, sizeof(identifier_node *)));
  unsigned live = 0;
  for (unsigned i = 0; i < table->nslots; i++) {
    identifier_node *node = table->entries[i];
    if (!node || node == STRING_TABLE_DELETED)
      continue;
    unsigned index = node->hash & mask;
    if (entries[index]) {
      // Start and step must match those of string_table_lookup_with_hash, or later searches would
      // miss the moved nodes. No spelling is compared, as the nodes are already distinct.
      unsigned step = ((node->hash * 17) & mask) | 1;
      do
        index = (index + step) & mask;
      while (entries[index]);
    }
    entries[index] = node;
    live++;
  }
  if (table->entries_owned)
    free(table->entries);
  table->entries_owned = true;
  table->entries = entries;
  table->nslots = size;
  // The recount drops purged nodes, which string_table_purge leaves in nelements.
  table->nelements = live;
}

identifier_node *string_table_lookup_with_hash(string_hash_table *table,
                                               const unsigned char *bytes,
                                               size_t length, uint32_t hash,
                                               bool insert) {
  unsigned mask = table->nslots - 1;
  unsigned index = hash & mask;
  // Remembers the first deleted slot for reuse. The search still has to reach an empty slot, since
  // the spelling may sit further along the chain.
  identifier_node **deleted = nullptr;
  table->searches++;

  identifier_node *node = table->entries[index];
  if (node) {
    if (node == STRING_TABLE_DELETED)
      deleted = &table->entries[index];
    else if (node_matches(node, bytes, length, hash))
      return node;
    // An odd step shares no factor with the power-of-two size, so the probe can reach each slot.
    // With 8 slots and hash 13 it starts at 5, the step is (221 & 7) | 1 = 5, and slots 5, 2 and 7
    // are tried in turn.
    unsigned step = ((hash * 17) & mask) | 1;
    for (;;) {
      table->collisions++;
      index = (index + step) & mask;
      node = table->entries[index];
      if (!node)
        break;
      if (node == STRING_TABLE_DELETED) {
        if (!deleted)
          deleted = &table->entries[index];
      } else if (node_matches(node, bytes, length, hash)) {
        return node;
      }
    }
  }
  if (!insert)
    return nullptr;

  identifier_node **slot = deleted ? deleted : &table->entries[index];
  node = table->alloc_node(table);
  node->length = (uint32_t)length;
  node->hash = hash;
  unsigned char *copy;
  if (table->alloc_subobject) {
    copy = static_cast<unsigned char *>(table->alloc_subobject(length + 1));
    memcpy(copy, bytes, length);
    copy[length] = '\0';
  } else {
    copy = reinterpret_cast<unsigned char *>(
        obstack_copy_text(&table->stack, bytes, length));
  }
  node->spelling = copy;
  *slot = node;

  table->nelements++;
  // Growing at three quarters full keeps empty slots in the table, without which the probe loop
  // would not end. With 8192 slots this happens when nelements reaches 6144. The new node is
  // already in its slot, so it moves with the rest.
  if (table->nelements * 4 >= table->nslots * 3)
    string_table_expand(table);
  return node;
}

void string_table_for_each(string_hash_table *table,
                           cpp_identifier_callback callback, void *data) {
  // A false return from the callback stops the walk. If the callback inserts, the table may expand
  // and reorder its slots, so nodes could be repeated or skipped.
  for (unsigned i = 0; i < table->nslots; i++) {
    identifier_node *node = table->entries[i];
    if (node && node != STRING_TABLE_DELETED &&
        !callback(table->engine, node, data))
      break;
  }
}

void string_table_purge(string_hash_table *table,
                        cpp_identifier_callback callback, void *data) {
  for (unsigned i = 0; i < table->nslots; i++) {
    identifier_node *node = table->entries[i];
    // A true return removes the node. The slot gets a marker and not null, because a null would
    // cut off nodes whose probe had passed through it.
    if (node && node != STRING_TABLE_DELETED &&
        callback(table->engine, node, data))
      table->entries[i] = STRING_TABLE_DELETED;
  }
}

void string_table_load(string_hash_table *table, identifier_node **entries,
                       unsigned nslots, unsigned nelements, bool owned) {
  // NSLOTS must be a power of two and the array needs an empty slot, as lookups mask with nslots -
  // 1 and stop at a null entry. The nodes must carry hashes from the same hash function.
  if (table->entries_owned)
    free(table->entries);
  table->entries = entries;
  table->nslots = nslots;
  table->nelements = nelements;
  table->entries_owned = owned;
}

// Newton's method from the value itself; 0 for 0.
static double approx_sqrt(double x) {
  if (x < 0)
    LINEMAP_CHECK_FAILED("approx_sqrt");
  if (x == 0)
    return 0;
  double s = x, d;
  do {
    d = (s * s - x) / (2 * s);
    s -= d;
  } while (d > .0001);
  return s;
}

static unsigned long scaled(unsigned long x) {
  // 10239 stays as it is, 10240 becomes 10 and 12000 becomes 11, as the division truncates.
  // scale_label must use the same limits.
  return x < 10 * 1024 ? x : x < 10 * 1024 * 1024 ? x / 1024 : x / (1024 * 1024);
}
static char scale_label(unsigned long x) {
  return x < 10 * 1024 ? ' ' : x < 10 * 1024 * 1024 ? 'k' : 'M';
}

void string_table_dump_statistics(string_hash_table *table) {
  unsigned long total = 0, sum_sq = 0, longest = 0, deleted = 0, nids = 0;
  for (unsigned i = 0; i < table->nslots; i++) {
    identifier_node *node = table->entries[i];
    if (node == STRING_TABLE_DELETED) {
      deleted++;
    } else if (node) {
      unsigned long n = node->length;
      nids++;
      total += n;
      sum_sq += n * n;
      if (n > longest)
        longest = n;
    }
  }
  unsigned long e = table->nelements;
  fprintf(stderr, "\nString pool\n%-32s%lu\n", "entries:", e);
  fprintf(stderr, "%-32s%lu (%.2f%%)\n", "identifiers:", nids,
          e ? nids * 100.0 / e : 0.0);
  fprintf(stderr, "%-32s%lu\n", "slots:", (unsigned long)table->nslots);
  fprintf(stderr, "%-32s%lu\n", "deleted:", deleted);
  if (table->alloc_subobject) {
    fprintf(stderr, "%-32s%lu%c\n", "GGC bytes:", scaled(total),
            scale_label(total));
  } else {
    unsigned long used = obstack_total_chunk_bytes(&table->stack);
    // Held at 0 because an unsigned difference would wrap.
    unsigned long overhead = used > total ? used - total : 0;
    fprintf(stderr, "%-32s%lu%c (%lu%c overhead)\n", "obstack bytes:",
            scaled(total), scale_label(total), scaled(overhead),
            scale_label(overhead));
  }
  unsigned long tbytes = table->nslots * sizeof(identifier_node *);
  fprintf(stderr, "%-32s%lu%c\n", "table size:", scaled(tbytes),
          scale_label(tbytes));
  fprintf(stderr, "%-32s%.4f\n", "coll/search:",
          table->searches ? (double)table->collisions / table->searches : 0);
  fprintf(stderr, "%-32s%.4f\n", "ins/search:",
          table->searches ? (double)e / table->searches : 0);
  double avg = e ? (double)total / e : 0;
  // The mean of the squares less the square of the mean: lengths 2 and 4 with nothing purged give
  // 20 / 2 - 3 * 3 = 1.
  double var = e ? (double)sum_sq / e - avg * avg : 0;
  fprintf(stderr, "%-32s%.2f bytes (+/- %.2f)\n", "avg. entry:", avg,
          approx_sqrt(var));
  fprintf(stderr, "%-32s%lu\n", "longest entry:", longest);
}

// Engine side.

identifier_node *identifier_node_alloc(string_hash_table *table) {
  void *node = obstack_new_object(&table->engine->hash_ob,
                                  sizeof(identifier_node));
  // Obstack memory is not cleared, and the lookup fills in just length, hash and spelling.
  memset(node, 0, sizeof(identifier_node));
  return static_cast<identifier_node *>(node);
}

void register_directive_names(cpp_engine *engine);

void cpp_init_identifiers(cpp_engine *engine, string_hash_table *table) {
  // With no table supplied the engine makes its own of 8192 slots and must destroy it later. A
  // supplied table must arrive with alloc_node set.
  if (!table) {
    engine->our_hashtable = true;
    table = string_table_create(13);
    table->alloc_node = identifier_node_alloc;
    obstack_init_sized(&engine->hash_ob, 0, 0, must_malloc, free);
  }
  // Must come before the first lookup, as identifier_node_alloc reaches hash_ob through
  // table->engine.
  table->engine = engine;
  engine->hash_table = table;

  register_directive_names(engine);

  special_nodes *s = &engine->spec_nodes;
  s->n_defined = cpp_identifier_lookup(engine, (const unsigned char *)"defined", 7);
  s->n_true = cpp_identifier_lookup(engine, (const unsigned char *)"true", 4);
  s->n_false = cpp_identifier_lookup(engine, (const unsigned char *)"false", 5);
  s->n__VA_ARGS__ =
      cpp_identifier_lookup(engine, (const unsigned char *)"__VA_ARGS__", 11);
  s->n__VA_ARGS__->flags |= NODE_DIAGNOSTIC;
  s->n__VA_OPT__ =
      cpp_identifier_lookup(engine, (const unsigned char *)"__VA_OPT__", 10);
  s->n__VA_OPT__->flags |= NODE_DIAGNOSTIC;
}

void cpp_destroy_identifiers(cpp_engine *engine) {
  if (!engine->our_hashtable)
    return;
  string_table_destroy(engine->hash_table);
  obstack_release(&engine->hash_ob, nullptr);
  engine->hash_table = nullptr;
}

identifier_node *cpp_identifier_lookup(cpp_engine *engine,
                                       const unsigned char *text,
                                       size_t length) {
  return string_table_lookup(engine->hash_table, text, length, true);
}

bool cpp_identifier_is_macro(cpp_engine *engine, const unsigned char *text,
                             size_t length) {
  // Insert is false so that asking about a name does not add it to the table.
  identifier_node *node =
      string_table_lookup(engine->hash_table, text, length, false);
  return node && (node->type == NT_USER_MACRO || node->type == NT_BUILTIN_MACRO);
}

void cpp_for_each_identifier(cpp_engine *engine,
                             cpp_identifier_callback callback, void *data) {
  string_table_for_each(engine->hash_table, callback, data);
}
