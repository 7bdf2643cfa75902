// The generic default hooks; see vexel/hooks.h.
#include "vexel/hooks.h"

#include "vexel/diagnostic-core.h"

// Supplies ready-made functions for hook slots whose answer is fixed: false, null, true, nothing,
// or the argument handed back. There is one function per signature because a C++ function pointer
// must be called through its own type, so a slot taking two ints cannot borrow a function taking
// one. Parameters that do not affect the result are left unnamed. No function here keeps state, so
// the same one can fill many slots and be called in any order.
bool hook_bool_void_false(void) {
  return false;
}
bool hook_bool_bool_false(bool) {
  return false;
}
bool hook_bool_int_false(int) {
  return false;
}
bool hook_bool_uint_false(unsigned) {
  return false;
}
bool hook_bool_size_t_false(size_t) {
  return false;
}
bool hook_bool_int64_false(int64_t) {
  return false;
}
// The string is never read, so a null pointer gives the same answer as a real one.
bool hook_bool_constcharptr_false(const char *) {
  return false;
}
bool hook_bool_voidptr_false(void *) {
  return false;
}
bool hook_bool_constvoidptr_false(const void *) {
  return false;
}
bool hook_bool_int_int_false(int, int) {
  return false;
}
bool hook_bool_uint_uint_false(unsigned, unsigned) {
  return false;
}
bool hook_bool_int_bool_false(int, bool) {
  return false;
}
// The option state is only passed by address and not examined, so this can be called before any
// options are set.
bool hook_bool_bool_const_options_false(bool, const option_state *) {
  return false;
}
bool hook_bool_const_options_false(const option_state *) {
  return false;
}
bool hook_bool_options_false(option_state *) {
  return false;
}
bool hook_bool_const_decoded_false(const decoded_option *) {
  return false;
}
// The result is a null pointer, not an empty list, so a caller has to test it before reading a
// first element.
const char **hook_constcharptrptr_int_constcharptr_null(int, const char *) {
  return nullptr;
}
bool hook_bool_constcharptr_constcharptr_false(const char *, const char *) {
  return false;
}
bool hook_bool_tree_false(tree_node *) {
  return false;
}
// Separate from the non-const form because a pointer to a function taking tree_node * does not
// convert to one taking const tree_node *.
bool hook_bool_const_tree_false(const tree_node *) {
  return false;
}
bool hook_bool_tree_tree_false(tree_node *, tree_node *) {
  return false;
}
bool hook_bool_tree_int_false(tree_node *, int) {
  return false;
}
bool hook_bool_tree_bool_false(tree_node *, bool) {
  return false;
}
bool hook_bool_rtx_false(rtx_def *) {
  return false;
}
bool hook_bool_const_rtx_false(const rtx_def *) {
  return false;
}
bool hook_bool_rtx_int_false(rtx_def *, int) {
  return false;
}
bool hook_bool_rtx_insn_false(rtx_insn *) {
  return false;
}
bool hook_bool_const_rtx_insn_false(const rtx_insn *) {
  return false;
}
bool hook_bool_rtx_insn_rtx_insn_false(rtx_insn *, rtx_insn *) {
  return false;
}
bool hook_bool_rtx_insn_int_false(rtx_insn *, int) {
  return false;
}
bool hook_bool_rtx_rtx_false(rtx_def *, rtx_def *) {
  return false;
}
// The mode arrives by value, since machine_mode_t is a complete type, unlike the tree and rtx
// types that are handled only by pointer.
bool hook_bool_mode_false(machine_mode_t) {
  return false;
}
bool hook_bool_mode_int_false(machine_mode_t, int) {
  return false;
}
bool hook_bool_mode_mode_false(machine_mode_t, machine_mode_t) {
  return false;
}
bool hook_bool_mode_rtx_false(machine_mode_t, rtx_def *) {
  return false;
}
bool hook_bool_tree_mode_false(tree_node *, machine_mode_t) {
  return false;
}
bool hook_bool_int_mode_false(int, machine_mode_t) {
  return false;
}
bool hook_bool_uint_mode_false(unsigned, machine_mode_t) {
  return false;
}
bool hook_bool_const_tree_const_tree_false(const tree_node *,
                                           const tree_node *) {
  return false;
}
bool hook_bool_tree_tree_bool_false(tree_node *, tree_node *, bool) {
  return false;
}
bool hook_bool_voidptr_int_false(void *, int) {
  return false;
}
bool hook_bool_voidptr_voidptr_false(void *, void *) {
  return false;
}
bool hook_bool_int64_int64_false(int64_t, int64_t) {
  return false;
}
bool hook_bool_uint_int_false(unsigned, int) {
  return false;
}
bool hook_bool_size_t_size_t_false(size_t, size_t) {
  return false;
}
bool hook_bool_bool_bool_false(bool, bool) {
  return false;
}
bool hook_bool_constcharptr_int_false(const char *, int) {
  return false;
}
// From here the fixed answer is true; the signatures largely mirror those above, so a slot can
// switch its default by changing only the suffix.
bool hook_bool_void_true(void) {
  return true;
}
bool hook_bool_bool_true(bool) {
  return true;
}
bool hook_bool_int_true(int) {
  return true;
}
bool hook_bool_uint_true(unsigned) {
  return true;
}
bool hook_bool_constcharptr_true(const char *) {
  return true;
}
bool hook_bool_voidptr_true(void *) {
  return true;
}
bool hook_bool_const_options_true(const option_state *) {
  return true;
}
bool hook_bool_int_int_true(int, int) {
  return true;
}
bool hook_bool_uint_uint_true(unsigned, unsigned) {
  return true;
}
bool hook_bool_tree_true(tree_node *) {
  return true;
}
bool hook_bool_const_tree_true(const tree_node *) {
  return true;
}
bool hook_bool_tree_tree_true(tree_node *, tree_node *) {
  return true;
}
bool hook_bool_rtx_true(rtx_def *) {
  return true;
}
bool hook_bool_rtx_insn_true(rtx_insn *) {
  return true;
}
bool hook_bool_rtx_insn_rtx_insn_true(rtx_insn *, rtx_insn *) {
  return true;
}
bool hook_bool_mode_true(machine_mode_t) {
  return true;
}
bool hook_bool_mode_mode_true(machine_mode_t, machine_mode_t) {
  return true;
}
bool hook_bool_int_mode_true(int, machine_mode_t) {
  return true;
}
bool hook_bool_const_tree_bool_true(const tree_node *, bool) {
  return true;
}
bool hook_bool_size_t_true(size_t) {
  return true;
}
bool hook_bool_int64_true(int64_t) {
  return true;
}
// Accepts every option without looking at it or changing either option state. The long parameter
// list must match the option-handler slot exactly, and the trailing function pointer is never
// called.
bool hook_bool_handle_option_true(option_state *, option_state *,
                                  const decoded_option *, unsigned, int,
                                  location_t, const option_handler_set *,
                                  diagnostic_state *, void (*)()) {
  return true;
}
bool hook_bool_bool_bool_true(bool, bool) {
  return true;
}
// The empty bodies let a caller invoke the slot unconditionally instead of testing it for null.
void hook_void_void(void) {}
void hook_void_int(int) {}
void hook_void_bool(bool) {}
void hook_void_constcharptr(const char *) {}
void hook_void_voidptr(void *) {}
void hook_void_tree(tree_node *) {}
void hook_void_rtx_insn(rtx_insn *) {}
void hook_void_options(option_state *) {}
// Returns the very pointer it was given: nothing is copied, ownership does not move, and null
// comes back as null.
option_state *hook_options_options_identity(option_state *first) {
  return first;
}
tree_node *hook_tree_tree_identity(tree_node *first) {
  return first;
}
rtx_def *hook_rtx_rtx_identity(rtx_def *first) {
  return first;
}
// The result aliases the argument, so it stays valid only as long as the caller's string does.
const char *hook_constcharptr_constcharptr_identity(const char *first) {
  return first;
}

