// Parsing of the ARM -march=, -mcpu= and -mfpu= values and the spec
// functions that turn the user's choice into one canonical architecture name
// for the multilib selection and the assembler.
#include "vexel/common/config/arm/arm-common.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/opts.h"
#include "vexel/vexel-specs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Option texts are split at the first '+' into a base name, looked up in static tables, and a
// suffix of extension names, and the two together become a bitmap of feature numbers.
// Canonicalisation then goes the other way, from the finished bitmap back to extension names in
// table order. Lookups return a pointer into the tables, or null when nothing matches, and the
// caller decides whether that ends its work. Texts built on the heap are kept in static pointers,
// so a returned one lasts only until the next call that rebuilds it.
#define ARM_CHECK_FAILED(fn) \
  internal_check_failed("vexel/common/config/arm/arm-common", __LINE__, fn)

// Replaces the whole contents of the bitmap rather than adding to it, which lets callers reuse one
// bitmap for list after list. Since 0 ends a list, feature number 0 can't be a member of one.
void arm_initialize_features(sbitmap features, const unsigned char *list) {
  bitmap_zero_all(features);
  for (; *list; ++list)
    bitmap_set_bit(features, *list);
}

// The caller owns the bitmap and must hand it to sbitmap_free on every way out.
static sbitmap new_isa() {
  sbitmap s = sbitmap_new(ARM_ISA_FEATURE_COUNT);
  bitmap_zero_all(s);
  return s;
}

// As with new_isa, the result belongs to the caller.
static sbitmap isa_of(const unsigned char *list) {
  sbitmap s = new_isa();
  arm_initialize_features(s, list);
  return s;
}

// Prints the note with the valid names, with a spelling hint when one of them
// is close to what was written.
static void note_candidates(const char *written, const char *with_hint,
                            const char *without_hint,
                            const std::vector<const char *> &candidates) {
  // Filled in by candidates_list_and_hint and released below, after the note that prints it.
  char *list = nullptr;
  const char *hint = candidates_list_and_hint(written, &list, candidates.data(),
                                              candidates.size());
  if (hint)
    inform_at_location(UNKNOWN_LOCATION, with_hint, list, hint);
  else
    inform_at_location(UNKNOWN_LOCATION, without_hint, list);
  free(list);
}

// Compares the complete name, so a '+' suffix is not split off here. Unlike the architecture and
// CPU lookups it has no quiet mode: an unknown name is reported on each call, and null tells the
// caller to stop.
const arm_fpu_row *arm_parse_fpu_name(const char *name) {
  for (unsigned i = 0; i < arm_fpu_table_size; ++i)
    if (strcmp(arm_fpu_table[i].name(), name) == 0)
      return &arm_fpu_table[i];
  error_at_location(UNKNOWN_LOCATION, "unrecognized %<-mfpu%> target: %s",
                    name);
  std::vector<const char *> candidates;
  for (unsigned i = 0; i < arm_fpu_table_size; ++i)
    candidates.push_back(arm_fpu_table[i].name());
  note_candidates(name, "valid arguments are: %s; did you mean %qs?",
                  "valid arguments are: %s", candidates);
  return nullptr;
}

// Everything before the first '+', or the whole text when there is none: "armv8-a+crc+simd" gives
// "armv8-a".
static std::string base_name(const char *value) {
  const char *plus = strchr(value, '+');
  return plus ? std::string(value, plus) : std::string(value);
}

// Only the base name takes part in the match and the suffix is not checked, so callers that care
// about extensions must parse it themselves. With complain false an unknown name gives null
// without a word, which suits callers that merely probe.
const arm_arch_row *arm_parse_arch_name(const char *optname, const char *value,
                                        bool complain) {
  std::string name = base_name(value);
  for (unsigned i = 0; i < arm_arch_table_size; ++i)
    if (name == arm_arch_table[i].name())
      return &arm_arch_table[i];
  if (complain) {
    error_at_location(UNKNOWN_LOCATION, "unrecognized %s target: %s", optname,
                      value);
    std::vector<const char *> candidates;
    for (unsigned i = 0; i < arm_arch_table_size; ++i)
      candidates.push_back(arm_arch_table[i].name());
    // Not a row of the table, but offered to the user as a valid value all the same.
    candidates.push_back("native");
    note_candidates(name.c_str(), "valid arguments are: %s; did you mean %qs?",
                    "valid arguments are: %s", candidates);
  }
  return nullptr;
}

