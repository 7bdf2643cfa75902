/*
 * Runs small pipelines of actual child processes and checks their output, statuses, times,
 * temporary files and error reports. A test creates a pipeline, may open a stream that feeds it,
 * adds stages in order, collects results, and finally destroys it. Adding a stage returns null on
 * success or a text naming the failed step, with the error number stored through the last
 * argument. With PEX_PIPE_STAGES the stages run side by side; without it they are joined by files
 * and run in turn. The last tests look into the pipeline's child list and swap its operations
 * table to see what happens underneath.
 */
#include "support/pex.h"

#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Argument vectors for the child programs.
struct args {
  std::vector<std::string> words;
  // These point into the strings of words and end with the null that exec needs. Moving an args
  // keeps them valid, since the vector's storage moves along; a copy would still point into the
  // source.
  std::vector<char *> ptrs;
  args(std::initializer_list<std::string> w) : words(w) {
    // The loop must go by reference: pointers into a copied string would dangle after each round.
    for (auto &s : words)
      ptrs.push_back(&s[0]);
    ptrs.push_back(nullptr);
  }
  // Also serves for environment lists, which have the same null-terminated shape.
  char *const *get() { return ptrs.data(); }
};

// Reads until end of file or an error and leaves the stream open. On a pipe the end comes only
// once each write end is closed, so a test must close its own feeding stream first.
std::string read_all(FILE *f) {
  std::string s;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    s.append(buf, n);
  return s;
}

class Pex : public ::testing::Test {
protected:
  testkit::TempDir dir;
  // Starts at a value that no test expects, so a later check for 0 shows that the call stored
  // something.
  int err = -1;
};

// With no output name the final stage inherits descriptor 1, so the test points that at a file for
// the duration of the run.
TEST_F(Pex, OneStageWritesToTheCallersOutput) {
  std::string out = dir / "stdout";
  // Text still buffered for the old output would otherwise land in the file.
  fflush(stdout);
  int saved = dup(1);
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  dup2(fd, 1);
  close(fd);
  pex_pipeline *p = pipeline_create(0, "tester", nullptr);
  args a{"echo", "hello", "world"};
  const char *msg = pipeline_run_stage(p, PEX_FINAL_STAGE | PEX_PATH_LOOKUP, "echo",
                                       a.get(), nullptr, nullptr, &err);
  int status = -1;
  int ok = pex_get_status(p, 1, &status);
  // The old output returns before anything is asserted, because a failing assertion leaves the
  // function and its message would go to the file.
  dup2(saved, 1);
  close(saved);
  ASSERT_EQ(msg, nullptr) << msg;
  EXPECT_EQ(ok, 1);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testkit::read_file(out), "hello world\n");
  // The pipeline takes no further stage.
  EXPECT_STREQ(pipeline_run_stage(p, PEX_FINAL_STAGE | PEX_PATH_LOOKUP, "echo",
                                  a.get(), nullptr, nullptr, &err),
               "pipeline already complete");
  // Misuse of the interface comes with error number 0, since no system call failed.
  EXPECT_EQ(err, 0);
  pipeline_destroy(p);
}

TEST_F(Pex, StatusesOfSeveralChildren) {
  pex_pipeline *p = pipeline_create(PEX_PIPE_STAGES, "tester", nullptr);
  args s1{"sh", "-c", "cat >/dev/null; exit 3"};
  // The shell sends the signal to itself, giving a status that records death by signal and not an
  // exit code.
  args s2{"sh", "-c", "kill -USR1 $$"};
  ASSERT_EQ(pipeline_run_stage(p, PEX_PATH_LOOKUP, "sh", s1.get(), nullptr, nullptr, &err),
            nullptr);
  ASSERT_EQ(pipeline_run_stage(p, PEX_FINAL_STAGE | PEX_PATH_LOOKUP, "/bin/sh", s2.get(),
                               (dir / "out").c_str(), nullptr, &err),
            nullptr);
  // Four entries are asked for with only two stages. Starting from -1 shows that the two surplus
  // ones are actually set to zero.
  int status[4] = {-1, -1, -1, -1};
  ASSERT_EQ(pex_get_status(p, 4, status), 1);
  EXPECT_TRUE(WIFEXITED(status[0]) && WEXITSTATUS(status[0]) == 3) << status[0];
  EXPECT_TRUE(WIFSIGNALED(status[1]) && WTERMSIG(status[1]) == SIGUSR1) << status[1];
  EXPECT_EQ(status[2], 0);
  EXPECT_EQ(status[3], 0);
  // A second call copies what the first collected.
  int again[2] = {-1, -1};
  ASSERT_EQ(pex_get_status(p, 2, again), 1);
  EXPECT_EQ(again[0], status[0]);
  EXPECT_EQ(again[1], status[1]);
  pex_time t[2];
  EXPECT_EQ(pipeline_get_times(p, 2, t), 0);  // times were not asked for
  pipeline_destroy(p);
}

