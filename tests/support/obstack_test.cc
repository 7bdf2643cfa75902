/*
 * Exercises an obstack, which builds objects one after another in chunks and moves the growing
 * object to a larger chunk when the room runs out. Chunk functions that log their calls let the
 * tests state which sizes are requested and when chunks are given back. Failures that end the
 * program are run in death tests. A random sequence is compared with a model of the finished
 * objects, and the last tests follow 64 KiB chunks into the block pool and out again.
 */
#include "support/block-pool.h"
#include "support/obstack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A chunk begins with this header, so the first object starts after it, rounded up to the
// alignment.
const size_t header = sizeof(obstack_chunk);

// Chunk functions that remember every request and every release.
struct chunk_log {
  std::vector<size_t> sizes;
  std::vector<void *> blocks;
  std::vector<void *> freed;
  bool fail = false;
};
// The recording functions get no argument that could carry the log, so they find it here. It must
// be set before an obstack using them allocates or frees.
chunk_log *active_log;

// A refused request is not logged, so sizes and blocks list only chunks that were really handed
// out.
void *recording_alloc(size_t size) {
  if (active_log->fail)
    return nullptr;
  void *p = malloc(size);
  active_log->sizes.push_back(size);
  active_log->blocks.push_back(p);
  return p;
}

void recording_free(void *block) {
  active_log->freed.push_back(block);
  free(block);
}

// Finds its log through the argument and needs no active_log, which shows that the obstack passes
// the argument on.
void *arg_alloc(void *arg, size_t size) {
  chunk_log *log = static_cast<chunk_log *>(arg);
  void *p = malloc(size);
  log->sizes.push_back(size);
  log->blocks.push_back(p);
  return p;
}

void arg_free(void *arg, void *block) {
  static_cast<chunk_log *>(arg)->freed.push_back(block);
  free(block);
}

// The alignment must be a power of two, because the mask clears the low bits: round_up(17, 8) is
// 24 & ~7 = 24, and a multiple of 8 stays as it is.
uintptr_t round_up(uintptr_t v, uintptr_t a) { return (v + a - 1) & ~(a - 1); }

// Gives a test its own log and points the recording functions at it. The obstack has to be
// released inside the test body, since recording_free follows active_log and TearDown sets that to
// null.
class ObstackTest : public ::testing::Test {
protected:
  void SetUp() override { active_log = &log; }
  void TearDown() override { active_log = nullptr; }
  void init(size_t size = 0, size_t align = 0) {
    obstack_init_sized(&ob, size, align, recording_alloc, recording_free);
  }
  chunk_log log;
  obstack ob;
};

TEST_F(ObstackTest, DefaultsGiveOne4072ByteChunk) {
  EXPECT_EQ(obstack_init_sized(&ob, 0, 0, recording_alloc, recording_free), 1);
  ASSERT_EQ(log.sizes, std::vector<size_t>{4072});
  char *chunk = static_cast<char *>(log.blocks[0]);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(obstack_object_start(&ob)),
            round_up(reinterpret_cast<uintptr_t>(chunk) + header, 8));
  EXPECT_EQ(ob.align_mask, 7u);
  EXPECT_EQ(obstack_total_chunk_bytes(&ob), 4072u);
  // The owned range leaves out the chunk's first address, where the header lies, and includes the
  // address just past its last byte, because an empty object can start exactly there.
  EXPECT_EQ(obstack_owns_address(&ob, chunk), 0);
  EXPECT_EQ(obstack_owns_address(&ob, chunk + 1), 1);
  EXPECT_EQ(obstack_owns_address(&ob, chunk + 4072), 1);
  EXPECT_EQ(obstack_owns_address(&ob, chunk + 4073), 0);
  obstack_release_to(&ob, nullptr);
  EXPECT_EQ(log.freed, std::vector<void *>{chunk});
}

