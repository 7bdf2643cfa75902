// Recording stand-ins for the remote-activation plug-in's parameter library
// and other objects (see qy/standin.h).  Blocks they hand out come from the
// browser (NPN_MemAlloc), as the real ones' do.
#include "qy/standin.h"

#include <cstring>

#include <strings.h>

#include <X11/StringDefs.h>
#include <X11/Xaw/Form.h>

#include "qy/plugin.h"

namespace {

// Parameter text flows from the arrays of QyReadParams through QyParseParams into a QyParams, then
// through QypProcessParams into a QyReturnParams, whose action QyBuildRequest puts in the address.
// Each entry point logs itself in this shared record before it looks at a configured result, so a
// call made to fail still shows up in the log.
QyStandin state;

char *browser_copy(const std::string &text) {
  char *copy = static_cast<char *>(NPN_MemAlloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Nulling the caller's pointer makes a second free of the same field harmless.
void free_text(char *&text) {
  if (text != nullptr) NPN_MemFree(text);
  text = nullptr;
}

}  // namespace

QyStandin &qy_standin() { return state; }
// Clearing the parsed list also restarts the call numbering that parse_fail_call is compared with.
void qy_standin_reset() { state = QyStandin(); }

extern "C" {

// The text must not be null. "A=1", an empty line and "B=x=y" give a count of 2, the second value
// being "x=y", since only the first '=' splits.
int QyReadParams(const char *text, char ***names, char ***values, int *count) {
  state.calls.push_back("QyReadParams");
  state.read_text = text;
  *names = nullptr;
  *values = nullptr;
  *count = 0;
  if (state.read_result != 0) return state.read_result;
  std::vector<std::pair<std::string, std::string>> pairs;
  const char *p = text;
  while (*p != '\0') {
    const char *end = std::strchr(p, '\n');
    std::string line = end ? std::string(p, end) : std::string(p);
    // A last line without a newline moves p onto the terminating zero, which ends the loop.
    p = end ? end + 1 : p + line.size();
    if (line.empty()) continue;
    std::size_t eq = line.find('=');
    // Nothing has been allocated yet, so the caller sees null arrays and a count of 0.
    if (eq == std::string::npos) return 1;
    pairs.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  if (pairs.empty()) return 0;
  std::size_t bytes = pairs.size() * sizeof(char *);
  *names = static_cast<char **>(NPN_MemAlloc(bytes));
  *values = static_cast<char **>(NPN_MemAlloc(bytes));
  if (*names == nullptr || *values == nullptr) {
    if (*names) NPN_MemFree(*names);
    if (*values) NPN_MemFree(*values);
    *names = *values = nullptr;
    return 1;
  }
  for (std::size_t i = 0; i < pairs.size(); i++) {
    (*names)[i] = browser_copy(pairs[i].first);
    (*values)[i] = browser_copy(pairs[i].second);
  }
  *count = static_cast<int>(pairs.size());
  return 0;
}

void QyInitializeParams(QyParams *params) {
  state.calls.push_back("QyInitializeParams");
  // This overwrites action without freeing it, so a record that holds one must go through
  // QyFreeParams first.
  std::memset(params, 0, sizeof *params);
  params->embedded = QyUndef;
  params->auto_start = QyUndef;
  params->x_ui_input_method = QyUndef;
  params->x_ui_lbx = QyUndef;
  params->x_print_lbx = QyUndef;
}

int QyParseParams(char **names, char **values, int count, QyParams *params,
                  int last) {
  state.calls.push_back("QyParseParams count=" + std::to_string(count) +
                        " last=" + std::to_string(last));
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < count; i++)
    pairs.emplace_back(names[i] ? names[i] : "", values[i] ? values[i] : "");
  state.parsed.push_back(pairs);
  // The pairs are already stored, so the size is this call's number from 1: with parse_fail_call 2
  // the second call fails, leaving params untouched, and 0 matches no call.
  if (state.parse_fail_call == static_cast<int>(state.parsed.size())) return 1;
  for (const auto &[name, value] : pairs) {
    if (strcasecmp(name.c_str(), "AUTO-START") == 0) {
      // Names match in any case but the value does not: "YES" gives QyTrue no more than "no" does.
      params->auto_start = value == "yes" ? QyTrue : QyFalse;
    } else if (strcasecmp(name.c_str(), "ACTION") == 0) {
      // A repeated ACTION replaces the earlier one, which is freed here.
      free_text(params->action);
      params->action = browser_copy(value);
    }
  }
  return 0;
}

char *QyBuildRequest(QyReturnParams *rparams) {
  state.calls.push_back("QyBuildRequest");
  if (state.build_fails) return nullptr;
  return browser_copy(std::string("http://127.0.0.1/qy/start?action=") +
                      (rparams->action ? rparams->action : ""));
}

void QyFreeParams(QyParams *params) {
  state.calls.push_back("QyFreeParams");
  free_text(params->action);
}

void QyFreeReturnParams(QyReturnParams *rparams) {
  state.calls.push_back("QyFreeReturnParams");
  free_text(rparams->action);
}

void QypNew(PluginInstance *This) {
  state.calls.push_back("QypNew argc=" + std::to_string(This->argc) +
                        " state=" + std::to_string(This->state));
  // Without a parent the size and status stay untouched too.
  if (state.plugin_parent == nullptr) return;
  Arg args[2];
  XtSetArg(args[0], XtNwidth, state.width);
  XtSetArg(args[1], XtNheight, state.height);
  This->plugin_widget = XtCreateManagedWidget("qyPlugin", formWidgetClass,
                                              state.plugin_parent, args, 2);
  This->width = state.width;
  This->height = state.height;
  // The plug-in shows "Loading..." as soon as it has its widget.
  QypSetStatusWidget(This, LOADING);
}

void QypDestroy(PluginInstance *This) {
  // This->instance must still be valid here; the flag records whether it still pointed at this
  // record.
  state.calls.push_back(std::string("QypDestroy attached=") +
                        (This->instance->pdata == This ? "1" : "0"));
  if (This->plugin_widget != nullptr) XtDestroyWidget(This->plugin_widget);
  This->plugin_widget = nullptr;
  This->status_widget = nullptr;
}

int QypProcessParams(PluginInstance *This, QyParams *params,
                     QyReturnParams *rparams) {
  (void)This;
  state.calls.push_back("QypProcessParams");
  if (state.process_result != 0) return state.process_result;
  if (params->action != nullptr) {
    // A separate copy lets QyFreeParams and QyFreeReturnParams each free their own block.
    rparams->action = browser_copy(params->action);
    if (rparams->action == nullptr) return 1;
  }
  return 0;
}

}  // extern "C"
