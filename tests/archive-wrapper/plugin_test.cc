// The link-time-optimisation plug-in as the binary tools meet it: loaded by
// nm and ld, and, through its entry "onload", registering a claim hook that
// leaves every input file to the tool.
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "platform/toolchain/plugin-interface.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace {

const std::string plugin = std::string(STAGE_DIR) +
                           "/usr/libexec/vexel/armv7-sorvik-linux-musleabihf/"
                           "13.3.0/liblto_relay.so";

plugin_claim_file_handler registered_hook;

enum plugin_status remember_hook(plugin_claim_file_handler hook) {
  registered_hook = hook;
  return PLUGIN_OK;
}

TEST(LtoRelayPlugin, RegistersAHookThatClaimsNothing) {
  void *handle = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto onload_entry = reinterpret_cast<plugin_onload>(dlsym(handle, "onload"));
  ASSERT_NE(onload_entry, nullptr);

  // Only the tag the plug-in needs, between others it must step over.
  plugin_transfer_entry tv[4] = {};
  tv[0].tag = PLUGIN_TAG_API_VERSION;
  tv[0].u.value = 1;
  tv[1].tag = PLUGIN_TAG_OPTION;
  tv[1].u.string = "-fresolution=x.res";
  tv[2].tag = PLUGIN_TAG_REGISTER_CLAIM_FILE_HOOK;
  tv[2].u.register_claim_file = remember_hook;
  tv[3].tag = PLUGIN_TAG_END;
  registered_hook = nullptr;
  EXPECT_EQ(onload_entry(tv), PLUGIN_OK);
  ASSERT_NE(registered_hook, nullptr);
  plugin_input_file file = {"a.o", -1, 0, 0, nullptr};
  int claimed = 7;
  EXPECT_EQ(registered_hook(&file, &claimed), PLUGIN_OK);
  EXPECT_EQ(claimed, 0);

  // A tool without a claim hook cannot use the plug-in.
  plugin_transfer_entry bare[2] = {};
  bare[0].tag = PLUGIN_TAG_API_VERSION;
  bare[1].tag = PLUGIN_TAG_END;
  EXPECT_EQ(onload_entry(bare), PLUGIN_ERROR);
  dlclose(handle);
}

// ld refuses a plug-in it cannot load or whose entry fails, so a link with
// our plug-in that succeeds shows the tool accepted it; nm is seen loading
// it and running its initialisation.
TEST(LtoRelayPlugin, TheBinaryToolsLoadIt) {
  testkit::TempDir dir;
  testkit::write_file(dir / "f.s", ".text\n.globl f\nf:\n bx lr\n");
  auto as = testkit::run_program({"arm-linux-gnueabihf-as", "-o", dir / "f.o",
                                  dir / "f.s"});
  ASSERT_EQ(as.status, 0) << as.err;
  auto ld = testkit::run_program(
      {"arm-linux-gnueabihf-ld", "-plugin", plugin,
       "-plugin-opt=-pass-through=-lc", "-r", "-o", dir / "r.o", dir / "f.o"});
  EXPECT_TRUE(ld.exited && ld.status == 0) << ld.err;
  EXPECT_EQ(ld.err, "");

  testkit::write_file(dir / "junk.so", "not a shared object\n");
  auto bad = testkit::run_program({"arm-linux-gnueabihf-ld", "-plugin",
                                   dir / "junk.so", "-r", "-o", dir / "s.o",
                                   dir / "f.o"});
  EXPECT_NE(bad.status, 0) << "ld took a file that is no plug-in";

  testkit::RunOptions o;
  o.env["LD_DEBUG"] = "files";
  auto nm = testkit::run_program(
      {"arm-linux-gnueabihf-nm", "--plugin", plugin, dir / "r.o"}, o);
  EXPECT_EQ(nm.status, 0) << nm.err;
  EXPECT_NE(nm.out.find(" T f\n"), std::string::npos) << nm.out;
  EXPECT_NE(nm.err.find("calling init: " + plugin), std::string::npos)
      << nm.err;
}

}  // namespace