// Each case grows one object in steps inside a fresh default obstack and
// states the chunk sizes that must have been requested.
TEST_F(ObstackTest, NewChunkSizesFollowTheObject) {
  struct Case {
    std::vector<size_t> steps;
    std::vector<size_t> want_sizes;
    size_t freed;  // chunks given back while growing
  } cases[] = {
      // 0 + 5000 + 7 + 0/8 + 100
      {{5000}, {4072, 5107}, 1},
      // moved with 4000 bytes inside: 4000 + 1000 + 7 + 500 + 100
      {{4000, 1000}, {4072, 5607}, 1},
      {{4000, 100}, {4072, 4100 + 7 + 500 + 100}, 1},
      // a second move: 5107 - header rounded leaves room, then 6000 more
      {{5000, 6000}, {4072, 5107, 11000 + 7 + 625 + 100}, 2},
  };
  // The log is cleared and the obstack set up anew in each round, after the previous round has
  // released all its chunks. A new chunk is sized as old object + added bytes + alignment mask 7 +
  // an eighth of the old object + 100.
  for (const Case &c : cases) {
    log = chunk_log();
    init();
    std::string want;
    for (size_t n : c.steps) {
      // The letter depends on the length so far, so pieces can be told apart: the first is made of
      // a, and one added after 4000 bytes uses w, as 4000 % 26 is 22.
      std::string piece(n, static_cast<char>('a' + want.size() % 26));
      obstack_append_bytes(&ob, piece.data(), n);
      want += piece;
    }
    EXPECT_EQ(log.sizes, c.want_sizes);
    EXPECT_EQ(log.freed.size(), c.freed);
    ASSERT_EQ(obstack_object_size(&ob), want.size());
    EXPECT_EQ(std::string(obstack_object_start(&ob), want.size()), want);
    // Only the newest chunk counts, as the earlier ones held nothing but the growing object and
    // were freed when it moved.
    EXPECT_EQ(obstack_total_chunk_bytes(&ob), c.want_sizes.back());
    obstack_release_to(&ob, nullptr);
    EXPECT_EQ(log.freed.size(), log.sizes.size());
  }
}

// The text closed in the first chunk must stay valid, so moving the growing object out may not
// free that chunk. The growing object was empty when it moved, which gives the new chunk 5000 + 7
// + 100 = 5107 bytes.
TEST_F(ObstackTest, ChunkHoldingFinishedObjectsIsKept) {
  init();
  char *first = obstack_copy_text(&ob, "keep", 4);
  obstack_append_bytes(&ob, std::string(5000, 'x').data(), 5000);
  EXPECT_TRUE(log.freed.empty());
  EXPECT_STREQ(first, "keep");
  EXPECT_EQ(obstack_total_chunk_bytes(&ob), 4072u + 5107u);
  obstack_release_to(&ob, nullptr);
}

// The 300 bytes would need only 300 + 7 + 100 = 407, less than the configured 8192, so the second
// chunk gets the configured size. The first one stays because it holds the finished 8000-byte
// object.
TEST_F(ObstackTest, ShortNeedGetsTheChunkRequest) {
  init(8192);
  obstack_new_object(&ob, 8000);
  obstack_append_bytes(&ob, std::string(300, 'r').data(), 300);
  EXPECT_EQ(log.sizes, (std::vector<size_t>{8192, 8192}));
  EXPECT_TRUE(log.freed.empty());
  obstack_release_to(&ob, nullptr);
}

// An empty object has the same address as the object that grows after it. The flag records this,
// since the chunk would otherwise look as if it held only the growing object and be freed on the
// move.
TEST_F(ObstackTest, EmptyObjectKeepsItsChunkAlive) {
  init();
  void *empty = obstack_close_object(&ob);
  EXPECT_TRUE(ob.empty_object_seen);
  obstack_append_bytes(&ob, std::string(5000, 'y').data(), 5000);
  EXPECT_TRUE(log.freed.empty());  // the empty object's address stays valid
  EXPECT_EQ(obstack_owns_address(&ob, empty), 1);
  // The move clears the flag, as the new chunk has no empty object in it.
  EXPECT_FALSE(ob.empty_object_seen);
  // Later moves free a chunk that holds only the growing object again.
  obstack_append_bytes(&ob, std::string(6000, 'z').data(), 6000);
  EXPECT_EQ(log.freed.size(), 1u);
  obstack_release_to(&ob, nullptr);
}