// A match on an alias returns the row of the CPU it stands for, so name() of the result can differ
// from what was written. A caller that needs the suffix must therefore measure the written base
// name, not the row's.
const arm_cpu_row *arm_parse_cpu_name(const char *optname, const char *value,
                                      bool complain) {
  std::string name = base_name(value);
  for (unsigned i = 0; i < arm_cpu_table_size; ++i) {
    const arm_cpu_row &row = arm_cpu_table[i];
    if (name == row.name())
      return &row;
    // The alias list may be null, hence the test of the pointer before the name that ends it.
    for (const arm_cpu_alias *a = row.aliases(); a && a->name(); ++a)
      if (name == a->name())
        return &row;
  }
  if (complain) {
    error_at_location(UNKNOWN_LOCATION, "unrecognized %s target: %s", optname,
                      value);
    // Hidden aliases are accepted but never offered.
    std::vector<const char *> candidates;
    for (unsigned i = 0; i < arm_cpu_table_size; ++i) {
      candidates.push_back(arm_cpu_table[i].name());
      for (const arm_cpu_alias *a = arm_cpu_table[i].aliases(); a && a->name();
           ++a)
        if (a->visible)
          candidates.push_back(a->name());
    }
    candidates.push_back("native");
    note_candidates(name.c_str(), "valid arguments are: %s; did you mean %qs?",
                    "valid arguments are: %s", candidates);
  }
  return nullptr;
}

// Works through the suffix from left to right, so a later extension overrides an earlier one on
// the features they share. An unknown name is reported and skipped, and the rest is still applied.
// The bitmap may be null, in which case the names are only checked.
void arm_parse_option_features(sbitmap features, const arm_extension *list,
                               const char *row_name, const char *suffix) {
  if (!suffix || !*suffix)
    return;
  // Callers pass what follows the base name, which is either empty or starts with '+'; anything
  // else means they measured the base name wrongly.
  if (*suffix != '+')
    ARM_CHECK_FAILED("arm_parse_option_features");
  const char *p = suffix;
  while (*p == '+') {
    ++p;
    // For "+crc+simd" the first round takes "crc" and leaves p on the second '+', which keeps the
    // loop going; the last name has no '+' after it and ends the loop.
    const char *end = strchr(p, '+');
    std::string name = end ? std::string(p, end) : std::string(p);
    const arm_extension *found = nullptr;
    for (const arm_extension *e = list; e && e->name(); ++e)
      if (name == e->name()) {
        found = e;
        break;
      }
    if (found) {
      if (features)
        for (const unsigned char *f = found->features(); *f; ++f) {
          // A removing extension lists the features it takes away, so the same list is read with
          // the opposite effect.
          if (found->remove)
            bitmap_clear_bit(features, *f);
          else
            bitmap_set_bit(features, *f);
        }
    } else {
      error_at_location(UNKNOWN_LOCATION, "%qs does not support feature %qs",
                        row_name, name.c_str());
      std::vector<const char *> candidates;
      for (const arm_extension *e = list; e && e->name(); ++e)
        candidates.push_back(e->name());
      note_candidates(name.c_str(),
                      "valid feature names are: %s; did you mean %qs?",
                      "valid feature names are: %s", candidates);
    }
    if (!end)
      break;
    p = end;
  }
}

// A null list means that the row accepts no extensions at all, which gets one plain error instead
// of one for each name with an empty list of suggestions.
void arm_apply_feature_suffix(sbitmap features, const arm_extension *list,
                              const char *row_name, const char *suffix) {
  if (!suffix || !*suffix)
    return;
  if (!list) {
    error_at_location(UNKNOWN_LOCATION, "%s does not take any feature options",
                      row_name);
    return;
  }
  arm_parse_option_features(features, list, row_name, suffix);
}

// Cuts at the first '.' or '+', whichever comes first, and at 20 characters: "cortex-a53+crypto"
// gives "cortex-a53" and "armv8.2-a" gives "armv8". The result sits in a static buffer that the
// next call overwrites.
const char *arm_truncate_cpu_name(const char *name) {
  static char buf[21];
  size_t n = strcspn(name, ".");
  size_t plus = strcspn(name, "+");
  if (plus < n)
    n = plus;
  // Leaves the last of the 21 bytes for the terminator.
  if (n > 20)
    n = 20;
  memcpy(buf, name, n);
  buf[n] = '\0';
  return buf;
}

