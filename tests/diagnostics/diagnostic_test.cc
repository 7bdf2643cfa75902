// The diagnostic context and the reporting pipeline, in process.  Paths that
// end the process run as death tests.
#include "vexel/diagnostic.h"
#include "vexel/diagnostic-color.h"
#include "vexel/intl.h"
#include "vexel/vexel.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Drives the diagnostic reporter through its global state and compares the exact text, counters
// and exit codes it produces. The fixture gives each test a state with room for 10 options and
// points its printer at a memory stream, which out() reads back. Initialising the state again
// replaces the printer's stream, so a test that does so must attach the memory stream again before
// it reads output. Tests of paths that end the process run their statements in a child and send
// the output to stderr. The last tests need no fixture: they set environment variables and call
// the colour and URL functions directly.
class Diagnostics : public testing::Test {
protected:
  void SetUp() override {
    // In this style the child starts the test program afresh and runs the test from its beginning,
    // SetUp included, up to the death-test statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    progname = "prog";
    ctx = global_diagnostic_state;
    diagnostic_state_init(ctx, 10);
    // data and size are brought up to date only by a flush or a close of the stream, so they must
    // not be read directly after a report.
    stream = open_memstream(&data, &size);
    ctx->printer->buffer->stream = stream;
  }
  void TearDown() override {
    // A test may end with the state already finished, as the one on the final line does; a null
    // printer is the sign of that.
    if (ctx->printer)
      diagnostic_state_finish(ctx);
    // Finishing the state can still print a closing line, so the stream is closed after it. The
    // buffer belongs to the caller and can be freed only once the stream is closed.
    fclose(stream);
    free(data);
  }
  // Returns everything written since the stream was opened or last rewound, not just the text
  // since the previous call.
  std::string out() {
    fflush(stream);
    return std::string(data, size);
  }

  diagnostic_state *ctx = nullptr;
  FILE *stream = nullptr;
  char *data = nullptr;
  size_t size = 0;
};

// A report without a location takes the program name as its prefix, while the built-in location
// has a text of its own.
TEST_F(Diagnostics, LocationAndKindPrefixes) {
  error_at_location(UNKNOWN_LOCATION, "bad %s", "thing");
  warning_at_location(BUILTINS_LOCATION, 0, "careful");
  inform_at_location(UNKNOWN_LOCATION, "a note");
  sorry_at_location(UNKNOWN_LOCATION, "not done");
  EXPECT_TRUE(pedwarn_at_location(UNKNOWN_LOCATION, 0, "pedantic"));
  EXPECT_EQ(out(), "prog: error: bad thing\n"
                   "<built-in>: warning: careful\n"
                   "prog: note: a note\n"
                   "prog: sorry, unimplemented: not done\n"
                   "prog: warning: pedantic\n");
  EXPECT_EQ(ctx->diagnostic_count[DK_ERROR], 1);
  // The pedantic warning is counted with the ordinary one.
  EXPECT_EQ(ctx->diagnostic_count[DK_WARNING], 2);
  EXPECT_EQ(ctx->diagnostic_count[DK_NOTE], 1);
  EXPECT_EQ(ctx->diagnostic_count[DK_SORRY], 1);
  // One error and one "sorry" make two: both count as errors here.
  EXPECT_EQ(errors_seen(), 2);
}

// These calls move the error count without printing anything, and setting the count replaces the
// old value instead of adding to it.
TEST_F(Diagnostics, CountersOfTheDriver) {
  count_error();
  count_error();
  EXPECT_EQ(errors_seen(), 2);
  set_error_count(1);
  EXPECT_EQ(errors_seen(), 1);
  EXPECT_EQ(out(), "");
}

struct SettingCase {
  const char *name;
  // A plain function pointer, so the lambdas in the table cannot capture; they get the state as
  // their argument.
  void (*set)(diagnostic_state *);
  const char *expected;
  // Expected values of the DK_ERROR, DK_WARNING and DK_WERROR counters. A promoted warning counts
  // only under the last: with -Werror, "w" and "p" give 2 there, and "pe" and "e" give 2 errors.
  int errors, warnings, werrors;
};

