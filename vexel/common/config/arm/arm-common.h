// ARM target: architecture, CPU and FPU tables, the parsing of -march=,
// -mcpu= and -mfpu= values, and the spec functions that canonicalise them.
#pragma once

#include <cstdint>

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

// The tables' names, feature lists, extension lists and CPU aliases sit in
// blocks of their own and the rows keep 32-bit offsets into them, so the
// tables need no relocation at start-up and stay in read-only, shared pages.
extern const char arm_table_strings[];           // names, each null-ended
extern const unsigned char arm_feature_lists[];  // lists, each ended by 0
// The offset of a name or list that is not there.
#define ARM_NONE 0xffffffffu

inline const char *arm_name_at(uint32_t offset) {
  return offset == ARM_NONE ? nullptr : arm_table_strings + offset;
}

struct arm_extension {
  uint32_t name_at;  // ARM_NONE ends a list
  bool remove;
  bool alias;
  uint32_t features_at;

  const char *name() const { return arm_name_at(name_at); }
  // Feature numbers ended by 0.
  const unsigned char *features() const {
    return arm_feature_lists + features_at;
  }
};

// Every extension list, each ended by its own end row.
extern const arm_extension arm_extension_lists[];

struct arm_fpu_row {
  uint32_t name_at;
  uint32_t features_at;

  const char *name() const { return arm_table_strings + name_at; }
  const unsigned char *features() const {
    return arm_feature_lists + features_at;
  }
};

// What an architecture's row and a processor's have in common.
struct arm_named_row {
  uint32_t name_at;
  uint32_t extensions_at;
  uint32_t features_at;

  const char *name() const { return arm_table_strings + name_at; }
  // Ended by a null name, or null.
  const arm_extension *extensions() const {
    return extensions_at == ARM_NONE ? nullptr
                                     : arm_extension_lists + extensions_at;
  }
  const unsigned char *features() const {
    return arm_feature_lists + features_at;
  }
};

struct arm_arch_row : arm_named_row {};

struct arm_cpu_alias {
  uint32_t name_at;  // ARM_NONE ends a list
  bool visible;

  const char *name() const { return arm_name_at(name_at); }
};

// Every alias list, each ended by its own end row.
extern const arm_cpu_alias arm_cpu_alias_lists[];

extern const arm_fpu_row arm_fpu_table[];
extern const unsigned arm_fpu_table_size;
extern const arm_arch_row arm_arch_table[];
extern const unsigned arm_arch_table_size;

struct arm_cpu_row : arm_named_row {
  uint32_t aliases_at;
  uint32_t arch_index;  // row of arm_arch_table

  // Ended by a null name, or null.
  const arm_cpu_alias *aliases() const {
    return aliases_at == ARM_NONE ? nullptr : arm_cpu_alias_lists + aliases_at;
  }
  const arm_arch_row *arch() const { return &arm_arch_table[arch_index]; }
};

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
