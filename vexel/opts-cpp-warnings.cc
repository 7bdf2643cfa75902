// One table row per shared warning: the option row and the field of the
// preprocessor's block, with whether the field holds a truth value.
#include "vexel/opts-cpp-warnings.h"

#include <cstdint>

namespace {

// Ties an option row to a field's byte offset, so that one table serves the copies in both
// directions. The truth_value member picks the type through which the field is accessed and must
// match its declaration: the access goes through a char pointer, so the compiler cannot check it.
struct shared_warning {
  unsigned short row;
  size_t offset;
  bool truth_value;
};

#define FLAG(row, field)                                                       \
  { row, offsetof(preprocessor_warning_options, field), true }
#define VALUE(row, field)                                                      \
  { row, offsetof(preprocessor_warning_options, field), false }

// A row appears once here. copy_warning_to_preprocessor stops at its first match, so a second
// entry for the same row would never receive a value from the options.
const shared_warning shared_warnings[] = {
    FLAG(OPT_Wpedantic, cpp_pedantic),
    FLAG(OPT_Wtraditional, warn_traditional),
    VALUE(OPT_Wtrigraphs, warn_trigraphs),
    FLAG(OPT_Wundef, warn_undef),
    FLAG(OPT_Wunicode, warn_unicode),
    VALUE(OPT_Wvariadic_macros, warn_variadic_macros),
    FLAG(OPT_Winvalid_pch, warn_invalid_pch),
    VALUE(OPT_Winvalid_utf8, cpp_warn_invalid_utf8),
    FLAG(OPT_Wliteral_suffix, warn_literal_suffix),
    VALUE(OPT_Wlong_long, cpp_warn_long_long),
    FLAG(OPT_Wmissing_include_dirs, warn_missing_include_dirs),
    FLAG(OPT_Wmultichar, warn_multichar),
    VALUE(OPT_Wnormalized_, warn_normalize),
    VALUE(OPT_Wbidi_chars_, cpp_warn_bidirectional),
    FLAG(OPT_Wbuiltin_macro_redefined, warn_builtin_macro_redefined),
    FLAG(OPT_Wc___compat, cpp_warn_cxx_compat),
    FLAG(OPT_Wc__11_compat, cpp_warn_cxx11_compat),
    FLAG(OPT_Wc__20_compat, cpp_warn_cxx20_compat),
    VALUE(OPT_Wc11_c2x_compat, cpp_warn_c11_c2x_compat),
    VALUE(OPT_Wc90_c99_compat, cpp_warn_c90_c99_compat),
    FLAG(OPT_Wcomment, warn_comments),
    FLAG(OPT_Wdate_time, warn_date_time),
    FLAG(OPT_Wdeprecated, cpp_warn_deprecated),
    FLAG(OPT_Wendif_labels, warn_endif_labels),
    VALUE(OPT_Wexpansion_to_defined, warn_expansion_to_defined),
};

#undef FLAG
#undef VALUE

// The cast to char makes the addition count bytes, which is the unit offsetof uses.
char *field(preprocessor_warning_options *cpp, const shared_warning &w) {
  return reinterpret_cast<char *>(cpp) + w.offset;
}

const char *field(const preprocessor_warning_options *cpp,
                  const shared_warning &w) {
  return reinterpret_cast<const char *>(cpp) + w.offset;
}

}  // namespace

void copy_warning_to_preprocessor(const option_state *opts, size_t row,
                                  preprocessor_warning_options *cpp) {
  for (const shared_warning &w : shared_warnings) {
    if (w.row != row)
      continue;
    // The variable is read as an int whatever the field's type, so a row listed in the table must
    // have an int variable behind it.
    int value = *static_cast<const int *>(option_variable_address(row, opts));
    // Any nonzero value becomes true, so -1 would read as enabled in a flag. Options that start at
    // -1 therefore need a VALUE entry.
    if (w.truth_value)
      *reinterpret_cast<bool *>(field(cpp, w)) = value != 0;
    else
      *reinterpret_cast<int *>(field(cpp, w)) = value;
    return;
  }
}

void init_warnings_from_preprocessor(option_state *opts,
                                     const preprocessor_warning_options *cpp) {
  for (const shared_warning &w : shared_warnings) {
    int *var = static_cast<int *>(option_variable_address(w.row, opts));
    // A flag comes back as 0 or 1 only: an option value of 2 copied out through a flag returns as
    // 1, while an int field returns it unchanged.
    if (w.truth_value)
      *var = *reinterpret_cast<const bool *>(field(cpp, w));
    else
      *var = *reinterpret_cast<const int *>(field(cpp, w));
  }
}
