// The spec interpreter.  A spec is read character by character; blanks end
// arguments, newlines run the command built so far, and "%" introduces a
// directive: file names, switches from the command line, other specs, brace
// groups that test the switches, and spec-function calls.
#include "vexel/vexel-spec-expand.h"

#include "support/argv.h"
#include "support/must-alloc.h"
#include "support/temp-files.h"
#include "vexel/diagnostic-core.h"
#include "vexel/switches.h"
#include "vexel/vexel-prefix.h"
#include "vexel/vexel-specs.h"
#include "vexel/vexel.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------
// The switch array.

switch_entry *switches;
// Count of filled slots. Once add_switch has run, the slot at this index holds an empty entry that
// ends the array.
int n_switches;
int n_switches_alloc;

// Keeps text and args by pointer, so both must outlive the entry. The text comes without its dash,
// which emit_switch puts back. The returned index stays good as the array grows, but a
// switch_entry pointer or reference held across a call may not, since must_realloc can move the
// array.
int add_switch(const char *text, const char **args, bool known,
               bool validated) {
  // One slot is kept for the empty terminator: with 16 slots the fifteenth switch (14 + 1 < 16)
  // still fits, while the sixteenth (15 + 1 >= 16) first doubles the array to 32.
  if (n_switches + 1 >= n_switches_alloc) {
    n_switches_alloc = n_switches_alloc ? n_switches_alloc * 2 : 16;
    switches = static_cast<switch_entry *>(must_realloc(
        switches, static_cast<size_t>(n_switches_alloc) * sizeof *switches));
  }
  switch_entry &s = switches[n_switches];
  s.text = text;
  s.args = args;
  s.live_state = 0;
  s.known = known;
  s.validated = validated;
  s.ordering = false;
  switches[n_switches + 1] = switch_entry{};
  return n_switches++;
}

// Frees the array alone; the texts and word lists that the entries point to are left to their
// owners. Indexes taken earlier mean nothing afterwards.
void clear_switches() {
  free(switches);
  switches = nullptr;
  n_switches = 0;
  n_switches_alloc = 0;
}

// Decides whether a later switch overrides this one and caches the verdict in live_state, so a
// contradicting switch added after that test no longer counts against this entry. A prefix_length
// of -1 means that the whole name was matched; otherwise it is the length of the starred prefix.
bool switch_is_live(int index, int prefix_length) {
  switch_entry &sw = switches[index];
  // Any state bit ends the search early. A switch with only SWITCH_IGNORE, removed before its
  // first test, is therefore not live. One that was already marked SWITCH_LIVE still passes here
  // after a %<, and it is emit_switch that holds it back.
  if (sw.live_state != 0)
    return (sw.live_state & SWITCH_LIVE) != 0 &&
           (sw.live_state & (SWITCH_FALSE | SWITCH_IGNORE_PERMANENTLY)) == 0;

  // A one-letter prefix such as "O" in %{O*} takes every form as given.
  if (prefix_length == 0 || prefix_length == 1)
    return true;

  const char *name = sw.text;
  switch (name[0]) {
  case 'O':
    // The last O switch wins: with -O2 -O0, -O2 becomes SWITCH_FALSE and -O0 stays live. The loser
    // still counts as recognized.
    for (int j = index + 1; j < n_switches; ++j)
      if (switches[j].text[0] == 'O') {
        sw.validated = true;
        sw.live_state = SWITCH_FALSE;
        return false;
      }
    break;
  case 'W':
  case 'f':
  case 'm':
  case 'g': {
    // Looks for the opposite form in either direction. For fno-pic, name + 4 is "pic", so a later
    // fpic overrides it; for fpic, a later fno-pic does, because t + 4 is "pic". A repeated fpic
    // is no contradiction, and both copies stay live.
    bool negative = strncmp(name + 1, "no-", 3) == 0;
    for (int j = index + 1; j < n_switches; ++j) {
      const char *t = switches[j].text;
      if (t[0] != name[0])
        continue;
      bool overrides =
          negative ? strcmp(t + 1, name + 4) == 0
                   : strncmp(t + 1, "no-", 3) == 0 && strcmp(t + 4, name + 1) == 0;
      if (overrides) {
        if (sw.known)
          sw.validated = true;
        sw.live_state = SWITCH_FALSE;
        return false;
      }
    }
    break;
  }
  default:
    break;
  }
  sw.live_state |= SWITCH_LIVE;
  return true;
}

// ---------------------------------------------------------------------------
// Expansion state.

spec_environment spec_env;
std::vector<const char *> spec_argv;
bool spec_input_from_pipe;

// Depth of the spec-function calls in progress, a count because function arguments may call
// functions in turn. While it is above zero, do_spec_1 finishes the pending argument at the end of
// each text it reads.
int processing_spec_function;