TEST_F(Pex, PipedStagesRunTogether) {
  pex_pipeline *p = pipeline_create(PEX_PIPE_STAGES, "tester", nullptr);
  // The feeding stream is opened before any stage is added, as it becomes the first stage's input.
  FILE *in = pipeline_feed_pipe(p, 0);
  ASSERT_NE(in, nullptr);
  args tr{"tr", "a-z", "A-Z"};
  args rev{"sed", "s/^/> /"};
  ASSERT_EQ(pipeline_run_stage(p, PEX_PATH_LOOKUP, "tr", tr.get(), nullptr, nullptr, &err),
            nullptr);
  ASSERT_EQ(pipeline_run_stage(p, PEX_PATH_LOOKUP, "sed", rev.get(), nullptr, nullptr, &err),
            nullptr);
  // The last stage was added without PEX_FINAL_STAGE, which leaves its output open for the caller
  // to read.
  FILE *out = pipeline_take_output(p, 0);
  ASSERT_NE(out, nullptr);
  fputs("first line\nsecond\n", in);
  // tr sees the end of its input only after this close. Reading the output first would hang, with
  // both sides waiting.
  fclose(in);
  EXPECT_EQ(read_all(out), "> FIRST LINE\n> SECOND\n");
  int status[2];
  ASSERT_EQ(pex_get_status(p, 2, status), 1);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], 0);
  pipeline_destroy(p);
}

