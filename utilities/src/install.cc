// install: copy files into place and set their mode, owner and times; with
// -d create directories instead.

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <locale.h>
#include <pwd.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "alloc.h"
#include "backups.h"
#include "copied-files.h"
#include "copy.h"
#include "diagnostics.h"
#include "directories.h"
#include "file-names.h"
#include "format.h"
#include "mode-change.h"
#include "option-parsing.h"
#include "quote.h"
#include "timestamps.h"
#include "translation.h"
#include "xstrtoumax.h"

namespace {

constexpr const char program_name[] = "install";
constexpr const char package_name[] = "Olvat tamsel";
constexpr const char package_version[] = "9.4";
// Settings of the build.
constexpr const char package_home_page[] = "https://www.pelmora.org/tamsel/";
constexpr const char translation_bug_address[] =
    "https://www.pelmora.org/tamsel/translations/";

const char *owner_name;
const char *group_name;
// Minus one means that no owner, or below no group, was asked for. fchownat reads the same value
// as "leave unchanged", so both can be passed on as they are.
uid_t owner_id = (uid_t)-1;
gid_t group_id = (gid_t)-1;
mode_t file_mode = S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH;
mode_t directory_mode = S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH;
// Mask that goes with directory_mode to make_directory_with_parents. It covers all twelve mode
// bits until -m makes apply_mode_change fill it anew.
mode_t directory_mode_bits = S_ISUID | S_ISGID | S_ISVTX | S_IRWXU | S_IRWXG |
                             S_IRWXO;
bool strip_requested;
// Looked up along PATH by execlp unless --strip-program gives a name with a slash.
const char *strip_program_name = "strip";
bool compare_before_copy;
bool directories_only;

// Set when owner or mode could not be given to the file just copied.
bool attributes_failed;

// Long options without a letter start above the range of a character. Help and version are
// negative but leave out -1, which getopt_long returns at the end of the options.
enum {
  DEBUG_OPTION = 256,
  PRESERVE_CONTEXT_OPTION,
  STRIP_PROGRAM_OPTION,
  HELP_OPTION = -2,
  VERSION_OPTION = -3,
};

// A long option that shares a letter with a short one lands in the same case in main. --backup and
// --context can bring a value there; -b and -Z cannot.
const tamsel::option long_options[] = {
    {"backup", tamsel::optional_argument, nullptr, 'b'},
    {"compare", tamsel::no_argument, nullptr, 'C'},
    {"context", tamsel::optional_argument, nullptr, 'Z'},
    {"debug", tamsel::no_argument, nullptr, DEBUG_OPTION},
    {"directory", tamsel::no_argument, nullptr, 'd'},
    {"group", tamsel::required_argument, nullptr, 'g'},
    {"mode", tamsel::required_argument, nullptr, 'm'},
    {"no-target-directory", tamsel::no_argument, nullptr, 'T'},
    {"owner", tamsel::required_argument, nullptr, 'o'},
    {"preserve-timestamps", tamsel::no_argument, nullptr, 'p'},
    {"preserve-context", tamsel::no_argument, nullptr, PRESERVE_CONTEXT_OPTION},
    {"strip", tamsel::no_argument, nullptr, 's'},
    {"strip-program", tamsel::required_argument, nullptr, STRIP_PROGRAM_OPTION},
    {"suffix", tamsel::required_argument, nullptr, 'S'},
    {"target-directory", tamsel::required_argument, nullptr, 't'},
    {"verbose", tamsel::no_argument, nullptr, 'v'},
    {"help", tamsel::no_argument, nullptr, HELP_OPTION},
    {"version", tamsel::no_argument, nullptr, VERSION_OPTION},
    {nullptr, 0, nullptr, 0},
};

const char *quoted(const char *name) {
  return quote_with_style(shell_escape_always_quoting_style, name);
}

void print_program_message(FILE *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Adds the program's short name in front and the newline at the end, so FORMAT should carry
// neither.
void print_program_message(FILE *stream, const char *format, ...) {
  stream_printf(stream, "%s: ", get_program_short_name());
  va_list args;
  va_start(args, format);
  format_to_stream(stream, format, args);
  va_end(args);
  putc('\n', stream);
}

// A nonzero STATUS prints a short hint on standard error, zero the whole help on standard output.
// Neither way returns, and main relies on that: its help case has no break.
[[noreturn]] void usage(int status) {
  const char *name = get_program_name();
  if (status != 0) {
    stream_printf(stderr, _("Try '%s --help' for more information.\n"), name);
    exit(status);
  }
  stream_printf(stdout,
                _("Usage: %s [OPTION]... [-T] SOURCE DEST\n"
                  "  or:  %s [OPTION]... SOURCE... DIRECTORY\n"
                  "  or:  %s [OPTION]... -t DIRECTORY SOURCE...\n"
                  "  or:  %s [OPTION]... -d DIRECTORY...\n"),
                name, name, name, name);
  fputs(_("\n"
          "This program copies files (often just compiled) into destination\n"
          "locations you choose.  If you want to download and install a\n"
          "ready-to-use package on an Olvat/Linux system, you should instead\n"
          "use a package manager.\n"
          "\n"
          "In the first three forms, copy SOURCE to DEST or multiple SOURCE(s)\n"
          "to the existing DIRECTORY, while setting permission modes and\n"
          "owner/group.  In the 4th form, create all components of the given\n"
          "DIRECTORY(ies).\n"),
        stdout);
  fputs(_("\nMandatory arguments to long options are mandatory for short "
          "options too.\n"),
        stdout);
  fputs(_("      --backup[=CONTROL]  make a backup of each existing "
          "destination file\n"
          "  -b                  like --backup but does not accept an "
          "argument\n"
          "  -c                  (ignored)\n"
          "  -C, --compare       compare content of source and destination "
          "files, and\n"
          "                        if no change to content, ownership, and "
          "permissions,\n"
          "                        do not modify the destination at all\n"
          "  -d, --directory     treat all arguments as directory names; "
          "create all\n"
          "                        components of the specified directories\n"),
        stdout);
  fputs(_("  -D                  create all leading components of DEST "
          "except the last,\n"
          "                        or all components of --target-directory,\n"
          "                        then copy SOURCE to DEST\n"
          "      --debug         explain how a file is copied.  Implies -v\n"
          "  -g, --group=GROUP   set group ownership, instead of process' "
          "current group\n"
          "  -m, --mode=MODE     set permission mode (as in chmod), instead "
          "of rwxr-xr-x\n"
          "  -o, --owner=OWNER   set ownership (super-user only)\n"),
        stdout);
  fputs(_("  -p, --preserve-timestamps   apply access/modification times of "
          "SOURCE files\n"
          "                        to corresponding destination files\n"
          "  -s, --strip         strip symbol tables\n"
          "      --strip-program=PROGRAM  program used to strip binaries\n"
          "  -S, --suffix=SUFFIX  override the usual backup suffix\n"
          "  -t, --target-directory=DIRECTORY  copy all SOURCE arguments "
          "into DIRECTORY\n"
          "  -T, --no-target-directory  treat DEST as a normal file\n"
          "  -v, --verbose       print the name of each created file or "
          "directory\n"),
        stdout);
  fputs(_("      --preserve-context  preserve security context (ignored: "
          "not supported)\n"
          "  -Z                  set security context of destination files "
          "and\n"
          "                        each created directory to default type "
          "(ignored)\n"
          "      --context[=CTX]  like -Z, or if CTX is specified then set "
          "the\n"
          "                        security context to CTX (ignored: not "
          "supported)\n"),
        stdout);
  fputs(_("      --help          display this help and exit\n"), stdout);
  fputs(_("      --version       output version information and exit\n"),
        stdout);
  fputs(_("\n"
          "The backup suffix is '~', unless set with --suffix or "
          "SIMPLE_BACKUP_SUFFIX.\n"
          "The version control method may be selected via the --backup "
          "option or through\n"
          "the VERSION_CONTROL environment variable.  Here are the values:\n"
          "\n"),
        stdout);
  fputs(_("  none, off       never make backups (even if --backup is given)\n"
          "  numbered, t     make numbered backups\n"
          "  existing, nil   numbered if numbered backups exist, simple "
          "otherwise\n"
          "  simple, never   always make simple backups\n"),
        stdout);
  stream_printf(stdout, _("\n%s online help: <%s>\n"), package_name,
                package_home_page);
  // A null second argument only asks for the current locale. With de_DE the line about translation
  // bugs is printed, with en_GB it is not.
  const char *messages_locale = setlocale(LC_MESSAGES, nullptr);
  if (messages_locale && strncmp(messages_locale, "en_", 3) != 0)
    stream_printf(stdout,
                  _("Report any translation bugs to <%s>\n"),
                  translation_bug_address);
  stream_printf(stdout, _("Full documentation <%s%s>\n"), package_home_page,
                program_name);
  stream_printf(stdout, _("or available locally via: info '(tamsel) %s%s'\n"),
                program_name, _(" invocation"));
  exit(0);
}

// Callback for the walk over the parents. COMPONENT is what mkdir gets, LEADING is used only in
// the message. Parents get rwxr-xr-x whatever -m says, and a failure of mkdir goes back to the
// walk with errno still set.
int make_ancestor_directory(const char *leading, const char *component,
                            void *argument) {
  const copy_options *options = static_cast<const copy_options *>(argument);
  int r = mkdir(component, S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH);
  if (r == 0 && options->verbose)
    print_program_message(stdout, _("creating directory %s"),
                          quote_name(leading));
  return r;
}

void announce_directory(const char *name, void *argument) {
  const copy_options *options = static_cast<const copy_options *>(argument);
  if (options->verbose)
    print_program_message(stdout, _("creating directory %s"),
                          quote_name(name));
}

// Handles one operand of -d and turns the boolean result into an exit status, 0 or 1, for
// process_operands_with_savewd. The mode, owner and group options go in here, while the parents
// are made by make_ancestor_directory with its fixed mode.
int make_directory_operand(char *name, saved_working_directory *wd,
                           void *argument) {
  return make_directory_with_parents(name, wd, make_ancestor_directory,
                                     argument, directory_mode,
                                     announce_directory, directory_mode_bits,
                                     owner_id, group_id, false)
             ? 0
             : 1;
}

// Creates the missing parents of DESTINATION and goes back to the starting directory, because the
// walk may leave it while relative names are still to be opened. ALWAYS asks for the return even
// when both names are absolute; the -t loop needs it, as its later operands may be relative.
bool make_ancestors_safely(const char *source, const char *destination,
                           copy_options *options, bool always) {
  // The walk gets its own copy, so DESTINATION stays whole for the messages and the caller.
  char *name = strdup_or_die(destination);
  saved_working_directory wd;
  savewd_init(&wd);
  bool ok;
  if (!always && source[0] == '/' && destination[0] == '/') {
    // Both names are absolute: the directory changes need no undoing.
    savewd_finish(&wd);
    ok = make_ancestor_directories(name, &wd, make_ancestor_directory,
                                   options) != -1;
    if (!ok)
      report_error(0, errno, _("cannot create directory %s"),
                   quote_name(destination));
  } else if (make_ancestor_directories(name, &wd, make_ancestor_directory,
                                       options) == -1) {
    report_error(0, errno, _("cannot create directory %s"),
                 quote_name(destination));
    savewd_restore(&wd, 1);
    savewd_finish(&wd);
    ok = false;
  } else {
    int r = savewd_restore(&wd, 0);
    // savewd_finish may change errno, so the value from the restore is kept for the message.
    int saved = errno;
    savewd_finish(&wd);
    if (r < 0)
      report_error(0, saved, _("cannot create directory %s"),
                   quote_name(destination));
    // A positive result counts as failure too, but only a negative one is reported here.
    ok = r == 0;
  }
  free(name);
  return ok;
}

// Reads up to SIZE bytes, stopping early only at end of file or an error.
ssize_t read_full(int fd, char *buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, buffer + done, size - done);
    if (n < 0) {
      // A signal arrived before any byte was read, so the same request is simply repeated.
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (n == 0)
      break;
    done += n;
  }
  return done;
}

// Whether the destination differs from the source in content, owner,
// group or mode, so that a copy is needed.
bool needs_copy(const char *source, int dirfd, const char *relative_name) {
  // File type bits and the nine permission bits. Setuid, setgid and sticky lie outside, so a
  // file_mode of 04755 asks for a copy before any file is looked at.
  constexpr mode_t plain_bits = 0170777;
  if (file_mode & ~plain_bits)
    return true;
  struct stat src_sb, dst_sb;
  // Neither call follows a symbolic link, so a link on either side fails the test for a regular
  // file below and leads to a copy.
  if (lstat(source, &src_sb) != 0 ||
      fstatat(dirfd, relative_name, &dst_sb, AT_SYMLINK_NOFOLLOW) != 0)
    return true;
  if (!S_ISREG(src_sb.st_mode) || !S_ISREG(dst_sb.st_mode))
    return true;
  if ((src_sb.st_mode & ~plain_bits) || (dst_sb.st_mode & ~plain_bits))
    return true;
  // Taken from the stat data alone, so files of different size or mode are told apart without
  // being read.
  if (src_sb.st_size != dst_sb.st_size || (dst_sb.st_mode & 07777) != file_mode)
    return true;
  // Without -o the real user is the expected owner, and without -g the real group below. Clearing
  // errno first lets a failure be told from an id that happens to equal minus one.
  errno = 0;
  uid_t uid = owner_id == (uid_t)-1 ? getuid() : owner_id;
  if (uid == (uid_t)-1 && errno != 0)
    return true;
  if (dst_sb.st_uid != uid)
    return true;
  errno = 0;
  gid_t gid = group_id == (gid_t)-1 ? getgid() : group_id;
  if (gid == (gid_t)-1 && errno != 0)
    return true;
  if (dst_sb.st_gid != gid)
    return true;

  int src_fd = open(source, O_RDONLY | O_CLOEXEC);
  if (src_fd < 0)
    return true;
  int dst_fd = openat(dirfd, relative_name, O_RDONLY | O_CLOEXEC);
  if (dst_fd < 0) {
    close(src_fd);
    return true;
  }
  static char src_buffer[4096], dst_buffer[4096];
  bool differ = false;
  // read_full fills whole blocks, so both files stay aligned and a short read cannot pass for a
  // difference. For 5000 bytes the counts are 4096, 904 and 0, and the zero ends the loop with the
  // files equal.
  for (;;) {
    ssize_t a = read_full(src_fd, src_buffer, sizeof src_buffer);
    ssize_t b = read_full(dst_fd, dst_buffer, sizeof dst_buffer);
    // The counts are checked before memcmp, which would take a negative one as a huge length.
    if (a < 0 || b < 0 || a != b || memcmp(src_buffer, dst_buffer, a) != 0) {
      differ = true;
      break;
    }
    if (a == 0)
      break;
  }
  close(src_fd);
  close(dst_fd);
  return differ;
}

// The name of descriptor FD under /proc, which leads to its very inode.
std::string descriptor_name(int fd) {
  // Gives calls that need a name a way to an open file. The name leads there only while FD stays
  // open.
  return "/proc/self/fd/" + std::to_string(fd);
}

// Owner, group and mode of an installed file, set on its descriptor (one
// opened only as a path, when PATH_ONLY).
void set_final_attributes(int fd, const char *destination,
                          bool path_only = false) {
  // The owner goes before the mode because a change of owner can clear the setuid and setgid bits.
  // When it fails the mode is left alone, so a setuid mode is not put on a file of the wrong
  // owner.
  if (owner_id != (uid_t)-1 || group_id != (gid_t)-1) {
    if (fchownat(fd, "", owner_id, group_id, AT_EMPTY_PATH) != 0) {
      report_error(0, errno, _("cannot change ownership of %s"),
                   quoted(destination));
      attributes_failed = true;
      return;
    }
  }
  // fchmod refuses a descriptor opened with O_PATH, while chmod can reach the same inode through
  // its name under /proc.
  if ((path_only ? chmod(descriptor_name(fd).c_str(), file_mode)
                 : fchmod(fd, file_mode)) != 0) {
    report_error(0, errno, _("cannot change permissions of %s"),
                 quoted(destination));
    attributes_failed = true;
  }
}

// Hook stored in finish_destination for the copy. It returns nothing, so a failure travels through
// attributes_failed, which install_file_to_name clears before the copy and reads after it.
void finish_copied_file(int fd, const char *destination,
                        const copy_options *) {
  set_final_attributes(fd, destination);
}

// Runs the strip program on the installed file; on failure the file is
// removed.
bool strip_file(const char *destination, int dirfd, const char *relative_name) {
  // Otherwise a child that cannot start the program would write the
  // parent's pending output a second time when it exits.
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    // A name starting with "-" would be read as an option.
    const char *argument =
        destination[0] == '-' ? join_file_names_or_die(".", destination, nullptr)
                              : destination;
    execlp(strip_program_name, strip_program_name, argument, (char *)nullptr);
    // Reached only when the program could not be started. Status 1 ends the child here, so it does
    // not run on into the parent's part of the function.
    report_error(1, errno, _("cannot run %s"), quoted(strip_program_name));
  }
  bool ok = false;
  if (pid < 0) {
    report_error(0, errno, _("fork system call failed"));
  } else {
    int status;
    pid_t r;
    // A signal can interrupt the wait while the child is still running, so only other errors end
    // the loop.
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
      ;
    if (r < 0)
      report_error(0, errno, _("waiting for strip"));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      report_error(0, 0, _("strip process terminated abnormally"));
    else
      ok = true;
  }
  // A file that strip may have left half written does not stay under the installed name. If it
  // cannot be removed either, the whole program ends.
  if (!ok && unlinkat(dirfd, relative_name, 0) != 0)
    report_error(1, errno, _("cannot unlink %s"), quoted(destination));
  return ok;
}

