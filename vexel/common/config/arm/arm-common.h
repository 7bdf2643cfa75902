// ARM target: architecture, CPU and FPU tables, the parsing of -march=,
// -mcpu= and -mfpu= values, and the spec functions that canonicalise them.
#pragma once

#include "vexel/sbitmap.h"

enum { ARM_ISA_FEATURE_COUNT = 66 };

// Feature numbers the driver tests by value.
enum arm_isa_feature {
  isa_bit_neon = 7,
  isa_bit_crypto = 17,
  isa_bit_thumb = 36,
  isa_bit_notm = 39,  // ARM state (absent on M-profile architectures)
  isa_bit_be8 = 41,
  isa_bit_vfpv2 = 52  // base VFP: every FPU has it
};

struct arm_extension {
  const char *name;
  bool remove;
  bool alias;
  const unsigned char *features;  // feature numbers ended by 0
};

struct arm_fpu_row {
  const char *name;
  const unsigned char *features;
};

struct arm_arch_row {
  const char *name;
  const arm_extension *extensions;  // ended by a null name, or null
  const unsigned char *features;
};

struct arm_cpu_alias {
  const char *name;
  bool visible;
};

struct arm_cpu_row {
  const char *name;
  const arm_extension *extensions;  // ended by a null name, or null
  const unsigned char *features;
  const arm_cpu_alias *aliases;     // ended by a null name, or null
  const arm_arch_row *arch;
};

extern const arm_fpu_row arm_fpu_table[];
extern const unsigned arm_fpu_table_size;
extern const arm_arch_row arm_arch_table[];
extern const unsigned arm_arch_table_size;
extern const arm_cpu_row arm_cpu_table[];
extern const unsigned arm_cpu_table_size;
extern const unsigned char arm_all_fpu_features[];
extern const unsigned char arm_multilib_ignored_features[];

const arm_fpu_row *arm_parse_fpu_name(const char *name);
const arm_arch_row *arm_parse_arch_name(const char *optname, const char *value,
                                        bool complain);
const arm_cpu_row *arm_parse_cpu_name(const char *optname, const char *value,
                                      bool complain);
void arm_parse_option_features(sbitmap features, const arm_extension *list,
                               const char *row_name, const char *suffix);
void arm_apply_feature_suffix(sbitmap features, const arm_extension *list,
                              const char *row_name, const char *suffix);
void arm_initialize_features(sbitmap features, const unsigned char *list);
const char *arm_truncate_cpu_name(const char *name);
const char *arm_rewrite_selected_arch(const char *name);

// Spec functions: argument count and vector in, a text or null out.
const char *arm_rewrite_mcpu(int argc, const char **argv);
const char *arm_rewrite_march(int argc, const char **argv);
const char *arm_canon_arch_option(int argc, const char **argv);
const char *arm_canon_arch_multilib_option(int argc, const char **argv);
const char *arm_target_mode(int argc, const char **argv);
const char *arm_asm_auto_mfpu(int argc, const char **argv);
const char *arm_be8_option(int argc, const char **argv);
const char *arm_canon_arch_option_1(int argc, const char **argv,
                                    bool for_multilib);