TEST_F(Pex, FileJoinedStagesUseTemporaryFiles) {
  // The passes use different name prefixes, so the files kept by one are not counted by the other.
  for (bool keep : {false, true}) {
    std::string base = dir / (keep ? "keep-" : "drop-");
    pex_pipeline *p = pipeline_create(keep ? PEX_KEEP_TEMPS : 0, "tester", base.c_str());
    FILE *feed = pipeline_feed_file(p, 0, nullptr);
    ASSERT_NE(feed, nullptr);
    // The stream is not closed here, so sort can see these lines only if the pipeline flushes it
    // before starting the stage.
    fputs("b\na\nc\n", feed);
    args sort{"sort"};
    args cat{"cat", "-n"};
    // PEX_NAME_IS_SUFFIX appends the output name to the base, giving "drop-.sorted" or
    // "keep-.sorted" inside the directory.
    ASSERT_EQ(pipeline_run_stage(p, PEX_PATH_LOOKUP | PEX_NAME_IS_SUFFIX, "sort",
                                 sort.get(), ".sorted", nullptr, &err),
              nullptr);
    std::string between = base + ".sorted";
    ASSERT_TRUE(testkit::file_exists(between));
    ASSERT_EQ(pipeline_run_stage(p, PEX_PATH_LOOKUP, "cat", cat.get(), nullptr,
                                 nullptr, &err),
              nullptr);
    FILE *out = pipeline_take_output(p, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(read_all(out), "     1\ta\n     2\tb\n     3\tc\n");
    EXPECT_EQ(testkit::read_file(between), "a\nb\nc\n");
    // The feed file and the last stage's output were made from the base.
    int made = 0;
    std::string listing = testkit::run_program({"sh", "-c", "ls " + dir.path()}).out;
    // Each file name contains the prefix once, so counting matches counts files: the feed file,
    // the sorted file and the output of cat.
    for (size_t at = 0; (at = listing.find(keep ? "keep-" : "drop-", at)) != std::string::npos; ++at)
      ++made;
    EXPECT_EQ(made, 3) << listing;
    pipeline_destroy(p);
    listing = testkit::run_program({"sh", "-c", "ls " + dir.path()}).out;
    made = 0;
    for (size_t at = 0; (at = listing.find(keep ? "keep-" : "drop-", at)) != std::string::npos; ++at)
      ++made;
    // Every temporary the pipeline made, the feed file included, goes with
    // it unless temporaries are kept.
    EXPECT_EQ(made, keep ? 3 : 0) << listing;
    EXPECT_EQ(testkit::file_exists(between), keep);
  }
}

// Stages joined by files run one after another: the pipeline waits for the
// earlier stages before a later one starts.  Every stage's status must still
// be kept and every child reaped, whichever stages fail.
TEST_F(Pex, FileJoinedChainsKeepEveryStatus) {
  struct Case {
    const char *label;
    // A failing stage does not stop the chain; later ones still run on what it wrote.
    std::vector<int> exits;  // exit status of each stage, the last included
    int asked;               // statuses asked for (more than stages: zero-filled)
  } cases[] = {
      {"two stages, first fails", {5, 0}, 2},
      {"three stages, middle fails", {0, 5, 0}, 3},
      {"four stages, two middles fail", {0, 5, 7, 0}, 6},
      {"four stages, last fails", {0, 0, 0, 3}, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::string base = dir / "chain-";
    // Statuses must be kept whether or not times are recorded along with them.
    for (bool timed : {false, true}) {
      pex_pipeline *p =
          pipeline_create(timed ? PEX_TIME_CHILDREN : 0, "tester", base.c_str());
      std::vector<args> stages;
      stages.reserve(c.exits.size());
      // For exits {0, 5, 0} the scripts are "echo stage0; exit 0", "cat; echo stage1; exit 5" and
      // "cat; echo stage2; exit 0". The last file thus holds one line per stage, in order, which
      // shows that each stage read the complete output of the one before.
      for (size_t i = 0; i < c.exits.size(); ++i) {
        // Each stage passes its input on and adds its own line.
        std::string script = (i == 0 ? std::string() : std::string("cat; ")) +
                             "echo stage" + std::to_string(i) + "; exit " +
                             std::to_string(c.exits[i]);
        // The temporary is moved into the vector, so its argument pointers stay valid.
        stages.push_back(args{"sh", "-c", script});
        int flags = PEX_PATH_LOOKUP | (i + 1 == c.exits.size() ? PEX_FINAL_STAGE : 0);
        std::string out = dir / "chain.out";
        ASSERT_EQ(pipeline_run_stage(p, flags, "sh", stages.back().get(),
                                     i + 1 == c.exits.size() ? out.c_str() : nullptr,
                                     nullptr, &err),
                  nullptr);
      }
      ASSERT_EQ(p->started_count, static_cast<int>(c.exits.size()));
      std::vector<pid_t> pids(p->child_pids, p->child_pids + p->started_count);
      // Filled with -1 so that an entry left unwritten is noticed. With four stages and six
      // entries asked for, the last two must read 0.
      std::vector<int> statuses(c.asked, -1);
      ASSERT_EQ(pex_get_status(p, c.asked, statuses.data()), 1);
      for (int i = 0; i < c.asked; ++i) {
        if (i < static_cast<int>(c.exits.size())) {
          EXPECT_TRUE(WIFEXITED(statuses[i])) << "stage " << i;
          EXPECT_EQ(WEXITSTATUS(statuses[i]), c.exits[i]) << "stage " << i;
        } else {
          EXPECT_EQ(statuses[i], 0) << "entry " << i;
        }
      }
      // Every child has been reaped: none is left for anyone to wait for.
      for (pid_t pid : pids)
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "child " << pid;
      if (timed) {
        std::vector<pex_time> times(c.asked);
        EXPECT_EQ(pipeline_get_times(p, c.asked, times.data()), 1);
      }
      // A second query answers the same.
      std::vector<int> again(c.asked, -1);
      ASSERT_EQ(pex_get_status(p, c.asked, again.data()), 1);
      EXPECT_EQ(again, statuses);
      pipeline_destroy(p);
      std::string expected;
      for (size_t i = 0; i < c.exits.size(); ++i)
        expected += "stage" + std::to_string(i) + "\n";
      // Both timed and untimed runs write this same file. Without PEX_OUT_APPEND it is replaced,
      // so the lines must appear once and not twice.
      EXPECT_EQ(testkit::read_file(dir / "chain.out"), expected);
    }
  }
}

// A file-joined chain that nobody asks about: destroying it still reaps the
// stages started after the first wait.
TEST_F(Pex, DestroyReapsFileJoinedStages) {
  std::string base = dir / "d-";
  pex_pipeline *p = pipeline_create(0, "tester", base.c_str());
  args first{"sh", "-c", "echo x; exit 5"};
  args last{"cat"};
  ASSERT_EQ(pipeline_run_stage(p, PEX_PATH_LOOKUP, "sh", first.get(), nullptr, nullptr, &err),
            nullptr);
  ASSERT_EQ(pipeline_run_stage(p, PEX_PATH_LOOKUP | PEX_FINAL_STAGE, "cat", last.get(),
                               (dir / "d.out").c_str(), nullptr, &err),
            nullptr);
  // Copied before the pipeline and its list go away. Afterwards waitpid must fail for each of
  // them, since a child that was already reaped can no longer be waited for.
  std::vector<pid_t> pids(p->child_pids, p->child_pids + p->started_count);
  pipeline_destroy(p);
  for (pid_t pid : pids)
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "child " << pid;
}

// A child that could not exec reports through its failure pipe; the
// pipeline does not take it in and does not wait for it.
TEST_F(Pex, ChildWhoseExecFailedIsNotWaitedFor) {
  pex_pipeline *p = pipeline_create(0, "tester", nullptr);
  args a{"no-such-program-here"};
  ASSERT_STREQ(pipeline_run_stage(p, PEX_FINAL_STAGE | PEX_PATH_LOOKUP,
                                  "no-such-program-here", a.get(), nullptr, nullptr, &err),
               "execvp");
  // The failed child is not entered in the list, which is why destroying the pipeline does not
  // reap it.
  EXPECT_EQ(p->started_count, 0);
  pipeline_destroy(p);
  // The child is left for the caller: it ended with status 255.
  int status = -1;
  pid_t got = 0;
  // Polls up to 200 times with 10 ms pauses, about two seconds, so a child that never ends fails
  // the test instead of hanging it. The wait accepts any child, as the failed one's number was not
  // handed out, so no other child may be pending here.
  for (int tries = 0; tries < 200 && got == 0; ++tries) {
    got = waitpid(-1, &status, WNOHANG);
    if (got == 0)
      usleep(10000);
  }
  ASSERT_GT(got, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

// The returned text names the step that failed. The error number is that of the system call, or 0
// when the flags themselves contradict each other.
TEST_F(Pex, FailuresNameTheStep) {
  pex_pipeline *p = pipeline_create(0, "tester", nullptr);
  args a{"no-such-program-here"};
  EXPECT_STREQ(pipeline_run_stage(p, PEX_FINAL_STAGE | PEX_PATH_LOOKUP,
                                  "no-such-program-here", a.get(), nullptr, nullptr, &err),
               "execvp");
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(p->started_count, 0);
  pipeline_destroy(p);

  p = pipeline_create(0, "tester", nullptr);
  // Without PEX_PATH_LOOKUP the name is used as a path, so the step reported is "execv" and not
  // "execvp".
  EXPECT_STREQ(pipeline_run_stage(p, PEX_FINAL_STAGE, (dir / "missing").c_str(), a.get(),
                                  nullptr, nullptr, &err),
               "execv");
  EXPECT_EQ(err, ENOENT);
  pipeline_destroy(p);

  struct Case {
    int flags;
    const char *outname, *errname, *want;
    int want_err;
  } cases[] = {
      {PEX_FINAL_STAGE | PEX_STDERR_TO_PIPE, nullptr, "errs",
       "both ERRNAME and PEX_STDERR_TO_PIPE specified.", 0},
      {PEX_FINAL_STAGE, "/nonexistent/dir/out", nullptr, "open temporary output file", ENOENT},
      {PEX_FINAL_STAGE, nullptr, "/nonexistent/dir/err", "open error file", ENOENT},
  };
  for (const Case &c : cases) {
    p = pipeline_create(0, "tester", nullptr);
    args t{"true"};
    // A plain name such as "errs" is placed in the temporary directory, while an absolute one is
    // used as it stands. A null name becomes an empty string here, but the call below still passes
    // null.
    std::string errname = c.errname && c.errname[0] != '/' ? dir / c.errname
                                                            : (c.errname ? c.errname : "");
    // Reset for each row, or the ENOENT left by one row could satisfy the next.
    err = -1;
    EXPECT_STREQ(pipeline_run_stage(p, c.flags | PEX_PATH_LOOKUP, "true", t.get(),
                                    c.outname, c.errname ? errname.c_str() : nullptr,
                                    &err),
                 c.want);
    EXPECT_EQ(err, c.want_err) << c.want;
    // These failures come before a child is started, so the list stays empty.
    EXPECT_EQ(p->started_count, 0);
    pipeline_destroy(p);
  }

  // Standard error through a pipe may only be asked for by the last stage.
  p = pipeline_create(PEX_PIPE_STAGES, "tester", nullptr);
  args c{"cat"};
  // This call succeeds because the pipeline cannot yet know that another stage will follow. The
  // mistake is reported when the next one is added.
  ASSERT_EQ(pipeline_run_stage(p, PEX_PATH_LOOKUP | PEX_STDERR_TO_PIPE, "cat", c.get(),
                               nullptr, nullptr, &err),
            nullptr);
  EXPECT_STREQ(pipeline_run_stage(p, PEX_PATH_LOOKUP | PEX_FINAL_STAGE, "cat", c.get(),
                                  nullptr, nullptr, &err),
               "PEX_STDERR_TO_PIPE used in the middle of pipeline");
  EXPECT_EQ(err, 0);
  pipeline_destroy(p);
}

// The rows share two files, so their order matters. The second row replaces what the first wrote,
// and the third appends to what the second left, which is why its lines appear twice.
TEST_F(Pex, ErrorOutputDestinations) {
  std::string out = dir / "out", errs = dir / "errs";
  args a{"sh", "-c", "echo to-out; echo to-err >&2"};
  struct Case {
    int flags;
    bool errfile;
    std::string want_out, want_err;
  } cases[] = {
      {PEX_ERR_TO_OUT, false, "to-out\nto-err\n", ""},
      {0, true, "to-out\n", "to-err\n"},
      {PEX_OUT_APPEND | PEX_ERR_APPEND, true, "to-out\nto-out\n", "to-err\nto-err\n"},
  };
  for (const Case &c : cases) {
    pex_pipeline *p = pipeline_create(0, "tester", nullptr);
    ASSERT_EQ(pipeline_run_stage(p, PEX_FINAL_STAGE | PEX_PATH_LOOKUP | c.flags, "sh",
                                 a.get(), out.c_str(), c.errfile ? errs.c_str() : nullptr,
                                 &err),
              nullptr);
    int status;
    // Waiting for the child first guarantees that the files are complete when they are read.
    ASSERT_EQ(pex_get_status(p, 1, &status), 1);
    pipeline_destroy(p);
    EXPECT_EQ(testkit::read_file(out), c.want_out) << c.flags;
    // Rows without an error file leave nothing to read under that name.
    if (c.errfile) {
      EXPECT_EQ(testkit::read_file(errs), c.want_err) << c.flags;
    }
  }

  pex_pipeline *p = pipeline_create(0, "tester", nullptr);
  ASSERT_EQ(pipeline_run_stage(p, PEX_FINAL_STAGE | PEX_PATH_LOOKUP | PEX_STDERR_TO_PIPE,
                               "sh", a.get(), out.c_str(), nullptr, &err),
            nullptr);
  FILE *e = pipeline_take_errors(p, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(read_all(e), "to-err\n");
  // The error stream is handed out once; a second request gets null.
  EXPECT_EQ(pipeline_take_errors(p, 0), nullptr);
  pipeline_destroy(p);
}

// The given list replaces the child's environment and does not add to it, so HOME is empty and the
// output is "[this][]". The shell is named by its full path, with no search.
TEST_F(Pex, EnvironmentOfTheChild) {
  pex_pipeline *p = pipeline_create(0, "tester", nullptr);
  args a{"/bin/sh", "-c", "echo \"[$ONLY][$HOME]\""};
  args env{"ONLY=this"};
  std::string out = dir / "env";
  ASSERT_EQ(pipeline_run_stage_env(p, PEX_FINAL_STAGE, "/bin/sh", a.get(), env.get(),
                                   out.c_str(), nullptr, &err),
            nullptr);
  int status;
  ASSERT_EQ(pex_get_status(p, 1, &status), 1);
  pipeline_destroy(p);
  EXPECT_EQ(testkit::read_file(out), "[this][]\n");
  EXPECT_EQ(getenv("ONLY"), nullptr);  // the caller's environment is untouched
}

TEST_F(Pex, TimesAreRecordedWhenAsked) {
  pex_pipeline *p = pipeline_create(PEX_TIME_CHILDREN, "tester", nullptr);
  // The loop uses enough processor time for the sum checked below to be above zero.
  args a{"sh", "-c", "i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done"};
  ASSERT_EQ(pipeline_run_stage(p, PEX_FINAL_STAGE | PEX_PATH_LOOKUP, "sh", a.get(),
                               nullptr, nullptr, &err),
            nullptr);
  pex_time t[2];
  // Filled with ones so that the zeros expected in the second entry must have been written by the
  // call.
  memset(t, 0xff, sizeof t);
  // Asking for times also waits for the child; no status query has to come first.
  ASSERT_EQ(pipeline_get_times(p, 2, t), 1);
  // Whole seconds are kept apart, so the microsecond part stays below one million: 1.5 seconds
  // would be 1 and 500000.
  EXPECT_LT(t[0].user_microseconds, 1000000u);
  EXPECT_LT(t[0].system_microseconds, 1000000u);
  EXPECT_GT(t[0].user_seconds * 1000000ull + t[0].user_microseconds +
                t[0].system_seconds * 1000000ull + t[0].system_microseconds,
            0ull);
  EXPECT_EQ(t[1].user_seconds, 0u);
  EXPECT_EQ(t[1].system_microseconds, 0u);
  pipeline_destroy(p);
}

// The child would sleep for five minutes, so the test ends promptly only if destroying the
// pipeline stops it.
TEST_F(Pex, DestroyTerminatesChildrenNobodyWaitedFor) {
  pex_pipeline *p = pipeline_create(0, "tester", nullptr);
  args a{"sleep", "300"};
  ASSERT_EQ(pipeline_run_stage(p, PEX_FINAL_STAGE | PEX_PATH_LOOKUP, "sleep", a.get(),
                               nullptr, nullptr, &err),
            nullptr);
  pid_t child = p->child_pids[0];
  // Signal 0 delivers nothing and only tests whether the process exists.
  EXPECT_EQ(kill(child, 0), 0);
  pipeline_destroy(p);
  errno = 0;
  // A child that had ended but was not reaped would still be found, so ESRCH shows that both steps
  // were done.
  EXPECT_EQ(kill(child, 0), -1);  // terminated and reaped
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(Pex, FeedingIsOnlyForTheFirstStage) {
  pex_pipeline *p = pipeline_create(0, "tester", nullptr);
  errno = 0;
  EXPECT_EQ(pipeline_feed_pipe(p, 0), nullptr);  // stages are joined by files
  EXPECT_EQ(errno, EINVAL);
  std::string name = dir / "input";
  FILE *f = pipeline_feed_file(p, 0, name.c_str());
  ASSERT_NE(f, nullptr);
  errno = 0;
  // The input has already been chosen by the first call, so a second choice is refused with
  // EINVAL.
  EXPECT_EQ(pipeline_feed_file(p, 0, name.c_str()), nullptr);
  EXPECT_EQ(errno, EINVAL);
  fputs("fed\n", f);
  args cat{"cat"};
  std::string out = dir / "out";
  ASSERT_EQ(pipeline_run_stage(p, PEX_FINAL_STAGE | PEX_PATH_LOOKUP, "cat", cat.get(),
                               out.c_str(), nullptr, &err),
            nullptr);
  int status;
  ASSERT_EQ(pex_get_status(p, 1, &status), 1);
  pipeline_destroy(p);
  EXPECT_EQ(testkit::read_file(out), "fed\n");
  // The file outlives the pipeline even without PEX_KEEP_TEMPS.
  EXPECT_TRUE(testkit::file_exists(name));  // a caller's name is not a temporary
}

// An operations table that records which operations ran, on top of the
// POSIX one.
std::vector<std::string> op_log;
// The entries are positional and must follow the member order of pex_operations. Each one logs its
// name and forwards to the POSIX operation, except the last, which only logs.
const pex_operations recording_ops = {
    [](pex_pipeline *p, const char *n, int b) {
      op_log.push_back("open_input");
      return posix_pex_operations.op_open_input(p, n, b);
    },
    [](pex_pipeline *p, const char *n, int b, int a) {
      op_log.push_back("open_output");
      return posix_pex_operations.op_open_output(p, n, b, a);
    },
    [](pex_pipeline *p, int flags, const char *exe, char *const *argv, char *const *env,
       int in, int out, int errdes, int toclose, const char **msg, int *err) {
      op_log.push_back("spawn");
      return posix_pex_operations.op_spawn(p, flags, exe, argv, env, in, out, errdes,
                                           toclose, msg, err);
    },
    [](pex_pipeline *p, int fd) {
      op_log.push_back("close");
      return posix_pex_operations.op_close_fd(p, fd);
    },
    [](pex_pipeline *p, pid_t pid, int *status, pex_time *t, int done, const char **msg,
       int *err) {
      // The flag goes into the log as a different word, so the test can tell a reap made during
      // destruction from an ordinary one.
      op_log.push_back(done ? "reap-done" : "reap");
      return posix_pex_operations.op_reap(p, pid, status, t, done, msg, err);
    },
    [](pex_pipeline *p, int *fds, int b) {
      op_log.push_back("pipe");
      return posix_pex_operations.op_make_pipe(p, fds, b);
    },
    [](pex_pipeline *p, int fd, int b) {
      op_log.push_back("stream_in");
      return posix_pex_operations.op_stream_in(p, fd, b);
    },
    [](pex_pipeline *p, int fd, int b) {
      op_log.push_back("stream_out");
      return posix_pex_operations.op_stream_out(p, fd, b);
    },
    [](pex_pipeline *) { op_log.push_back("release"); },
};

TEST_F(Pex, OperationsGoThroughTheTable) {
  // The log is shared by the process, so entries from earlier use must go first.
  op_log.clear();
  pex_pipeline *p = pipeline_create_with_ops(PEX_PIPE_STAGES, "tester", nullptr,
                                             &recording_ops);
  args t{"true"};
  ASSERT_EQ(pipeline_run_stage(p, PEX_PATH_LOOKUP, "true", t.get(), nullptr, nullptr, &err),
            nullptr);
  ASSERT_EQ(pipeline_run_stage(p, PEX_PATH_LOOKUP | PEX_FINAL_STAGE, "true", t.get(),
                               (dir / "o").c_str(), nullptr, &err),
            nullptr);
  pipeline_destroy(p);
  // The first stage makes a pipe and spawns; the last opens its named file and spawns. Destroying
  // then reaps both children, with the flag set, before the release. The comparison is exact, so
  // an added or reordered operation, a "close" for instance, fails the test.
  EXPECT_EQ(op_log, (std::vector<std::string>{"pipe", "spawn", "open_output", "spawn",
                                              "reap-done", "reap-done", "release"}));
}

}  // namespace
