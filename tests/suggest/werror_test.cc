// "-Werror=" naming no option, in a compiler proper: the hint comes from
// every spelling a user could write, "no-" forms included.
#include "vexel/diagnostic.h"
#include "vexel/opts-handlers.h"
#include "vexel/opts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

const unsigned LANG_C = 1u << 3;

// Decodes WORD as a C option, checks that it decodes to OPT_Werror_, handles it and returns what
// reached standard error meanwhile. The diagnostic state is global and set up on the first call
// only; the option values start afresh on each call, so one case cannot affect the next through
// them.
std::string werror_messages(const char *word) {
  static bool diagnostics_ready;
  if (!diagnostics_ready) {
    diagnostic_state_init(global_diagnostic_state, OPTION_ROW_COUNT);
    diagnostics_ready = true;
  }
  init_option_obstack();
  static option_state opts, set;
  init_options_struct(&opts, &set);
  const char *argv[] = {word, nullptr};
  decoded_option decoded;
  decode_cmdline_option(argv, LANG_C, &decoded);
  EXPECT_EQ(decoded.option_index, static_cast<unsigned>(OPT_Werror_));
  option_handler_set handlers{};
  handlers.handler_count = 1;
  // One entry is filled in, so handler_count is 1; the braces above leave the others zero.
  handlers.handlers[0] = {common_handle_option, FLAG_COMMON};
  ::testing::internal::CaptureStderr();
  common_handle_option(&opts, &set, &decoded, LANG_C, 0, UNKNOWN_LOCATION,
                       &handlers, global_diagnostic_state, nullptr);
  return ::testing::internal::GetCapturedStderr();
}

TEST(WerrorHint, NoSuchWarning) {
  // The expected messages have English text and plain ASCII quotes, so the locale is pinned to C
  // in the environment and in the running process.
  setenv("LC_ALL", "C", 1);
  setlocale(LC_ALL, "C");
  struct Case {
    const char *word;
    const char *message;
  } cases[] = {
      {"-Werror=unused-varible",
       "error: '-Werror=unused-varible': no option '-Wunused-varible'; did "
       "you mean '-Wunused-variable'?\n"},
      {"-Wno-error=unused-varible",
       "error: '-Wno-error=unused-varible': no option '-Wunused-varible'; did "
       "you mean '-Wunused-variable'?\n"},
      // A "no-" spelling is a candidate of its own.
      {"-Werror=no-unused-varible",
       "error: '-Werror=no-unused-varible': no option '-Wno-unused-varible'; "
       "did you mean '-Wno-unused-variable'?\n"},
      {"-Werror=zzqqxx",
       "error: '-Werror=zzqqxx': no option '-Wzzqqxx'\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.word);
    std::string err = werror_messages(c.word);
    // A substring search, so text before "error:" does not matter.
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

}  // namespace