// Only the first warning carries an option number, 3, so a case that classifies option 3 changes
// "w" and leaves "p" alone.
void report_one_of_each() {
  warning_at_location(UNKNOWN_LOCATION, 3, "w");
  pedwarn_at_location(UNKNOWN_LOCATION, 0, "p");
  permerror_at_location(UNKNOWN_LOCATION, "pe");
  error_at_location(UNKNOWN_LOCATION, "e");
  inform_at_location(UNKNOWN_LOCATION, "n");
}

TEST_F(Diagnostics, SettingsChangeKindsAndDropDiagnostics) {
  const SettingCase cases[] = {
      {"defaults", [](diagnostic_state *) {},
       "prog: warning: w\nprog: warning: p\nprog: error: pe\nprog: error: e\n"
       "prog: note: n\n",
       2, 2, 0},
      {"-w drops warnings and pedwarns",
       [](diagnostic_state *c) { c->inhibit_warnings = true; },
       "prog: error: pe\nprog: error: e\nprog: note: n\n", 2, 0, 0},
      {"-pedantic-errors",
       [](diagnostic_state *c) { c->pedantic_errors = true; },
       "prog: warning: w\nprog: error: p\nprog: error: pe\nprog: error: e\n"
       "prog: note: n\n",
       3, 1, 0},
      {"-fpermissive", [](diagnostic_state *c) { c->permissive = true; },
       "prog: warning: w\nprog: warning: p\nprog: warning: pe\n"
       "prog: error: e\nprog: note: n\n",
       1, 3, 0},
      {"-Werror", [](diagnostic_state *c) { c->warning_as_error_requested = true; },
       "prog: error: w\nprog: error: p\nprog: error: pe\nprog: error: e\n"
       "prog: note: n\n",
       2, 0, 2},
      {"-Werror with the option classified back to warning",
       [](diagnostic_state *c) {
         c->warning_as_error_requested = true;
         // The setting for a single option wins over the general request: "w" stays a warning
         // while "p", which has no option, becomes an error.
         diagnostic_classify_option(c, 3, DK_WARNING, UNKNOWN_LOCATION);
       },
       "prog: warning: w\nprog: error: p\nprog: error: pe\nprog: error: e\n"
       "prog: note: n\n",
       2, 1, 1},
      {"-Werror= of one option",
       [](diagnostic_state *c) {
         diagnostic_classify_option(c, 3, DK_ERROR, UNKNOWN_LOCATION);
       },
       "prog: error: w\nprog: warning: p\nprog: error: pe\nprog: error: e\n"
       "prog: note: n\n",
       2, 1, 1},
      {"an option classified as ignored",
       [](diagnostic_state *c) {
         diagnostic_classify_option(c, 3, DK_IGNORED, UNKNOWN_LOCATION);
       },
       "prog: warning: p\nprog: error: pe\nprog: error: e\nprog: note: n\n",
       2, 1, 0},
      {"notes inhibited", [](diagnostic_state *c) { c->inhibit_notes = true; },
       "prog: warning: w\nprog: warning: p\nprog: error: pe\nprog: error: e\n",
       2, 2, 0},
  };
  for (const SettingCase &c : cases) {
    SCOPED_TRACE(c.name);
    diagnostic_state_finish(ctx);
    diagnostic_state_init(ctx, 10);
    fflush(stream);
    // Finishing the old state may have added a closing line to the previous case's text. After the
    // rewind the stream reports its size from the new write position, so out() returns this case's
    // text even if the last one was longer.
    rewind(stream);
    size = 0;
    ctx->printer->buffer->stream = stream;
    c.set(ctx);
    report_one_of_each();
    EXPECT_EQ(out(), c.expected);
    EXPECT_EQ(ctx->diagnostic_count[DK_ERROR], c.errors);
    EXPECT_EQ(ctx->diagnostic_count[DK_WARNING], c.warnings);
    EXPECT_EQ(ctx->diagnostic_count[DK_WERROR], c.werrors);
  }
}

// The call returns the earlier classification of the option. With 10 options the index 10 is
// already out of range; such requests, like an invalid kind, return DK_UNSPECIFIED.
TEST_F(Diagnostics, ClassificationRequestsOutOfRange) {
  EXPECT_EQ(diagnostic_classify_option(ctx, 10, DK_ERROR, 0), DK_UNSPECIFIED);
  EXPECT_EQ(diagnostic_classify_option(ctx, -1, DK_ERROR, 0), DK_UNSPECIFIED);
  EXPECT_EQ(diagnostic_classify_option(ctx, 2, (diagnostic_kind)15, 0),
            DK_UNSPECIFIED);
  // Still unspecified, which shows that the refused kind above was not stored; the next call then
  // gets back the DK_ERROR set here.
  EXPECT_EQ(diagnostic_classify_option(ctx, 2, DK_ERROR, 0), DK_UNSPECIFIED);
  EXPECT_EQ(diagnostic_classify_option(ctx, 2, DK_WARNING, 0), DK_ERROR);
}

