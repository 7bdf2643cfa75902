// Output and dump names.
#include "vexel/vexel-outputs.h"

#include "support/must-alloc.h"
#include "support/paths.h"
#include "vexel/diagnostic-core.h"
#include "vexel/opts.h"
#include "vexel/vexel-cmdline.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Works out the directory, prefix and base names for dumps and side outputs from the command line
// and the inputs, then reshapes them for the link. The strings belong to this object and are freed
// on every change, while spec_env holds plain copies of the pointers; both public functions
// therefore end by publishing them again. settle_output_names() must run first, because
// adjust_dump_names_for_link() relies on the lengths and the dash flag it leaves.
dump_names dumps;

#define OUTPUTS_CHECK_FAILED(fn) internal_check_failed("vexel/vexel", __LINE__, fn)

static bool not_actual_file(const char *name) {
  return strcmp(name, "-") == 0 || strcmp(name, "/dev/null") == 0;
}

static bool ends_with(const char *text, const char *tail) {
  size_t n = strlen(text), m = strlen(tail);
  return n >= m && strcmp(text + n - m, tail) == 0;
}

// The new text is a separate string, so callers may build it from the field that is freed here.
static void replace(char *&field, const std::string &text) {
  free(field);
  field = must_strdup(text.c_str());
}

static void drop(char *&field) {
  free(field);
  field = nullptr;
}

// The part from the last "." that is not the name's first character.
static const char *last_extension(const char *base) {
  const char *dot = strrchr(base, '.');
  return dot && dot != base ? dot : nullptr;
}

// Inputs without a language count, those whose language starts with "*" do not, and under flag_wpa
// neither do "lto" inputs. The number of these inputs steers step 5.
static bool is_compile_input(const input_file_entry &in) {
  if (!in.language)
    return true;
  if (in.language[0] == '*')
    return false;
  return !(global_options.flag_wpa && strcmp(in.language, "lto") == 0);
}

static void publish() {
  spec_env.dump_dir = dumps.dumpdir;
  spec_env.dump_dir_trailing_dash_added = dumps.trailing_dash_added;
  spec_env.dump_base = dumps.dumpbase;
  spec_env.output_base = dumps.outbase;
}