// Drops the extensions that consist of FPU features alone and sorts the others by name, so that
// "+sec+mp" and "+mp+sec" come out alike. Unknown extensions vanish silently, and with an unknown
// architecture only the base name is left. A name without '+' is returned as the caller's own
// pointer, not as a copy.
const char *arm_rewrite_selected_arch(const char *name) {
  static char *result;
  free(result);
  result = nullptr;
  const char *plus = strchr(name, '+');
  if (!plus)
    return name;
  std::string base(name, plus);
  const arm_arch_row *arch = arm_parse_arch_name("-march", base.c_str(), false);
  std::vector<std::string> kept;
  sbitmap all_fpu = isa_of(arm_all_fpu_features);
  sbitmap f = new_isa();
  const char *p = plus;
  while (p && *p == '+') {
    ++p;
    const char *end = strchr(p, '+');
    std::string ext = end ? std::string(p, end) : std::string(p);
    // Has to move on before the tests below, because the continue for an unknown architecture
    // would otherwise read the same extension forever.
    p = end;
    if (!arch)
      continue;
    for (const arm_extension *e = arch->extensions(); e && e->name(); ++e) {
      if (ext != e->name())
        continue;
      // Removing extensions are not expected in a selected name; their lists say what is taken
      // away, so the subset test below would mean nothing for them.
      if (e->remove)
        ARM_CHECK_FAILED("arm_rewrite_selected_arch");
      arm_initialize_features(f, e->features());
      // One feature outside the FPU set is enough to keep the extension.
      if (!bitmap_within_p(f, all_fpu))
        kept.push_back(ext);
      break;
    }
  }
  sbitmap_free(all_fpu);
  sbitmap_free(f);
  std::sort(kept.begin(), kept.end());
  std::string out = base;
  for (const auto &k : kept)
    out += "+" + k;
  result = must_strdup(out.c_str());
  return result;
}

// When the option was given several times, the last value wins.
const char *arm_rewrite_mcpu(int argc, const char **argv) {
  if (argc == 0)
    ARM_CHECK_FAILED("arm_rewrite_mcpu");
  return argv[argc - 1];
}

// Same rule as arm_rewrite_mcpu: the last value counts, and an empty argument list is an internal
// error.
const char *arm_rewrite_march(int argc, const char **argv) {
  if (argc == 0)
    ARM_CHECK_FAILED("arm_rewrite_march");
  return argv[argc - 1];
}

// Owns the last canonical name. Both the plain and the multilib entry point go through it, so a
// call of either one frees what the other returned.
static char *canon_result;

