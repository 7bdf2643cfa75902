// Multilibs: variants of the target libraries built for sets of options.
// The five multilib texts describe them; the driver picks the directories of
// the variant that the command line selects and can list the variants.
#pragma once

#include <cstddef>

// Results of the selection (owned texts, or null); every library and
// start-file search uses them.
extern const char *multilib_dir;
extern const char *multilib_os_dir;
extern const char *multiarch_dir;

// Sets the five multilib texts held by the built-in specs of the same names.
void build_multilib_specs();

// Whether the option (text without "-", `length` bytes) counts as given for
// multilib purposes: a command-line switch named in the matches text, or a
// default option whose group the user left alone.
bool multilib_switch_used(const char *option, size_t length);

// Chooses the multilib, OS multilib and multiarch directories from the
// multilib texts and the switches.
void select_multilib_directory();

// Prints the -print-multi-lib listing on standard output.
void print_multilib_listing();

// Forgets the match table and the selection (for tests that change texts).
void reset_multilib_state();