// The closing line says "all" when the general request was made and "some" when only single
// options were raised to errors.
TEST_F(Diagnostics, FinalLineAfterWarningsTreatedAsErrors) {
  ctx->warning_as_error_requested = true;
  warning_at_location(UNKNOWN_LOCATION, 0, "w");
  diagnostic_state_finish(ctx);
  EXPECT_EQ(out(), "prog: error: w\nprog: all warnings being treated as errors\n");

  diagnostic_state_init(ctx, 10);
  ctx->printer->buffer->stream = stream;
  diagnostic_classify_option(ctx, 4, DK_ERROR, UNKNOWN_LOCATION);
  warning_at_location(UNKNOWN_LOCATION, 4, "v");
  diagnostic_state_finish(ctx);
  // The stream was not rewound, so the text of the first round comes before that of the second.
  EXPECT_EQ(out(), "prog: error: w\nprog: all warnings being treated as errors\n"
                   "prog: error: v\nprog: some warnings being treated as errors\n");

  // Nothing promoted: no final line.
  diagnostic_state_init(ctx, 10);
  ctx->printer->buffer->stream = stream;
  warning_at_location(UNKNOWN_LOCATION, 0, "u");
  // Measured before the state is finished, so the comparison below sees only what finishing adds.
  size_t before = out().size();
  diagnostic_state_finish(ctx);
  EXPECT_EQ(out().substr(before), "");
}

TEST_F(Diagnostics, OptionTagAndColours) {
  ctx->show_option_requested = true;
  ctx->option_name = [](diagnostic_state *, int opt, diagnostic_kind,
                        diagnostic_kind) -> char * {
    // A null name leaves the tag out altogether, brackets included, as option 6 shows.
    return opt == 7 ? strdup("-Wseven") : nullptr;
  };
  warning_at_location(UNKNOWN_LOCATION, 7, "tagged");
  warning_at_location(UNKNOWN_LOCATION, 6, "untagged");
  // Colour is switched on only now, so the two reports above stay plain. In the coloured ones the
  // quote marks and the brackets stay outside the colour sequences, and the option takes the
  // colour of its kind.
  ctx->printer->show_color = true;
  error_at_location(UNKNOWN_LOCATION, "%qs", "q");
  warning_at_location(UNKNOWN_LOCATION, 7, "c");
  EXPECT_EQ(out(),
            "prog: warning: tagged [-Wseven]\n"
            "prog: warning: untagged\n"
            "\033[01m\033[Kprog:\033[m\033[K \033[01;31m\033[Kerror: "
            "\033[m\033[K'\033[01m\033[Kq\033[m\033[K'\n"
            "\033[01m\033[Kprog:\033[m\033[K \033[01;35m\033[Kwarning: "
            "\033[m\033[Kc [\033[01;35m\033[K-Wseven\033[m\033[K]\n");
}

TEST_F(Diagnostics, GroupsCallTheirCallbacksOnce) {
  // Static because lambdas that convert to plain function pointers cannot capture locals. They are
  // set to zero by hand so that a repeated run of the test starts clean.
  static int begins, ends;
  begins = ends = 0;
  ctx->begin_group = [](diagnostic_state *) { ++begins; };
  ctx->end_group = [](diagnostic_state *) { ++ends; };

  // The begin callback waits for the first diagnostic that is really printed, so an empty group
  // calls neither callback.
  diagnostic_group_begin(ctx);
  diagnostic_group_end(ctx);
  EXPECT_EQ(begins, 0);
  EXPECT_EQ(ends, 0);

  diagnostic_group_begin(ctx);
  error_at_location(UNKNOWN_LOCATION, "one");
  diagnostic_group_begin(ctx);
  inform_at_location(UNKNOWN_LOCATION, "two");
  diagnostic_group_end(ctx);
  // Closing the inner group calls nothing; only the end of the outermost one does.
  EXPECT_EQ(ends, 0);
  diagnostic_group_end(ctx);
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);

  // A dropped diagnostic emits nothing, so its group calls nothing.
  ctx->inhibit_warnings = true;
  warning_at_location(UNKNOWN_LOCATION, 0, "dropped");
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
}

