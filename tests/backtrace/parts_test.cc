// Tests of the symbolizer's building blocks through its internal interface:
// the page heap and its bounded free list, vectors, the sort, the bounded
// DWARF cursor and attribute forms.  The whole readers are tested through
// real programs and files in backtrace_test.cc.
#include "support/backtrace-internal.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The tests pass add as the error callback and a Messages as its data, so a report lands in list
// as the number, a space and the text, ready to compare.
struct Messages {
  std::vector<std::string> list;
  static void add(void *data, const char *msg, int errnum) {
    static_cast<Messages *>(data)->list.push_back(std::to_string(errnum) + " " +
                                                   msg);
  }
};

// A free block keeps its links in its own memory: the first word points to the next block and the
// second, read by the tests below, is its size.
size_t free_blocks(trace_state *state) {
  size_t n = 0;
  for (void *p = state->heap_free_list; p != nullptr; p = *static_cast<void **>(p))
    ++n;
  return n;
}

TEST(SymbolizerHeap, SmallAllocationListsTheRestOfItsPage) {
  Messages m;
  trace_state *state = trace_state_create(nullptr, 0, Messages::add, &m);
  ASSERT_NE(state, nullptr);
  // Creating the state took the start of a page; a 3-byte block comes from
  // the rest of it, which stays listed.
  size_t before = free_blocks(state);
  void *p = trace_alloc(state, 3, Messages::add, &m);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
  EXPECT_EQ(free_blocks(state), before);

  // From an empty list: one page, the rest listed 8 bytes in.
  trace_state fresh{};
  void *q = trace_alloc(&fresh, 3, nullptr, nullptr);
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(free_blocks(&fresh), 1u);
  // The 3 bytes round up to 8, so the rest of the page starts 8 bytes after q; with 4096-byte
  // pages it is 4088 long.
  EXPECT_EQ(static_cast<char *>(fresh.heap_free_list) - static_cast<char *>(q), 8);
  EXPECT_EQ(static_cast<size_t *>(fresh.heap_free_list)[1],
            static_cast<size_t>(sysconf(_SC_PAGESIZE)) - 8);
  EXPECT_TRUE(m.list.empty());
}

TEST(SymbolizerHeap, FreeListKeepsItsSixteenLargestBlocks) {
  trace_state state{};
  static char pool[64 * 17 + 64] __attribute__((aligned(8)));
  // Sizes run 32, 40 and so on up to 152, so some state more than their 64-byte slot. That holds
  // only as long as nothing is allocated from this state.
  for (int i = 0; i < 16; ++i)
    trace_free(&state, pool + 64 * i, 32 + 8 * i, nullptr, nullptr);
  EXPECT_EQ(free_blocks(&state), 16u);
  trace_free(&state, pool + 64 * 16, 16, nullptr, nullptr);  // smaller: dropped
  EXPECT_EQ(free_blocks(&state), 16u);
  for (void *p = state.heap_free_list; p != nullptr; p = *static_cast<void **>(p))
    EXPECT_NE(p, pool + 64 * 16);
  trace_free(&state, pool + 64 * 16, 48, nullptr, nullptr);  // replaces the 32
  EXPECT_EQ(free_blocks(&state), 16u);
  // With the 32 gone, the 40 freed in the second round is the smallest left.
  size_t smallest = SIZE_MAX;
  for (void *p = state.heap_free_list; p != nullptr; p = *static_cast<void **>(p))
    smallest = std::min(smallest, static_cast<size_t *>(p)[1]);
  EXPECT_EQ(smallest, 40u);
}

TEST(SymbolizerHeap, VectorGrowsSixteenfoldThenDoubles) {
  Messages m;
  trace_state *state = trace_state_create(nullptr, 0, Messages::add, &m);
  trace_vector v{};
  // An empty vector gets 16 times the request: 16 * 12 = 192, of which 12 count as size and 180 as
  // spare.
  char *first = static_cast<char *>(trace_vector_grow(state, 12, Messages::add, &m, &v));
  ASSERT_NE(first, nullptr);
  memset(first, 'a', 12);
  EXPECT_EQ(v.size + v.spare, 192u);
  // 200 does not fit in the 180 spare bytes, so the space becomes twice the 212 needed, 424. The
  // vector may move, so first must not be used after this, and the 'a' bytes show that the
  // contents came along.
  ASSERT_NE(trace_vector_grow(state, 200, Messages::add, &m, &v), nullptr);
  EXPECT_EQ(v.size + v.spare, 2u * 212);
  EXPECT_EQ(std::string(static_cast<char *>(v.base), 12), std::string(12, 'a'));
  // Hands over the 212 finished bytes and leaves the vector empty at the byte after them, ready to
  // collect the next array.
  void *done = trace_vector_finish(state, &v);
  EXPECT_EQ(v.size, 0u);
  EXPECT_EQ(static_cast<char *>(v.base), static_cast<char *>(done) + 212);
  trace_vector_release(state, &v, Messages::add, &m);
  EXPECT_EQ(v.base, nullptr);
  EXPECT_TRUE(m.list.empty());
}

