// Test stand-ins for the parts of the remote-activation plug-in that live
// outside this tree: the parameter library (qy/params.h) and the plug-in's
// other objects (QypNew, QypDestroy, QypProcessParams).  They do just enough
// for the entry points to be driven for real: the parameter file is
// "NAME=VALUE" lines, the names AUTO-START (yes/no) and ACTION are
// understood, and the request is "http://127.0.0.1/qy/start?action=ACTION".
// Every result can be set per test and every call is recorded.  They do not
// negotiate services, authenticate or reparent windows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <X11/Intrinsic.h>

struct QyStandin {
  // Results.
  int read_result = 0;       // QyReadParams (non-zero: failure)
  int parse_fail_call = 0;   // the QyParseParams call (1, 2, ...) that fails
  int process_result = 0;    // QypProcessParams
  bool build_fails = false;  // QyBuildRequest gives none
  // QypNew creates the plug-in's widget (an Athena form "qyPlugin" of this
  // size) under this parent; without one the record keeps no widget.
  Widget plugin_parent = nullptr;
  unsigned short width = 160, height = 48;

  // What was called, in order ("QypNew argc=2 state=0", "QyReadParams", ...).
  std::vector<std::string> calls;
  std::string read_text;  // the text QyReadParams was given
  // The pairs of each QyParseParams call.
  std::vector<std::vector<std::pair<std::string, std::string>>> parsed;
};

// The one stand-in state of the process; reset() before each test.
QyStandin &qy_standin();
void qy_standin_reset();