// Takes key and value pairs, builds the feature set they ask for, and looks for extensions of the
// architecture that express it. An architecture takes precedence over a CPU; without either the
// call is an internal error. An unknown name yields an empty text, and in multilib mode an unknown
// architecture or CPU is not reported.
const char *arm_canon_arch_option_1(int argc, const char **argv,
                                    bool for_multilib) {
  free(canon_result);
  canon_result = nullptr;
  const char *arch = nullptr, *cpu = nullptr, *fpu = "auto", *abi = "soft";
  if (argc == 0)
    ARM_CHECK_FAILED("arm_canon_arch_option_1");
  // A repeated key overwrites the earlier value, so the last pair counts.
  for (int i = 0; i + 1 < argc; i += 2) {
    const char *key = argv[i], *value = argv[i + 1];
    if (strcmp(key, "arch") == 0)
      arch = value;
    else if (strcmp(key, "cpu") == 0)
      cpu = value;
    else if (strcmp(key, "fpu") == 0)
      fpu = value;
    else if (strcmp(key, "abi") == 0)
      abi = value;
    else
      fatal_error(UNKNOWN_LOCATION,
                  "unrecognized operand to %%:%<canon_for_mlib%>");
  }

  sbitmap target = new_isa();
  const arm_arch_row *selected_arch = nullptr;
  const arm_fpu_row *selected_fpu = nullptr;
  // Releases the feature set on the early ways out; the other bitmaps are created only after the
  // last use of this.
  auto give_up = [&]() {
    sbitmap_free(target);
    return "";
  };
  if (arch) {
    selected_arch = arm_parse_arch_name("-march", arch, !for_multilib);
    if (!selected_arch)
      return give_up();
    arm_initialize_features(target, selected_arch->features());
    // The lookup matched the base name exactly, so the row's name is as long as the written one
    // and this points at the '+' or at the end.
    const char *suffix = arch + strlen(selected_arch->name());
    arm_apply_feature_suffix(target, selected_arch->extensions(),
                             selected_arch->name(), suffix);
    if (strcmp(fpu, "auto") != 0) {
      selected_fpu = arm_parse_fpu_name(fpu);
      if (!selected_fpu)
        return give_up();
      // The FPU's features are added to those of the architecture and its suffix; nothing is
      // cleared first, unlike in the CPU case.
      for (const unsigned char *f = selected_fpu->features(); *f; ++f)
        bitmap_set_bit(target, *f);
    }
  } else if (cpu) {
    // Like the architecture, an unknown CPU is reported by the second
    // (non-multilib) call only, so the user sees it once.
    const arm_cpu_row *selected_cpu =
        arm_parse_cpu_name("-mcpu", cpu, !for_multilib);
    if (!selected_cpu)
      return give_up();
    arm_initialize_features(target, selected_cpu->features());
    std::string base = base_name(cpu);
    // Measured on the written text, since an alias may be longer or shorter than the row's name.
    const char *suffix = cpu + base.size();
    arm_apply_feature_suffix(target, selected_cpu->extensions(),
                             selected_cpu->name(), suffix);
    if (strcmp(fpu, "auto") != 0) {
      // An explicit FPU replaces whatever FPU the CPU has.
      bool removed = false;
      for (const arm_extension *e = selected_cpu->extensions(); e && e->name();
           ++e) {
        if (!e->remove)
          continue;
        // The base VFP bit marks the removing extensions that take away the whole FPU; others,
        // which remove just a part, are passed over.
        bool has_vfp = false;
        for (const unsigned char *f = e->features(); *f; ++f)
          has_vfp |= *f == isa_bit_vfpv2;
        if (!has_vfp)
          continue;
        for (const unsigned char *f = e->features(); *f; ++f)
          bitmap_clear_bit(target, *f);
        removed = true;
      }
      // Without such an extension the general list of FPU features is cleared instead, so nothing
      // of the CPU's own FPU mixes with the chosen one.
      if (!removed)
        for (const unsigned char *f = arm_all_fpu_features; *f; ++f)
          bitmap_clear_bit(target, *f);
      selected_fpu = arm_parse_fpu_name(fpu);
      if (!selected_fpu)
        return give_up();
      for (const unsigned char *f = selected_fpu->features(); *f; ++f)
        bitmap_set_bit(target, *f);
    }
    // From here on the CPU is expressed through its architecture, and whatever it has beyond that
    // must be covered by extensions.
    selected_arch = selected_cpu->arch();
  } else {
    ARM_CHECK_FAILED("arm_canon_arch_option_1");
  }

  // Clearing this one bit is enough: an extension that lists it is no longer a subset of the
  // target and can't become a candidate below.
  if (strcmp(abi, "soft") == 0 && bitmap_bit_p(target, isa_bit_vfpv2))
    bitmap_clear_bit(target, isa_bit_vfpv2);
  if (for_multilib)
    for (const unsigned char *f = arm_multilib_ignored_features; *f; ++f)
      bitmap_clear_bit(target, *f);

  if (!selected_arch->extensions()) {
    sbitmap_free(target);
    canon_result = must_strdup(selected_arch->name());
    return canon_result;
  }
  sbitmap base_isa = isa_of(selected_arch->features());
  // Leaves what the architecture doesn't already imply. With a base of {36, 39} and a target of
  // {36, 39, 52}, only {52} remains to be expressed.
  bitmap_and_compl(target, target, base_isa);
  sbitmap_free(base_isa);
  if (bitmap_none_p(target)) {
    sbitmap_free(target);
    canon_result = must_strdup(selected_arch->name());
    return canon_result;
  }

  // Each candidate owns its bitmap until the final loop frees it.
  struct candidate {
    const arm_extension *ext;
    sbitmap isa;
    bool required;
  };
  std::vector<candidate> candidates;
  // Tracks the features that no candidate has covered so far.
  sbitmap unsatisfied = new_isa();
  bitmap_assign(unsatisfied, target);
  for (const arm_extension *e = selected_arch->extensions(); e->name(); ++e) {
    // Aliases are left out so that one feature set doesn't appear under two names.
    if (e->remove || e->alias)
      continue;
    sbitmap isa = isa_of(e->features());
    // Only extensions that bring nothing unwanted qualify; a single feature outside the target
    // rules one out.
    if (bitmap_within_p(isa, target)) {
      candidates.push_back({e, isa, false});
      bitmap_and_compl(unsatisfied, unsatisfied, isa);
    } else {
      sbitmap_free(isa);
    }
  }
  // An FPU less capable than every candidate still needs one extension that
  // covers it.
  if (bitmap_bit_p(unsatisfied, isa_bit_vfpv2) && selected_fpu) {
    sbitmap fpu_isa = isa_of(selected_fpu->features());
    if (bitmap_bit_p(fpu_isa, isa_bit_vfpv2)) {
      // Both the table and the candidates are in table order, so pos steps through the candidates
      // alongside the table and marks where a new one belongs.
      size_t pos = 0;
      for (const arm_extension *e = selected_arch->extensions(); e->name(); ++e) {
        if (e->remove || e->alias)
          continue;
        bool listed = pos < candidates.size() && candidates[pos].ext == e;
        sbitmap isa = isa_of(e->features());
        if (!listed && bitmap_within_p(fpu_isa, isa)) {
          // The candidate takes over the bitmap, which is why the break skips the release below.
          candidates.insert(candidates.begin() + pos, {e, isa, false});
          break;
        }
        sbitmap_free(isa);
        if (listed)
          ++pos;
      }
    }
    sbitmap_free(fpu_isa);
  }
  sbitmap accumulated = new_isa();
  // Runs from the last candidate to the first and keeps one only if it adds something. With {52}
  // followed by {7, 52}, the second is kept and the first is then already covered, so only the
  // later name is printed.
  for (size_t i = candidates.size(); i-- > 0;) {
    if (bitmap_within_p(candidates[i].isa, accumulated))
      continue;
    bitmap_set_a_or_b(accumulated, accumulated, candidates[i].isa);
    candidates[i].required = true;
  }
  std::string out = selected_arch->name();
  // Goes forward again, so the names come out in table order whatever order the user wrote them
  // in.
  for (auto &c : candidates) {
    if (c.required)
      out += std::string("+") + c.ext->name();
    sbitmap_free(c.isa);
  }
  sbitmap_free(accumulated);
  sbitmap_free(unsatisfied);
  sbitmap_free(target);
  canon_result = must_strdup(out.c_str());
  return canon_result;
}

