// The demangler's library interface beyond the filter program: the fill
// operations, printing a tree built by hand, the string forms' results and
// the Java-style callback.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/demangle.h"

#if defined(__SANITIZE_ADDRESS__)
// Either branch turns on the allocation-counting test at the end, which needs the sanitizer
// runtime to supply the hook function.
#define DEMANGLE_TEST_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// This check has its own #if because a preprocessor that lacks __has_feature could not parse the
// call, even behind a defined() test on the same line.
#define DEMANGLE_TEST_HOOKS 1
#endif
#endif
#ifdef DEMANGLE_TEST_HOOKS
// The sanitizer runtime calls these around every allocation.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*on_malloc)(const volatile void *, size_t), void (*on_free)(const volatile void *));
#endif

namespace {

TEST(DemangleApi, FillOperationsCheckTheirArguments) {
  // The components are deliberately left without initial values: the fill functions have to set
  // what printing relies on, and they return 1 when they accept their arguments and 0 when they
  // refuse.
  demangle_component name, op, ctor;
  EXPECT_EQ(0, demangle_fill_name(nullptr, "a", 1));
  EXPECT_EQ(0, demangle_fill_name(&name, nullptr, 1));
  EXPECT_EQ(0, demangle_fill_name(&name, "a", 0));
  EXPECT_EQ(1, demangle_fill_name(&name, "Widget", 6));
  EXPECT_EQ(comp_name, name.kind);
  // These two zeros must come from the fill call, since name had no initial value.
  EXPECT_EQ(0, name.printing);
  EXPECT_EQ(0, name.counting);

  // A negative argument count and a null name are refused separately; either one is enough.
  EXPECT_EQ(0, demangle_fill_vendor_operator(&op, -1, &name));
  EXPECT_EQ(0, demangle_fill_vendor_operator(&op, 1, nullptr));
  EXPECT_EQ(1, demangle_fill_vendor_operator(&op, 2, &name));
  EXPECT_EQ(comp_vendor_operator, op.kind);

  // Variants run from 1 to 5, so 0 and 6 test the values just outside both ends. The same limits
  // hold for constructors and destructors.
  for (int variant : {0, 6, -1}) {
    EXPECT_EQ(0, demangle_fill_ctor(&ctor, variant, &name)) << variant;
    EXPECT_EQ(0, demangle_fill_dtor(&ctor, variant, &name)) << variant;
  }
  EXPECT_EQ(0, demangle_fill_ctor(&ctor, 1, nullptr));
  EXPECT_EQ(1, demangle_fill_dtor(&ctor, 5, &name));
  EXPECT_EQ(comp_dtor, ctor.kind);
}

TEST(DemangleApi, PrintToStringSizesItsFirstAllocation) {
  demangle_component name, dtor;
  ASSERT_EQ(1, demangle_fill_name(&name, "Widget", 6));
  ASSERT_EQ(1, demangle_fill_dtor(&dtor, 2, &name));
  // "~Widget" needs 8 bytes with its terminator. Sizes are powers of two: estimates up to 8 end at
  // 8, 9 goes up to 16 and 100 to 128, and a generous estimate is not trimmed afterwards.
  struct { int estimate; size_t allocated; } cases[] = {{0, 8}, {1, 8}, {5, 8}, {8, 8}, {9, 16}, {100, 128}};
  for (const auto &c : cases) {
    // The 99 is no possible result here, so the size must have been written by the call.
    size_t allocated = 99;
    char *text = demangle_print_to_string(0, &dtor, c.estimate, &allocated);
    ASSERT_NE(nullptr, text) << c.estimate;
    EXPECT_STREQ("~Widget", text);
    EXPECT_EQ(c.allocated, allocated) << "estimate " << c.estimate;
    std::free(text);
  }
  // A kind that cannot print on its own fails, with size 0.
  demangle_component lone;
  // Zeroing first gives the members that are not set below a defined value before the printer
  // reads the node.
  std::memset(&lone, 0, sizeof lone);
  lone.kind = comp_binary_operands;
  lone.u.ops.left = &name;
  lone.u.ops.right = &name;
  size_t allocated = 99;
  EXPECT_EQ(nullptr, demangle_print_to_string(0, &lone, 4, &allocated));
  EXPECT_EQ(0u, allocated);
}

TEST(DemangleApi, StringFormsReturnNullOnFailure) {
  EXPECT_EQ(nullptr, demangle_to_string(nullptr, DEMANGLE_PARAMETERS));
  EXPECT_EQ(nullptr, demangle_to_string("_Z", DEMANGLE_PARAMETERS));
  EXPECT_EQ(nullptr, demangle_java_style("not a name"));
  // A valid name with a null callback yields 0 and not a call through the null pointer.
  EXPECT_EQ(0, demangle_with_callback("_Z1fv", DEMANGLE_PARAMETERS, nullptr, nullptr));
  char *text = demangle_to_string("_Z1fv", DEMANGLE_PARAMETERS);
  ASSERT_NE(nullptr, text);
  EXPECT_STREQ("f()", text);
  std::free(text);
  EXPECT_EQ(0, ctor_kind_of(nullptr));
  EXPECT_EQ(0, dtor_kind_of(nullptr));
}

void append(const char *text, size_t length, void *arg) {
  // The length is passed on explicitly, so the text is appended as one piece without a search for
  // its end.
  static_cast<std::string *>(arg)->append(text, length);
}

TEST(DemangleApi, JavaCallback) {
  std::string out;
  EXPECT_EQ(1, demangle_java_callback("_ZN4java4lang6Object4waitEx", append, &out));
  EXPECT_EQ("java.lang.Object.wait(long)", out);
  out.clear();
  EXPECT_EQ(0, demangle_java_callback("_Z", append, &out));
}

#ifdef DEMANGLE_TEST_HOOKS
// The hooks see the allocations of the whole process, the test framework's included. This switch
// limits the count to the calls under test.
bool counting = false;
int allocations = 0;
// This runs inside the allocator, so it does nothing beyond changing a counter; allocating here
// would call the hook again.
void on_malloc(const volatile void *, size_t) {
  if (counting) ++allocations;
}
void on_free(const volatile void *) {}

// A static buffer takes the output because a growing std::string would allocate and be counted
// against the demangler.
char sink_buffer[4096];
size_t sink_used = 0;
void fixed_sink(const char *text, size_t length, void *) {
  // The strict comparison keeps a byte for the terminator: with 4000 bytes used, a piece of 95
  // fits and one of 96 is dropped whole.
  if (sink_used + length < sizeof sink_buffer) {
    std::memcpy(sink_buffer + sink_used, text, length);
    sink_used += length;
    sink_buffer[sink_used] = '\0';
  }
}

// The callback form allocates nothing on the heap, whatever the name; the
// string form allocates only its result.  The sanitizer allocator's hooks
// count the allocations, so the test is in sanitizer builds only.
TEST(DemangleApi, CallbackFormAllocatesNothing) {
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
  // The last two names fail and "_Z1fIiEvDTsr1A1xE" needs a second reading, so error and retry
  // paths are held to the same rule.
  const char *names[] = {
      "_ZNSt6vectorIiSaIiEE9push_backERKi", "_ZZ4mainENKUlvE_clEv",
      "_Z1fIiEvDTnw_ipiLi1EEE", "_ZSt4swapIiEvRT_S1_", "_Z1fIRiEvOT_",
      "_ZNKSs4sizeEv", "_Z1fIiEvDTsr1A1xE", "_GLOBAL__D__Z1fv", "_Z1fvX", "_Z"};
  for (const char *name : names) {
    sink_used = 0;
    allocations = 0;
    counting = true;
    demangle_with_callback(name, DEMANGLE_PARAMETERS | DEMANGLE_VERBOSE, fixed_sink, nullptr);
    ctor_kind_of(name);
    // Counting stops before the expectation, whose own bookkeeping may allocate.
    counting = false;
    EXPECT_EQ(0, allocations) << name;
  }
  allocations = 0;
  counting = true;
  char *text = demangle_to_string("_ZNSt6vectorIiSaIiEE9push_backERKi", DEMANGLE_PARAMETERS);
  counting = false;
  ASSERT_NE(nullptr, text);
  EXPECT_GE(allocations, 1);  // the result, grown by doubling
  std::free(text);
  __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
}
#endif

}  // namespace
