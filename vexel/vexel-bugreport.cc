// Bug-report reproduction.
#include "vexel/vexel-bugreport.h"

#include "support/must-alloc.h"
#include "support/pex.h"
#include "support/temp-files.h"
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/vexel-query.h"
#include "vexel/vexel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs a crashed compile again and, when the crash comes back the same way, leaves one report file
// for the user. generate_bug_repro first turns away command lines it cannot rerun, then changes
// the words so that the output goes to standard output and can be compared between runs.
// run_repro_attempt does each run into a pair of temporary files; the first two pairs are compared
// and the third is turned into the report. The file names stay reachable through repro_files, so
// that a command that cannot start has them deleted before the fatal error.
constexpr int attempts = 3;

// The temporary files of the reproduction under way, so that a command that
// cannot be started does not leave them behind when the run ends.
std::vector<char *> *repro_files;

// Does nothing while no reproduction is under way. The list owns its names, so each is freed along
// with its file.
void remove_repro_files() {
  if (!repro_files)
    return;
  for (char *name : *repro_files) {
    unlink(name);
    free(name);
  }
  repro_files->clear();
}

const char *current_input_name() {
  const driver_run_state &s = driver_state;
  // The index may lie outside the list of inputs; the null pointer then makes generate_bug_repro
  // give up.
  if (s.infiles && s.input_file_number >= 0 &&
      s.input_file_number < s.n_infiles)
    return s.infiles[s.input_file_number].name;
  return nullptr;
}

}  // namespace

int run_repro_attempt(const char *const *argv, const char *out,
                      const char *err, bool write_configuration, bool append) {
  if (write_configuration) {
    // Closed before the command starts, so the block is in the file ahead of the command's
    // messages. It needs APPEND as well, or opening ERR for the command truncates it away.
    if (FILE *f = fopen(err, "a")) {
      print_build_configuration(f);
      fputc('\n', f);
      fclose(f);
    }
  }

  pex_pipeline *p = pipeline_create(PEX_PIPE_STAGES, argv[0], nullptr);
  int flags = PEX_FINAL_STAGE | PEX_PATH_LOOKUP;
  if (append)
    flags |= PEX_OUT_APPEND | PEX_ERR_APPEND;
  int error = 0;
  const char *failed =
      pipeline_run_stage(p, flags, argv[0], const_cast<char *const *>(argv),
                         out, err, &error);
  if (failed) {
    pipeline_destroy(p);
    remove_repro_files();
    if (error) {
      // Set after the clean-up, which can change errno, because %m prints it.
      errno = error;
      fatal_error(UNKNOWN_LOCATION, "cannot execute %qs: %s: %m", argv[0],
                  failed);
    }
    fatal_error(UNKNOWN_LOCATION, "cannot execute %qs: %s", argv[0], failed);
  }

  int status = 0;
  int got = pex_get_status(p, 1, &status);
  pipeline_destroy(p);
  // A command killed by a signal has no exit code; it neither reproduces
  // the crash nor succeeds.
  if (!got || !WIFEXITED(status))
    return 0;
  // Exit code 4 is the crash being looked for: generate_bug_repro goes on only while attempts give
  // 2.
  switch (WEXITSTATUS(status)) {
  case 0:
    return 1;
  case 4:
    return 2;
  default:
    return 0;
  }
}

bool files_have_same_contents(const char *a, const char *b) {
  int fa = open(a, O_RDONLY);
  if (fa < 0)
    return false;
  int fb = open(b, O_RDONLY);
  if (fb < 0) {
    close(fa);
    return false;
  }
  bool same = false;
  struct stat sa, sb;
  if (fstat(fa, &sa) == 0 && fstat(fb, &sb) == 0 &&
      sa.st_size == sb.st_size) {
    // Two empty files count as equal, since the loop then has nothing to read.
    same = true;
    char ba[4096], bb[4096];
    for (off_t left = sa.st_size; left > 0 && same;) {
      // For 5000 bytes the rounds are 4096 and 904. A short read makes the answer false, just as a
      // differing byte does.
      size_t want = left < static_cast<off_t>(sizeof ba)
                        ? static_cast<size_t>(left)
                        : sizeof ba;
      if (read(fa, ba, want) != static_cast<ssize_t>(want) ||
          read(fb, bb, want) != static_cast<ssize_t>(want) ||
          memcmp(ba, bb, want) != 0)
        same = false;
      left -= static_cast<off_t>(want);
    }
  }
  close(fa);
  close(fb);
  return same;
}

