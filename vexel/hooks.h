// Generic default hooks: small functions that hook records (the target's
// option hooks among them) are built from.  Compiler objects that this
// program never creates appear as incomplete types.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexel/opts.h"

// Declares the fixed-answer functions that fill hook slots, grouped by what they return. Names
// generally spell out the return type, then the parameter types, then the result, so
// hook_bool_tree_mode_false takes a tree_node pointer and a machine_mode_t and returns false. A
// slot needs the function whose signature matches its own exactly, const included. The tree and
// rtx types stay incomplete, which is enough because they are passed only as pointers and never
// dereferenced.
struct tree_node;
struct rtx_def;
struct rtx_insn;
// The fixed underlying type makes this a complete type even without enumerators, so modes can be
// passed by value. An int does not convert to it implicitly; a caller needs a cast.
enum machine_mode_t : int {};

// Return false, 0 or null.
bool hook_bool_void_false(void);
bool hook_bool_bool_false(bool);
bool hook_bool_int_false(int);
bool hook_bool_uint_false(unsigned);
// Kept apart from the unsigned form because size_t is a different type on 64-bit targets, and the
// function pointer types would then not match.
bool hook_bool_size_t_false(size_t);
bool hook_bool_int64_false(int64_t);
bool hook_bool_constcharptr_false(const char *);
bool hook_bool_voidptr_false(void *);
bool hook_bool_constvoidptr_false(const void *);
bool hook_bool_int_int_false(int, int);
bool hook_bool_uint_uint_false(unsigned, unsigned);
bool hook_bool_int_bool_false(int, bool);
bool hook_bool_bool_const_options_false(bool, const option_state *);
bool hook_bool_const_options_false(const option_state *);
bool hook_bool_options_false(option_state *);
bool hook_bool_const_decoded_false(const decoded_option *);
// The only pointer result in this group; the caller gets null and must check it before walking a
// list.
const char **hook_constcharptrptr_int_constcharptr_null(int, const char *);
bool hook_bool_constcharptr_constcharptr_false(const char *, const char *);
bool hook_bool_tree_false(tree_node *);
// The const and non-const tree forms are not interchangeable as function pointers, so a slot must
// take the one with its own constness.
bool hook_bool_const_tree_false(const tree_node *);
bool hook_bool_tree_tree_false(tree_node *, tree_node *);
bool hook_bool_tree_int_false(tree_node *, int);
bool hook_bool_tree_bool_false(tree_node *, bool);
bool hook_bool_rtx_false(rtx_def *);
bool hook_bool_const_rtx_false(const rtx_def *);
bool hook_bool_rtx_int_false(rtx_def *, int);
// Although related by name, rtx_insn and rtx_def are unrelated types as declared here, so a
// pointer to one does not convert to the other.
bool hook_bool_rtx_insn_false(rtx_insn *);
bool hook_bool_const_rtx_insn_false(const rtx_insn *);
bool hook_bool_rtx_insn_rtx_insn_false(rtx_insn *, rtx_insn *);
bool hook_bool_rtx_insn_int_false(rtx_insn *, int);
bool hook_bool_rtx_rtx_false(rtx_def *, rtx_def *);
bool hook_bool_mode_false(machine_mode_t);
bool hook_bool_mode_int_false(machine_mode_t, int);
bool hook_bool_mode_mode_false(machine_mode_t, machine_mode_t);
bool hook_bool_mode_rtx_false(machine_mode_t, rtx_def *);
bool hook_bool_tree_mode_false(tree_node *, machine_mode_t);
bool hook_bool_int_mode_false(int, machine_mode_t);
bool hook_bool_uint_mode_false(unsigned, machine_mode_t);
bool hook_bool_const_tree_const_tree_false(const tree_node *,
                                           const tree_node *);
bool hook_bool_tree_tree_bool_false(tree_node *, tree_node *, bool);
bool hook_bool_voidptr_int_false(void *, int);
bool hook_bool_voidptr_voidptr_false(void *, void *);
bool hook_bool_int64_int64_false(int64_t, int64_t);
bool hook_bool_uint_int_false(unsigned, int);
bool hook_bool_size_t_size_t_false(size_t, size_t);
bool hook_bool_bool_bool_false(bool, bool);
bool hook_bool_constcharptr_int_false(const char *, int);

// Return true.
bool hook_bool_void_true(void);
bool hook_bool_bool_true(bool);
bool hook_bool_int_true(int);
bool hook_bool_uint_true(unsigned);
bool hook_bool_constcharptr_true(const char *);
bool hook_bool_voidptr_true(void *);
bool hook_bool_const_options_true(const option_state *);
bool hook_bool_int_int_true(int, int);
bool hook_bool_uint_uint_true(unsigned, unsigned);
bool hook_bool_tree_true(tree_node *);
bool hook_bool_const_tree_true(const tree_node *);
bool hook_bool_tree_tree_true(tree_node *, tree_node *);
bool hook_bool_rtx_true(rtx_def *);
bool hook_bool_rtx_insn_true(rtx_insn *);
bool hook_bool_rtx_insn_rtx_insn_true(rtx_insn *, rtx_insn *);
bool hook_bool_mode_true(machine_mode_t);
bool hook_bool_mode_mode_true(machine_mode_t, machine_mode_t);
bool hook_bool_int_mode_true(int, machine_mode_t);
bool hook_bool_const_tree_bool_true(const tree_node *, bool);
bool hook_bool_size_t_true(size_t);
bool hook_bool_int64_true(int64_t);
// Spells only its role, not its nine parameters. Any change to the option-handler signature has to
// be repeated here and in the definition.
bool hook_bool_handle_option_true(option_state *, option_state *,
                                  const decoded_option *, unsigned, int,
                                  location_t, const option_handler_set *,
                                  diagnostic_state *, void (*)());
bool hook_bool_bool_bool_true(bool, bool);

// Do nothing, or return the first argument where a value is expected.
void hook_void_void(void);
// These give a slot a callable default, so that its callers need no null test.
void hook_void_int(int);
void hook_void_bool(bool);
void hook_void_constcharptr(const char *);
void hook_void_voidptr(void *);
void hook_void_tree(tree_node *);
void hook_void_rtx_insn(rtx_insn *);
void hook_void_options(option_state *);
// The identity forms return the same pointer, not a copy; a caller must not treat the result as a
// new object to free.
option_state *hook_options_options_identity(option_state *);
tree_node *hook_tree_tree_identity(tree_node *);
rtx_def *hook_rtx_rtx_identity(rtx_def *);
// The returned string is the argument itself and lives exactly as long.
const char *hook_constcharptr_constcharptr_identity(const char *);

// True when VALUE is 0.
bool hook_bool_int64_zero_p(int64_t value);
// A 64-bit 0.
int64_t hook_int64_void_0();
// Unwind information of kind 2 (DWARF call-frame information).
int hook_unwind_info_void_dwarf2();
// Takes the option state to fit slots that pass one, but returns the same kind whatever the
// options are.
int hook_unwind_info_const_options_dwarf2(const option_state *);
// The multilib directory it is given, unchanged.
const char *hook_constcharptr_multilib_third_arg(
    const void *switches, int n_switches, const char *multilib_dir,
    const char *defaults, const char *select, const char *matches,
    const char *exclusions, const char *reuse);
// Must never be called: an internal check failure.
[[noreturn]] int hook_int_rtx_insn_unreachable(rtx_insn *);
