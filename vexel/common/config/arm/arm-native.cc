// -march=native, -mcpu=native and -mtune=native: the processor description of
// the running system mapped to an architecture text or a CPU name, falling
// back to the configured defaults.
#include "vexel/common/config/arm/arm-native.h"

#include "support/must-alloc.h"
#include "vexel/vexel-specs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the processor description into an option text in three stages: the implementer line
// selects a vendor, the part line selects a row of that vendor's table, and the row supplies the
// architecture or CPU name. When any stage fails, the configured defaults take over, and a fixed
// architecture comes last. The table texts are constants, so a match stays valid after the
// description is closed, and the returned option is newly allocated.
struct arm_part {
  const char *part;
  const char *arch;
  const char *cpu;
};

// Rows are tried from the top and the first match wins. The part number is searched for as text in
// the line, so it must be spelled as the system prints it, in lower case with the 0x prefix.
const arm_part arm_parts[] = {
    {"0x926", "armv5tej+fp", "arm926ej-s"},
    {"0xa26", "armv5tej+fp", "arm1026ej-s"},
    {"0xb36", "armv6j+fp", "arm1136jf-s"},
    {"0xb76", "armv6kz+fp", "arm1176jzf-s"},
    {"0xb02", "armv6k+fp", "mpcore"},
    {"0xb56", "armv6t2+fp", "arm1156t2f-s"},
    {"0xc21", "armv6s-m", "cortex-m1"},
    {"0xc20", "armv6s-m", "cortex-m0"},
    {"0xc05", "armv7-a+mp+sec+neon-fp16", "cortex-a5"},
    {"0xc07", "armv7ve+simd", "cortex-a7"},
    {"0xc08", "armv7-a+sec+simd", "cortex-a8"},
    {"0xc09", "armv7-a+mp+sec+neon-fp16", "cortex-a9"},
    {"0xc0d", "armv7ve+simd", "cortex-a12"},
    {"0xc0f", "armv7ve+simd", "cortex-a15"},
    {"0xc0e", "armv7ve+simd", "cortex-a17"},
    {"0xc14", "armv7-r+fp", "cortex-r4f"},
    {"0xc15", "armv7-r+idiv+fp", "cortex-r5"},
    {"0xc17", "armv7-r+idiv+vfpv3-d16-fp16", "cortex-r7"},
    {"0xc18", "armv7-r+idiv+vfpv3-d16-fp16", "cortex-r8"},
    {"0xc24", "armv7e-m+fp", "cortex-m4"},
    {"0xc23", "armv7-m", "cortex-m3"},
    {"0xd01", "armv8-a+crc+simd", "cortex-a32"},
    {"0xd04", "armv8-a+crc+simd", "cortex-a35"},
    {"0xd03", "armv8-a+crc+simd", "cortex-a53"},
    {"0xd07", "armv8-a+crc+simd", "cortex-a57"},
    {"0xd08", "armv8-a+crc+simd", "cortex-a72"},
    {"0xd09", "armv8-a+crc+simd", "cortex-a73"},
    {"0xd05", "armv8.2-a+fp16+dotprod", "cortex-a55"},
    {"0xd0a", "armv8.2-a+fp16+dotprod", "cortex-a75"},
    {"0xd0b", "armv8.2-a+fp16+dotprod", "cortex-a76"},
    {"0xd0e", "armv8.2-a+fp16+dotprod", "cortex-a76ae"},
    {"0xd0d", "armv8.2-a+fp16+dotprod", "cortex-a77"},
    {"0xd41", "armv8.2-a+fp16+dotprod", "cortex-a78"},
    {"0xd42", "armv8.2-a+fp16+dotprod", "cortex-a78ae"},
    {"0xd4b", "armv8.2-a+fp16+dotprod", "cortex-a78c"},
    {"0xd47", "armv9-a+fp16+bf16+i8mm", "cortex-a710"},
    {"0xd44", "armv8.2-a+fp16+dotprod", "cortex-x1"},
    {"0xd4c", "armv8.2-a+fp16+dotprod", "cortex-x1c"},
    {"0xd0c", "armv8.2-a+fp16+dotprod", "neoverse-n1"},
    {"0xd40", "armv8.4-a+fp16+bf16+i8mm", "neoverse-v1"},
    {"0xd49", "armv8.5-a+fp16+bf16+i8mm", "neoverse-n2"},
    {"0xd23", "armv8.1-m.main+pacbti+mve.fp+fp.dp", "cortex-m85"},
    {"0xd13", "armv8-r+crc+simd", "cortex-r52"},
    {"0xd16", "armv8-r+crc+simd", "cortex-r52plus"},
};

struct arm_vendor {
  const char *implementer;
  const arm_part *parts;
  size_t count;
};

// A further implementer needs its own part table and a row here; the lookup itself doesn't change.
const arm_vendor arm_vendors[] = {
    {"0x41", arm_parts, sizeof arm_parts / sizeof arm_parts[0]}};

// Null when there is no entry of that name; entries with a null name are passed over.
const char *configure_default_value(const char *name) {
  for (int i = 0; i < CONFIGURE_DEFAULT_COUNT; ++i)
    if (configure_defaults[i].name &&
        strcmp(configure_defaults[i].name, name) == 0)
      return configure_defaults[i].value;
  return nullptr;
}

}  // namespace

// Expects "arch", "cpu" or "tune" as the first argument. With implementer 0x41 and part 0xd08,
// "arch" gives -march=armv8-a+crc+simd, "cpu" gives -mcpu=cortex-a72 and "tune" gives
// -mtune=cortex-a72.
const char *local_cpu_detect(int argc, const char **argv) {
  const char *what = argc > 0 ? argv[0] : nullptr;
  bool known = what && (strcmp(what, "arch") == 0 ||
                        strcmp(what, "cpu") == 0 || strcmp(what, "tune") == 0);
  if (known) {
    // The environment variable names another file to read in place of the system's description.
    const char *path = getenv("VEXEL_CPUINFO");
    FILE *f = fopen(path ? path : "/proc/cpuinfo", "r");
    if (f) {
      const arm_vendor *vendor = nullptr;
      const char *value = nullptr;
      char line[128];
      while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "CPU implementer", 15) == 0) {
          for (const arm_vendor &v : arm_vendors)
            if (strstr(line, v.implementer))
              vendor = &v;
        } else if (strncmp(line, "CPU part", 8) == 0) {
          // A part number means something only together with its implementer, so a part line that
          // comes before a known implementer matches nothing.
          if (vendor)
            for (size_t i = 0; i < vendor->count && !value; ++i)
              if (strstr(line, vendor->parts[i].part))
                value = strcmp(what, "arch") == 0 ? vendor->parts[i].arch
                                                  : vendor->parts[i].cpu;
          // The first part line settles the matter, matched or not; on a system with different
          // cores the later ones are not looked at.
          break;
        }
      }
      fclose(f);
      if (value)
        return must_asprintf("-m%s=%s", what, value);
    }
  }
  // Also reached for a word other than the three known ones, which can still have a configured
  // default of its own.
  if (what)
    if (const char *def = configure_default_value(what))
      return must_asprintf("-m%s=%s", what, def);
  // The last resort is always an architecture, even when a CPU or tuning was asked for.
  const char *arch = configure_default_value("arch");
  return must_asprintf("-march=%s", arch ? arch : "armv7-a");
}
