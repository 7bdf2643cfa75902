// Recording stand-ins for the editor's other objects (editor/common.h), for
// the tests of the editor's main entry.  Each call writes one line to
// standard output ("opts_init 27 57 -1", "file_add notes.txt", ...), so the
// order of calls can be checked together with what editor-main itself
// writes there.  The results come from the environment variable
// EDITOR_STANDIN, a comma-separated list of settings:
//
//   screen_init=fail | fail-with-screen     v_key_init=fail   opts_init=fail
//   ex_exrc=fail | exit | wrote | open:NAME screen_end=fail   file_add=fail
//   ex_tag_first=fail | open:NAME           file_init=fail    ex_cmd=exit
//   ecq=1 (ex commands are pending)         ex=fail | switch  vi=fail
//   events=KEY/KEY/...  (x, cr, nl, intr, other; then v_event_get fails)
//   lines=N columns=N window=N  (option values; default 24, 80, 23)
//   global=window  (the window option is global; its value is window+100)
//
// They edit nothing: no screen is drawn, no file read, no command run.
#include "editor/standin.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Plays the editor's other objects from a script, so that a test can steer the main entry and read
// back its calls. The first look-up through setting() parses the environment into settings and
// events; after that the functions trace themselves with record() and pick a result from those
// tables. Screens and file records stay owned by the vectors here until the process ends, so
// pointers handed out remain valid even after screen_end. This state is shared, has no lock and is
// not reset, so one process plays one script.
std::map<std::string, std::string> settings;
bool settings_read = false;
std::vector<std::unique_ptr<SCR>> screens;
std::vector<std::unique_ptr<FREF>> files;
// File records point at the characters of these strings. Holding them by pointer keeps short
// strings, whose characters sit inside the object, from moving when the vector grows.
std::vector<std::unique_ptr<std::string>> names;
std::vector<std::string> events;
std::size_t next_event = 0;

// An unset key comes back as an empty string, because the final look-up inserts it. The reference
// stays valid while other keys are added, as std::map does not move its elements.
const std::string &setting(const std::string &key) {
  if (!settings_read) {
    settings_read = true;
    const char *env = std::getenv("EDITOR_STANDIN");
    std::stringstream in(env ? env : "");
    std::string item;
    while (std::getline(in, item, ',')) {
      // Cuts at the first '=', so a value may contain another one. An item without '=' is ignored,
      // and a repeated key keeps its last value.
      std::size_t eq = item.find('=');
      if (eq != std::string::npos)
        settings[item.substr(0, eq)] = item.substr(eq + 1);
    }
    std::stringstream ev(settings["events"]);
    // "x/cr//intr" gives three keys. Dropping empty ones means v_event_get can take a key's first
    // character.
    while (std::getline(ev, item, '/'))
      if (!item.empty()) events.push_back(item);
  }
  return settings[key];
}

bool is(const std::string &key, const std::string &value) {
  return setting(key) == value;
}

// The fallback stands in only for an unset or empty value; text that does not begin with a number
// gives 0.
unsigned long number(const std::string &key, unsigned long fallback) {
  const std::string &v = setting(key);
  return v.empty() ? fallback : std::strtoul(v.c_str(), nullptr, 10);
}

// write() bypasses the stdio buffer, so whatever the code under test has printed is flushed first;
// otherwise the trace lines would overtake it.
void record(const std::string &line) {
  std::string text = line + "\n";
  std::fflush(stdout);
  if (write(STDOUT_FILENO, text.data(), text.size()) < 0) std::abort();
}

FREF *new_file(const std::string &name) {
  names.push_back(std::make_unique<std::string>(name));
  files.push_back(std::make_unique<FREF>());
  files.back()->name = names.back()->data();
  files.back()->flags = 0;
  return files.back().get();
}

// A setting "open:NAME" makes the call open NAME as the current file.
void maybe_open(SCR *sp, const std::string &value) {
  if (value.rfind("open:", 0) == 0) sp->frp = new_file(value.substr(5));
}

}  // namespace