// After the strip program has rewritten the file: times, owner and mode
// through a descriptor of the file found under the name.  The name is not
// followed through a symbolic link: one put in its place would otherwise
// hand the owner and mode to whatever file it points to.
bool finish_stripped_file(const char *destination, int dirfd,
                          const char *relative_name,
                          const struct stat *source_stat,
                          const copy_options *options) {
  // O_NONBLOCK keeps the open from waiting should a FIFO stand under the name, and O_NOCTTY keeps
  // a terminal from becoming the controlling one.
  int fd = openat_safer(dirfd, relative_name,
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                            O_CLOEXEC);
  bool path_only = false;
  if (fd < 0 && errno == EACCES) {
    // Left unreadable by the strip program: a descriptor of the path alone
    // still names the one inode.
    fd = openat_safer(dirfd, relative_name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    // O_PATH together with O_NOFOLLOW opens a symbolic link itself and does not fail. The link is
    // therefore turned away here, with the ELOOP that the first open gives for one.
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
      close(fd);
      fd = -1;
      errno = ELOOP;
    }
    path_only = fd >= 0;
  }
  if (fd < 0) {
    // Reported as the first of the steps below that could not be made.
    int e = errno;
    if (options->preserve_timestamps)
      report_error(0, e, _("cannot set timestamps for %s"), quoted(destination));
    else if (owner_id != (uid_t)-1 || group_id != (gid_t)-1)
      report_error(0, e, _("cannot change ownership of %s"),
                   quoted(destination));
    else
      report_error(0, e, _("cannot change permissions of %s"),
                   quoted(destination));
    return false;
  }
  bool ok = true;
  // Setting given times takes ownership of the file or privilege, so it comes before the owner is
  // changed.
  if (options->preserve_timestamps) {
    struct timespec times[2] = {source_stat->st_atim, source_stat->st_mtim};
    // futimens does not accept an O_PATH descriptor, so this case goes through the name under
    // /proc as well.
    if ((path_only ? set_file_times(-1, descriptor_name(fd).c_str(), times)
                   : set_file_times(fd, nullptr, times)) != 0) {
      report_error(0, errno, _("cannot set timestamps for %s"),
                   quoted(destination));
      ok = false;
    }
  }
  if (ok) {
    // set_final_attributes reports only through this flag, so it must start out false for this
    // file.
    attributes_failed = false;
    set_final_attributes(fd, destination, path_only);
    ok = !attributes_failed;
  }
  close(fd);
  return ok;
}

