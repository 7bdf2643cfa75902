// A fresh option state and its twin, the diagnostics set up once, and the
// text that the reporters write while a check runs.
#pragma once

#include "vexel/diagnostic.h"
#include "vexel/opts-handlers.h"
#include "vexel/opts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace commonopt {

class OptionStateTest : public ::testing::Test {
protected:
  option_state opts{};
  option_state set{};

  void SetUp() override {
    setenv("LC_ALL", "C", 1);
    setlocale(LC_ALL, "C");
    static bool diagnostics_ready;
    if (!diagnostics_ready) {
      diagnostic_state_init(global_diagnostic_state, OPTION_ROW_COUNT);
      diagnostics_ready = true;
    }
    init_option_obstack();
    release_deferred();
    init_options_struct(&opts, &set);
    clear_option_extras(&opts);
    clear_option_extras(&set);
  }

  void TearDown() override {
    release_deferred();
    clear_option_extras(&opts);
    clear_option_extras(&set);
  }

  // Options of kind deferred gather in a vector that the state owns.
  void release_deferred() {
    auto *v = static_cast<deferred_option_vector *>(opts.common_deferred_options);
    if (v) {
      free(v->items);
      free(v);
    }
    opts.common_deferred_options = nullptr;
    set.common_deferred_options = nullptr;
  }

  option_extra_state &x() { return *option_extras(&opts); }
  option_extra_state &xs() { return *option_extras(&set); }

  void begin_capture() { ::testing::internal::CaptureStderr(); }
  std::string end_capture() { return ::testing::internal::GetCapturedStderr(); }
};

}  // namespace commonopt
