// Multilib texts: the option test, the choice of the directories and the
// listing, with the built-in texts and with texts a spec file could set.
#include "harness.h"

#include "vexel/vexel-multilib.h"

#include <gtest/gtest.h>

using namespace specfn_test;

namespace {

// The defaults describe a compiler with one directory and no variants. An entry in the select text
// is a path, a blank, its options and a closing semicolon, where "!" marks an option that must not
// be in use. Tests override single members, install the whole set with set_texts, and only then
// query switches, choose directories or print the listing.
struct Texts {
  const char *select = ". ;";
  const char *matches = "";
  const char *exclusions = "";
  const char *reuse = "";
  const char *defaults = "";
  const char *options = "";
  const char *extra = "";
};

// All seven texts are replaced together, so nothing remains from an earlier test. The state is
// reset last, so that later queries start from the new texts. Tests call this again before trying
// another set of switches.
void set_texts(const Texts &t) {
  set_static_spec(&static_spec_text[SPEC_MULTILIB], t.select, false);
  set_static_spec(&static_spec_text[SPEC_MULTILIB_MATCHES], t.matches, false);
  set_static_spec(&static_spec_text[SPEC_MULTILIB_EXCLUSIONS], t.exclusions,
                  false);
  set_static_spec(&static_spec_text[SPEC_MULTILIB_REUSE], t.reuse, false);
  set_static_spec(&static_spec_text[SPEC_MULTILIB_DEFAULTS], t.defaults,
                  false);
  set_static_spec(&static_spec_text[SPEC_MULTILIB_OPTIONS], t.options, false);
  set_static_spec(&static_spec_text[SPEC_MULTILIB_EXTRA], t.extra, false);
  reset_multilib_state();
}

// Constructing a std::string from a null pointer is undefined, and comparing raw pointers would
// compare addresses. The marker solves both and keeps "no directory" distinct from an empty name.
std::string or_none(const char *s) { return s ? s : "<none>"; }

struct SelectCase {
  const char *title;
  Texts texts;
  Words given;
  // A null pointer is the expected result when the default directory is chosen or no entry is
  // selected.
  const char *dir, *os_dir, *arch_dir;
};

class MultilibSelect : public testing::TestWithParam<SelectCase> {
protected:
  void SetUp() override { reset_environment(); }
  // The texts are global, so they have to be restored for the tests that follow. The options text
  // is blanked separately, and the state is reset only after the texts are back in place.
  void TearDown() override {
    build_multilib_specs();
    set_static_spec(&static_spec_text[SPEC_MULTILIB_OPTIONS], "", false);
    reset_multilib_state();
    clear_switches();
  }
};

TEST_P(MultilibSelect, ChoosesTheDirectories) {
  const SelectCase &c = GetParam();
  // Texts and switches must both be in place before the selection, which reads them and leaves its
  // answer in the global directory variables.
  set_texts(c.texts);
  set_switches(c.given);
  select_multilib_directory();
  EXPECT_EQ(or_none(multilib_dir), or_none(c.dir)) << c.title;
  EXPECT_EQ(or_none(multilib_os_dir), or_none(c.os_dir)) << c.title;
  EXPECT_EQ(or_none(multiarch_dir), or_none(c.arch_dir)) << c.title;
  // Both sides are pointers, so this checks that the spec engine was given the very same string as
  // the multilib code holds, not an equal copy.
  EXPECT_EQ(spec_env.multilib_dir, multilib_dir);
}

// With -mthumb the first entry is ruled out by "!mthumb" and the second gives "thumb". With -marm
// the first entry fits, and its "." is reported as no directory. The matches text pairs a switch
// with the option it stands for, here the same name twice.
Texts thumb_texts() {
  Texts t;
  t.select = ". !mthumb;thumb mthumb;";
  t.matches = "mthumb mthumb;";
  return t;
}

// A colon adds a separate OS directory, so -m64 gives "sub" and "../lib64". Without that part the
// OS directory equals the plain one, as in the thumb row.
Texts os_texts() {
  Texts t;
  t.select = ". !m64;sub:../lib64 m64;";
  t.matches = "m64 m64;";
  return t;
}

// The third part of the path is the multiarch directory, so "v7:v7os:arm-linux" fills all three
// results.
Texts arch_texts() {
  Texts t;
  t.select = ". !mv7;v7:v7os:arm-linux mv7;";
  t.matches = "mv7 mv7;";
  return t;
}

// The select text would still give "thumb" for -mthumb, so a null result here can come only from
// the exclusion.
Texts excluded_texts() {
  Texts t = thumb_texts();
  t.exclusions = "mthumb;";
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MultilibSelect,
    testing::Values(
        SelectCase{"built-in texts", Texts{}, {"mthumb", "O2"}, nullptr,
                   nullptr, nullptr},
        SelectCase{"thumb given", thumb_texts(), {"mthumb"}, "thumb", "thumb",
                   nullptr},
        SelectCase{"thumb not given", thumb_texts(), {"marm"}, nullptr,
                   nullptr, nullptr},
        SelectCase{"OS directory of an exact entry", os_texts(), {"m64"},
                   "sub", "../lib64", nullptr},
        SelectCase{"multiarch directory", arch_texts(), {"mv7"}, "v7",
                   "v7os", "arm-linux"},
        SelectCase{"an exclusion forbids every multilib", excluded_texts(),
                   {"mthumb"}, nullptr, nullptr, nullptr}),
    [](const testing::TestParamInfo<SelectCase> &info) {
      return "case" + std::to_string(info.index);
    });

class MultilibSwitch : public testing::Test {
protected:
  void SetUp() override { reset_environment(); }
  void TearDown() override {
    build_multilib_specs();
    set_static_spec(&static_spec_text[SPEC_MULTILIB_OPTIONS], "", false);
    reset_multilib_state();
    clear_switches();
  }
};

TEST_F(MultilibSwitch, BuiltInTextsCountNothingAsGiven) {
  build_multilib_specs();
  reset_multilib_state();
  set_switches({"mthumb"});
  // The option is passed with its length, 6 for "mthumb". The switch was given, yet the answer is
  // false, because the built-in texts do not map it to an option.
  EXPECT_FALSE(multilib_switch_used("mthumb", 6));
  EXPECT_STREQ(static_spec(SPEC_MULTILIB), ". ;");
}

TEST_F(MultilibSwitch, MatchesMapSwitchesToOptions) {
  Texts t;
  t.matches = "mcpu=cortex-a9 march=armv7-a;";
  set_texts(t);
  set_switches({"mcpu=cortex-a9"});
  EXPECT_TRUE(multilib_switch_used("march=armv7-a", 13));
  // The first 11 characters of march=armv7-a must not pass for the whole option of 13, so a match
  // needs equal lengths as well as equal text.
  EXPECT_FALSE(multilib_switch_used("march=armv7", 11));
  // The given switch itself is not an option here. It counts only as march=armv7-a, the right-hand
  // word of its pair.
  EXPECT_FALSE(multilib_switch_used("mcpu=cortex-a9", 14));

  // A switch removed by %< does not count.
  set_texts(t);
  set_switches({"mcpu=cortex-a9"});
  // The removal marks the switch in the current list, so it has to follow set_switches, which
  // would build a fresh, unmarked one.
  expand("%<mcpu=cortex-a9");
  EXPECT_FALSE(multilib_switch_used("march=armv7-a", 13));
}

// The slash in the options text makes marm and mthumb alternatives. With no switch the default
// mthumb counts as used; once -marm is given, its group is taken and the default no longer
// applies.
TEST_F(MultilibSwitch, DefaultsCountUnlessTheirGroupIsUsed) {
  Texts t;
  t.matches = "marm marm;mthumb mthumb;";
  t.defaults = "mthumb";
  t.options = "marm/mthumb";
  set_texts(t);
  set_switches({});
  EXPECT_TRUE(multilib_switch_used("mthumb", 6));
  set_texts(t);
  set_switches({"marm"});
  EXPECT_FALSE(multilib_switch_used("mthumb", 6));
  EXPECT_TRUE(multilib_switch_used("marm", 4));
}

TEST_F(MultilibSwitch, MalformedMatchesAreFatal) {
  Texts t;
  // Each matches entry must hold exactly two words before its semicolon. "mfoo;" has one and "mfoo
  // a b;" has three, so both end the run.
  t.matches = "mfoo;";
  set_texts(t);
  EXPECT_EXIT(multilib_switch_used("x", 1), testing::ExitedWithCode(1),
              "multilib spec 'mfoo;' is invalid");
  t.matches = "mfoo a b;";
  set_texts(t);
  EXPECT_EXIT(multilib_switch_used("x", 1), testing::ExitedWithCode(1),
              "multilib spec 'mfoo a b;' is invalid");
  Texts s;
  // The second entry has no closing semicolon. The valid entry before it does not save the text:
  // the whole selection ends with an error.
  s.select = ". ;thumb";
  set_texts(s);
  EXPECT_EXIT(select_multilib_directory(), testing::ExitedWithCode(1),
              "multilib select '. ;thumb' '' is invalid");
  Texts e;
  e.exclusions = "mthumb";
  set_texts(e);
  EXPECT_EXIT(select_multilib_directory(), testing::ExitedWithCode(1),
              "multilib exclusions 'mthumb' is invalid");
}

struct ListCase {
  const char *title;
  Texts texts;
  std::string expected;
};

class MultilibListing : public testing::TestWithParam<ListCase> {
protected:
  void SetUp() override { reset_environment(); }
  // The extra text is blanked here too, since the listing adds its words to each line and a
  // leftover would show up in later output.
  void TearDown() override {
    build_multilib_specs();
    set_static_spec(&static_spec_text[SPEC_MULTILIB_OPTIONS], "", false);
    set_static_spec(&static_spec_text[SPEC_MULTILIB_EXTRA], "", false);
    reset_multilib_state();
  }
};

TEST_P(MultilibListing, PrintsTheVariants) {
  const ListCase &c = GetParam();
  set_texts(c.texts);
  testing::internal::CaptureStdout();
  print_multilib_listing();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.title;
}

// Matches, reuse and options keep their empty defaults. The order of the parameters differs from
// that of the Texts members, so the values are assigned by name.
Texts listing_texts(const char *select, const char *defaults = "",
                    const char *exclusions = "", const char *extra = "") {
  Texts t;
  t.select = select;
  t.defaults = defaults;
  t.exclusions = exclusions;
  t.extra = extra;
  return t;
}

// A line is the directory, a semicolon and each option after an "@". Negated options are left out
// and extra words are added to each line, so ". !mthumb" with extra "mx" prints ".;@mx". A
// repeated path is printed once, with the options of its first entry. With mthumb as the default,
// the thumb entry is dropped and only "arm;@marm" remains.
INSTANTIATE_TEST_SUITE_P(
    Table, MultilibListing,
    testing::Values(
        ListCase{"built-in", Texts{}, ".;\n"},
        ListCase{"options and extra words",
                 listing_texts(". !mthumb;thumb mthumb;", "", "", "mx"),
                 ".;@mx\nthumb;@mthumb@mx\n"},
        ListCase{"an OS-only entry is not listed",
                 listing_texts(".:lib64 m64;. ;"), ".;\n"},
        ListCase{"same path twice", listing_texts("a ma;a mb;"), "a;@ma\n"},
        ListCase{"an excluded entry",
                 listing_texts(". ;thumb mthumb;", "", "mthumb;"), ".;\n"},
        ListCase{"the default variant under its default option",
                 listing_texts("thumb mthumb;arm marm;", "mthumb"),
                 "arm;@marm\n"}),
    [](const testing::TestParamInfo<ListCase> &info) {
      return "case" + std::to_string(info.index);
    });

}  // namespace