// One 3000-byte object fits behind the short text and the other four take a chunk each, which
// makes five. Releasing back to the text frees those four and makes its address the start of the
// next object.
TEST_F(ObstackTest, ReleaseToFirstObjectDropsLaterChunks) {
  init();
  char *first = obstack_copy_text(&ob, "first", 5);
  for (int i = 0; i < 5; ++i)
    obstack_new_object(&ob, 3000);
  ASSERT_EQ(log.sizes.size(), 5u);
  obstack_release(&ob, first);
  EXPECT_EQ(log.freed.size(), 4u);
  EXPECT_EQ(ob.current_chunk, log.blocks[0]);
  EXPECT_EQ(obstack_object_start(&ob), first);
  EXPECT_EQ(obstack_object_size(&ob), 0u);
  EXPECT_EQ(obstack_copy_text(&ob, "again", 5), first);
  EXPECT_EQ(obstack_total_chunk_bytes(&ob), 4072u);
  obstack_release(&ob, nullptr);
  EXPECT_EQ(log.freed.size(), 5u);
}

// Closing rounds the next start up to the alignment but stops at the chunk's end. Three bytes
// advance it by 16. If the chunk begins on a multiple of 16, its end is at 250 and the second
// object ends at 247, which would round up to 256, so the start is held at 250.
TEST_F(ObstackTest, CloseAlignsButStaysInsideTheChunk) {
  init(250, 16);
  EXPECT_EQ(ob.align_mask, 15u);
  char *a = static_cast<char *>(obstack_copy_object(&ob, "abc", 3));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(obstack_object_start(&ob), a + 16);
  // Fill the chunk to a few bytes short of its end; the next start may not
  // pass the end.
  size_t room = obstack_room_left(&ob);
  obstack_reserve(&ob, room - 3);
  obstack_close_object(&ob);
  EXPECT_EQ(obstack_object_start(&ob), ob.current_chunk_end);
  EXPECT_EQ(obstack_room_left(&ob), 0u);
  // No room is left, so even a single byte needs a new chunk.
  obstack_append_byte(&ob, 'q');  // moves to a new chunk
  EXPECT_EQ(log.sizes.size(), 2u);
  EXPECT_EQ(*obstack_object_start(&ob), 'q');
  obstack_release_to(&ob, nullptr);
}

// Appending text adds a terminator that counts in the size, so two letters make three bytes. A
// byte appended later goes behind the terminator and does not replace it.
TEST_F(ObstackTest, TextOperationsTerminate) {
  init();
  obstack_append_text(&ob, "ab", 2);
  EXPECT_EQ(obstack_object_size(&ob), 3u);
  obstack_append_byte(&ob, 'c');
  char *t = static_cast<char *>(obstack_close_object(&ob));
  EXPECT_EQ(0, memcmp(t, "ab\0c", 4));
  char *e = obstack_copy_text(&ob, "", 0);
  EXPECT_STREQ(e, "");
  obstack_release_to(&ob, nullptr);
}

TEST(Obstack, ChunkArgumentReachesBothFunctions) {
  chunk_log log;
  obstack ob;
  EXPECT_EQ(obstack_init_with_arg(&ob, 100, 4, arg_alloc, arg_free, &log), 1);
  EXPECT_TRUE(ob.with_chunk_arg);
  obstack_append_bytes(&ob, std::string(300, 'k').data(), 300);
  // Alignment 4 gives a mask of 3, and the object was empty before, so the second chunk has 300 +
  // 3 + 0 + 100 = 403 bytes.
  EXPECT_EQ(log.sizes, (std::vector<size_t>{100, 300 + 3 + 0 + 100}));
  EXPECT_EQ(log.freed.size(), 1u);
  obstack_release_to(&ob, nullptr);
  EXPECT_EQ(log.freed.size(), 2u);
}