void settle_output_names() {
  const driver_run_state &s = driver_state;
  const char *output = cmdline.output_file;
  bool compile_only = s.compile_only;

  if (cmdline.dumpdir)
    replace(dumps.dumpdir, cmdline.dumpdir);
  if (cmdline.dumpbase)
    replace(dumps.dumpbase, cmdline.dumpbase);
  if (cmdline.dumpbase_ext)
    replace(dumps.dumpbase_ext, cmdline.dumpbase_ext);

  // 1. The output must not overwrite an input.
  if (output && !not_actual_file(output)) {
    for (int i = 0; i < s.n_infiles; ++i) {
      const input_file_entry &in = s.infiles[i];
      if (in.language && in.language[0] == '*')
        continue;
      if (canonical_file_name_equal(in.name, output))
        fatal_error(UNKNOWN_LOCATION, "input file %qs is the same as output file",
                    output);
    }
  }
  if (output && !*output)
    fatal_error(UNKNOWN_LOCATION, "output filename may not be empty");

  // 2. The dump directory.
  bool dumpdir_given = dumps.dumpdir != nullptr;
  if (dumps.dumpdir && !cmdline.save_temps_overrides_dumpdir) {
    // kept
  } else if (output && not_actual_file(output)) {
    // kept
  } else if (output) {
    // The value 1 drops the directory; otherwise "-o out/prog" gives "out/", and an output without
    // a directory part gives none.
    if (spec_env.save_temps == 1) {
      drop(dumps.dumpdir);
    } else {
      const char *base = base_name(output);
      if (base != output)
        replace(dumps.dumpdir, std::string(output, base));
      else
        drop(dumps.dumpdir);
    }
  } else if (cmdline.save_temps_overrides_dumpdir) {
    drop(dumps.dumpdir);
  }
  // The difference between 1 and other nonzero values matters only in step 2, so it is folded away
  // after it.
  if (spec_env.save_temps)
    spec_env.save_temps = 2;

  // 3. A base name with a directory part replaces the dump directory.
  if (dumps.dumpdir && dumps.dumpbase && base_name(dumps.dumpbase) != dumps.dumpbase)
    drop(dumps.dumpdir);

  // 4. The extension must end the base name.
  if (dumps.dumpbase_ext && dumps.dumpbase && *dumps.dumpbase) {
    // The base must be strictly longer: ".c" is kept for "foo.c" but dropped for a base of ".c".
    // base_without_ext() subtracts the length unchecked and depends on this.
    if (!(strlen(dumps.dumpbase) > strlen(dumps.dumpbase_ext) &&
          ends_with(dumps.dumpbase, dumps.dumpbase_ext)))
      drop(dumps.dumpbase_ext);
  }

  int compile_inputs = 0;
  for (int i = 0; i < s.n_infiles; ++i)
    if (is_compile_input(s.infiles[i]))
      ++compile_inputs;

  auto base_without_ext = [](const char *b, const char *x) {
    size_t n = strlen(b);
    if (x)
      n -= strlen(x);
    return std::string(b, n);
  };
  // Turns a name into a prefix: "out/" and "foo" give "out/foo-". The flag lets the link step find
  // the dash and replace it.
  auto append_to_dumpdir = [](const std::string &part) {
    std::string d = dumps.dumpdir ? dumps.dumpdir : "";
    d += part;
    d += '-';
    replace(dumps.dumpdir, d);
    dumps.trailing_dash_added = true;
  };
  auto outbase_from_output = [&]() {
    if (output && !not_actual_file(output)) {
      const char *base = base_name(output);
      const char *ext = last_extension(base);
      replace(dumps.outbase,
              ext ? std::string(base, ext) : std::string(base));
    }
  };

  // 5. Base names.
  const char *b = dumps.dumpbase;
  const bool base_named = b && *b;  // b may be freed below
  if (base_named) {
    // A single name cannot serve several compiles, or a compile and a link without a given
    // directory, so it moves into the prefix. Otherwise "foo.c" with extension ".c" gives the
    // output base "foo".
    if (compile_inputs >= 2 || (!compile_only && !dumpdir_given)) {
      append_to_dumpdir(base_without_ext(b, dumps.dumpbase_ext));
      drop(dumps.dumpbase);
      drop(dumps.dumpbase_ext);
      if (compile_only)
        outbase_from_output();
    } else {
      replace(dumps.outbase, base_without_ext(b, dumps.dumpbase_ext));
    }
  } else if (!b && compile_only) {
    outbase_from_output();
  } else if (b && compile_only) {
    // an empty -dumpbase: no output base
  } else if (!b && dumpdir_given) {
    // linking with a dump directory: no output base
  } else {
    std::string k;
    if (!output || not_actual_file(output)) {
      k = "a";
    } else {
      const char *base = base_name(output);
      const char *x = dumps.dumpbase_ext;
      k = base;
      // A given extension is the only one cut. Without one, "prog.exe" becomes "prog" and "a.out"
      // becomes "a", but "lib.so" stays whole.
      if (x) {
        if (strlen(base) > strlen(x) && ends_with(base, x))
          k.assign(base, strlen(base) - strlen(x));
      } else {
        const char *ext = last_extension(base);
        if (ext && (strcmp(ext, ".exe") == 0 || strcmp(base, "a.out") == 0))
          k.assign(base, ext);
      }
    }
    if (b) {
      replace(dumps.outbase, k);
    } else {
      bool single_match = false;
      if (compile_inputs == 1) {
        for (int i = 0; i < s.n_infiles; ++i) {
          if (!is_compile_input(s.infiles[i]))
            continue;
          const char *ib = base_name(s.infiles[i].name);
          size_t kn = k.size();
          // With the link name "prog", a lone input "prog.c" matches and "prog" becomes the output
          // base; "main.c" or "prog.tab.c" does not, and the prefix gets "prog-". The comparison
          // comes first so that ib[kn] is within the string.
          single_match = strncmp(ib, k.c_str(), kn) == 0 && ib[kn] == '.' &&
                         ib[kn + 1] && !strchr(ib + kn + 1, '.');
        }
      }
      if (single_match)
        replace(dumps.outbase, k);
      else
        append_to_dumpdir(k);
    }
  }
  // Without a base name the extension has served its purpose (the link base
  // name above); it must not outlive step 5.
  if (!base_named)
    drop(dumps.dumpbase_ext);

  // 6. Lengths.
  dumps.dumpdir_length = dumps.dumpdir ? strlen(dumps.dumpdir) : 0;
  dumps.outbase_length = dumps.outbase ? strlen(dumps.outbase) : 0;
  // From here on an extension implies a dump base that ends with it.
  if (dumps.dumpbase_ext &&
      !(dumps.dumpbase && ends_with(dumps.dumpbase, dumps.dumpbase_ext)))
    OUTPUTS_CHECK_FAILED("settle_output_names");
  publish();
}

void adjust_dump_names_for_link() {
  // "out/" and "prog" give "out/prog." with length 4 + 4 = 8: the stored length leaves out the
  // final dot.
  if (dumps.outbase && *dumps.outbase) {
    std::string d = dumps.dumpdir ? dumps.dumpdir : "";
    size_t old_length = dumps.dumpdir_length;
    d += dumps.outbase;
    d += '.';
    replace(dumps.dumpdir, d);
    dumps.trailing_dash_added = true;
    dumps.dumpdir_length = old_length + dumps.outbase_length;
  } else if (dumps.trailing_dash_added) {
    if (!dumps.dumpdir || dumps.dumpdir_length == 0 ||
        dumps.dumpdir[dumps.dumpdir_length - 1] != '-')
      OUTPUTS_CHECK_FAILED("adjust_dump_names_for_link");
    // "out/prog-" of length 9 becomes "out/prog." with length 8, the same form as in the other
    // branch. The dash must still be the last counted character, so the rewrite is meant to follow
    // a fresh settling.
    dumps.dumpdir[dumps.dumpdir_length - 1] = '.';
    --dumps.dumpdir_length;
  }
  drop(dumps.outbase);
  dumps.outbase_length = 0;
  publish();
  clear_current_input_basename();
}