// Installs one file and tells whether everything asked for was done. DESTINATION serves the
// messages and the strip program, while the file itself is reached as RELATIVE_NAME under DIRFD.
bool install_file_to_name(const char *source, const char *destination,
                          int dirfd, const char *relative_name,
                          copy_options *options) {
  struct stat source_stat;
  // Taken before the copy, since reading the source can move its access time. Only -p fills
  // source_stat, and finish_stripped_file reads it only in that case.
  if (options->preserve_timestamps && stat(source, &source_stat) != 0) {
    report_error(0, errno, _("cannot stat %s"), quoted(source));
    return false;
  }

  if (compare_before_copy && !needs_copy(source, dirfd, relative_name)) {
    // Content, owner, group and mode are already what they would become.
    return true;
  }

  attributes_failed = false;
  // Strip rewrites the file and could undo attributes set now, so with -s the hook stays out and
  // finish_stripped_file does its work afterwards. Set for each file, because OPTIONS is shared by
  // all operands.
  options->finish_destination = strip_requested ? nullptr : finish_copied_file;
  bool copy_into_self;
  if (!copy_to_destination(source, destination, dirfd, relative_name, false,
                           options, &copy_into_self, nullptr))
    return false;
  // The copy can succeed although the hook could not set owner or mode; that still counts as a
  // failed install.
  if (!strip_requested)
    return !attributes_failed;

  if (!strip_file(destination, dirfd, relative_name))
    return false;
  return finish_stripped_file(destination, dirfd, relative_name, &source_stat,
                              options);
}