// The statements run in child processes, so pointing active_log at a local log there does not
// affect the parent. In the first case the log starts to refuse only after the initial chunk
// exists, so it is the move that fails.
TEST(ObstackDeathTest, NoChunkEndsTheProgram) {
  EXPECT_EXIT(
      {
        chunk_log log;
        active_log = &log;
        obstack ob;
        obstack_init_sized(&ob, 0, 0, recording_alloc, recording_free);
        log.fail = true;
        obstack_append_bytes(&ob, std::string(9000, 'm').data(), 9000);
      },
      ::testing::ExitedWithCode(1), "memory exhausted\n");
  // Here the very first chunk is refused, so the program ends during initialisation.
  EXPECT_EXIT(
      {
        chunk_log log;
        log.fail = true;
        active_log = &log;
        obstack ob;
        obstack_init_sized(&ob, 0, 0, recording_alloc, recording_free);
      },
      ::testing::ExitedWithCode(1), "memory exhausted");
  // A size that wraps around is treated like a missing chunk.
  EXPECT_EXIT(
      {
        obstack ob;
        obstack_init_sized(&ob, 0, 0, malloc, free);
        obstack_append_byte(&ob, 'a');
        obstack_move_to_new_chunk(&ob, SIZE_MAX);
      },
      ::testing::ExitedWithCode(1), "memory exhausted");
  // Releasing to an address that lies in none of the chunks must end the program, whatever it
  // prints.
  EXPECT_DEATH(
      {
        obstack ob;
        obstack_init_sized(&ob, 0, 0, malloc, free);
        static char elsewhere[4];
        obstack_release_to(&ob, elsewhere);
      },
      "");
}

// Must not return, as its declaration says. The status 7 sets it apart from the default hook,
// which exits with 1.
[[noreturn]] void custom_hook() {
  fputs("custom hook\n", stderr);
  exit(7);
}

// The hook is replaced only in the child process, so other tests keep the default. The size wraps
// when the alignment mask is added: SIZE_MAX - 2 + 7 comes out as 4.
TEST(ObstackDeathTest, ExhaustedHookCanBeReplaced) {
  EXPECT_EXIT(
      {
        obstack_exhausted_hook = custom_hook;
        obstack ob;
        obstack_init_sized(&ob, 0, 0, malloc, free);
        obstack_move_to_new_chunk(&ob, SIZE_MAX - 2);
      },
      ::testing::ExitedWithCode(7), "custom hook");
}

