// The target's driver, run under qemu-arm, answers as the host's: the
// commands it would run, its specs, the preprocessed sample and the
// warning options' help, once the two trees' places and the temporary
// names are set aside.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/run_program.h"

namespace {

using Words = std::vector<std::string>;

// The output with the tree's place and the temporary files' names put in
// words that are the same for both trees.
std::string paths_aside(std::string text, const std::string &stage) {
  for (size_t at; (at = text.find(stage)) != std::string::npos;)
    text.replace(at, stage.size(), "STAGE");
  static const std::regex temp("/tmp/cc[A-Za-z0-9]{6}");
  return std::regex_replace(text, temp, "TEMP");
}

struct Answer {
  int status;
  std::string out, err;
};

Answer ask(Words argv, const std::string &stage, const Words &words) {
  const std::string program = argv.back();
  argv.insert(argv.end(), words.begin(), words.end());
  testkit::RunOptions o;
  o.env["LC_ALL"] = "C";
  auto r = testkit::run_program(argv, o);
  EXPECT_TRUE(r.exited) << program << " signal " << r.term_signal;
  return {r.status, paths_aside(r.out, stage), paths_aside(r.err, stage)};
}

TEST(TargetDriver, AnswersAsTheHostDriver) {
  const std::string sample = std::string(SAMPLE_DIR) + "/hello.c";
  // Phases of the target's tree run under qemu-arm too.
  const Words wrapper = {"-wrapper", PHASE_WRAPPER};
  struct Case {
    const char *what;
    Words words;
    bool runs_phases;
  };
  const Case cases[] = {
      {"-###", {"-###", "-c", sample, "-o", "hello.o"}, false},
      {"-dumpspecs", {"-dumpspecs"}, false},
      {"-E of the sample", {"-E", sample}, true},
      {"--help=warnings", {"--help=warnings"}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Answer host = ask({HOST_VEXEL}, HOST_STAGE, c.words);
    Words target_words = c.words;
    if (c.runs_phases)
      target_words.insert(target_words.begin(), wrapper.begin(), wrapper.end());
    // The driver finds its tree from its zeroth argument, its own path.
    Answer target = ask({QEMU_ARM, "-L", LOADER_ROOT, TARGET_VEXEL},
                        TARGET_STAGE, target_words);
    EXPECT_EQ(host.status, 0) << host.err;
    EXPECT_EQ(target.status, host.status);
    EXPECT_EQ(target.out, host.out);
    EXPECT_EQ(target.err, host.err);
    EXPECT_GT(host.out.size() + host.err.size(), 100u) << "too little to compare";
  }
}

}  // namespace