// An odd count would leave a key without its value, which the pair loop would pass over in
// silence.
static const char *canon_checked(int argc, const char **argv, bool multilib) {
  if (argc % 2 != 0)
    fatal_error(UNKNOWN_LOCATION,
                "%%:%<canon_for_mlib%> takes 1 or more pairs of parameters");
  return arm_canon_arch_option_1(argc, argv, multilib);
}

const char *arm_canon_arch_option(int argc, const char **argv) {
  return canon_checked(argc, argv, false);
}

const char *arm_canon_arch_multilib_option(int argc, const char **argv) {
  return canon_checked(argc, argv, true);
}

// The configured default ARM mode of this build, or null when none is set.
static const char *arm_configured_mode() {
  // An entry may have a null name, which strcmp must not see.
  for (int i = 0; i < CONFIGURE_DEFAULT_COUNT; ++i)
    if (configure_defaults[i].name &&
        strcmp(configure_defaults[i].name, "mode") == 0)
      return configure_defaults[i].value;
  return nullptr;
}

// Picks the instruction set state from what the architecture, or failing that the CPU, can do.
// Extensions are ignored and unknown names are not reported; they simply fall through to the
// configured default.
const char *arm_target_mode(int argc, const char **argv) {
  if (argc % 2 != 0)
    fatal_error(UNKNOWN_LOCATION,
                "%%:%<target_mode_check%> takes an even number of parameters");
  const char *arch = nullptr, *cpu = nullptr;
  for (int i = 0; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "arch") == 0)
      arch = argv[i + 1];
    else if (strcmp(argv[i], "cpu") == 0)
      cpu = argv[i + 1];
    else
      fatal_error(UNKNOWN_LOCATION,
                  "unrecognized option passed to %%:%<target_mode_check%>");
  }
  const unsigned char *features = nullptr;
  if (arch) {
    if (const arm_arch_row *a = arm_parse_arch_name("-march", arch, false))
      features = a->features();
  } else if (cpu) {
    if (const arm_cpu_row *c = arm_parse_cpu_name("-mcpu", cpu, false))
      features = c->features();
  }
  if (features) {
    bool has_arm = false, has_thumb = false;
    for (const unsigned char *f = features; *f; ++f) {
      has_arm |= *f == isa_bit_notm;
      has_thumb |= *f == isa_bit_thumb;
    }
    // Without ARM state there is no choice to make, whatever the configuration says.
    if (!has_arm)
      return "-mthumb";
    if (!has_thumb)
      return "-marm";
  }
  // Reached when both states are available or the target is unknown.
  const char *mode = arm_configured_mode();
  if (!mode)
    return "-marm";
  if (strcmp(mode, "thumb") == 0)
    return "-mthumb";
  if (strcmp(mode, "arm") == 0)
    return "-marm";
  ARM_CHECK_FAILED("arm_target_mode");
}

