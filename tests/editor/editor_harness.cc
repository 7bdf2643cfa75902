// The editor's front end for the tests: calls editor() from editor-main.o
// with the program name and arguments of its own command line, the other
// objects being the recording stand-ins (EDITOR_STANDIN chooses their
// results), and then reports the result and what editor() left in the
// records.  Usage: editor_harness [--scripted] [--front-end] PROGNAME [ARG...]
//   --scripted   the front end found that input is not a terminal
//   --front-end  the front end set its own busy and message call-backs
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/standin.h"

namespace {

GS global;
// The argument vector editor() gets; it may put new texts into it, which
// live as long as the process, so the vector is never freed.
char **args = nullptr;

void record(const std::string &line) {
  std::string text = line + "\n";
  std::fflush(stdout);
  if (write(STDOUT_FILENO, text.data(), text.size()) < 0) _exit(3);
}

void usage() { record("usage"); }
void bell(SCR *) { record("bell"); }
void front_busy(SCR *, const char *, int) {}
void front_msg(SCR *, int, char *, size_t) {}

}  // namespace

int main(int argc, char **argv) {
  int first = 1;
  bool scripted = false, front_end = false;
  for (; first < argc; first++) {
    if (std::strcmp(argv[first], "--scripted") == 0) scripted = true;
    else if (std::strcmp(argv[first], "--front-end") == 0) front_end = true;
    else break;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: editor_harness [--scripted] [--front-end] PROGNAME [ARG...]\n");
    return 2;
  }
  global.progname = argv[first];
  global.scr_usage = usage;
  global.scr_bell = bell;
  if (front_end) {
    global.scr_busy = front_busy;
    global.scr_msg = front_msg;
  }
  if (scripted) global.flags |= G_SCRIPTED;
  // Pending ex commands are the other objects' business; the stand-in's
  // setting ecq=1 puts one there.
  static EXCMD *pending = reinterpret_cast<EXCMD *>(&global);
  const char *env = std::getenv("EDITOR_STANDIN");
  if (env != nullptr && std::strstr(env, "ecq=1") != nullptr) global.ecq = pending;

  const int count = argc - first;
  args = new char *[count + 1];
  for (int i = 0; i < count; i++) args[i] = argv[first + i];
  args[count] = nullptr;
  int result = editor(&global, count, args);

  record("result " + std::to_string(result));
  record(std::string("icommand ") + (global.icommand ? global.icommand : "none"));
  record(std::string("callbacks ") +
         (global.scr_busy == vs_busy ? "vs_busy" :
          global.scr_busy == front_busy ? "front-end" : "other") + " " +
         (global.scr_msg == vs_msg ? "vs_msg" :
          global.scr_msg == front_msg ? "front-end" : "other"));
  char gflags[32];
  std::snprintf(gflags, sizeof gflags, "0x%lx", global.flags);
  record(std::string("global flags ") + gflags);
  SCR *sp = global.dq;
  if (sp == nullptr) {
    record("no screen");
    return 0;
  }
  record("screen flags " + editor_standin_flags(sp->flags));
  record("rows " + std::to_string(sp->rows) + " cols " + std::to_string(sp->cols) +
         " defscroll " + std::to_string(sp->defscroll));
  record(std::string("file ") + (sp->frp ? sp->frp->name : "none"));
  std::string list = "args";
  if (sp->argv == nullptr) list += " none";
  else
    for (char **a = sp->argv; *a != nullptr; a++) list += std::string(" ") + *a;
  record(list);
  return 0;
}
