// The editor's start-up (editor-main.o) run through its front-end harness
// with one command line per case: the calls it makes into the editor's other
// objects (recorded in order by the stand-ins, whose results each case
// chooses through EDITOR_STANDIN), what it writes, its result and what it
// leaves in the global and screen records.
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_program.h"

namespace {

// Each entry gets its newline here, the last one too, so the result can be joined with + to
// another block or to a literal that ends in "\n". An empty list gives an empty string.
std::string lines(std::initializer_list<std::string> list) {
  std::string out;
  for (const std::string &l : list) out += l + "\n";
  return out;
}

// What the harness reports after editor() returned with a screen.
std::string report(int result, const std::string &icommand,
                   const std::string &flags, const std::string &sizes,
                   const std::string &file, const std::string &args,
                   const std::string &gflags = "0x40",
                   const std::string &callbacks = "vs_busy vs_msg") {
  // "args" and its value are joined without a separator, so callers pass a leading space, as in "
  // a.txt b.txt" or " none". sizes is a complete line of its own, because the three numbers change
  // together as start-up advances.
  return lines({"result " + std::to_string(result), "icommand " + icommand,
                "callbacks " + callbacks, "global flags " + gflags,
                "screen flags " + flags, sizes, "file " + file, "args" + args});
}

// ... and without one.
std::string no_screen(const std::string &icommand = "none") {
  // The result is fixed at 1, since these runs stop before there is a screen to report on. The
  // initial command is still a parameter: it lives outside the screen, so one that was parsed
  // before the error shows up here.
  return lines({"result 1", "icommand " + icommand, "callbacks vs_busy vs_msg",
                "global flags 0x40", "no screen"});
}

// The scroll amount expected when a case leaves the window alone. Where a case sets a window of w
// lines, the expected values fit (w + 1) / 2 in whole numbers: 40 gives 20, 9 gives 5 and 48 gives
// 24.
const std::string kSizes = "rows 24 cols 80 defscroll 12";
// The calls that open a run without -R, -l, -S or a read-only program name; those put numbers
// before the closing -1. A failing opts_init is still recorded, so that case uses this block too,
// while failures before it spell out their shorter beginning.
const std::string kStart =
    lines({"screen_init orig=none", "v_key_init", "opts_init -1"});
// This holds only while the screen's flags are plain "vi" when the file is opened. Cases in ex
// mode, in silent mode or with output already written spell out both lines with their own flags.
const std::string kTemp = lines(
    {"file_add (temporary)",
     "file_init /tmp/vi.temporary recover=0 rcv=none flags=0 screen=vi"});

// One run and everything it must print. The recorded calls, the editor's own text and the closing
// report share one output stream, so out also fixes the order in which they happen.
struct Case {
  const char *name;
  // Harness options such as --scripted come before the program name. That name matters as much as
  // the options after it, because the editor takes its starting mode from it.
  std::vector<std::string> argv;  // harness options, program name, arguments
  std::string standin;            // EDITOR_STANDIN
  std::string out;
  // A case that leaves this out requires an empty standard error, not an unchecked one.
  std::string err = "";
};

// Each call starts a new harness process, so global records changed by one case cannot reach the
// next.
testkit::RunResult run(const std::vector<std::string> &argv,
                       const std::string &standin) {
  // The harness itself has to come first; a case's argv holds only the words that follow it.
  std::vector<std::string> full = {EDITOR_HARNESS};
  full.insert(full.end(), argv.begin(), argv.end());
  testkit::RunOptions options;
  options.env["EDITOR_STANDIN"] = standin;
  return testkit::run_program(full, options);
}

// Gives, for example, "recovery list, ending fails [ ex -r ] screen_end=fail". Words are joined by
// spaces without quotes, so the single argument "set nu" looks like two in the trace.
std::string describe(const Case &c) {
  std::string text = c.name;
  text += " [";
  for (const std::string &a : c.argv) text += " " + a;
  return text + " ] " + c.standin;
}

// Runs a table in order and compares both streams whole, so an additional, absent or swapped call
// fails the case.
void check(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    SCOPED_TRACE(describe(c));
    testkit::RunResult r = run(c.argv, c.standin);
    // A killed harness has no usable status or report, so this leaves check() at once and the
    // later cases of the same table are not run. The calling test goes on after check() returns.
    ASSERT_TRUE(r.exited) << "harness killed by signal " << r.term_signal
                          << "\n" << r.err;
    // This is the harness's own exit status. What editor() returned is in the "result" line of the
    // output, so cases that expect result 1 still need status 0 here.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// Looks only for the lines that depend on the mode and on the option list, so a row need not
// repeat the whole output.
TEST(EditorStartup, ModeFromProgramNameAndOptions) {
  struct Row {
    std::vector<std::string> argv;
    const char *options;  // the opts_init line
    const char *engine;   // the main loop's call
  };
  // The rows pin three rules. The program name sets the mode and -e or -v overrides it, the last
  // one winning. The names view and morsk add the same 44 as -R. The numbers come in a fixed order
  // whatever the order on the command line: "-S -R -l" and view with "-lS" both give 27 57 44 53.
  const std::vector<Row> rows = {
      {{"vi"}, "opts_init -1", "vi flags=vi|status-cnt"},
      {{"nvi"}, "opts_init -1", "vi flags=vi|status-cnt"},
      {{"ex"}, "opts_init -1", "ex flags=ex|status-cnt"},
      {{"qurl"}, "opts_init -1", "ex flags=ex|status-cnt"},
      {{"view"}, "opts_init 44 -1", "vi flags=vi|status-cnt"},
      {{"morsk"}, "opts_init 44 -1", "vi flags=vi|status-cnt"},
      {{"morsk", "-v"}, "opts_init 44 -1", "vi flags=vi|status-cnt"},
      {{"morsk", "-e"}, "opts_init 44 -1", "ex flags=ex|status-cnt"},
      {{"vi", "-e"}, "opts_init -1", "ex flags=ex|status-cnt"},
      {{"ex", "-v"}, "opts_init -1", "vi flags=vi|status-cnt"},
      {{"vi", "-e", "-v"}, "opts_init -1", "vi flags=vi|status-cnt"},
      {{"vi", "-v", "-e"}, "opts_init -1", "ex flags=ex|status-cnt"},
      {{"ex", "-R"}, "opts_init 44 -1", "ex flags=ex|status-cnt"},
      {{"vi", "-l"}, "opts_init 27 57 -1", "vi flags=vi|status-cnt"},
      {{"vi", "-S"}, "opts_init 53 -1", "vi flags=vi|status-cnt"},
      {{"vi", "-S", "-R", "-l"}, "opts_init 27 57 44 53 -1", "vi flags=vi|status-cnt"},
      {{"view", "-lS"}, "opts_init 27 57 44 53 -1", "vi flags=vi|status-cnt"},
  };
  for (const Row &row : rows) {
    std::string args;
    for (const std::string &a : row.argv) args += " " + a;
    SCOPED_TRACE(args);
    testkit::RunResult r = run(row.argv, "");
    // The newlines on both sides make this a whole-line match, so a longer option list or extra
    // flags do not pass. The leading one can match because the screen_init and v_key_init lines
    // come before it.
    EXPECT_NE(r.out.find(std::string("\n") + row.options + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(std::string("\n") + row.engine + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("result 0\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// Fixes which file is opened first. One opened by the start-up files wins, then one opened by the
// tag, then the first name, then a temporary file. A file from the first two sources goes in front
// of the names, as in "rc.txt a.txt", but without names the argument list stays "none".
TEST(EditorStartup, FilesTagsAndRecovery) {
  // A lone -r prints the list and leaves through screen_end before the scroll amount is worked
  // out, so defscroll is still 0 and no main loop runs. With a name, -r instead reaches file_init
  // as recover=1.
  check({
      {"no file: a temporary one", {"vi"}, "",
       kStart + "ex_exrc\n" + kTemp + "vi flags=vi|status-cnt\n" +
           report(0, "none", "vi|status-cnt", kSizes, "/tmp/vi.temporary", " none")},
      {"ex with a file", {"ex", "notes.txt"}, "",
       kStart + lines({"ex_exrc", "file_add notes.txt",
                       "file_init notes.txt recover=0 rcv=none flags=0 screen=ex|argnofree",
                       "ex flags=ex|argnofree|status-cnt"}) +
           report(0, "none", "ex|argnofree|status-cnt", kSizes, "notes.txt", " notes.txt")},
      {"several files", {"vi", "a.txt", "b.txt"}, "",
       kStart + lines({"ex_exrc", "file_add a.txt",
                       "file_init a.txt recover=0 rcv=none flags=0 screen=vi|argnofree",
                       "vi flags=vi|argnofree|status-cnt"}) +
           report(0, "none", "vi|argnofree|status-cnt", kSizes, "a.txt", " a.txt b.txt")},
      {"options stop at the first file", {"vi", "a.txt", "-R"}, "",
       kStart + lines({"ex_exrc", "file_add a.txt",
                       "file_init a.txt recover=0 rcv=none flags=0 screen=vi|argnofree",
                       "vi flags=vi|argnofree|status-cnt"}) +
           report(0, "none", "vi|argnofree|status-cnt", kSizes, "a.txt", " a.txt -R")},
      {"tag that opens its file", {"vi", "-t", "main"}, "ex_tag_first=open:main.c",
       kStart + lines({"ex_exrc", "ex_tag_first main screen=vi", "vi flags=vi|status-cnt"}) +
           report(0, "none", "vi|status-cnt", kSizes, "main.c", " none")},
      {"tag file comes before the names", {"vi", "-t", "main", "a.txt", "b.txt"},
       "ex_tag_first=open:main.c",
       kStart + lines({"ex_exrc", "ex_tag_first main screen=vi",
                       "vi flags=vi|argnofree|status-cnt"}) +
           report(0, "none", "vi|argnofree|status-cnt", kSizes, "main.c",
                  " main.c a.txt b.txt")},
      {"tag without a match opens nothing", {"vi", "-t", "main"}, "",
       kStart + "ex_exrc\nex_tag_first main screen=vi\n" + kTemp +
           "vi flags=vi|status-cnt\n" +
           report(0, "none", "vi|status-cnt", kSizes, "/tmp/vi.temporary", " none")},
      {"start-up files opened a file", {"vi", "a.txt"}, "ex_exrc=open:rc.txt",
       kStart + lines({"ex_exrc", "vi flags=vi|argnofree|status-cnt"}) +
           report(0, "none", "vi|argnofree|status-cnt", kSizes, "rc.txt", " rc.txt a.txt")},
      {"recovery list", {"vi", "-r"}, "",
       kStart + lines({"ex_exrc", "rcv_list", "screen_end flags=ex"}) +
           report(0, "none", "ex", "rows 24 cols 80 defscroll 0", "none", " none")},
      {"recovery list, ending fails", {"ex", "-r"}, "screen_end=fail",
       kStart + lines({"ex_exrc", "rcv_list", "screen_end flags=ex"}) +
           report(1, "none", "ex", "rows 24 cols 80 defscroll 0", "none", " none")},
      {"recover a file", {"vi", "-r", "notes.txt"}, "",
       kStart + lines({"ex_exrc", "file_add notes.txt",
                       "file_init notes.txt recover=1 rcv=none flags=0 "
                       "screen=vi|argnofree|argrecover",
                       "vi flags=vi|argnofree|argrecover|status-cnt"}) +
           report(0, "none", "vi|argnofree|argrecover|status-cnt", kSizes, "notes.txt",
                  " notes.txt")},
  });
}

// Covers the rewriting of + and - arguments and where it must stop: at "--", and at a word that is
// the value of the option before it. "-tmain" already carries its value, so the "+5" after it
// becomes the command 5, whereas after a bare "-t" the "+5" is the tag.
TEST(EditorStartup, HistoricArgumentForms) {
  // For runs with an initial command. The file is opened while the screen is still in ex mode,
  // hence screen=ex although the program is vi, and the main loop then starts in vi mode. Without
  // such a command the same file is opened with screen=vi.
  const std::string notes_ex =
      lines({"ex_exrc", "file_add notes.txt",
             "file_init notes.txt recover=0 rcv=none flags=0 screen=ex|argnofree",
             "vi flags=vi|argnofree|status-cnt"});
  const std::string notes_report_tail = "vi|argnofree|status-cnt";
  check({
      {"+ alone: the last line", {"vi", "+", "notes.txt"}, "",
       kStart + notes_ex + report(0, "$", notes_report_tail, kSizes, "notes.txt", " notes.txt")},
      {"+command", {"vi", "+/main", "notes.txt"}, "",
       kStart + notes_ex +
           report(0, "/main", notes_report_tail, kSizes, "notes.txt", " notes.txt")},
      {"-c command", {"vi", "-c", "set nu", "notes.txt"}, "",
       kStart + notes_ex +
           report(0, "set nu", notes_report_tail, kSizes, "notes.txt", " notes.txt")},
      {"value of -c is not rewritten", {"vi", "-c", "+y", "notes.txt"}, "",
       kStart + notes_ex + report(0, "+y", notes_report_tail, kSizes, "notes.txt", " notes.txt")},
      {"value of -w is not rewritten", {"vi", "-w", "-", "notes.txt"}, "",
       kStart + "opts_set window=- (end)\n" +
           lines({"ex_exrc", "file_add notes.txt",
                  "file_init notes.txt recover=0 rcv=none flags=0 screen=vi|argnofree",
                  "vi flags=vi|argnofree|status-cnt"}) +
           report(0, "none", notes_report_tail, "rows 24 cols 80 defscroll 0",
                  "notes.txt", " notes.txt")},
      {"nothing after --", {"vi", "--", "+x"}, "",
       kStart + lines({"ex_exrc", "file_add +x",
                       "file_init +x recover=0 rcv=none flags=0 screen=vi|argnofree",
                       "vi flags=vi|argnofree|status-cnt"}) +
           report(0, "none", notes_report_tail, kSizes, "+x", " +x")},
      {"joined tag does not take the next argument", {"vi", "-tmain", "+5"},
       "ex_tag_first=open:main.c",
       kStart + lines({"ex_exrc", "ex_tag_first main screen=ex", "vi flags=vi|status-cnt"}) +
           report(0, "5", "vi|status-cnt", kSizes, "main.c", " none")},
      {"-t alone takes it", {"vi", "-t", "+5"}, "ex_tag_first=open:x.c",
       kStart + lines({"ex_exrc", "ex_tag_first +5 screen=vi", "vi flags=vi|status-cnt"}) +
           report(0, "none", "vi|status-cnt", kSizes, "x.c", " none")},
      {"- alone: silent ex", {"ex", "-"}, "",
       kStart +
           lines({"o_set 2 flags=0 str=none val=0", "o_set 43 flags=0 str=none val=0",
                  "o_set 70 flags=0 str=none val=0", "o_set 74 flags=0 str=none val=0",
                  "file_add (temporary)",
                  "file_init /tmp/vi.temporary recover=0 rcv=none flags=0 screen=ex|ex-silent",
                  "ex flags=ex|ex-silent|status-cnt"}) +
           report(0, "none", "ex|ex-silent|status-cnt", kSizes, "/tmp/vi.temporary", " none")},
  });
}

// Whether -s is allowed depends on the mode left after the whole command line: "-e -s" under vi is
// accepted, "-s -v" under ex is refused. The refusal comes before screen_init, so no call is
// recorded.
TEST(EditorStartup, SilentModeAndWindowSize) {
  // Silent mode makes four o_set calls where other runs have ex_exrc, so the start-up files are
  // not read. The same block must result from -s and from ex reading a script without -s.
  const std::string silent_ex =
      kStart +
      lines({"o_set 2 flags=0 str=none val=0", "o_set 43 flags=0 str=none val=0",
             "o_set 70 flags=0 str=none val=0", "o_set 74 flags=0 str=none val=0",
             "file_add (temporary)",
             "file_init /tmp/vi.temporary recover=0 rcv=none flags=0 screen=ex|ex-silent",
             "ex flags=ex|ex-silent|status-cnt"});
  // Longer than the editor keeps: 248 of the 300 characters are expected in opts_set. With the 7
  // of "window=" they make 255, the most that 256 bytes hold beside a terminating NUL.
  const std::string long_value(300, 'x');
  // opts_set must come after opts_init and before ex_exrc, so that a start-up file sees the window
  // size already set. In the global case the screen's own 23 would give (23 + 1) / 2 = 12;
  // expecting 62 shows that the value is taken from elsewhere.
  check({
      {"-s with ex", {"ex", "-s"}, "",
       silent_ex + report(0, "none", "ex|ex-silent|status-cnt", kSizes,
                          "/tmp/vi.temporary", " none")},
      {"-s with -e", {"vi", "-e", "-s"}, "",
       silent_ex + report(0, "none", "ex|ex-silent|status-cnt", kSizes,
                          "/tmp/vi.temporary", " none")},
      {"ex reading a script", {"--scripted", "ex"}, "",
       silent_ex + report(0, "none", "ex|ex-silent|status-cnt", kSizes,
                          "/tmp/vi.temporary", " none", "0x50")},
      {"vi reading a script is not silent", {"--scripted", "vi"}, "",
       kStart + "ex_exrc\n" + kTemp + "vi flags=vi|status-cnt\n" +
           report(0, "none", "vi|status-cnt", kSizes, "/tmp/vi.temporary", " none", "0x50")},
      {"-s in vi mode", {"vi", "-s"}, "", no_screen(),
       "vi: -s option is only applicable to ex.\n"},
      {"-s then -v", {"ex", "-s", "-v"}, "", no_screen(),
       "ex: -s option is only applicable to ex.\n"},
      {"window size", {"vi", "-w", "40"}, "",
       kStart + "opts_set window=40 (end)\nex_exrc\n" + kTemp + "vi flags=vi|status-cnt\n" +
           report(0, "none", "vi|status-cnt", "rows 24 cols 80 defscroll 20",
                  "/tmp/vi.temporary", " none")},
      {"joined window size", {"vi", "-w9"}, "",
       kStart + "opts_set window=9 (end)\nex_exrc\n" + kTemp + "vi flags=vi|status-cnt\n" +
           report(0, "none", "vi|status-cnt", "rows 24 cols 80 defscroll 5",
                  "/tmp/vi.temporary", " none")},
      {"long window value is cut to the buffer", {"vi", "-w", long_value}, "",
       kStart + "opts_set window=" + std::string(248, 'x') + " (end)\nex_exrc\n" + kTemp +
           "vi flags=vi|status-cnt\n" +
           report(0, "none", "vi|status-cnt", "rows 24 cols 80 defscroll 0",
                  "/tmp/vi.temporary", " none")},
      {"sizes from the options", {"vi"}, "lines=50,columns=132,window=48",
       kStart + "ex_exrc\n" + kTemp + "vi flags=vi|status-cnt\n" +
           report(0, "none", "vi|status-cnt", "rows 50 cols 132 defscroll 24",
                  "/tmp/vi.temporary", " none")},
      {"global window option", {"vi"}, "global=window,window=23",
       kStart + "ex_exrc\n" + kTemp + "vi flags=vi|status-cnt\n" +
           report(0, "none", "vi|status-cnt", "rows 24 cols 80 defscroll 62",
                  "/tmp/vi.temporary", " none")},
  });
}

// The errors are found while the arguments are parsed, so the expected output is the report alone,
// without a screen_init line. -F is the exception: it writes its message and the run goes on to
// the main loop.
TEST(EditorStartup, CommandLineErrors) {
  // The first command stays recorded after the second is refused, hence "a" in the report. A lone
  // + counts as a -c with the value "$", so it clashes with a later -c.
  check({
      {"two -c", {"vi", "-c", "a", "-c", "b"}, "", no_screen("a"),
       "vi: only one -c command may be specified.\n"},
      {"+ and -c", {"vi", "+", "-c", "b"}, "", no_screen("$"),
       "vi: only one -c command may be specified.\n"},
      {"-r then -t", {"vi", "-r", "-t", "x"}, "", no_screen(),
       "vi: only one of -r and -t may be specified.\n"},
      {"-t then -r", {"vi", "-t", "x", "-r"}, "", no_screen(),
       "vi: only one of -r and -t may be specified.\n"},
      {"two tags", {"vi", "-t", "a", "-tb"}, "", no_screen(),
       "vi: only one tag file may be specified.\n"},
      {"-F only warns", {"vi", "-F", "notes.txt"}, "",
       kStart + lines({"ex_exrc", "file_add notes.txt",
                       "file_init notes.txt recover=0 rcv=none flags=0 screen=vi|argnofree",
                       "vi flags=vi|argnofree|status-cnt"}) +
           report(0, "none", "vi|argnofree|status-cnt", kSizes, "notes.txt", " notes.txt"),
       "vi: -F option no longer supported.\n"},
  });
  // An unknown option: getopt's own message, then the usage call-back.
  testkit::RunResult r = run({"vi", "-x", "notes.txt"}, "");
  // The usage text comes from a call-back of the harness and is written before the report, after
  // which editor() returns 1.
  EXPECT_EQ(r.out, "usage\n" + no_screen());
  // The wording of getopt's message belongs to the C library, so only the rejected letter is
  // looked for.
  EXPECT_NE(r.err.find("x"), std::string::npos) << r.err;
  // -w needs a value and is the last word, so getopt reports an error and the run takes the same
  // way out through usage.
  r = run({"vi", "-w"}, "");
  EXPECT_EQ(r.out, "usage\n" + no_screen());
}

// The cases follow the order of start-up, and each output stops at the call that fails. The report
// then shows how far the screen record had got: rows and columns are filled in after opts_init,
// defscroll after ex_exrc, the file after file_init, and status-cnt appears once a main loop is
// entered.
TEST(EditorStartup, FailuresOfTheOtherParts) {
  // The sizes between those two steps: rows and columns are known, the scroll amount is not yet
  // set.
  const std::string started = "rows 24 cols 80 defscroll 0";
  // An exit asked for by the start-up files is no failure: it goes through screen_end and gives 0
  // unless that call fails. The argument list is still "none" there although a.txt was given,
  // because the names are attached later. Plain failures return 1 without a screen_end line.
  check({
      {"no screen", {"vi"}, "screen_init=fail", "screen_init orig=none\n" + no_screen(), ""},
      {"failed screen still shown", {"vi"}, "screen_init=fail-with-screen",
       "screen_init orig=none\n" +
           report(1, "none", "none", "rows 0 cols 0 defscroll 0", "none", " none")},
      {"keys", {"vi"}, "v_key_init=fail",
       "screen_init orig=none\nv_key_init\n" +
           report(1, "none", "ex", "rows 0 cols 0 defscroll 0", "none", " none")},
      {"options", {"vi"}, "opts_init=fail",
       kStart + report(1, "none", "ex", "rows 0 cols 0 defscroll 0", "none", " none")},
      {"start-up files", {"vi"}, "ex_exrc=fail",
       kStart + "ex_exrc\n" + report(1, "none", "ex", started, "none", " none")},
      {"start-up files ask to leave", {"vi", "a.txt"}, "ex_exrc=exit",
       kStart + "ex_exrc\nscreen_end flags=ex|exit\n" +
           report(0, "none", "ex|exit", started, "none", " none")},
      {"leaving fails", {"vi"}, "ex_exrc=exit,screen_end=fail",
       kStart + "ex_exrc\nscreen_end flags=ex|exit\n" +
           report(1, "none", "ex|exit", started, "none", " none")},
      {"tag", {"vi", "-t", "main"}, "ex_tag_first=fail",
       kStart + "ex_exrc\nex_tag_first main screen=vi\n" +
           report(1, "none", "vi", kSizes, "none", " none")},
      {"adding the file", {"vi", "a.txt"}, "file_add=fail",
       kStart + "ex_exrc\nfile_add a.txt\n" +
           report(1, "none", "vi|argnofree", kSizes, "none", " a.txt")},
      {"opening the file", {"vi"}, "file_init=fail",
       kStart + "ex_exrc\n" + kTemp + report(1, "none", "vi", kSizes, "none", " none")},
      {"ex engine", {"ex"}, "ex=fail",
       kStart + "ex_exrc\n" +
           lines({"file_add (temporary)",
                  "file_init /tmp/vi.temporary recover=0 rcv=none flags=0 screen=ex",
                  "ex flags=ex|status-cnt"}) +
           report(1, "none", "ex|status-cnt", kSizes, "/tmp/vi.temporary", " none")},
      {"vi engine", {"vi"}, "vi=fail",
       kStart + "ex_exrc\n" + kTemp + "vi flags=vi|status-cnt\n" +
           report(1, "none", "vi|status-cnt", kSizes, "/tmp/vi.temporary", " none")},
  });
}

// Covers what happens between opening the file and the main loop: queued ex commands run first and
// may end the session, and output already written by ex must be confirmed before vi takes over the
// screen.
TEST(EditorStartup, QueuedCommandsPromptAndMainLoop) {
  // The prompt has no newline, so the first v_event_get record continues on the same line. Each
  // case therefore has to append its event lines directly to this string.
  const std::string wrote_start =
      kStart + "ex_exrc\n" + "file_add (temporary)\n" +
      "file_init /tmp/vi.temporary recover=0 rcv=none flags=0 screen=vi|exwrote\n" +
      "msg_cmsg 3\nPress Enter to continue: ";
  // Reached only after the prompt was accepted. The exwrote flag is still set at that point and
  // stays set through the main loop.
  const std::string wrote_end =
      "vi flags=vi|exwrote|status-cnt\n" +
      report(0, "none", "vi|exwrote|status-cnt", kSizes, "/tmp/vi.temporary", " none");
  // Return, newline and interrupt end the prompt; other keys ring the bell and it waits again.
  // With "events=q" the key is refused and the list is then used up, so the next read fails and
  // the run ends with 1 before vi starts. With "ex=switch" the ex loop returns and the vi loop
  // follows in the same run, leaving the screen in vi mode.
  check({
      {"queued ex commands run", {"vi"}, "ecq=1",
       kStart + "ex_exrc\n" + kTemp + "ex_cmd\nvi flags=vi|status-cnt\n" +
           report(0, "none", "vi|status-cnt", kSizes, "/tmp/vi.temporary", " none")},
      {"queued ex commands leave", {"vi"}, "ecq=1,ex_cmd=exit",
       kStart + "ex_exrc\n" + kTemp + "ex_cmd\nscreen_end flags=vi|exit-force\n" +
           report(0, "none", "vi|exit-force", kSizes, "/tmp/vi.temporary", " none")},
      {"confirm with return after other keys", {"vi"}, "ex_exrc=wrote,events=x/other/cr",
       wrote_start +
           lines({"v_event_get x timeout=0 flags=0", "bell",
                  "v_event_get other timeout=0 flags=0", "bell",
                  "v_event_get cr timeout=0 flags=0"}) +
           wrote_end},
      {"confirm with newline", {"vi"}, "ex_exrc=wrote,events=nl",
       wrote_start + "v_event_get nl timeout=0 flags=0\n" + wrote_end},
      {"confirm by interrupt", {"vi"}, "ex_exrc=wrote,events=intr",
       wrote_start + "v_event_get intr timeout=0 flags=0\n" + wrote_end},
      {"events fail", {"vi"}, "ex_exrc=wrote,events=q",
       wrote_start + "v_event_get q timeout=0 flags=0\nbell\nv_event_get fails\n" +
           report(1, "none", "vi|exwrote", kSizes, "/tmp/vi.temporary", " none")},
      {"ex goes on in vi", {"ex"}, "ex=switch",
       kStart + "ex_exrc\n" +
           lines({"file_add (temporary)",
                  "file_init /tmp/vi.temporary recover=0 rcv=none flags=0 screen=ex",
                  "ex flags=ex|status-cnt", "vi flags=vi|status-cnt"}) +
           report(0, "none", "vi|status-cnt", kSizes, "/tmp/vi.temporary", " none")},
      {"front end's own call-backs kept", {"--front-end", "vi"}, "",
       kStart + "ex_exrc\n" + kTemp + "vi flags=vi|status-cnt\n" +
           report(0, "none", "vi|status-cnt", kSizes, "/tmp/vi.temporary", " none",
                  "0x40", "front-end front-end")},
  });
}

}  // namespace