const char *arm_asm_auto_mfpu(int argc, const char **argv) {
  static char *result;
  static const char *auto_fpu = "softvfp";
  free(result);
  result = nullptr;
  if (argc == 0)
    ARM_CHECK_FAILED("arm_asm_auto_mfpu");
  const char *arch = nullptr;
  for (int i = 0; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "arch") != 0)
      fatal_error(UNKNOWN_LOCATION,
                  "unrecognized operand to %%:%<asm_auto_mfpu%>");
    arch = argv[i + 1];
  }
  if (argc % 2 != 0)
    fatal_error(UNKNOWN_LOCATION,
                "unrecognized operand to %%:%<asm_auto_mfpu%>");
  const arm_arch_row *row = arch ? arm_parse_arch_name("-march", arch, true)
                                 : nullptr;
  if (!row)
    return "";
  sbitmap target = isa_of(row->features());
  arm_apply_feature_suffix(target, row->extensions(), row->name(),
                           arch + strlen(row->name()));
  sbitmap all_fpu = isa_of(arm_all_fpu_features);
  sbitmap fpu_bits = new_isa();
  // Reduces the target to its FPU part, since the FPU rows are compared for equality and any other
  // feature would spoil the match.
  bitmap_set_a_and_b(fpu_bits, target, all_fpu);
  if (!bitmap_none_p(fpu_bits)) {
    const char *found = nullptr;
    sbitmap f = new_isa();
    for (unsigned i = 0; i < arm_fpu_table_size && !found; ++i) {
      arm_initialize_features(f, arm_fpu_table[i].features());
      if (bitmap_same_p(f, fpu_bits))
        found = arm_fpu_table[i].name();
    }
    sbitmap_free(f);
    if (found)
      auto_fpu = found;
    else if (!bitmap_bit_p(target, 24))
      ARM_CHECK_FAILED("arm_asm_auto_mfpu");
  }
  sbitmap_free(fpu_bits);
  sbitmap_free(all_fpu);
  sbitmap_free(target);
  result = must_asprintf("-mfpu=%s", auto_fpu);
  return result;
}

// Big-endian output gets --be8 if it is asked for outright or if the architecture has the feature;
// little-endian, also the default, gets an empty text. Of several endianness words the last one
// counts.
const char *arm_be8_option(int argc, const char **argv) {
  if (argc == 0)
    return "";
  bool big = false, be8 = false;
  const char *arch = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (strcmp(argv[i], "little") == 0)
      big = false;
    else if (strcmp(argv[i], "big") == 0)
      big = true;
    else if (strcmp(argv[i], "be8") == 0)
      be8 = true;
    else if (strcmp(argv[i], "arch") == 0) {
      if (i + 1 >= argc)
        ARM_CHECK_FAILED("arm_be8_option");
      // Steps over the value, so that it isn't taken for a keyword in the next round.
      arch = argv[++i];
    } else {
      ARM_CHECK_FAILED("arm_be8_option");
    }
  }
  if (!big)
    return "";
  if (be8)
    return "--be8";
  if (arch) {
    const arm_arch_row *row = arm_parse_arch_name("-march", arch, true);
    if (row)
      for (const unsigned char *f = row->features(); *f; ++f)
        if (*f == isa_bit_be8)
          return "--be8";
  }
  return "";
}
