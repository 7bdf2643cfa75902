// do_pam_passwd_non_interactive through its harness, on a private PAM
// configuration directory whose only service runs the test module
// pam_convplay: the module plays scripted conversations and records the
// replies and the status that pam_end passes on.
#include <gtest/gtest.h>

#include <string>

#include "common/run_program.h"
#include "common/temp_dir.h"

namespace {

// Runs the harness program against a throwaway PAM service and compares its standard output, its
// standard error and the module's record with the expected text. The fixture's change() writes the
// script, an empty record and the service file into the test's own directory, then starts the
// harness and reads the record back. Where a test needs another configuration directory or another
// standard output, it starts the harness itself.
struct Outcome {
  testkit::RunResult run;
  std::string record;
};

class AuthtokBatch : public ::testing::Test {
protected:
  // Runs a password change for "alice" with the module playing SCRIPT.
  Outcome change(const std::string &script, const std::string &password,
                 testkit::RunOptions options = {}) {
    testkit::write_file(dir / "script", script);
    // Emptied for each run made here, because the module adds to what is there: the two runs in
    // UnwritableInformation leave both their entries in one record.
    testkit::write_file(dir / "pam.d/record", "");
    testkit::write_file(dir / "pam.d/lurkset-test",
                        "password required " PAM_CONVPLAY " script=" +
                            (dir / "script") + " record=" +
                            (dir / "pam.d/record") + "\n");
    Outcome o;
    o.run = testkit::run_program(
        {AUTHTOK_HARNESS, dir / "pam.d", "lurkset-test", "alice", password},
        options);
    o.record = testkit::read_file(dir / "pam.d/record");
    return o;
  }
  void SetUp() override {
    // change() writes into pam.d, so the directory has to exist before the test body runs.
    testkit::run_program({"mkdir", dir / "pam.d"});
  }
  testkit::TempDir dir;
};

// Printed when the password change is refused, ahead of the result line. A message about the
// cause, such as an unsupported style, comes before it.
const char kFailed[] =
    "authtok-harness: (user alice) pam_chauthtok() failed, error:\n"
    "Authentication token manipulation error\n";

TEST_F(AuthtokBatch, Conversations) {
  // Messages of one conversation stand on consecutive script lines, and "--" starts the next
  // conversation. Replies are numbered by message, with (none) for those that ask for nothing: in
  // the second case the last conversation has an information, an error and a prompt, so the
  // password is reply 2. A conversation that fails records 19 and no replies, and the transaction
  // then ends with 20.
  struct Case {
    const char *label, *script;
    std::string out, err, record;
  } cases[] = {
      {"two hidden prompts in one conversation",
       "off New password: \noff Retype new password: \n", "", "result=0\n",
       "call 1 result=0\nreply 0=s3cr:et\nreply 1=s3cr:et\nend status=0\n"},
      {"hidden prompts in two conversations, with info and error",
       "off New password: \n--\ninfo Password changed.\nerror Weak, but "
       "taken.\noff Again: \n",
       "Password changed.\n", "Weak, but taken.\nresult=0\n",
       "call 1 result=0\nreply 0=s3cr:et\ncall 2 result=0\nreply "
       "0=(none)\nreply 1=(none)\nreply 2=s3cr:et\nend status=0\n"},
      {"an echoed prompt fails the change",
       "off New password: \non Login name: \n", "",
       "authtok-harness: PAM modules requesting echoing are not "
       "supported.\n" +
           std::string(kFailed) + "result=1\n",
       "call 1 result=19\nend status=20\n"},
      {"an unknown style fails the change", "off New password: \n99 odd\n", "",
       "authtok-harness: conversation type 99 not supported.\n" +
           std::string(kFailed) + "result=1\n",
       "call 1 result=19\nend status=20\n"},
      {"an error message without text", "error (null)\n", "",
       std::string(kFailed) + "result=1\n",
       "call 1 result=19\nend status=20\n"},
      {"an information message without text", "info (null)\n", "",
       std::string(kFailed) + "result=1\n",
       "call 1 result=19\nend status=20\n"},
      {"a conversation of no messages", "empty\n", "",
       std::string(kFailed) + "result=1\n",
       "call 1 result=19\nend status=20\n"},
      {"the module refuses after a good conversation",
       "off New password: \nreturn 20\n", "",
       std::string(kFailed) + "result=1\n",
       "call 1 result=0\nreply 0=s3cr:et\nend status=20\n"},
  };
  for (const auto &c : cases) {
    auto o = change(c.script, "s3cr:et");
    // The harness exits with 0 even when the change fails, so this stops only on trouble such as a
    // crash or bad usage; the outcome itself is in the result line on standard error.
    ASSERT_TRUE(o.run.exited && o.run.status == 0) << c.label << o.run.err;
    EXPECT_EQ(o.run.out, c.out) << c.label;
    EXPECT_EQ(o.run.err, c.err) << c.label;
    EXPECT_EQ(o.record, c.record) << c.label;
  }
}

// Information that cannot be written fails the conversation.
TEST_F(AuthtokBatch, UnwritableInformation) {
  // A run with a working standard output, which also leaves the service file and the first record
  // entry for the run below.
  auto o = change("info Password changed.\n", "pw");
  EXPECT_EQ(o.run.out, "Password changed.\n");
  // Writes to /dev/full fail with ENOSPC. Only standard output is sent there, so the error text
  // can still be compared.
  testkit::write_file(dir / "wrap.sh", "exec \"$@\" >/dev/full\n", 0755);
  testkit::write_file(dir / "script", "info Password changed.\n");
  auto r = testkit::run_program({"sh", dir / "wrap.sh", AUTHTOK_HARNESS,
                                 dir / "pam.d", "lurkset-test", "alice", "pw"});
  EXPECT_EQ(r.err, std::string(kFailed) + "result=1\n");
  EXPECT_EQ(testkit::read_file(dir / "pam.d/record"),
            "call 1 result=0\nreply 0=(none)\nend status=0\n"
            "call 1 result=19\nend status=20\n");
}

TEST_F(AuthtokBatch, StartFailure) {
  // libpam keeps the half-made handle of a failed start; that leak is its own.
  testkit::RunOptions options;
  options.env["ASAN_OPTIONS"] = "detect_leaks=0";
  // The start fails before the module runs, so no script or service file is needed and the
  // pam_chauthtok() message does not appear.
  auto r = testkit::run_program({AUTHTOK_HARNESS, dir / "no-such-dir",
                                 "lurkset-test", "alice", "pw"},
                                options);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_EQ(r.err, "authtok-harness: (user alice) pam_start failure 26\nresult=1\n");
}

}  // namespace