namespace {

// Holds just the null-name terminator, so that a lookup made before a real table is installed ends
// in the unknown-function error.
const spec_function_entry no_spec_functions[] = {{nullptr, nullptr}};

// Finished arguments live here for the whole run; spec_argv points in.
std::deque<std::string> argument_store;

// Kept apart from arg_going because an argument can be in progress while its text is still empty;
// end_going_arg looks at the flag alone.
std::string arg_text;          // the argument being built
bool arg_going;                // an argument is in progress
// This and the three marks below describe the argument being built. Directives such as %d, %w, %s
// and %T set them, finish_argument reads them but leaves them set, and a blank in the spec clears
// them.
int delete_this_arg;           // 0 keep, 1 temporary, 2 always delete
bool this_is_output_file;
bool this_is_library_file;
bool this_is_linker_script;

// Set by %.SUFFIX and read by emit_switch. It is cleared after each switch served by a %* body and
// at the start of expand_spec.
bool have_suffix_subst;
std::string suffix_subst;      // %.SUFFIX


// Arguments collected while in_response_group is set; push_argument puts them here in place of
// spec_argv, and close_response_group swaps them for one @FILE argument.
std::vector<const char *> response_group;
bool in_response_group;

// The current input.
const char *input_filename;
size_t input_filename_length;
const char *input_basename;
size_t basename_length;           // without the suffix
size_t suffixed_basename_length;  // with it
const char *input_suffix = "";
int input_stat_set;               // 0 not taken, 1 taken, -1 failed
struct stat input_stat;

// Names of the temporary files, newest first, so that %g.s names the same
// file in every command of the run.
struct temp_name {
  std::string suffix;
  // Part of the lookup key together with the suffix: %g.s and %u.s keep separate names, while %U.s
  // shares the record of %u.s.
  bool unique;
  std::string filename;
};
std::deque<temp_name> temp_names;

// The deque matters: push_back leaves references to existing elements valid, so the returned
// pointer stays good as more arguments are stored. Growth of a vector could move short strings and
// leave spec_argv with stale pointers.
const char *store(const std::string &s) {
  argument_store.push_back(s);
  return argument_store.back().c_str();
}

void clear_arg_marks() {
  delete_this_arg = 0;
  this_is_output_file = false;
  this_is_library_file = false;
  this_is_linker_script = false;
}

// Does nothing when no argument is in progress, so callers may use it freely and two blanks in a
// row do not produce an empty argument.
void end_going_arg() {
  if (arg_going)
    finish_argument();
}

// Produces `text` as a whole argument.
void emit_text(const char *text) {
  // The text is taken literally, so a file name with a blank or a percent sign stays one argument,
  // and an empty text yields an empty argument. Anything still in progress would be joined to it,
  // so callers end that first.
  do_spec_1(text, 1, nullptr);
  do_spec_1(" ", 0, nullptr);
}

// Opening and closing both do nothing unless at_file_supplied is set, so callers can bracket their
// output unconditionally. There is one buffer, hence no nesting: a %o inside %@{...} is a fatal
// error.
void open_response_group() {
  if (!driver_state.at_file_supplied)
    return;
  if (in_response_group)
    fatal_error(UNKNOWN_LOCATION, "cannot open nested response file");
  in_response_group = true;
}

char *new_temp_file(const char *suffix);

int response_file_counter;

// Writes the collected arguments to a file and pushes @FILE in their place. The caller must end
// the argument in progress first, or it would land in spec_argv instead of the file.
void close_response_group() {
  if (!driver_state.at_file_supplied)
    return;
  if (!in_response_group)
    fatal_error(UNKNOWN_LOCATION, "cannot close nonexistent response file");
  // Cleared before the push below, so that @FILE goes to spec_argv and not back into the group.
  in_response_group = false;
  if (response_group.empty())
    return;

  std::string name;
  if (!spec_env.save_temps) {
    char *t = new_temp_file("");
    name = t;
    free(t);
  } else {
    // For the first group, dump_base foo gives foo.args.0. With only a dump_dir, out/ gives
    // out/.args.0, and out- whose dash was added gives out-args.0. With neither, the name is
    // a.args.0.
    const char *suffix = ".args.";
    if (spec_env.dump_base && *spec_env.dump_base) {
      name = spec_env.dump_base;
    } else if (spec_env.dump_dir && *spec_env.dump_dir) {
      name = spec_env.dump_dir;
      if (spec_env.dump_dir_trailing_dash_added)
        suffix = "args.";
    } else {
      name = "a";
    }
    name += suffix;
    name += std::to_string(response_file_counter++);
  }

  std::vector<const char *> args;
  args.swap(response_group);
  FILE *f = fopen(name.c_str(), "w");
  if (!f)
    fatal_error(UNKNOWN_LOCATION, "could not open temporary response file %s",
                name.c_str());
  // The response file holds one escaped argument a line, as the argument
  // file reader splits it again.
  std::vector<char *> vector(args.size() + 1, nullptr);
  for (size_t i = 0; i < args.size(); ++i)
    vector[i] = const_cast<char *>(args[i]);
  if (write_argv(vector.data(), f) != 0) {
    fclose(f);
    fatal_error(UNKNOWN_LOCATION,
                "could not write to temporary response file %s",
                name.c_str());
  }
  if (fclose(f) != 0)
    fatal_error(UNKNOWN_LOCATION,
                "could not close temporary response file %s", name.c_str());
  push_argument(store("@" + name), false, false);
  if (!spec_env.save_temps)
    record_temp_file(name.c_str(), true, true);
}

char *new_temp_file(const char *suffix) {
  // The driver installs its own naming (which remembers the last name);
  // without it the support library's exclusive creation serves directly.
  if (spec_env.make_temp_file)
    return spec_env.make_temp_file(suffix);
  return create_temp_file(suffix);
}

// Comma and dot belong to names, so they introduce a language or suffix test only at the start of
// a term. In expand_braced_spec, other characters can enter a name after a backslash.
bool is_atom_char(char c) {
  return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ||
         c == '+' || c == '=' || c == ',' || c == '.' || c == '@';
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

const char *call_spec_function(const char *p, bool *matched,
                               const char *soft_matched_part);
int handle_temp_name(char code, const char *&p, const char *spec);
void handle_input_name();
void handle_base_name(bool with_suffix);
void handle_include_dirs();
void handle_remove_switches(const char *&p, bool keep_for_driver);

}  // namespace

const spec_function_entry *spec_function_table = no_spec_functions;

// ---------------------------------------------------------------------------
// Arguments.

void push_argument(const char *text, bool delete_always,
                   bool delete_on_failure) {
  // The pointer itself is kept, so the text must outlive the command; finish_argument passes
  // strings held in argument_store.
  if (in_response_group)
    response_group.push_back(text);
  else
    spec_argv.push_back(text);
  if (delete_always || delete_on_failure) {
    const char *name = text;
    // In a joined switch the file to delete is what follows the last equals sign: -fdump=out.s
    // registers out.s. Without an equals sign the whole text is registered.
    if (text[0] == '-') {
      const char *eq = strrchr(text, '=');
      if (eq)
        name = eq + 1;
    }
    record_temp_file(name, delete_always, delete_on_failure);
  }
}

// Swapping arg_text out leaves it empty for the next argument. A library file that the search does
// not find is passed on as written, whereas a linker script has to be found.
void finish_argument() {
  std::string text;
  text.swap(arg_text);
  if (this_is_library_file && spec_env.find_start_file) {
    std::string full = spec_env.find_start_file(text.c_str());
    if (!full.empty())
      text = full;
  }
  if (this_is_linker_script) {
    std::string full;
    if (spec_env.find_start_file)
      full = spec_env.find_start_file(text.c_str());
    // Also reached when no find_start_file is installed. The argument is dropped, so neither
    // --script nor the name reaches the command.
    if (full.empty()) {
      error_at_location(UNKNOWN_LOCATION,
                        "unable to locate default linker script %qs in the "
                        "library search paths",
                        text.c_str());
      arg_going = false;
      return;
    }
    push_argument(store("--script"), false, false);
    text = full;
  }
  const char *stored = store(text);
  push_argument(stored, delete_this_arg != 0, this_is_output_file);
  // Remembers the output name under the number of the current input, for %o to hand on later; %V
  // clears the entry again.
  if (this_is_output_file && driver_state.outfiles)
    driver_state.outfiles[driver_state.input_file_number] = stored;
  arg_going = false;
}

// Points into the name without copying it, so it must live as long as it is the current input. For
// src/foo.tab.c the basename is foo.tab.c, basename_length is 7 and the suffix is c. A leading dot
// starts no suffix, so .profile is kept whole.
void set_current_input(const char *name) {
  input_filename = name;
  input_filename_length = strlen(name);
  const char *slash = strrchr(name, '/');
  input_basename = slash ? slash + 1 : name;
  suffixed_basename_length = strlen(input_basename);
  const char *dot = strrchr(input_basename, '.');
  if (dot && dot != input_basename) {
    input_suffix = dot + 1;
    basename_length = static_cast<size_t>(dot - input_basename);
  } else {
    input_suffix = "";
    basename_length = suffixed_basename_length;
  }
  input_stat_set = 0;
}

// From here until the next set_current_input, %b and %B stop the run with an internal error, and
// saved temporaries get no input base. The input's file name and suffix keep their values.
void clear_current_input_basename() {
  input_basename = nullptr;
  basename_length = 0;
  suffixed_basename_length = 0;
}

// Emits the dash and name, then each separate word as an argument of its own. A %* body sets
// omit_first_word because it has already produced the joined part itself. Being emitted marks the
// switch validated, even one that is not known.
void emit_switch(int index, bool omit_first_word) {
  switch_entry &sw = switches[index];
  if (sw.live_state & SWITCH_IGNORE)
    return;
  if (!omit_first_word)
    do_spec_1((std::string("-") + sw.text).c_str(), 1, nullptr);
  if (sw.args) {
    for (const char **a = sw.args; *a; ++a) {
      do_spec_1(" ", 0, nullptr);
      // With %.o in force, dir.d/foo.c becomes dir.d/foo.o. A dot before the last slash belongs to
      // a directory and is not cut, so dir.d/foo also becomes dir.d/foo.o.
      if (have_suffix_subst) {
        std::string word = *a;
        size_t slash = word.rfind('/');
        size_t dot = word.rfind('.');
        if (dot != std::string::npos &&
            (slash == std::string::npos || dot > slash))
          word.erase(dot);
        word += suffix_subst;
        do_spec_1(word.c_str(), 1, nullptr);
      } else {
        do_spec_1(*a, 1, nullptr);
      }
    }
  }
  do_spec_1(" ", 0, nullptr);
  sw.validated = true;
}

void expand_spec_list(const std::vector<std::string> &list) {
  for (const std::string &s : list)
    emit_text(s.c_str());
}

// Callback for the directory walkers. It emits nothing for a path that path_is_directory rejects.
// With separate_options the result is two arguments, -isystem and DIR; otherwise it is one, -LDIR.
void emit_prefix_argument(const char *directory, void *data) {
  prefix_argument_info *info = static_cast<prefix_argument_info *>(data);
  if (info->absolute_only && directory[0] != '/')
    return;
  std::string path = directory;
  path.append(info->append, info->append_length);
  if (!path_is_directory(path.c_str(), true))
    return;
  do_spec_1(info->option, 1, nullptr);
  if (info->separate_options)
    do_spec_1(" ", 0, nullptr);
  // Just a directory used without an appended part loses its final slash: /usr/lib/ gives
  // -L/usr/lib. The size test keeps a bare / from becoming empty.
  if (info->append_length == 0 && path.size() > 1 && path.back() == '/')
    path.pop_back();
  do_spec_1(path.c_str(), 1, nullptr);
  do_spec_1(" ", 0, nullptr);
}

// ---------------------------------------------------------------------------
// The character loop.

namespace {

// Expansion nests for every group body, named spec and function argument.
// A spec that refers to itself (directly or through others) would recurse
// until the stack runs out, and each level rescans the rest of its text, so
// the depth is bounded: real specs nest a few dozen levels at most.
constexpr int max_spec_depth = 200;
int spec_depth;
std::vector<const char *> active_spec_names;  // innermost named spec last

struct spec_depth_guard {
  explicit spec_depth_guard(const char *spec) {
    if (++spec_depth > max_spec_depth) {
      if (!active_spec_names.empty())
        fatal_error(UNKNOWN_LOCATION, "spec %qs nested too deeply",
                    active_spec_names.back());
      std::string head(spec, strnlen(spec, 40));
      fatal_error(UNKNOWN_LOCATION, "spec %qs nested too deeply",
                  head.c_str());
    }
  }
  ~spec_depth_guard() { --spec_depth; }
};

// Expands a named spec's text, remembering its name for the message above.
int expand_named_spec(const char *name, const char *text) {
  active_spec_names.push_back(name);
  // A failure comes back as a value, so the name is popped in that case too and the list keeps
  // matching the specs in progress.
  int value = do_spec_1(text, 0, nullptr);
  active_spec_names.pop_back();
  return value;
}

}  // namespace

// Appends to shared state rather than returning text, so a nested call continues the caller's
// half-built argument: in -x%(name) the first word of the named spec joins -x. With in_switch set
// no character is special. A nonzero result, from a failed directive or command, ends the
// expansion.
int do_spec_1(const char *spec, int in_switch,
              const char *soft_matched_part) {
  spec_depth_guard guard(spec);
  const char *p = spec;

  // An empty text never enters the loop, yet a switch word given as an empty string must still
  // become an argument.
  if (*p == '\0' && in_switch) {
    arg_going = true;
    if (processing_spec_function)
      end_going_arg();
    return 0;
  }

  while (char c = *p++) {
    if (in_switch) {
      arg_text += c;
      arg_going = true;
      continue;
    }
    switch (c) {
    case '\n':
      end_going_arg();
      // A closing | links two commands. With pipes, the break leaves spec_argv as it is, so the
      // words of the next command join the same list and go to one execute call. Without pipes,
      // the | is dropped and the command runs on its own.
      if (!spec_argv.empty() && strcmp(spec_argv.back(), "|") == 0) {
        if (spec_env.use_pipes) {
          spec_input_from_pipe = true;
          break;
        }
        spec_argv.pop_back();
      }
      if (spec_env.export_collected_options)
        spec_env.export_collected_options();
      if (!spec_argv.empty() && spec_env.execute) {
        int value = spec_env.execute();
        if (value)
          return value;
      }
      spec_argv.clear();
      response_group.clear();
      arg_going = false;
      clear_arg_marks();
      spec_input_from_pipe = false;
      break;

    case ' ':
    case '\t':
      end_going_arg();
      clear_arg_marks();
      break;

    case '|':
      end_going_arg();
      arg_text += '|';
      arg_going = true;
      break;

    case '\\':
      if (*p == '\0')
        goto done;
      // The escaped character loses its meaning, so a backslash and a blank put a blank inside an
      // argument instead of ending it.
      arg_text += *p++;
      arg_going = true;
      break;

    case '%': {
      char code = *p++;
      switch (code) {
      case '\0':
        fatal_error(UNKNOWN_LOCATION, "spec %qs invalid", spec);

      case '"':
        end_going_arg();
        arg_going = true;
        end_going_arg();
        break;

      case '%':
        arg_text += '%';
        break;

      case '(': {
        const char *name = p;
        while (*p && *p != ')')
          ++p;
        if (*p == '\0')
          goto done;
        spec_entry *e = find_spec(name, static_cast<size_t>(p - name));
        ++p;
        // An unknown name expands to nothing and is no error. The holder is read at this moment,
        // so a spec text changed earlier in the run is the one used.
        if (e) {
          int value = expand_named_spec(e->name, *e->holder);
          if (value != 0)
            return value;
        }
        break;
      }

      case '*':
        // With -name=abc, %{name=*:-n%*} gives -nabc and ends the argument there, since %* comes
        // last; with -n%*.x the text goes on and gives -nabc.x. An empty match adds no text.
        if (soft_matched_part) {
          if (*soft_matched_part)
            do_spec_1(soft_matched_part, 1, nullptr);
          if (*p == '\0' || *p == '}')
            do_spec_1(" ", 0, nullptr);
        } else {
          error_at_location(UNKNOWN_LOCATION,
                            "spec failure: %<%%*%> has not been initialized "
                            "by pattern match");
        }
        break;

      case '.': {
        const char *start = p;
        while (*p && *p != '%' && *p != ' ' && *p != '\t')
          ++p;
        suffix_subst = "." + std::string(start, p);
        have_suffix_subst = true;
        break;
      }

      case '1':
      case '2': {
        int value = do_spec_1(
            static_spec(code == '1' ? SPEC_VEXCOMP : SPEC_VEXCOMPXX), 0,
            nullptr);
        if (value != 0)
          return value;
        break;
      }

      case ':':
        // The soft match is handed on so that %* works inside the function's arguments as well.
        p = call_spec_function(p, nullptr, soft_matched_part);
        if (!p)
          return -1;
        break;

      case '<':
      case '>':
        handle_remove_switches(p, code == '>');
        break;

      case '@':
        if (*p != '{')
          fatal_error(UNKNOWN_LOCATION, "spec %qs has invalid %<%%@%c%>",
                      spec, *p);
        open_response_group();
        p = expand_braced_spec(p + 1);
        if (!p)
          return -1;
        end_going_arg();
        close_response_group();
        break;

      case 'A':
      case 'a':
      case 'E':
      case 'G':
      case 'L':
      case 'S':
      case 'l': {
        static_spec_id id = code == 'A'   ? SPEC_ASM_FINAL
                            : code == 'a' ? SPEC_ASM
                            : code == 'E' ? SPEC_ENDFILE
                            : code == 'G' ? SPEC_LIBVEXEL
                            : code == 'L' ? SPEC_LIB
                            : code == 'S' ? SPEC_STARTFILE
                                          : SPEC_LINK;
        int value = expand_named_spec(static_spec_names[id], static_spec(id));
        if (value != 0)
          return value;
        break;
      }

      case 'B':
      case 'b':
        handle_base_name(code == 'B');
        break;

      case 'C': {
        const compiler_entry *row = driver_state.input_file_compiler;
        const char *text =
            row && row->cpp_spec ? row->cpp_spec : static_spec(SPEC_CPP);
        int value = expand_named_spec(static_spec_names[SPEC_CPP], text);
        if (value != 0)
          return value;
        break;
      }

      case 'D':
        if (spec_env.walk_startfile_dirs) {
          prefix_argument_info info = {"-L", "", 0, false, false};
          spec_env.walk_startfile_dirs(emit_prefix_argument, &info);
        }
        break;

      case 'I':
        handle_include_dirs();
        break;

      case 'M':
        arg_text += spec_env.multilib_os_dir ? spec_env.multilib_os_dir : ".";
        break;

      case 'O':
        arg_text += ".o";
        arg_going = true;
        break;

      case 'R':
        if (spec_env.target_system_root) {
          arg_text += spec_env.target_system_root;
          if (spec_env.target_sysroot_suffix)
            arg_text += spec_env.target_sysroot_suffix;
        }
        break;

      case 'T':
        this_is_linker_script = true;
        break;

      case 'V':
        if (driver_state.outfiles)
          driver_state.outfiles[driver_state.input_file_number] = nullptr;
        break;

      case 'W': {
        if (*p != '{')
          fatal_error(UNKNOWN_LOCATION, "spec %qs has invalid %<%%W%c%>",
                      spec, *p);
        // Comparing counts tells whether the group produced anything; if it did, its last argument
        // is registered for deletion on failure alone.
        size_t before = spec_argv.size();
        p = expand_braced_spec(p + 1);
        if (!p)
          return -1;
        end_going_arg();
        if (spec_argv.size() > before)
          record_temp_file(spec_argv.back(), false, true);
        break;
      }

      case 'X':
        expand_spec_list(spec_env.linker_options);
        break;
      case 'Y':
        expand_spec_list(spec_env.assembler_options);
        break;
      case 'Z':
        expand_spec_list(spec_env.preprocessor_options);
        break;

      case 'd':
        delete_this_arg = 2;
        break;

      case 'e': {
        const char *start = p;
        while (*p && *p != '\n')
          ++p;
        std::string text(start, p);
        // The rest of the line is the message, and the -1 stops the whole expansion.
        error_at_location(UNKNOWN_LOCATION, "%s", text.c_str());
        return -1;
      }

      case 'n': {
        const char *start = p;
        while (*p && *p != '\n')
          ++p;
        std::string text(start, p);
        inform_at_location(UNKNOWN_LOCATION, "%s", text.c_str());
        if (*p == '\0')
          goto done;
        // The newline is consumed with the notice, so it does not run the command built so far.
        ++p;
        break;
      }

      case 'g':
      case 'u':
      case 'U':
      case 'j':
      case 'm':
      case '|':
        handle_temp_name(code, p, spec);
        break;

      case 'i':
        handle_input_name();
        break;

      case 'o': {
        open_response_group();
        int count = driver_state.n_infiles;
        for (int i = 0; i < count; ++i)
          if (driver_state.outfiles && driver_state.outfiles[i])
            emit_text(driver_state.outfiles[i]);
        close_response_group();
        break;
      }

      case 's':
        this_is_library_file = true;
        break;

      case 'w':
        this_is_output_file = true;
        break;

      case 'x': {
        if (*p != '{')
          fatal_error(UNKNOWN_LOCATION, "spec %qs has invalid %<%%x%c%>",
                      spec, *p);
        const char *start = ++p;
        while (*p && *p != '}')
          ++p;
        std::string option(start, p);
        if (*p == '}')
          ++p;
        // An option added once is not added again; the rest of the spec
        // still counts.
        bool present = false;
        for (const std::string &o : spec_env.linker_options)
          if (o == option)
            present = true;
        if (!present)
          spec_env.linker_options.push_back(option);
        break;
      }

      case '{':
        p = expand_braced_spec(p);
        if (!p)
          return -1;
        break;

      default:
        error_at_location(UNKNOWN_LOCATION,
                          "spec failure: unrecognized spec option %qc", code);
        break;
      }
      break;
    }

    default:
      arg_text += c;
      arg_going = true;
      break;
    }
  }

done:
  // In -mlibarch=%:f(x), the caller's -mlibarch= is still open when the result of f is expanded;
  // both form one argument, which is finished here. Spec text directly after such a call starts a
  // new argument.
  if (processing_spec_function)
    end_going_arg();
  return 0;
}

// Starts from a clean state and so discards any command in progress, which is why
// call_spec_function saves it first. The last argument needs no trailing blank. What follows the
// last newline of the spec is left in spec_argv for the caller.
int expand_spec(const char *spec, const char *soft_matched_part) {
  spec_argv.clear();
  response_group.clear();
  arg_going = false;
  arg_text.clear();
  clear_arg_marks();
  spec_input_from_pipe = false;
  have_suffix_subst = false;
  suffix_subst.clear();
  int value = do_spec_1(spec, 0, soft_matched_part);
  end_going_arg();
  return value;
}

// Runs what expand_spec left behind. A final | has no next command to feed and is dropped. The
// collected options are exported even when nothing is left to run.
int run_accumulated_command() {
  if (!spec_argv.empty() && strcmp(spec_argv.back(), "|") == 0)
    spec_argv.pop_back();
  if (spec_env.export_collected_options)
    spec_env.export_collected_options();
  if (spec_argv.empty() || !spec_env.execute)
    return 0;
  return spec_env.execute();
}

int run_spec(const char *spec) {
  int value = expand_spec(spec, nullptr);
  if (value != 0)
    return value;
  return run_accumulated_command();
}

// ---------------------------------------------------------------------------
// Directives with more to do.

namespace {

// The name runs up to a blank or the end of the text, so a spec must put a blank after it.
// %<march=* covers each switch that starts with march=, %<mthumb just that exact name. The entries
// stay in the array; the SWITCH_IGNORE bit keeps emit_switch from passing them on.
void handle_remove_switches(const char *&p, bool keep_for_driver) {
  const char *start = p;
  while (*p && *p != ' ' && *p != '\t')
    ++p;
  size_t len = static_cast<size_t>(p - start);
  bool prefix = len > 0 && start[len - 1] == '*';
  if (prefix)
    --len;
  for (int i = 0; i < n_switches; ++i) {
    const char *t = switches[i].text;
    if (strncmp(t, start, len) != 0 || (!prefix && t[len] != '\0'))
      continue;
    switches[i].live_state |= SWITCH_IGNORE;
    if (keep_for_driver)
      switches[i].live_state |= SWITCH_KEEP_FOR_DRIVER;
    if (switches[i].known)
      switches[i].validated = true;
  }
}

void handle_base_name(bool with_suffix) {
  if (!input_basename)
    internal_check_failed("vexel/vexel", __LINE__, "do_spec_1");
  // After %w the argument is the output file and takes its base from the input alone. With
  // dump_dir d/, no output_base and input foo.c, %b gives d/foo but %w%b gives foo, so %w has to
  // come first.
  if (spec_env.dump_dir && !this_is_output_file)
    arg_text += spec_env.dump_dir;
  if (spec_env.output_base && !this_is_output_file)
    arg_text += spec_env.output_base;
  else
    arg_text.append(input_basename, basename_length);
  if (spec_env.compare_debug < 0)
    arg_text += ".gk";
  if (with_suffix && *input_suffix) {
    arg_text += '.';
    arg_text += input_suffix;
  }
  arg_going = true;
}

void handle_input_name() {
  if (!driver_state.combine_inputs) {
    if (input_filename)
      arg_text.append(input_filename, input_filename_length);
    arg_going = true;
    return;
  }
  // Combined inputs go into one command: each input of the current compiler row is named and
  // marked compiled, except those whose language starts with an asterisk.
  open_response_group();
  for (int i = 0; i < driver_state.n_infiles; ++i) {
    input_file_entry &in = driver_state.infiles[i];
    if ((!in.language || in.language[0] != '*') &&
        in.incompiler == driver_state.input_file_compiler) {
      emit_text(in.name);
      in.compiled = true;
    }
  }
  close_response_group();
}

void handle_include_dirs() {
  if (spec_env.multilib_dir) {
    emit_text("-imultilib");
    emit_text(spec_env.multilib_dir);
  }
  if (spec_env.multiarch_dir) {
    emit_text("-imultiarch");
    emit_text(spec_env.multiarch_dir);
  }
  if (spec_env.program_prefix) {
    emit_text("-iprefix");
    emit_text(spec_env.program_prefix);
  }
  if (spec_env.target_system_root_changed ||
      (spec_env.target_system_root && spec_env.target_sysroot_hdrs_suffix)) {
    std::string root =
        spec_env.target_system_root ? spec_env.target_system_root : "";
    if (spec_env.target_sysroot_hdrs_suffix)
      root += spec_env.target_sysroot_hdrs_suffix;
    emit_text("-isysroot");
    emit_text(root.c_str());
  }
  if (!spec_env.walk_include_dirs)
    return;
  auto walk = [](const std::string &append) {
    prefix_argument_info info = {"-isystem", append.c_str(), append.size(),
                                 false, true};
    spec_env.walk_include_dirs(emit_prefix_argument, &info);
  };
  walk("include");
  if (*static_spec(SPEC_SYSROOT_HDRS_SUFFIX_SPEC)) {
    walk(std::string("include-fixed/") +
         (spec_env.multilib_dir ? spec_env.multilib_dir : ""));
  } else {
    // The multiarch directory is walked first so that its headers come ahead of the general ones
    // in the -isystem order.
    if (spec_env.multiarch_dir)
      walk(std::string("include-fixed/") + spec_env.multiarch_dir);
    walk("include-fixed");
  }
}

// Compares names, then device and inode, so foo.i, ./foo.i and a hard link count as the same file.
// The input is examined once and the outcome cached. A file that cannot be examined counts as
// different.
bool same_file_as_input(const std::string &name) {
  if (!input_filename)
    return false;
  if (name == input_filename)
    return true;
  if (input_stat_set == 0)
    input_stat_set = stat(input_filename, &input_stat) == 0 ? 1 : -1;
  struct stat st;
  return input_stat_set > 0 && stat(name.c_str(), &st) == 0 &&
         st.st_dev == input_stat.st_dev && st.st_ino == input_stat.st_ino;
}

bool dev_null_usable() {
  struct stat st;
  return stat("/dev/null", &st) == 0 && !S_ISDIR(st.st_mode) &&
         access("/dev/null", W_OK) == 0;
}

bool is_suffix_char(char c) {
  return c == '.' || isalnum(static_cast<unsigned char>(c));
}

int handle_temp_name(char code, const char *&p, const char *spec) {
  if (spec_env.use_pipes && (code == '|' || code == 'm')) {
    // With pipes there is no file between the commands: %| becomes - and %m adds nothing. The
    // suffix must still be consumed, or the main loop would add it to the argument as plain text.
    if (code == '|') {
      arg_text += '-';
      arg_going = true;
      delete_this_arg = 0;
    }
    while (is_suffix_char(*p))
      ++p;
    if (p[0] == '%' && p[1] == 'O')
      p += 2;
    return 0;
  }
  // The zero delete mark matters here: with it set, finish_argument would register /dev/null for
  // deletion.
  if (code == 'j' && !spec_env.save_temps && dev_null_usable()) {
    arg_text += "/dev/null";
    arg_going = true;
    delete_this_arg = 0;
    return 0;
  }

  const char *start = p;
  while (is_suffix_char(*p))
    ++p;
  std::string suffix(start, p);
  // %O is taken here and not by the main loop, so that .o becomes part of both the lookup key and
  // the name of the created file.
  if (p[0] == '%' && p[1] == 'O') {
    p += 2;
    suffix += ".o";
    if (is_suffix_char(*p))
      fatal_error(UNKNOWN_LOCATION, "spec %qs has invalid %<%%0%c%>", spec,
                  *p);
  }
  if (spec_env.compare_debug < 0)
    suffix = ".gk" + suffix;

  if (spec_env.save_temps) {
    std::string name = spec_env.dump_dir ? spec_env.dump_dir : "";
    bool have_base = false;
    if (spec_env.output_base) {
      name += spec_env.output_base;
      have_base = true;
    } else if (input_basename && basename_length) {
      name.append(input_basename, basename_length);
      have_base = true;
    }
    // With neither a base nor an added dash, the dot of the suffix is dropped: dump_dir out/ and
    // suffix .s give out/s, not out/.s.
    if (!have_base && !spec_env.dump_dir_trailing_dash_added &&
        !suffix.empty())
      name += suffix.substr(1);
    else
      name += suffix;
    // If the kept name would be the input itself, control falls through to a temporary name, so
    // that the command does not write over its own input.
    if (!same_file_as_input(name)) {
      arg_text += name;
      arg_going = true;
      delete_this_arg = 0;
      return 0;
    }
  }

  bool unique = code == 'u' || code == 'U' || code == 'j';
  temp_name *record = nullptr;
  for (temp_name &t : temp_names)
    if (t.suffix == suffix && t.unique == unique) {
      record = &t;
      break;
    }
  if (!record) {
    temp_names.push_front(temp_name{suffix, unique, std::string()});
    record = &temp_names.front();
  }
  // %g and %U reuse the remembered name, while %u and %j make a new file each time and remember
  // that. So %u.s %U.s names one file twice, and %u.s %u.s names two files.
  if (record->filename.empty() || code == 'u' || code == 'j') {
    char *name = new_temp_file(suffix.c_str());
    record->filename = name;
    free(name);
  }
  arg_text += record->filename;
  arg_going = true;
  delete_this_arg = 1;
  return 0;
}

// Calls %:name(args) with `p` just after the ":".
const char *call_spec_function(const char *p, bool *matched,
                               const char *soft_matched_part) {
  // Returns the position after the closing parenthesis, or null if the result failed to expand. A
  // non-null result counts as matched, which lets a function serve as a condition in a brace
  // group; its text is expanded as well, so a condition can also add arguments.
  ++processing_spec_function;

  const char *start = p;
  while (*p && *p != '(') {
    if (!isalnum(static_cast<unsigned char>(*p)) && *p != '_' && *p != '-')
      fatal_error(UNKNOWN_LOCATION, "malformed spec function name");
    ++p;
  }
  if (*p == '\0')
    fatal_error(UNKNOWN_LOCATION, "no arguments for spec function");
  std::string name(start, p);
  ++p;
  const char *args_start = p;
  // Counting lets the arguments contain parentheses: in f(%(a) b) the first closing one brings the
  // depth from 2 to 1, and the last one ends the list.
  int depth = 1;
  for (; *p; ++p) {
    if (*p == '(')
      ++depth;
    else if (*p == ')' && --depth == 0)
      break;
  }
  if (*p == '\0')
    fatal_error(UNKNOWN_LOCATION, "malformed spec function arguments");
  std::string args(args_start, p);
  ++p;

  const spec_function_entry *fn = spec_function_table;
  while (fn->name && name != fn->name)
    ++fn;
  if (!fn->name)
    fatal_error(UNKNOWN_LOCATION, "unknown spec function %qs", name.c_str());

  // The arguments are expanded on their own; the caller's half-built
  // command and argument come back afterwards.
  std::vector<const char *> saved_argv;
  // expand_spec clears this state, so a new state variable has to be added both here and to the
  // restore below. An open response group is suspended as well; otherwise the arguments would go
  // to its file instead of the function.
  saved_argv.swap(spec_argv);
  std::vector<const char *> saved_group;
  saved_group.swap(response_group);
  bool saved_in_group = in_response_group;
  in_response_group = false;
  bool saved_going = arg_going;
  int saved_delete = delete_this_arg;
  bool saved_output = this_is_output_file;
  bool saved_library = this_is_library_file;
  bool saved_script = this_is_linker_script;
  bool saved_pipe = spec_input_from_pipe;
  bool saved_have_subst = have_suffix_subst;
  std::string saved_subst = suffix_subst;
  std::string saved_partial;
  saved_partial.swap(arg_text);

  if (expand_spec(args.c_str(), soft_matched_part) < 0)
    fatal_error(UNKNOWN_LOCATION, "error in arguments to spec function %qs",
                name.c_str());

  std::vector<const char *> fn_args;
  fn_args.swap(spec_argv);
  // The vector ends in a null as argv does, and the count passed leaves it out. The strings stay
  // in argument_store after the call.
  fn_args.push_back(nullptr);
  const char *result =
      fn->handler(static_cast<int>(fn_args.size() - 1), fn_args.data());

  spec_argv.swap(saved_argv);
  response_group.swap(saved_group);
  in_response_group = saved_in_group;
  arg_going = saved_going;
  delete_this_arg = saved_delete;
  this_is_output_file = saved_output;
  this_is_library_file = saved_library;
  this_is_linker_script = saved_script;
  spec_input_from_pipe = saved_pipe;
  have_suffix_subst = saved_have_subst;
  suffix_subst = saved_subst;
  arg_text.swap(saved_partial);

  // Expanded only after the caller's state is back, so that the result joins the caller's
  // half-built argument.
  if (result && do_spec_1(result, 0, nullptr) < 0)
    p = nullptr;
  if (matched)
    *matched = result != nullptr;
  --processing_spec_function;
  return p;
}

// Whether a plain atom names a live switch.
bool switch_matches(const std::string &atom, bool starred) {
  // Starred atoms match by prefix, others by the whole name: march=* matches march=armv7, march
  // does not. An overridden switch is no match, so with -fpic -fno-pic the atom fpic fails.
  size_t len = atom.size();
  for (int i = 0; i < n_switches; ++i) {
    const char *t = switches[i].text;
    if (strncmp(t, atom.c_str(), len) == 0 && (starred || t[len] == '\0') &&
        switch_is_live(i, starred ? static_cast<int>(len) : -1))
      return true;
  }
  // -DNAME and -UNAME given as two words.
  if (len > 0 && (atom[0] == 'D' || atom[0] == 'U')) {
    // Compares the atom without its letter against the first separate word: -D FOO=1 satisfies
    // DFOO*, where three characters are compared, but not DFOO.
    const char *rest = atom.c_str() + 1;
    for (int i = 0; i < n_switches; ++i) {
      const switch_entry &sw = switches[i];
      if (sw.text[0] != atom[0] || sw.text[1] != '\0' || !sw.args ||
          !sw.args[0])
        continue;
      bool ok = starred ? strncmp(sw.args[0], rest, len - 1) == 0
                        : strcmp(sw.args[0], rest) == 0;
      if (ok && switch_is_live(i, starred ? 1 : -1))
        return true;
    }
  }
  return false;
}

// Marks every live switch that an atom of %{S&T...} names.
void mark_matching_switches(const std::string &atom, bool starred) {
  size_t len = atom.size();
  for (int i = 0; i < n_switches; ++i) {
    const char *t = switches[i].text;
    if (strncmp(t, atom.c_str(), len) == 0 && (starred || t[len] == '\0') &&
        switch_is_live(i, starred ? static_cast<int>(len) : -1))
      switches[i].ordering = true;
  }
}

// The text of a brace group for messages: from just after its "{" to its
// closing "}" (or the end of the text).
std::string group_text(const char *start) {
  int depth = 1;
  const char *p = start;
  for (; *p; ++p) {
    if (*p == '\\' && p[1]) {
      ++p;
      continue;
    }
    if (*p == '{')
      ++depth;
    else if (*p == '}' && --depth == 0)
      break;
  }
  return std::string(start, p);
}

[[noreturn]] void invalid_group(const char *start, const char *at) {
  fatal_error(UNKNOWN_LOCATION, "braced spec %qs is invalid at %qc",
              group_text(start).c_str(), *at);
}

}  // namespace

const char *expand_braced_spec(const char *p) {
  // Starts just after the opening brace and returns the position just after the matching one, or
  // null when an expansion failed. The group either passes on the switches it lists or picks the
  // first matching choice and expands its body; later choices are still parsed, so their syntax
  // errors are found.
  const char *const group = p;
  bool ordered = false;          // %{S&T} form
  bool conditional = false;      // a ":" or "|" was seen
  bool choice_taken = false;     // some choice's body already ran
  bool after_semicolon = false;
  bool empty_term_seen = false;

  for (;;) {
    // One choice: alternatives joined by "|", then ":" and a body.
    bool choice_matched = false;
    bool choice_has_unstarred = false;
    std::string matched_atom;
    bool have_matched_atom = false;
    bool first_alternative = true;

    for (;;) {
      while (is_blank(*p))
        ++p;
      bool negated = false;
      if (*p == '!') {
        negated = true;
        ++p;
        while (is_blank(*p))
          ++p;
      }

      bool is_function = false, is_suffix = false, is_language = false;
      bool starred = false, term_matched = false;
      std::string atom;
      if (p[0] == '%' && p[1] == ':') {
        is_function = true;
        bool fn_matched = false;
        // The call is made even when a choice has been taken already, because parsing goes on from
        // the position it returns; its result is then expanded too.
        p = call_spec_function(p + 2, &fn_matched, nullptr);
        if (!p)
          return nullptr;
        term_matched = fn_matched;
      } else {
        if (*p == '.') {
          is_suffix = true;
          ++p;
        } else if (*p == ',') {
          is_language = true;
          ++p;
        }
        while (is_atom_char(*p) || *p == '\\') {
          if (*p == '\\') {
            if (p[1] == '\0')
              fatal_error(UNKNOWN_LOCATION, "braced spec %qs ends in escape",
                          group_text(group).c_str());
            ++p;
          }
          atom += *p++;
        }
        if (*p == '*') {
          starred = true;
          ++p;
        }
      }
      while (is_blank(*p))
        ++p;

      char term_end = *p;
      if (term_end != '&' && term_end != '}' && term_end != '|' &&
          term_end != ':')
        invalid_group(group, p);

      bool empty = !is_function && atom.empty() && !is_suffix &&
                   !is_language;
      if ((is_suffix || is_language) && starred)
        invalid_group(group, p);

      // A plain %{S} is the one-member case of the ordered form. Since conditional stays set after
      // the first | or colon, %{a|b} is not taken for a list and is rejected below for want of a
      // body.
      if (term_end == '&' || (term_end == '}' && !conditional)) {
        // The ordered form takes plain, non-empty atoms only.
        if (conditional || negated || is_suffix || is_language ||
            is_function || atom.empty())
          invalid_group(group, p);
        ordered = true;
        mark_matching_switches(atom, starred);
        ++p;
        if (term_end == '&')
          continue;
        // Marking first and emitting in a second pass gives command-line order, not the order of
        // the group, and a switch named by two atoms comes out once. The mark is cleared for the
        // next group.
        for (int i = 0; i < n_switches; ++i)
          if (switches[i].ordering) {
            switches[i].ordering = false;
            emit_switch(i, false);
          }
        return p;
      }

      if (ordered)
        invalid_group(group, p);
      conditional = true;

      if (empty) {
        // ":BODY" as the last choice after ";" is the fallback.
        if (!after_semicolon || !first_alternative || negated ||
            starred || term_end != ':')
          invalid_group(group, p);
        empty_term_seen = true;
        // In %{a:X;b:Y;:Z}, Z is taken exactly when neither a nor b matched.
        term_matched = !choice_taken;
        negated = false;
        choice_matched = term_matched;
      } else if (!choice_taken) {
        if (is_suffix)
          term_matched = atom == input_suffix;
        else if (is_language) {
          const compiler_entry *row = driver_state.input_file_compiler;
          term_matched = row && row->suffix[0] == '@' && atom == row->suffix + 1;
        } else if (!is_function)
          term_matched = switch_matches(atom, starred);
        // The inequality applies the "!". The first positive atom that matches is the one kept for
        // %*: in %{a=*|b=*:x%*} with both switches given, the body runs for the a= switches alone.
        if (term_matched != negated) {
          choice_matched = true;
          if (!have_matched_atom && !is_function && !is_suffix &&
              !is_language && !negated) {
            matched_atom = atom;
            have_matched_atom = true;
          }
        }
      }
      // A body with %* needs a starred switch atom in each alternative; one of any other kind
      // makes it a fatal error once the body has been read.
      if (!starred || is_function || is_suffix || is_language)
        choice_has_unstarred = true;

      ++p;
      if (term_end == '|') {
        first_alternative = false;
        continue;
      }
      if (term_end == '}')
        invalid_group(group, p - 1);  // a choice needs a body
      break;  // ':' - the body follows
    }

    // The body runs to ";" or "}" at its own level.
    const char *body = p;
    // In %{a:%{b:X;:Y};c:Z} the first semicolon is at depth 2 and belongs to the inner group; the
    // one after the inner closing brace is back at depth 1 and ends the body.
    int depth = 1;
    bool soft_star = false;
    for (;; ++p) {
      if (*p == '\0')
        fatal_error(UNKNOWN_LOCATION, "braced spec body %qs is invalid",
                    body);
      if (*p == '\\' && p[1]) {
        ++p;
        continue;
      }
      if (*p == '%' && p[1] == '%') {
        ++p;
        continue;
      }
      if (*p == '%' && p[1] == '*' && depth == 1)
        soft_star = true;
      if (*p == '{')
        ++depth;
      else if (*p == '}') {
        if (--depth == 0)
          break;
      } else if (*p == ';' && depth == 1)
        break;
    }
    const char *body_end = p;
    // Trailing blanks of a body end no argument: %{a:-x }y gives -xy. A separating blank has to
    // stand after the group.
    while (body_end > body && is_blank(body_end[-1]))
      --body_end;
    std::string body_text(body, body_end);
    if (soft_star && choice_has_unstarred)
      fatal_error(UNKNOWN_LOCATION, "braced spec body %qs is invalid",
                  body_text.c_str());

    if (choice_matched && !choice_taken) {
      choice_taken = true;
      if (soft_star && have_matched_atom) {
        size_t len = matched_atom.size();
        // The body runs once for each live switch with this prefix, in command-line order: with
        // -Ta -Tb, %{T*:-x%*} gives -xa -xb. The text at t + len is what %* stands for, and
        // emit_switch then adds the separate words.
        for (int i = 0; i < n_switches; ++i) {
          const char *t = switches[i].text;
          if (strncmp(t, matched_atom.c_str(), len) != 0 ||
              !switch_is_live(i, static_cast<int>(len)))
            continue;
          if (do_spec_1(body_text.c_str(), 0, t + len) < 0)
            return nullptr;
          emit_switch(i, true);
          have_suffix_subst = false;
          suffix_subst.clear();
        }
      } else if (do_spec_1(body_text.c_str(), 0, nullptr) < 0) {
        return nullptr;
      }
    }

    if (*p == '}') {
      return p + 1;
    }
    // ';': the next choice; a fallback choice must have been the last.
    if (empty_term_seen)
      invalid_group(group, p);
    ++p;
    after_semicolon = true;
  }
}

// ---------------------------------------------------------------------------
// Validation: the switches that any spec names count as recognized.

namespace {

void validate_atom(const char *start, size_t len, bool starred,
                   bool user_spec) {
  for (int i = 0; i < n_switches; ++i) {
    switch_entry &sw = switches[i];
    // Every name in every spec meets every switch here: one marked already
    // stays marked, and a first letter that differs settles it.
    if (sw.validated || (len > 0 && sw.text[0] != start[0]))
      continue;
    if (strncmp(sw.text, start, len) != 0 ||
        (!starred && sw.text[len] != '\0'))
      continue;
    // A known switch is accepted through any spec that names it, an unknown one only through a
    // user-defined spec.
    if (sw.known || user_spec)
      sw.validated = true;
  }
}

}  // namespace

namespace {

// Validation recurses once per nested group; bounded like expansion.
int validate_depth;
const char *validated_spec_name = "";

struct validate_depth_guard {
  validate_depth_guard() {
    if (++validate_depth > max_spec_depth)
      fatal_error(UNKNOWN_LOCATION, "spec %qs nested too deeply",
                  validated_spec_name);
  }
  ~validate_depth_guard() { --validate_depth; }
};

}  // namespace

const char *validate_spec_switches(const char *p, bool user_spec,
                                   bool braced) {
  // Reads the group without expanding it: no switch is tested for being live, no function is
  // called, and the choices are walked whether or not they would match. With braced false, as
  // after %<, a single name is read. Returns where the caller goes on scanning.
  validate_depth_guard guard;
  for (;;) {
    while (is_blank(*p))
      ++p;
    if (*p == '!')
      ++p;
    while (is_blank(*p))
      ++p;
    // A suffix or language test names no switch, so %{.c:...} must not make -c count as
    // recognized.
    bool test = false;
    if (*p == '.' || *p == ',') {
      test = true;
      ++p;
    }
    const char *atom = p;
    while (is_atom_char(*p))
      ++p;
    size_t len = static_cast<size_t>(p - atom);
    bool starred = *p == '*';
    if (starred)
      ++p;
    while (is_blank(*p))
      ++p;
    if (!test)
      validate_atom(atom, len, starred, user_spec);
    if (!braced || *p == '\0')
      return p;

    char c = *p++;
    if (c == '|' || c == '&')
      continue;
    if (c != ':')
      return p;
    // The body, with the groups nested in it.
    while (*p && *p != ';' && *p != '}') {
      // Nested groups come back here, so the switches they name count too. Other directives and
      // escapes are stepped over as pairs, so an escaped brace does not end the body.
      if (p[0] == '%' && p[1] == '{')
        p = validate_spec_switches(p + 2, user_spec, true);
      else if (p[0] == '%' && p[1] == '<')
        p = validate_spec_switches(p + 2, user_spec, false);
      else if (p[0] == '%' && (p[1] == 'W' || p[1] == '@') && p[2] == '{')
        p = validate_spec_switches(p + 3, user_spec, true);
      else if (p[0] == '%' && p[1])
        p += 2;
      else if (p[0] == '\\' && p[1])
        p += 2;
      else
        ++p;
    }
    if (*p == ';') {
      ++p;
      continue;
    }
    if (*p == '}')
      ++p;
    return p;
  }
}

namespace {

void validate_text(const char *name, const char *text, bool user_spec) {
  validated_spec_name = name;
  // A null text is accepted and validates nothing.
  for (const char *p = text; p && *p;) {
    if (p[0] != '%' || !p[1]) {
      ++p;
      continue;
    }
    if (p[1] == '{')
      p = validate_spec_switches(p + 2, user_spec, true);
    else if (p[1] == '<')
      p = validate_spec_switches(p + 2, user_spec, false);
    else if ((p[1] == 'W' || p[1] == '@') && p[2] == '{')
      p = validate_spec_switches(p + 3, user_spec, true);
    else
      p += 2;
  }
}

}  // namespace

// Marks the entries present at the time of the call, so switches added later are not covered.
// Compiler rows and the link command are passed as not user-defined and therefore validate known
// switches alone.
void validate_all_switches() {
  for (int i = 0; i < n_compilers; ++i)
    validate_text(compilers[i].suffix, compilers[i].spec, false);
  for (spec_entry *e = specs; e; e = e->next)
    validate_text(e->name, *e->holder, e->user_defined);
  validate_text("link_command", link_command_spec, false);
}
