// Answers to the query options and the help and version texts.
#include "vexel/vexel-query.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/diagnostic.h"
#include "vexel/intl.h"
#include "vexel/opts.h"
#include "vexel/vexel-cmdline.h"
#include "vexel/vexel-multilib.h"
#include "vexel/vexel-prefix.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel-specs.h"
#include "vexel/vexel.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#ifndef VEXEL_CONFIGURE_COMMAND
// Prints the driver's answers to query, help and version options. handle_query_options tests the
// options in a fixed order and the first print query that matches ends the run of tests, while
// help and version continue to the later steps when -v is given. File and program queries go
// through the same prefix lists as the driver's own lookups, and the directory queries read the
// spec environment, so both must be filled in before it is called. Answers go to stdout; the build
// configuration goes to stderr.
#define VEXEL_CONFIGURE_COMMAND "cmake -G Ninja (Pelmora toolchain)"
#endif

// The trailing space is part of the text: the formats below put the next word directly after it.
static const char pkgversion[] = "(Pelmora 13.3.0) ";
static const char version_string[] = "13.3.0";

// The last line depends on the version the specs name. If it is missing or equal to the driver's
// own, one version is shown; otherwise both are, so that a driver running another release's
// programs can be recognized.
void print_build_configuration(FILE *stream) {
  fnotice(stream, "Target: %s\n", "armv7-sorvik-linux-musleabihf");
  fnotice(stream, "Configured with: %s\n", VEXEL_CONFIGURE_COMMAND);
  fnotice(stream, "Thread model: %s\n", "posix");
  fnotice(stream, "Supported LTO compression algorithms: zlib");
  fnotice(stream, "\n");
  const char *spec_version = static_spec(SPEC_VERSION);
  if (!spec_version || strcmp(spec_version, version_string) == 0)
    fnotice(stream, "vexel version %s %s\n", version_string, pkgversion);
  else
    fnotice(stream, "vexel driver version %s %sexecuting vexel version %s\n",
            version_string, pkgversion, spec_version);
}

