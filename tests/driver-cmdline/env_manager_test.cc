// The environment manager's contract: assignments that can be put back in
// reverse order, and the read and write trace.
#include "vexel/vexel-env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(EnvManager, RestorePutsOldValuesBackInReverseOrder) {
  // One variable starts set and the other unset, so restore() has to handle both ways back:
  // writing a saved value again and removing a variable that had none.
  setenv("ENVMGR_A", "old", 1);
  unsetenv("ENVMGR_B");
  env_manager m;
  m.init(true, false);
  // Writable static arrays keep the strings valid even if the environment goes on pointing at them
  // after the test body returns.
  static char a1[] = "ENVMGR_A=first";
  static char a2[] = "ENVMGR_A=second";
  static char b[] = "ENVMGR_B=new";
  m.xput(a1);
  // The second assignment to ENVMGR_A makes the order matter: undoing newest first gives "first"
  // and then "old", while undoing oldest first would finish at "first".
  m.xput(a2);
  m.xput(b);
  EXPECT_STREQ(getenv("ENVMGR_A"), "second");
  EXPECT_STREQ(getenv("ENVMGR_B"), "new");
  m.restore();
  EXPECT_STREQ(getenv("ENVMGR_A"), "old");
  EXPECT_EQ(getenv("ENVMGR_B"), nullptr);
  // Nothing is left to restore.
  setenv("ENVMGR_A", "later", 1);
  m.restore();
  EXPECT_STREQ(getenv("ENVMGR_A"), "later");
}

TEST(EnvManager, TraceOfReadsAndWrites) {
  setenv("ENVMGR_C", "c", 1);
  env_manager m;
  m.init(true, true);
  testing::internal::CaptureStderr();
  EXPECT_STREQ(m.getenv("ENVMGR_C"), "c");
  static char c[] = "ENVMGR_C=d";
  m.xput(c);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "env_manager::getenv (ENVMGR_C) -> c\n"
                 "env_manager::xput (ENVMGR_C=d)\n"
                 "saving old value: c\n");
  // The capture changes streams here because restore() reports on stdout, unlike the read and
  // write trace above.
  testing::internal::CaptureStdout();
  m.restore();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "restoring saved key: ENVMGR_C value: c\n");
  EXPECT_STREQ(getenv("ENVMGR_C"), "c");
}

TEST(EnvManagerDeathTest, RestoreWithoutTheFlagIsAnInternalError) {
  env_manager m;
  m.init(false, false);
  EXPECT_DEATH(m.restore(), "internal compiler error: in restore");
}

}  // namespace