// Compares rather than subtracts, since x - y can overflow an int.
int int_compare(const void *a, const void *b) {
  int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  return x < y ? -1 : x > y;
}

TEST(SymbolizerSort, SortsEveryShape) {
  std::vector<std::vector<int>> cases = {
      {}, {1}, {2, 1}, {3, 3, 3}, {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6},
      {9, 1, 8, 2, 7, 3, 6, 4, 5, 5, 0}};
  std::vector<int> big;
  // 1009 is a prime that does not divide 7919, so the 1000 values are all different and out of
  // order; duplicates come from the short cases.
  for (int i = 0; i < 1000; ++i)
    big.push_back((i * 7919) % 1009);
  cases.push_back(big);
  for (std::vector<int> c : cases) {
    std::vector<int> want = c;
    std::sort(want.begin(), want.end());
    trace_sort(c.data(), c.size(), sizeof(int), int_compare);
    EXPECT_EQ(c, want);
  }
}

// The cursor points into bytes and at m without copying, so both must outlive it; a temporary
// string would leave it dangling. Offsets in the messages count from start.
trace_dwarf_buf cursor(const std::string &bytes, Messages *m) {
  trace_dwarf_buf b{};
  b.name = ".debug_info";
  b.start = reinterpret_cast<const unsigned char *>(bytes.data());
  b.pos = b.start;
  b.left = bytes.size();
  b.error_callback = Messages::add;
  b.data = m;
  return b;
}

TEST(SymbolizerDwarfBuf, OverrunsAndOverflowsAreReportedOnce) {
  Messages m;
  // Each byte carries 7 bits, so the eleventh, at offset 10, starts at bit 70, past the 64
  // available.
  std::string eleven(10, '\x80');
  eleven += '\x01';
  trace_dwarf_buf b = cursor(eleven, &m);
  trace_dwarf_read_uleb128(&b);
  EXPECT_EQ(b.left, 0u);  // every byte consumed
  std::string twelve(11, '\xff');
  twelve += '\x01';
  trace_dwarf_buf c = cursor(twelve, &m);
  trace_dwarf_read_sleb128(&c);
  EXPECT_EQ(c.left, 0u);
  std::string two = "ab";
  trace_dwarf_buf d = cursor(two, &m);
  // A failed read returns 0 and leaves the position alone, so after two failures both bytes are
  // still there and read as 0x6261, 'a' being the low byte. Only the first underflow is reported,
  // but the bad address size still gets its own message.
  EXPECT_EQ(trace_dwarf_read_uint32(&d), 0u);
  EXPECT_EQ(trace_dwarf_read_uint64(&d), 0u);
  EXPECT_EQ(trace_dwarf_read_uint16(&d), 0x6261u);  // still readable
  EXPECT_EQ(trace_dwarf_read_address(&d, 3), 0u);
  std::vector<std::string> want = {
      "0 LEB128 overflows uint64_t in .debug_info at 10",
      "0 signed LEB128 overflows uint64_t in .debug_info at 10",
      "0 DWARF underflow in .debug_info at 0",
      "0 unrecognized address size in .debug_info at 2"};
  EXPECT_EQ(m.list, want);
}