// Lines without arguments go through fputs, so a "%" in them or in their translation is printed as
// is. Only the two texts that insert progname use printf.
void display_help() {
  printf(_("Usage: %s [options] file...\n"), progname);
  fputs(_("Options:\n"), stdout);
  fputs(_("  -pass-exit-codes         Exit with highest error code from a phase.\n"), stdout);
  fputs(_("  --help                   Display this information.\n"), stdout);
  fputs(_("  --target-help            Display target specific command line options "
          "(including assembler and linker options).\n"), stdout);
  fputs(_("  --help={common|optimizers|params|target|warnings|[^]{joined|separate|undocumented}}[,...].\n"), stdout);
  fputs(_("                           Display specific types of command line options.\n"), stdout);
  // The hint is left out under -v, since the user has then already given the option it suggests.
  if (!verbose_flag)
    fputs(_("  (Use '-v --help' to display command line options of sub-processes).\n"), stdout);
  fputs(_("  --version                Display compiler version information.\n"), stdout);
  fputs(_("  -dumpspecs               Display all of the built in spec strings.\n"), stdout);
  fputs(_("  -dumpversion             Display the version of the compiler.\n"), stdout);
  fputs(_("  -dumpmachine             Display the compiler's target processor.\n"), stdout);
  fputs(_("  -foffload=<targets>      Specify offloading targets.\n"), stdout);
  fputs(_("  -print-search-dirs       Display the directories in the compiler's search path.\n"), stdout);
  fputs(_("  -print-libvexel-file-name Display the name of the compiler's companion library.\n"), stdout);
  fputs(_("  -print-file-name=<lib>   Display the full path to library <lib>.\n"), stdout);
  fputs(_("  -print-prog-name=<prog>  Display the full path to compiler component <prog>.\n"), stdout);
  fputs(_("  -print-multiarch         Display the target's normalized Olvat triplet, used as\n"
          "                           a component in the library path.\n"), stdout);
  fputs(_("  -print-multi-directory   Display the root directory for versions of libvexel.\n"), stdout);
  fputs(_("  -print-multi-lib         Display the mapping between command line options and\n"
          "                           multiple library search directories.\n"), stdout);
  fputs(_("  -print-multi-os-directory Display the relative path to OS libraries.\n"), stdout);
  fputs(_("  -print-sysroot           Display the target libraries directory.\n"), stdout);
  fputs(_("  -print-sysroot-headers-suffix Display the sysroot suffix used to find headers.\n"), stdout);
  fputs(_("  -Wa,<options>            Pass comma-separated <options> on to the assembler.\n"), stdout);
  fputs(_("  -Wp,<options>            Pass comma-separated <options> on to the preprocessor.\n"), stdout);
  fputs(_("  -Wl,<options>            Pass comma-separated <options> on to the linker.\n"), stdout);
  fputs(_("  -Xassembler <arg>        Pass <arg> on to the assembler.\n"), stdout);
  fputs(_("  -Xpreprocessor <arg>     Pass <arg> on to the preprocessor.\n"), stdout);
  fputs(_("  -Xlinker <arg>           Pass <arg> on to the linker.\n"), stdout);
  fputs(_("  -save-temps              Do not delete intermediate files.\n"), stdout);
  fputs(_("  -save-temps=<arg>        Do not delete intermediate files.\n"), stdout);
  fputs(_("  -no-canonical-prefixes   Do not canonicalize paths when building relative\n"
          "                           prefixes to other vexel components.\n"), stdout);
  fputs(_("  -pipe                    Use pipes rather than intermediate files.\n"), stdout);
  fputs(_("  -time                    Time the execution of each subprocess.\n"), stdout);
  fputs(_("  -specs=<file>            Override built-in specs with the contents of <file>.\n"), stdout);
  fputs(_("  -std=<standard>          Assume that the input sources are for <standard>.\n"), stdout);
  fputs(_("  --sysroot=<directory>    Use <directory> as the root directory for headers\n"
          "                           and libraries.\n"), stdout);
  fputs(_("  -B <directory>           Add <directory> to the compiler's search paths.\n"), stdout);
  fputs(_("  -v                       Display the programs invoked by the compiler.\n"), stdout);
  fputs(_("  -###                     Like -v but options quoted and commands not executed.\n"), stdout);
  fputs(_("  -E                       Preprocess only; do not compile, assemble or link.\n"), stdout);
  fputs(_("  -S                       Compile only; do not assemble or link.\n"), stdout);
  fputs(_("  -c                       Compile and assemble, but do not link.\n"), stdout);
  fputs(_("  -o <file>                Place the output into <file>.\n"), stdout);
  fputs(_("  -pie                     Create a dynamically linked position independent\n"
          "                           executable.\n"), stdout);
  fputs(_("  -shared                  Create a shared library.\n"), stdout);
  fputs(_("  -x <language>            Specify the language of the following input files.\n"
          "                           Permissible languages include: c c++ assembler none\n"
          "                           'none' means revert to the default behavior of\n"
          "                           guessing the language based on the file's extension.\n"), stdout);
  printf(_("\nOptions starting with -g, -f, -m, -O, -W, or --param are automatically\n"
           " passed on to the various sub-processes invoked by %s.  In order to pass\n"
           " other options on to these processes the -W<letter> options must be used.\n"),
         progname);
}

// Falls back to the bare name, so the caller gets one line of output whether or not the file
// exists. For a file missing from the list, "libx.a" is printed as "libx.a".
static void print_found_or_name(path_prefix_list *list, const char *name,
                                int mode, bool multilib) {
  char *found = search_prefixes_for_file(list, name, mode, multilib);
  printf("%s\n", found ? found : name);
  // `found` is the caller's to free, and freeing null is harmless when nothing was found.
  free(found);
}