// Random mixes of growing, closing and releasing, checked against a model of
// the finished objects' contents; the sanitizers catch any stray access.
TEST(Obstack, RandomSequenceKeepsFinishedObjects) {
  // Odd seeds use malloc with default chunks, even seeds the block pool with 64 KiB chunks. The
  // seed fixes the sequence, so a failure can be repeated.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    obstack ob;
    if (seed % 2)
      obstack_init_sized(&ob, 0, 0, malloc, free);
    else
      obstack_init_sized(&ob, 65536, 0, block_pool_chunk_alloc,
                         block_pool_chunk_free);
    struct finished {
      char *at;
      std::string text;
    };
    std::vector<finished> objects;
    std::string growing;
    for (int step = 0; step < 3000; ++step) {
      unsigned r = rng() % 100;
      // Out of 100 draws, 55 append a piece, 15 a single byte, 20 close the object and 10 release,
      // if there is anything to release. The lowest five draws allow pieces up to 19999 bytes,
      // which forces moves to new chunks; the others stay below 60.
      if (r < 55) {
        size_t n = rng() % (r < 5 ? 20000 : 60);
        std::string piece(n, '\0');
        for (char &ch : piece)
          ch = static_cast<char>(rng());
        obstack_append_bytes(&ob, piece.data(), n);
        growing += piece;
      } else if (r < 70) {
        char ch = static_cast<char>(rng());
        obstack_append_byte(&ob, ch);
        growing += ch;
      } else if (r < 90) {
        ASSERT_EQ(obstack_object_size(&ob), growing.size());
        char *at = static_cast<char *>(obstack_close_object(&ob));
        // An empty object may sit at the end of a chunk, which need not be aligned. An object with
        // contents cannot start there, since its first byte would have moved it to a new chunk.
        if (!growing.empty()) {
          ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % 8, 0u);
        }
        objects.push_back({at, growing});
        growing.clear();
      } else if (!objects.empty()) {
        size_t keep = rng() % objects.size();
        // Releasing to an object drops it, everything after it and the
        // growing object.
        obstack_release(&ob, objects[keep].at);
        // The object at index keep goes too, so the model retains indexes 0 to keep - 1.
        objects.resize(keep);
        growing.clear();
      }
      if (step % 100 == 0) {
        for (const finished &f : objects)
          ASSERT_EQ(std::string(f.at, f.text.size()), f.text) << seed;
      }
    }
    for (const finished &f : objects) {
      ASSERT_EQ(std::string(f.at, f.text.size()), f.text);
      EXPECT_EQ(obstack_owns_address(&ob, f.at + 1), 1);
    }
    obstack_release(&ob, nullptr);
  }
  block_pool_trim(0);
}

TEST(BlockPool, RecreatedObstackGetsItsChunkBack) {
  // Empties the shared pool first, because blocks left there by earlier use would change which
  // chunk comes out and what the head is.
  block_pool_trim(0);
  obstack ob;
  obstack_init_sized(&ob, 65536, 0, block_pool_chunk_alloc,
                     block_pool_chunk_free);
  void *first = ob.current_chunk;
  obstack_release(&ob, nullptr);
  EXPECT_EQ(global_block_pool.head, first);
  obstack_init_sized(&ob, 65536, 0, block_pool_chunk_alloc,
                     block_pool_chunk_free);
  EXPECT_EQ(static_cast<void *>(ob.current_chunk), first);
  EXPECT_EQ(global_block_pool.head, nullptr);
  // Moving the growing object out gives the 64 KiB chunk back to the pool;
  // the larger chunk is not pooled.
  obstack_append_bytes(&ob, std::string(70000, 'p').data(), 70000);
  // The 70000 bytes do not fit in 64 KiB, so the object moves and its old chunk returns to the
  // head of the pool.
  EXPECT_EQ(global_block_pool.head, first);
  obstack_release(&ob, nullptr);
  EXPECT_EQ(global_block_pool.head, first);
  // A pooled block stores the link to the next one in its first word, and null here means the pool
  // holds just this block.
  EXPECT_EQ(*static_cast<void **>(first), nullptr);
  block_pool_trim(0);
}

TEST(BlockPool, TrimKeepsTheFirstBlocks) {
  block_pool pool;
  block_pool_init(&pool);
  EXPECT_EQ(pool.head, nullptr);
  std::vector<void *> blocks;
  for (int i = 0; i < 4; ++i) {
    void *b = malloc(block_pool_block_size);
    *static_cast<void **>(b) = pool.head;
    // Pushing at the head reverses the order: the list runs from blocks[3] down to blocks[0], so
    // trimming to two keeps the last two pushed.
    pool.head = b;
    blocks.push_back(b);
  }
  block_pool_trim_list(&pool, 2);
  ASSERT_EQ(pool.head, blocks[3]);
  void *second = *static_cast<void **>(pool.head);
  EXPECT_EQ(second, blocks[2]);
  // The last block kept must have its link cut, or the list would lead into freed memory.
  EXPECT_EQ(*static_cast<void **>(second), nullptr);
  block_pool_trim_list(&pool, 0);
  EXPECT_EQ(pool.head, nullptr);
  // Other sizes pass straight through to the allocator.
  void *small = block_pool_chunk_alloc(100);
  free(small);
}

}  // namespace