// Names appear in table order, joined by '|'. Bits without a name follow as one hexadecimal
// number: SC_EX with 0x10 gives "ex|0x10".
std::string editor_standin_flags(unsigned long flags) {
  static const struct {
    unsigned long bit;
    const char *name;
  } bits[] = {{SC_EX, "ex"},
              {SC_VI, "vi"},
              {SC_SCR_EXWROTE, "exwrote"},
              {SC_EXIT, "exit"},
              {SC_EXIT_FORCE, "exit-force"},
              {SC_ARGNOFREE, "argnofree"},
              {SC_ARGRECOVER, "argrecover"},
              {SC_EX_SILENT, "ex-silent"},
              {SC_STATUS_CNT, "status-cnt"}};
  std::string out;
  for (const auto &b : bits) {
    if (flags & b.bit) {
      if (!out.empty()) out += "|";
      out += b.name;
      // Clearing the named bits leaves just the unnamed ones for the number below.
      flags &= ~b.bit;
    }
  }
  if (flags != 0) {
    char rest[32];
    std::snprintf(rest, sizeof rest, "%s0x%lx", out.empty() ? "" : "|", flags);
    out += rest;
  }
  return out.empty() ? "none" : out;
}

extern "C" {

// "fail" returns before *spp is written, while "fail-with-screen" hands over a filled-in screen
// and still reports failure, so both clean-up paths of a caller can be driven. Nothing is copied
// from orig.
int screen_init(GS *gp, SCR *orig, SCR **spp) {
  record(std::string("screen_init orig=") + (orig ? "set" : "none"));
  if (is("screen_init", "fail")) return 1;
  screens.push_back(std::make_unique<SCR>());
  SCR *sp = screens.back().get();
  std::memset(sp, 0, sizeof *sp);
  sp->gp = gp;
  sp->opts[O_LINES].val = number("lines", 24);
  sp->opts[O_COLUMNS].val = number("columns", 80);
  sp->opts[O_WINDOW].val = number("window", 23);
  if (is("global", "window")) {
    sp->opts[O_WINDOW].flags |= OPT_GLOBAL;
    // The global value differs from the screen's own, 123 against 23 by default, which shows
    // whether a reader went through O_VAL.
    gp->opts[O_WINDOW].val = number("window", 23) + 100;
  }
  *spp = sp;
  return is("screen_init", "fail-with-screen") ? 1 : 0;
}

// Frees nothing: the screen remains in screens and can still be read afterwards.
int screen_end(SCR *sp) {
  record("screen_end flags=" + editor_standin_flags(sp->flags));
  return is("screen_end", "fail") ? 1 : 0;
}

int v_key_init(SCR *) {
  record("v_key_init");
  return is("v_key_init", "fail") ? 1 : 0;
}

// The list must end with -1, which is traced as well.
int opts_init(SCR *, int *oargs) {
  std::string line = "opts_init";
  for (int *p = oargs;; p++) {
    line += " " + std::to_string(*p);
    if (*p == -1) break;
  }
  record(line);
  return is("opts_init", "fail") ? 1 : 0;
}

// The walk stops at the first argument of length 0, so the list needs such an end mark. Of the
// options named, "window=" alone has an effect: its number, found after seven characters, goes
// into the screen's own value.
int opts_set(SCR *sp, ARGS *argv[], const char *usage) {
  std::string line = "opts_set";
  for (ARGS **a = argv; (*a)->len != 0; a++) {
    line += " " + std::string((*a)->bp, (*a)->len);
    const std::string text((*a)->bp, (*a)->len);
    if (text.rfind("window=", 0) == 0)
      sp->opts[O_WINDOW].val = std::strtoul(text.c_str() + 7, nullptr, 10);
  }
  line += usage ? " usage" : " (end)";
  record(line);
  return 0;
}

int o_set(SCR *, int opt, unsigned flags, const char *str, unsigned long val) {
  record("o_set " + std::to_string(opt) + " flags=" + std::to_string(flags) +
         " str=" + (str ? str : "none") + " val=" + std::to_string(val));
  return 0;
}

// The setting holds one value, so a run shows one of these effects; "fail" leaves the screen
// untouched.
int ex_exrc(SCR *sp) {
  record("ex_exrc");
  const std::string &how = setting("ex_exrc");
  if (how == "fail") return 1;
  if (how == "exit") sp->flags |= SC_EXIT;
  if (how == "wrote") sp->flags |= SC_SCR_EXWROTE;
  maybe_open(sp, how);
  return 0;
}

int rcv_list(SCR *) {
  record("rcv_list");
  return 0;
}

int ex_tag_first(SCR *sp, const char *tag) {
  record(std::string("ex_tag_first ") + tag +
         " screen=" + editor_standin_flags(sp->flags));
  const std::string &how = setting("ex_tag_first");
  if (how == "fail") return 1;
  maybe_open(sp, how);
  return 0;
}

// A null name asks for a temporary file; it gets a fixed name and no file is created.
FREF *file_add(SCR *, const char *name) {
  record(std::string("file_add ") + (name ? name : "(temporary)"));
  if (is("file_add", "fail")) return nullptr;
  return new_file(name ? name : "/tmp/vi.temporary");
}

// The file becomes the screen's current one only on success; on failure sp->frp keeps its value.
int file_init(SCR *sp, FREF *frp, const char *rcv_name, int flags) {
  record("file_init " + std::string(frp->name) +
         " recover=" + std::to_string(frp->flags & FR_RECOVER) +
         " rcv=" + (rcv_name ? rcv_name : "none") +
         " flags=" + std::to_string(flags) +
         " screen=" + editor_standin_flags(sp->flags));
  if (is("file_init", "fail")) return 1;
  sp->frp = frp;
  return 0;
}

// Empties the queue whatever the setting, so a caller looping while ecq is set stops after one
// call.
int ex_cmd(SCR *sp) {
  record("ex_cmd");
  sp->gp->ecq = nullptr;
  if (is("ex_cmd", "exit")) sp->flags |= SC_EXIT_FORCE;
  return 0;
}

const char *msg_cmsg(SCR *, int which, size_t *lenp) {
  record("msg_cmsg " + std::to_string(which));
  // Static, so the pointer outlives the call; the length reported is 25, without the NUL.
  static const char prompt[] = "Press Enter to continue: ";
  *lenp = sizeof prompt - 1;
  return prompt;
}

int v_event_get(SCR *, EVENT *evp, int timeout, unsigned flags) {
  // Called for its side effect: it fills events if no setting has been read yet.
  setting("events");
  // Once the script is used up the call fails and leaves *evp alone, so a loop waiting for a key
  // can end.
  if (next_event >= events.size()) {
    record("v_event_get fails");
    return 1;
  }
  const std::string &key = events[next_event++];
  record("v_event_get " + key + " timeout=" + std::to_string(timeout) +
         " flags=" + std::to_string(flags));
  evp->e_c = 0;
  if (key == "intr") {
    evp->e_event = E_INTERRUPT;
  } else if (key == "other") {
    evp->e_event = E_OTHER;
  } else {
    evp->e_event = E_CHARACTER;
    // Apart from the special names, the first character counts: "quit" is the key 'q'.
    evp->e_c = key == "cr" ? '\r' : key == "nl" ? '\n' : key[0];
  }
  return 0;
}

// On failure *spp stays as it was. A switch keeps the screen but trades SC_EX for SC_VI, and the
// SC_VI test stops it from happening twice. Otherwise *spp becomes null: no screen is left to run.
int ex(SCR **spp) {
  record("ex flags=" + editor_standin_flags((*spp)->flags));
  if (is("ex", "fail")) return 1;
  if (is("ex", "switch") && !((*spp)->flags & SC_VI)) {
    // ":visual": the same screen goes on in vi mode.
    (*spp)->flags = ((*spp)->flags & ~SC_EX) | SC_VI;
    return 0;
  }
  *spp = nullptr;
  return 0;
}

int vi(SCR **spp) {
  record("vi flags=" + editor_standin_flags((*spp)->flags));
  if (is("vi", "fail")) return 1;
  *spp = nullptr;
  return 0;
}

// These two leave no trace line. Their signatures match the scr_busy and scr_msg pointers of the
// global record.
void vs_busy(SCR *, const char *, int) {}
void vs_msg(SCR *, int, char *, size_t) {}

}  // extern "C"