// Returns 0 when the queries leave nothing more to do and 1 when the driver should carry on. Since
// the first match returns, giving both print_search_dirs and print_file_name prints only the
// directories.
int compiler_driver::handle_query_options() {
  const option_state &o = global_options;
  if (o.print_search_dirs) {
    // The exec prefix is printed with nothing after it because
    // extend_exec_prefix_with_machine_suffix puts the machine directory into the string itself;
    // the built-in default has it added here.
    if (vexel_exec_prefix)
      printf(_("install: %s%s\n"), vexel_exec_prefix, "");
    else
      printf(_("install: %s%s\n"), "/usr/lib/vexel/", machine_suffix);
    // The empty name makes the exported text start with "=", so the line reads "programs:
    // =dir:dir". Directories are listed even if they don't exist, as check_dirs is false.
    char *programs = export_prefix_paths(&exec_prefixes, "", false, false);
    printf(_("programs: %s\n"), programs);
    free(programs);
    // Multilib directories are included here but not for programs, matching the flags that the
    // file and program queries below pass to their searches.
    char *libraries = export_prefix_paths(&startfile_prefixes, "", false, true);
    printf(_("libraries: %s\n"), libraries);
    free(libraries);
    return 0;
  }
  if (o.print_file_name) {
    print_found_or_name(&startfile_prefixes, o.print_file_name, R_OK, true);
    return 0;
  }
  if (o.print_prog_name) {
    // A copy is taken because the linker choice may be appended to it. Only the exact name "ld" is
    // changed; with use_ld ".x" the search is for "ld.x", while "as" stays "as".
    std::string name = o.print_prog_name;
    if (cmdline.use_ld && name == "ld")
      name += cmdline.use_ld;
    print_found_or_name(&exec_prefixes, name.c_str(), X_OK, false);
    return 0;
  }
  if (o.print_multi_lib) {
    print_multilib_listing();
    return 0;
  }
  if (o.print_multi_directory) {
    // A null directory means the default multilib, which is written ".".
    printf("%s\n", spec_env.multilib_dir ? spec_env.multilib_dir : ".");
    return 0;
  }
  if (o.print_multiarch) {
    printf("%s\n", spec_env.multiarch_dir ? spec_env.multiarch_dir : "");
    return 0;
  }
  // Without a system root nothing is printed, not even an empty line.
  if (o.print_sysroot) {
    if (spec_env.target_system_root) {
      if (spec_env.target_sysroot_suffix)
        printf("%s%s\n", spec_env.target_system_root,
               spec_env.target_sysroot_suffix);
      else
        printf("%s\n", spec_env.target_system_root);
    }
    return 0;
  }
  if (o.print_multi_os_directory) {
    printf("%s\n", spec_env.multilib_os_dir ? spec_env.multilib_os_dir : ".");
    return 0;
  }
  if (o.print_sysroot_headers_suffix) {
    const char *spec = static_spec(SPEC_SYSROOT_HDRS_SUFFIX_SPEC);
    // A missing spec is a fatal error, whereas a spec that gave no suffix for the current options
    // prints an empty line.
    if (!spec || !*spec)
      fatal_error(UNKNOWN_LOCATION, "not configured with sysroot headers suffix");
    printf("%s\n", spec_env.target_sysroot_hdrs_suffix
                       ? spec_env.target_sysroot_hdrs_suffix
                       : "");
    return 0;
  }
  if (driver_state.print_help_list) {
    display_help();
    // Under -v the help is only the first part of the output: control goes on to the version test
    // and the build configuration, and the driver may continue after that.
    if (!verbose_flag) {
      printf("%s", _("\nFor bug reporting instructions, please see:\n"));
      printf("%s.\n", VEXEL_BUG_REPORT_URL);
      return 0;
    }
    fputc('\n', stdout);
    // Flushing here puts the help text ahead of what is written to stderr below, which would
    // otherwise overtake buffered stdout.
    fflush(stdout);
  }
  // Reached after the help text only under -v, so both can appear in one run. Without -v, help
  // alone is printed if both were asked for.
  if (cmdline.print_version) {
    printf(_("%s %s%s\n"), progname, pkgversion, version_string);
    printf("Copyright (C) 2026 The Pelmora Linux developers.\n");
    fputs(_("This is free software; see the source for copying conditions.  "
            "There is NO\nwarranty; not even for MERCHANTABILITY or FITNESS "
            "FOR A PARTICULAR PURPOSE.\n\n"),
          stdout);
    if (!verbose_flag)
      return 0;
    fputc('\n', stdout);
    fflush(stdout);
  }
  // No query was made and there is nothing to announce, so the driver goes on with its work.
  if (!verbose_flag)
    return 1;
  print_build_configuration(stderr);
  // With -v and no input files the configuration is the whole answer and the result is 0; with one
  // or more files it is just a preamble and the result is 1.
  return driver_state.n_infiles > 0 ? 1 : 0;
}