TEST(SymbolizerDwarfBuf, AttributeForms) {
  // consumed is checked for failing rows too, while kind and value count only when ok is 1. The
  // udata row decodes as 0x65 + (0x0e << 7) + (0x26 << 14) = 624485.
  struct Case {
    uint64_t form;
    std::string bytes;
    int ok;
    trace_attr_kind kind;
    uint64_t value;
    size_t consumed;
    const char *message;  // "" for none
  } cases[] = {
      {0x19, "", 1, ATTR_VAL_UINT, 1, 0, ""},            // flag_present
      {0x21, "", 1, ATTR_VAL_UINT, 42, 0, ""},           // implicit_const
      {0x0b, "\x07", 1, ATTR_VAL_UINT, 7, 1, ""},        // data1
      {0x0f, "\xe5\x8e\x26", 1, ATTR_VAL_UINT, 624485, 3, ""},  // udata
      {0x0d, "\x7f", 1, ATTR_VAL_SINT, ~uint64_t{0}, 1, ""},     // sdata -1
      {0x1b, "\x05", 1, ATTR_VAL_ADDRESS_INDEX, 5, 1, ""},       // addrx
      {0x27, "\x01\x02\x03", 1, ATTR_VAL_STRING_INDEX, 0x030201, 3, ""},
      {0x1d, std::string("\0\0\0\0", 4), 1, ATTR_VAL_NONE, 0, 4, ""},  // no alt file
      {0x0a, "\x05xx", 0, ATTR_VAL_BLOCK, 0, 1, "0 DWARF underflow in .debug_info at 1"},
      {0x08, "abc", 0, ATTR_VAL_NONE, 0, 0, "0 DWARF underflow in .debug_info at 0"},
      {0x0e, std::string("\x10\0\0\0", 4), 0, ATTR_VAL_NONE, 0, 4,
       "0 DW_FORM_strp out of range in .debug_info at 4"},
      {0x16, "\x21", 0, ATTR_VAL_NONE, 0, 1,
       "0 DW_FORM_indirect to DW_FORM_implicit_const in .debug_info at 1"},
      {0x16, "\x16\x16", 0, ATTR_VAL_NONE, 0, 1,
       "-1 unrecognized DWARF form in .debug_info at 1"},
      {0x99, "", 0, ATTR_VAL_NONE, 0, 0, "-1 unrecognized DWARF form in .debug_info at 0"},
  };
  // A .debug_str whose only string has no NUL inside the section.
  static const unsigned char str[] = {'a', 'b'};
  trace_dwarf_sections sections{};
  sections.data[DEBUG_STR] = str;
  sections.size[DEBUG_STR] = sizeof str;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.form);
    Messages m;
    trace_dwarf_buf b = cursor(c.bytes, &m);
    trace_attr_value v;
    EXPECT_EQ(trace_dwarf_read_attribute(c.form, 42, &b, 0, 4, 4, &sections,
                                         nullptr, &v),
              c.ok);
    EXPECT_EQ(static_cast<size_t>(b.pos - b.start), c.consumed);
    if (c.ok) {
      EXPECT_EQ(v.kind, c.kind);
      EXPECT_EQ(v.u.uint, c.value);
    }
    std::vector<std::string> want;
    if (*c.message)
      want.push_back(c.message);
    EXPECT_EQ(m.list, want);
  }
  // A string offset inside .debug_str whose string runs off its end.
  Messages m;
  // Offset 0 lies inside the two-byte section, unlike the 0x10 in the table, so here it is the
  // missing NUL that must be noticed.
  std::string zero("\0\0\0\0", 4);
  trace_dwarf_buf b = cursor(zero, &m);
  trace_attr_value v;
  EXPECT_EQ(trace_dwarf_read_attribute(0x0e, 0, &b, 0, 4, 4, &sections, nullptr, &v), 0);
  EXPECT_EQ(m.list, std::vector<std::string>{"0 DW_FORM_strp out of range in .debug_info at 4"});
}

TEST(SymbolizerDwarfBuf, IndexesAreCheckedAgainstTheirSections) {
  static const unsigned char addr[] = {1, 0, 0, 0, 2, 0, 0, 0};
  trace_dwarf_sections sections{};
  sections.data[DEBUG_ADDR] = addr;
  sections.size[DEBUG_ADDR] = sizeof addr;
  struct Case {
    // The entry lies at base + 4 * index and has to end within the 8 bytes: base 6 would end at
    // 10. In the last row 4 * index wraps to 2^64 - 4, and adding the entry's 4 bytes gives 0,
    // which a plain end check would accept.
    uint64_t base, index;
    int ok;
    uintptr_t want;
  } cases[] = {
      {0, 0, 1, 1}, {0, 1, 1, 2}, {4, 0, 1, 2}, {0, 2, 0, 0}, {6, 0, 0, 0},
      {0, ~uint64_t{0} / 2, 0, 0},  // would wrap around
  };
  for (const Case &c : cases) {
    Messages m;
    uintptr_t got = 0;
    EXPECT_EQ(trace_dwarf_resolve_addr_index(&sections, c.base, 4, 0, c.index,
                                             Messages::add, &m, &got),
              c.ok)
        << c.base << " " << c.index;
    if (c.ok) {
      EXPECT_EQ(got, c.want);
    } else {
      EXPECT_EQ(m.list, std::vector<std::string>{"0 DW_FORM_addrx value out of range"});
    }
  }
}

}  // namespace
