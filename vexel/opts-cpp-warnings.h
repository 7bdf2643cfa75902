// The warnings that a compiler proper shares with its preprocessor: their
// fields in the preprocessor's option block, and the copies between that
// block and the option state.
#pragma once

#include <cstddef>

#include "vexel/opts.h"

// Warning fields of the preprocessor's option block.  Flags hold a truth
// value; the fields whose options start undecided (-1) or choose a level
// keep the option's value.
struct preprocessor_warning_options {
  bool cpp_pedantic;
  bool warn_traditional;
  int warn_trigraphs;
  bool warn_undef;
  bool warn_unicode;
  int warn_variadic_macros;
  bool warn_invalid_pch;
  int cpp_warn_invalid_utf8;
  bool warn_literal_suffix;
  int cpp_warn_long_long;
  bool warn_missing_include_dirs;
  bool warn_multichar;
  int warn_normalize;
  int cpp_warn_bidirectional;
  bool warn_builtin_macro_redefined;
  bool cpp_warn_cxx_compat;
  bool cpp_warn_cxx11_compat;
  bool cpp_warn_cxx20_compat;
  int cpp_warn_c11_c2x_compat;
  int cpp_warn_c90_c99_compat;
  bool warn_comments;
  bool warn_date_time;
  bool cpp_warn_deprecated;
  bool warn_endif_labels;
  int warn_expansion_to_defined;
};

// Copies ROW's state variable into its field of CPP; other rows change
// nothing.
void copy_warning_to_preprocessor(const option_state *opts, size_t row,
                                  preprocessor_warning_options *cpp);
// Copies every shared field of CPP back into the option state.
void init_warnings_from_preprocessor(option_state *opts,
                                     const preprocessor_warning_options *cpp);