// The one bool hook here whose answer depends on its argument: 0 gives true, while 1 and -1 both
// give false.
bool hook_bool_int64_zero_p(int64_t value) {
  return value == 0;
}

// The return type is the point: a slot returning int64_t cannot hold a function returning int.
int64_t hook_int64_void_0() {
  return 0;
}

// The kind is a plain int, so the 2 here and in the variant below must stay the same number.
int hook_unwind_info_void_dwarf2() {
  return 2;
}

// The option state is ignored, which makes the answer independent of the command line.
int hook_unwind_info_const_options_dwarf2(const option_state *) {
  return 2;
}

// Only the third parameter is named, because it alone decides the result. The pointer is passed
// through without a copy, so null stays null and the caller keeps ownership.
const char *hook_constcharptr_multilib_third_arg(const void *, int,
                                                 const char *multilib_dir,
                                                 const char *, const char *,
                                                 const char *, const char *,
                                                 const char *) {
  return multilib_dir;
}

// The int return type exists only to fit the slot. There is no return statement, so
// internal_check_failed must not come back; the header's [[noreturn]] promises the same to
// callers.
int hook_int_rtx_insn_unreachable(rtx_insn *) {
  internal_check_failed("vexel/hooks", __LINE__,
                        "hook_int_rtx_insn_unreachable");
}
