// Shared set-up of the spec-function tests: switches, inputs and the
// expansion of a spec into the words it produces.
#pragma once

#include "vexel/switches.h"
#include "vexel/vexel-spec-expand.h"
#include "vexel/vexel-specfn.h"
#include "vexel/vexel-specs.h"
#include "vexel/vexel.h"

#include <deque>
#include <string>
#include <vector>

namespace specfn_test {

using Words = std::vector<std::string>;

// Keeps test strings alive for the whole run (the switch array and the
// spec engine store pointers).
inline const char *keep(const std::string &s) {
  static std::deque<std::string> store;
  store.push_back(s);
  return store.back().c_str();
}

// Each word is a switch text; a blank separates its argument words.
inline void set_switches(const Words &words) {
  clear_switches();
  for (const std::string &w : words) {
    size_t blank = w.find(' ');
    const char **args = nullptr;
    if (blank != std::string::npos) {
      static std::deque<std::vector<const char *>> lists;
      lists.emplace_back();
      std::string rest = w.substr(blank + 1);
      size_t pos = 0;
      while (pos <= rest.size()) {
        size_t next = rest.find(' ', pos);
        if (next == std::string::npos)
          next = rest.size();
        lists.back().push_back(keep(rest.substr(pos, next - pos)));
        pos = next + 1;
      }
      lists.back().push_back(nullptr);
      args = lists.back().data();
    }
    add_switch(keep(w.substr(0, blank)), args, true, false);
  }
}

// One input, made current as the compilation loop makes it.
inline void set_input(const std::string &name) {
  static input_file_entry entry;
  entry = input_file_entry{keep(name), nullptr, nullptr, false, false};
  driver_state.infiles = &entry;
  driver_state.n_infiles = 1;
  driver_state.input_file_number = 0;
  set_current_input(entry.name);
}

// The words the spec produced, or {"<fail>"} when it failed.
inline Words expand(const std::string &spec) {
  if (expand_spec(spec.c_str(), nullptr) < 0)
    return {"<fail>"};
  return Words(spec_argv.begin(), spec_argv.end());
}

// Switch texts that the specs still see (not removed by %<).
inline Words live_switch_texts() {
  Words out;
  for (int i = 0; i < n_switches; ++i)
    if (!(switches[i].live_state & SWITCH_IGNORE)) {
      std::string t = switches[i].text;
      if (switches[i].args)
        for (const char **a = switches[i].args; *a; ++a)
          t += std::string(" ") + *a;
      out.push_back(t);
    }
  return out;
}

inline void reset_environment() {
  clear_switches();
  spec_env = spec_environment();
  specfn_env = spec_function_environment();
  install_spec_functions();
  if (!specs)
    load_builtin_specs();
  if (!compilers)
    copy_builtin_compiler_table();
  driver_state.outfiles = nullptr;
  set_input("src/a.c");
}

}  // namespace specfn_test