// The count argument picks the form, and the trailing argument separately fills in %d. The low 32
// bits of 0x100000001 are 1, so a count cut to 32 bits would wrongly pick "one".
TEST_F(Diagnostics, PluralsAndVerbatim) {
  error_n_at_location(UNKNOWN_LOCATION, 1, "%d file", "%d files", 1);
  error_n_at_location(UNKNOWN_LOCATION, 3, "%d file", "%d files", 3);
  // A count beyond 32 bits still picks a plural form.
  inform_n_at_location(UNKNOWN_LOCATION, 0x100000001ull, "one", "many");
  verbatim_message("plain %s", "text");
  EXPECT_EQ(out(), "prog: error: 1 file\nprog: error: 3 files\n"
                   "prog: note: many\nplain text\n");
}

TEST_F(Diagnostics, ShowColumnNeedsALine) {
  // The driver's locations have no line, so no line or column is shown.
  ctx->show_column = true;
  expanded_location xloc = {"file.c", 3, 5, nullptr, false};
  char *text = diagnostic_location_text(ctx, xloc);
  EXPECT_STREQ(text, "file.c:3:5:");
  free(text);
  // Column 0 means that no column is known, so only the line is shown even though columns are
  // requested.
  xloc.column = 0;
  text = diagnostic_location_text(ctx, xloc);
  EXPECT_STREQ(text, "file.c:3:");
  free(text);
  ctx->column_unit = DIAGNOSTICS_COLUMN_UNIT_BYTE;
  xloc.column = 2;
  EXPECT_EQ(diagnostic_column_number(ctx, xloc), 2);
  // The built-in name suppresses line and column, although the location still holds 3 and 2.
  xloc.file = builtin_file_name();
  text = diagnostic_location_text(ctx, xloc);
  EXPECT_STREQ(text, "<built-in>:");
  free(text);
}