void prefix_file_lines_as_comments(const char *source,
                                   const char *destination) {
  FILE *in = fopen(source, "r");
  if (!in)
    return;
  FILE *out = fopen(destination, "w");
  if (!out) {
    fclose(in);
    return;
  }
  char line[256];
  bool at_line_start = true;
  while (fgets(line, sizeof line, in)) {
    // fgets hands over at most 255 characters, so a line of 300 comes in two pieces and only the
    // first gets the slashes.
    if (at_line_start)
      fputs("// ", out);
    fputs(line, out);
    size_t n = strlen(line);
    at_line_start = n > 0 && line[n - 1] == '\n';
  }
  fclose(in);
  fclose(out);
}

void generate_bug_repro(const char *const *argv) {
  const char *input = current_input_name();
  if (!input || strcmp(input, "-") == 0)
    return;

  // Only a compilation that writes one output and is quiet can be rerun
  // with its output sent to standard output.
  int output_word = -1;
  bool quiet = false;
  int n = 0;
  for (; argv[n]; ++n) {
    const char *w = argv[n];
    if (strcmp(w, "-E") == 0 || strcmp(w, "-ftime-report") == 0)
      return;
    // Matches the separate form "-o x" and the joined "-ox"; a second match means more than one
    // output.
    if (strncmp(w, "-o", 2) == 0) {
      if (output_word >= 0)
        return;
      output_word = n;
    } else if (strcmp(w, "-quiet") == 0) {
      quiet = true;
    }
  }
  if (output_word < 0 || !quiet)
    return;

  std::vector<const char *> words(argv, argv + n);
  // Both words serve the byte comparison of two runs: a fixed seed, and no addresses in dumps.
  words.push_back("-frandom-seed=0");
  words.push_back("-fdump-noaddr");
  // "-o a.s" becomes "-o -", and "-oa.s" becomes "-o-".
  if (strcmp(words[output_word], "-o") == 0) {
    if (output_word + 1 < n)
      words[output_word + 1] = "-";
  } else {
    words[output_word] = "-o-";
  }
  words.push_back(nullptr);

  std::vector<char *> files;
  // Points at a local vector, so it has to be null again before this function returns.
  repro_files = &files;
  char *out[attempts] = {}, *err[attempts] = {};
  int results[attempts] = {};
  int made = 0;
  for (int k = 0; k < attempts; ++k) {
    out[k] = create_temp_file(".out");
    files.push_back(out[k]);
    err[k] = create_temp_file(".err");
    files.push_back(err[k]);
    ++made;
    // The build configuration goes into the third error file alone, which is why only the first
    // two pairs are compared.
    bool last = k == attempts - 1;
    results[k] = run_repro_attempt(words.data(), out[k], err[k], last, last);
    if (results[k] != 2)
      break;
  }

  // An early break leaves MADE below three, but a third run that fails does not, so the results
  // are checked too.
  bool reproduced = made == attempts;
  for (int k = 0; reproduced && k < attempts; ++k)
    reproduced = results[k] == 2;
  reproduced = reproduced && files_have_same_contents(out[0], out[1]) &&
               files_have_same_contents(err[0], err[1]);

  char *report = nullptr;
  if (!reproduced) {
    fnotice(stderr, "The bug is not reproducible, so it is likely a "
                    "hardware or OS problem.\n");
  } else {
    char *out3 = out[attempts - 1];
    char *err3 = err[attempts - 1];
    // The third run's own output is not needed; its file is truncated here and becomes the report.
    prefix_file_lines_as_comments(err3, out3);
    if (FILE *f = fopen(out3, "a")) {
      fputs("\n//", f);
      for (size_t i = 0; words[i]; ++i) {
        fputc(' ', f);
        fputs(words[i], f);
      }
      fputs("\n\n", f);
      fclose(f);

      // The same command once more, preprocessing only.
      std::vector<const char *> preprocess(words.begin(), words.end() - 1);
      // Preprocessing appends its text below the comments and must exit with 0; otherwise no file
      // is named to the user and this one is deleted with the rest.
      preprocess.push_back("-E");
      preprocess.push_back(nullptr);
      if (run_repro_attempt(preprocess.data(), out3, err3, false, true) ==
          1) {
        fnotice(stderr,
                "Preprocessed source stored into %s file, please attach "
                "this to your bugreport.\n",
                out3);
        report = out3;
      }
    }
  }

  for (char *name : files) {
    if (name != report)
      unlink(name);
    free(name);
  }
  files.clear();
  repro_files = nullptr;
}