// Numeric id for a name that the user or group database does not know. Base 0 reads 0x10 as 16 and
// 010 as 8, and a value beyond 32 bits is refused. The result may be used only when *OK is true.
uintmax_t resolve_id(const char *name, bool *ok) {
  uintmax_t value;
  *ok = xstrtoumax(name, nullptr, 0, &value, "") == STRTOL_OK &&
        value <= UINT32_MAX;
  return value;
}

} // namespace

// Gathers the options first and checks them together afterwards, since they may come in any order.
// Target, mode and ids are settled before anything is written. Then one of three forms runs:
// directories, sources into a directory, or one source to one name.
int main(int argc, char **argv) {
  init_program_name(argv[0]);
  setlocale(LC_ALL, "");
  bindtextdomain(UTILITIES_TEXT_DOMAIN, UTILITIES_LOCALE_DIR);
  textdomain(UTILITIES_TEXT_DOMAIN);
  atexit(close_stdin_at_exit);

  // Static: the sets it points to live until the process ends.
  static copy_options options;
  reset_copy_options(&options);
  options.backup_type = no_backups;
  options.dereference_mode = DEREF_ALWAYS;
  options.interactive_mode = I_UNSPECIFIED;
  options.sparse_mode = SPARSE_AUTO;
  // Mode to start with: reading and writing for the owner alone. The mode from -m or the default
  // follows in set_final_attributes, together with the owner.
  options.explicit_mode = S_IRUSR | S_IWUSR;
  options.copy_specials_as_regular = true;
  options.unlink_destination_first = true;
  options.install_mode = true;
  options.copy_data = true;
  options.set_explicit_mode = true;
  options.reflink_mode = REFLINK_AUTO;
  // With the mask cleared, mkdir gives exactly the mode passed to it, whatever mask the caller's
  // shell had set.
  umask(0);

  bool make_leading_directories = false;
  const char *target_directory = nullptr;
  bool no_target_directory = false;
  bool backup_requested = false;
  const char *version_control_word = nullptr;
  const char *backup_suffix_argument = nullptr;
  bool strip_program_given = false;
  const char *mode_text = nullptr;

  int c;
  while ((c = tamsel::getopt_long(argc, argv, "bcCsDdg:m:o:pt:TvS:Z",
                                  long_options, nullptr)) != -1) {
    switch (c) {
    case 'b':
      backup_requested = true;
      // Only --backup=CONTROL brings a word. A plain -b after it leaves that word in force.
      if (tamsel::optarg)
        version_control_word = tamsel::optarg;
      break;
    case 'c':
      break;
    case 'C':
      compare_before_copy = true;
      break;
    case 'd':
      directories_only = true;
      break;
    case 'D':
      make_leading_directories = true;
      break;
    case 'g':
      group_name = tamsel::optarg;
      break;
    case 'm':
      mode_text = tamsel::optarg;
      break;
    case 'o':
      owner_name = tamsel::optarg;
      break;
    case 'p':
      options.preserve_timestamps = true;
      break;
    case 's':
      strip_requested = true;
      // If the parent process left SIGCHLD ignored, the kernel would drop the child's exit status
      // and waitpid in strip_file would fail.
      signal(SIGCHLD, SIG_DFL);
      break;
    case STRIP_PROGRAM_OPTION:
      strip_program_name = strdup_or_die(tamsel::optarg);
      strip_program_given = true;
      break;
    case 'S':
      backup_requested = true;
      backup_suffix_argument = tamsel::optarg;
      break;
    case 't':
      // A second -t is an error, whereas a repeated -m, -o or -g replaces the earlier value.
      if (target_directory)
        report_error(1, 0, _("multiple target directories specified"));
      target_directory = tamsel::optarg;
      break;
    case 'T':
      no_target_directory = true;
      break;
    case 'v':
      options.verbose = true;
      break;
    case DEBUG_OPTION:
      options.verbose = options.debug = true;
      break;
    case 'Z':
      // Null for -Z and for --context without a value; both are then accepted without a message.
      if (tamsel::optarg)
        report_error(0, 0,
                     _("warning: ignoring --context; it requires an "
                       "SELinux-enabled kernel"));
      break;
    case PRESERVE_CONTEXT_OPTION:
      report_error(0, 0,
                   _("WARNING: ignoring --preserve-context; this kernel is not "
                     "SELinux-enabled"));
      break;
    case HELP_OPTION:
      usage(0);
    case VERSION_OPTION:
      print_version(stdout, program_name, package_name, package_version,
                    "Pelmora developers", (const char *)nullptr);
      return 0;
    default:
      usage(1);
    }
  }

  if (directories_only && strip_requested)
    report_error(1, 0,
                 _("the strip option may not be used when installing a "
                   "directory"));
  if (directories_only && target_directory)
    report_error(1, 0,
                 _("target directory not allowed when installing a directory"));

  // Giving -S is enough to ask for backups. The control word is looked at only when they were
  // requested.
  options.backup_type =
      backup_requested
          ? backup_mode_from_option(_("backup type"), version_control_word)
          : no_backups;
  set_backup_suffix(backup_suffix_argument);

  int n = argc - tamsel::optind;
  char **operands = argv + tamsel::optind;
  // With -d or -t a single operand is enough; the other forms need at least a source and a
  // destination.
  if (n < (directories_only || target_directory ? 1 : 2)) {
    if (n == 1)
      report_error(0, 0, _("missing destination file operand after %s"),
                   quoted(operands[0]));
    else
      report_error(0, 0, _("missing file operand"));
    usage(1);
  }

  // Becomes an open directory when there is a target directory, or -1 when -D still has to create
  // the one named by -t. AT_FDCWD stays for the form with a single destination name.
  int target_dirfd = AT_FDCWD;
  if (no_target_directory) {
    if (target_directory)
      report_error(1, 0,
                   _("cannot combine --target-directory (-t) and "
                     "--no-target-directory (-T)"));
    if (n > 2) {
      report_error(0, 0, _("extra operand %s"), quoted(operands[2]));
      usage(1);
    }
  } else if (target_directory) {
    target_dirfd = open_target_directory(target_directory, nullptr);
    if (target_dirfd == -1 && !(make_leading_directories && errno == ENOENT))
      report_error(1, errno, _("failed to access %s"),
                   quoted(target_directory));
  } else if (!directories_only) {
    const char *last = operands[n - 1];
    // The last operand is tried as a directory. If it opens, it becomes the target and leaves the
    // list of sources. If not, two operands mean SOURCE DEST, and more than two are an error.
    int fd = open_target_directory(last, nullptr);
    if (fd != -1) {
      target_directory = last;
      target_dirfd = fd;
      --n;
    } else if (n > 2) {
      report_error(1, errno, _("target %s"), quoted(last));
    }
  }

  if (mode_text) {
    mode_change *changes = compile_mode_change(mode_text);
    if (!changes)
      report_error(1, 0, _("invalid mode %s"), quote_name(mode_text));
    // Symbolic modes count from 0 and not from the default rwxr-xr-x, so u+x alone gives 0100.
    // Files and directories are worked out separately because X treats them differently.
    file_mode = apply_mode_change(0, false, 0, changes, nullptr);
    directory_mode =
        apply_mode_change(0, true, 0, changes, &directory_mode_bits);
    free(changes);
  }

  if (strip_program_given && !strip_requested)
    report_error(0, 0,
                 _("WARNING: ignoring --strip-program option as -s option was "
                   "not specified"));

  // A file left alone would keep its old times, and a stripped file would differ from its
  // unstripped source on each run, so -C goes with neither option. The mode must be known by this
  // point for the warning below.
  if (compare_before_copy) {
    if (options.preserve_timestamps) {
      report_error(0, 0,
                   _("options --compare (-C) and --preserve-timestamps are "
                     "mutually exclusive"));
      usage(1);
    }
    if (strip_requested) {
      report_error(0, 0,
                   _("options --compare (-C) and --strip are mutually "
                     "exclusive"));
      usage(1);
    }
    // needs_copy answers true at once for such a mode, so the file is copied each time.
    if (file_mode & ~(mode_t)0170777)
      report_error(0, 0,
                   _("the --compare (-C) option is ignored when you specify a "
                     "mode with non-permission bits"));
  }

  if (owner_name) {
    // The database is asked before the text is read as a number: an account named 1000 wins over
    // the id 1000. The group below is found the same way.
    struct passwd *pw = getpwnam(owner_name);
    if (pw) {
      owner_id = pw->pw_uid;
    } else {
      bool ok;
      uintmax_t id = resolve_id(owner_name, &ok);
      if (!ok)
        report_error(1, 0, _("invalid user %s"), quoted(owner_name));
      owner_id = (uid_t)id;
    }
    endpwent();
  }
  if (group_name) {
    struct group *gr = getgrnam(group_name);
    if (gr) {
      group_id = gr->gr_gid;
    } else {
      bool ok;
      uintmax_t id = resolve_id(group_name, &ok);
      if (!ok)
        report_error(1, 0, _("invalid group %s"), quoted(group_name));
      group_id = (gid_t)id;
    }
    endgrent();
  }

  if (directories_only)
    return process_operands_with_savewd(n, operands, make_directory_operand,
                                        &options);

  init_copied_file_table();
  if (target_directory) {
    // Needed only in this form, the one that can write several files in one run.
    init_destination_set(&options);
    bool ok = true;
    for (int i = 0; i < n; ++i) {
      const char *base = last_name_component(operands[i]);
      char *relative;
      char *destination =
          join_file_names_or_die(target_directory, base, &relative);
      // The missing target directory is a parent of the first destination, so making the parents
      // creates it, and the descriptor opened next serves the later operands too. If either step
      // fails, target_dirfd stays -1 and each operand counts as failed.
      if (target_dirfd == -1 && i == 0 &&
          make_ancestors_safely(operands[i], destination, &options, true)) {
        target_dirfd = openat_safer(AT_FDCWD, target_directory,
                                    O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (target_dirfd == -1)
          report_error(0, errno, _("cannot open %s"), quoted(destination));
      }
      // One failed operand does not stop the others; it only turns the exit status into 1.
      if (target_dirfd == -1)
        ok = false;
      else if (!install_file_to_name(operands[i], destination, target_dirfd,
                                     relative, &options))
        ok = false;
      free(destination);
    }
    return ok ? 0 : 1;
  }

  // Only the parents of operands[1] are made, since its last component is the name of the file to
  // install. An existing directory given there without -T has already become the target directory
  // above.
  if (make_leading_directories &&
      !make_ancestors_safely(operands[0], operands[1], &options, false))
    return 1;
  return install_file_to_name(operands[0], operands[1], AT_FDCWD, operands[1],
                              &options)
             ? 0
             : 1;
}