// The value must match exactly: a leading blank, capitals or an unknown version all give 0.
TEST_F(Diagnostics, ExtraOutputSetting) {
  struct Case {
    const char *value;
    int kind;
  } cases[] = {{"fixits-v1", 1}, {"fixits-v2", 2},  {" fixits-v1", 0},
               {"fixits-v3", 0}, {"FIXITS-V1", 0},  {"", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    setenv("VEXEL_EXTRA_DIAGNOSTIC_OUTPUT", c.value, 1);
    // The variable is read when the state is initialised, so the state has to be rebuilt after
    // each change.
    diagnostic_state_finish(ctx);
    diagnostic_state_init(ctx, 0);
    EXPECT_EQ(ctx->extra_output_kind, c.kind);
  }
  unsetenv("VEXEL_EXTRA_DIAGNOSTIC_OUTPUT");
  ctx->printer->buffer->stream = stream;
}

TEST_F(Diagnostics, TerminalWidthAndCaretLimit) {
  setenv("COLUMNS", "77", 1);
  EXPECT_EQ(terminal_column_count(), 77);
  // With an unusable COLUMNS the width may come from the terminal on standard input, so INT_MAX is
  // certain only when there is none.
  if (!isatty(STDIN_FILENO)) {
    for (const char *bad : {"0", "-5", "wide"}) {
      setenv("COLUMNS", bad, 1);
      EXPECT_EQ(terminal_column_count(), INT_MAX) << bad;
    }
  }
  unsetenv("COLUMNS");
  // The stored limit is one less than the width given: 80 gives 79. A width of 1 would leave 0
  // columns, and the result is no limit instead.
  diagnostic_set_caret_width_limit(ctx, 80);
  EXPECT_EQ(ctx->caret_max_width, 79);
  diagnostic_set_caret_width_limit(ctx, 1);
  EXPECT_EQ(ctx->caret_max_width, INT_MAX);
  diagnostic_set_caret_width_limit(ctx, 0);  // a memory stream: no terminal
  EXPECT_EQ(ctx->caret_max_width, INT_MAX);
}

TEST_F(Diagnostics, TrimSourcePath) {
  // This file's own tree shares the diagnostics module's directory.
  std::string here = __FILE__;
  // Needs the test to be compiled under a path that contains this directory; without it find
  // returns npos and root would be the whole file name.
  std::string root = here.substr(0, here.find("/tests/diagnostics/"));
  std::string own = root + "/vexel/vexel.cc";
  // The directories shared with the diagnostics module are cut off. A sibling directory differs
  // earlier, so "support/" stays in the next result.
  EXPECT_STREQ(trim_source_path(own.c_str()), "vexel.cc");
  std::string other = root + "/support/obstack.cc";
  EXPECT_STREQ(trim_source_path(other.c_str()), "support/obstack.cc");
  EXPECT_STREQ(trim_source_path("vexel/opts-common"), "vexel/opts-common");
  EXPECT_STREQ(trim_source_path("../../x/y.c"), "x/y.c");
}

// Paths that end the process.

TEST_F(Diagnostics, FatalErrorEndsTheRun) {
  // The pattern is matched against the child's stderr only, hence the switch of stream. Anchored
  // at both ends, it also fails on any extra output.
  EXPECT_EXIT(
      {
        ctx->printer->buffer->stream = stderr;
        fatal_error(UNKNOWN_LOCATION, "no %s", "input");
      },
      testing::ExitedWithCode(1),
      "^prog: fatal error: no input\ncompilation terminated.\n$");
}

TEST_F(Diagnostics, FatalErrorsOption) {
  // The warning does not trigger the option; the first error ends the run after it is printed, so
  // "never" must not appear.
  EXPECT_EXIT(
      {
        ctx->printer->buffer->stream = stderr;
        ctx->fatal_errors = true;
        warning_at_location(UNKNOWN_LOCATION, 0, "still going");
        error_at_location(UNKNOWN_LOCATION, "stop");
        error_at_location(UNKNOWN_LOCATION, "never");
      },
      testing::ExitedWithCode(1),
      "^prog: warning: still going\nprog: error: stop\n"
      "compilation terminated due to -Wfatal-errors.\n$");
}

TEST_F(Diagnostics, ErrorLimit) {
  // Reaching the limit does not end the run at once. Notes still pass, and the next report of
  // another kind ends it before its own text is printed, so the warning is missing from the
  // expected output.
  EXPECT_EXIT(
      {
        ctx->printer->buffer->stream = stderr;
        ctx->max_errors = 1;
        error_at_location(UNKNOWN_LOCATION, "first");
        inform_at_location(UNKNOWN_LOCATION, "a note still shows");
        warning_at_location(UNKNOWN_LOCATION, 0, "limit reached here");
      },
      testing::ExitedWithCode(1),
      "^prog: error: first\nprog: note: a note still shows\n"
      "compilation terminated due to -fmax-errors=1.\n$");
}

TEST_F(Diagnostics, InternalErrors) {
  // An internal error prints the stack trace (frame lines, then the
  // backtrace line); internal_error_no_backtrace prints neither.
  const char *trace = "(0x[0-9a-f]+ [^\n]*\n\t[^\n]*\n)*";
  // The frames and the sentence on the backtrace are both optional, so the test also passes where
  // no stack trace can be obtained. The variant below leaves that sentence out and so fails if it
  // is printed.
  const char *bug_lines =
      "Please submit a full bug report, with preprocessed source \\(by using "
      "-freport-bug\\).\n(Please include the complete backtrace with any "
      "bug report.\n)?See <[^>]+> for instructions.\n$";
  const char *bug_lines_no_trace =
      "Please submit a full bug report, with preprocessed source \\(by using "
      "-freport-bug\\).\nSee <[^>]+> for instructions.\n$";
  // Internal errors exit with 4, which tells them apart from fatal errors, which exit with 1.
  EXPECT_EXIT(
      {
        ctx->printer->buffer->stream = stderr;
        internal_error("broken %d", 3);
      },
      testing::ExitedWithCode(4),
      std::string("^prog: internal compiler error: broken 3\n") + trace +
          bug_lines);
  EXPECT_EXIT(
      {
        ctx->printer->buffer->stream = stderr;
        internal_error_no_backtrace("broken");
      },
      testing::ExitedWithCode(4),
      std::string("^prog: internal compiler error: broken\n") +
          bug_lines_no_trace);
  // With report_bug already set, the hint to use -freport-bug is left out of the closing text. The
  // message itself is built from the function, file and line passed in.
  EXPECT_EXIT(
      {
        ctx->printer->buffer->stream = stderr;
        ctx->report_bug = true;
        internal_check_failed("vexel/opts-common", 12, "decode");
      },
      testing::ExitedWithCode(4),
      std::string("^prog: internal compiler error: in decode, at "
                  "vexel/opts-common:12\n") +
          trace +
          "Please submit a full bug report, with preprocessed source.\n"
          "(Please include the complete backtrace with any bug report.\n)?"
          "See <[^>]+> for instructions.\n$");
}

// Once an error has been counted, an internal error is reduced to a single line without trace or
// bug-report text, but the exit code is still 4.
TEST_F(Diagnostics, InternalErrorAfterAnError) {
  EXPECT_EXIT(
      {
        ctx->printer->buffer->stream = stderr;
        error_at_location(UNKNOWN_LOCATION, "first");
        internal_error("then this");
      },
      testing::ExitedWithCode(4),
      "^prog: error: first\nprog: confused by earlier errors, bailing out\n$");
}

// The expected output starts with a line break, and the note's own text never appears. The line
// number is left open so that edits to the formatter do not break the test.
TEST_F(Diagnostics, MalformedFormatInsideAReport) {
  // The failed check reports an internal error from inside the note's
  // report, which is allowed once.
  EXPECT_EXIT(
      {
        ctx->printer->buffer->stream = stderr;
        inform_at_location(UNKNOWN_LOCATION, "bad %y directive", 1);
      },
      testing::ExitedWithCode(4),
      "^\nprog: internal compiler error: in pp_format, at "
      "vexel/pretty-print:[0-9]+\n(0x[0-9a-f]+ [^\n]*\n\t[^\n]*\n)*"
      "Please submit");
}

// The option callback runs while the outer warning is being reported, so its error re-enters the
// reporter. The outer text still comes out, "nested" does not, and the message has no program name
// in front.
TEST_F(Diagnostics, ReportFromInsideAReport) {
  EXPECT_EXIT(
      {
        ctx->printer->buffer->stream = stderr;
        ctx->show_option_requested = true;
        ctx->option_name = [](diagnostic_state *, int, diagnostic_kind,
                              diagnostic_kind) -> char * {
          error_at_location(UNKNOWN_LOCATION, "nested");
          return nullptr;
        };
        warning_at_location(UNKNOWN_LOCATION, 2, "outer");
      },
      testing::ExitedWithCode(4),
      "^prog: warning: outer\ninternal compiler error: error reporting "
      "routines re-entered.\n(0x[0-9a-f]+ [^\n]*\n\t[^\n]*\n)*"
      "Please submit");
}

// With the state finished there is no printer to use, so the message comes out plain, without the
// program name.
TEST_F(Diagnostics, CheckFailureWithoutAContextAborts) {
  EXPECT_DEATH(
      {
        diagnostic_state_finish(ctx);
        internal_check_failed("vexel/ggc-none", 5, "alloc");
      },
      "^internal compiler error: in alloc, at vexel/ggc-none:5\n");
}

// Exit code 7 carries the result of the count check out of the child; it differs from the
// reporter's own codes 1 and 4. The stream is not redirected here, since the newly made context
// writes to stderr by itself.
TEST_F(Diagnostics, ReportsBeforeStartUpGetAContext) {
  // A module tested on its own may report before the driver set anything
  // up; the report still comes out.
  EXPECT_EXIT(
      {
        diagnostic_state_finish(ctx);
        error_at_location(UNKNOWN_LOCATION, "early");
        exit(errors_seen() == 1 ? 7 : 8);
      },
      testing::ExitedWithCode(7), "^prog: error: early\n$");
}

// Colours and URLs decided from the environment.

struct EnvCase {
  const char *name;
  std::vector<std::pair<const char *, const char *>> env;  // null: unset
  int rule;
  // Holds 0 or 1 in the colour test and a URL_FORMAT_ value in the URL test.
  int expected;
};

// Clears all five variables before setting those of the case, so neither the caller's environment
// nor the previous case has any influence.
void apply(const EnvCase &c) {
  for (const char *v : {"VEXEL_COLORS", "VEXEL_URLS", "TERM_URLS", "COLORTERM",
                        "TERM"})
    unsetenv(v);
  for (auto &kv : c.env)
    setenv(kv.first, kv.second, 1);
}

// An empty VEXEL_COLORS switches colour off even under the "always" rule.
TEST(ColoursAndUrls, ColourRules) {
  const EnvCase cases[] = {
      {"never", {}, COLOR_NEVER, 0},
      {"always", {}, COLOR_ALWAYS, 1},
      {"always but VEXEL_COLORS empty", {{"VEXEL_COLORS", ""}}, COLOR_ALWAYS, 0},
      {"auto without TERM", {}, COLOR_AUTO, 0},
      {"auto with a dumb terminal", {{"TERM", "dumb"}}, COLOR_AUTO, 0},
  };
  for (const EnvCase &c : cases) {
    SCOPED_TRACE(c.name);
    apply(c);
    EXPECT_EQ(colorize_init(c.rule), (bool)c.expected);
  }
  // A case without variables serves as clean-up for the tests that follow.
  apply({"", {}, 0, 0});
}

// The "never" rule beats any variable, and VEXEL_URLS beats TERM_URLS. An empty value means none,
// and "yes" gives the same format as nothing set.
TEST(ColoursAndUrls, UrlRules) {
  const EnvCase cases[] = {
      {"never", {{"VEXEL_URLS", "yes"}}, COLOR_NEVER, URL_FORMAT_NONE},
      {"always, nothing set", {}, COLOR_ALWAYS, URL_FORMAT_BEL},
      {"always, no", {{"VEXEL_URLS", "no"}}, COLOR_ALWAYS, URL_FORMAT_NONE},
      {"always, empty", {{"VEXEL_URLS", ""}}, COLOR_ALWAYS, URL_FORMAT_NONE},
      {"always, st", {{"VEXEL_URLS", "st"}}, COLOR_ALWAYS, URL_FORMAT_ST},
      {"always, yes", {{"VEXEL_URLS", "yes"}}, COLOR_ALWAYS, URL_FORMAT_BEL},
      {"always, TERM_URLS st", {{"TERM_URLS", "st"}}, COLOR_ALWAYS,
       URL_FORMAT_ST},
      {"VEXEL_URLS wins", {{"TERM_URLS", "st"}, {"VEXEL_URLS", "no"}},
       COLOR_ALWAYS, URL_FORMAT_NONE},
      {"auto without TERM", {{"VEXEL_URLS", "st"}}, COLOR_AUTO,
       URL_FORMAT_NONE},
  };
  for (const EnvCase &c : cases) {
    SCOPED_TRACE(c.name);
    apply(c);
    EXPECT_EQ(determine_url_format(c.rule), c.expected);
  }
  apply({"", {}, 0, 0});
}

// Unknown names are skipped, but a malformed entry ends the parsing: in "error=3x:warning=1" the
// warning keeps 01;35, while in "warning=4:error=3x" the 4 was already stored and stays. An empty
// value is valid and gives a sequence without numbers.
TEST(ColoursAndUrls, ColourVariable) {
  struct Case {
    const char *value;
    const char *error_sequence;
    const char *warning_sequence;
  } cases[] = {
      {"error=01;32:warning=", "\033[01;32m\033[K", "\033[m\033[K"},
      {"nope=1:error=33", "\033[33m\033[K", "\033[01;35m\033[K"},
      {"error=3x:warning=1", "\033[01;31m\033[K", "\033[01;35m\033[K"},
      {"warning=4:error=3x", "\033[01;31m\033[K", "\033[4m\033[K"},
      {"=1:error=2", "\033[01;31m\033[K", "\033[01;35m\033[K"},
      {"error", "\033[01;31m\033[K", "\033[01;35m\033[K"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    // Back to the defaults first.
    setenv("VEXEL_COLORS", "error=01;31:warning=01;35", 1);
    // The parsed colours outlive each call, so without this reset a case would see what the one
    // before it had set.
    ASSERT_TRUE(parse_color_variable());
    setenv("VEXEL_COLORS", c.value, 1);
    // The result is true for malformed values as well; it does not tell whether every entry was
    // accepted.
    EXPECT_TRUE(parse_color_variable());
    EXPECT_STREQ(color_start_sequence(true, "error"), c.error_sequence);
    EXPECT_STREQ(color_start_sequence(true, "warning"), c.warning_sequence);
  }
  unsetenv("VEXEL_COLORS");
  EXPECT_STREQ(color_start_sequence(false, "error"), "");
  EXPECT_STREQ(color_start_sequence(true, "unknown"), "");
  EXPECT_STREQ(color_stop_sequence(true), "\033[m\033[K");
}

}  // namespace
