// The option table: row layout, flag and attribute bits, enumerated-argument
// tables and the option state record.  The rows, the enum tables, the state
// record's fields and its initial image are generated at build time from
// vexel/options.def (see vexel/optgen.py).
#pragma once

#include <cstdint>

#include "options-generated.h"

// Languages, by bit number of the flags word.
#define LANG_COUNT 14
#define LANG_ALL 0x3fffu
extern const char *const lang_names[LANG_COUNT];

// Flags word of a row.
#define FLAG_PARAMS 0x10000u
#define FLAG_WARNING 0x20000u
#define FLAG_OPTIMIZATION 0x40000u
#define FLAG_DRIVER 0x80000u
#define FLAG_TARGET 0x100000u
#define FLAG_COMMON 0x200000u
#define FLAG_JOINED 0x400000u
#define FLAG_SEPARATE 0x800000u
#define FLAG_UNDOCUMENTED 0x1000000u
#define FLAG_NO_RECORD 0x2000000u

// First attribute byte.
#define ATTR_DISABLED 0x01u
#define ATTR_SEPARATE_NARGS 0x06u
#define ATTR_SEPARATE_ALIAS 0x08u
#define ATTR_NEGATIVE_ALIAS 0x10u
#define ATTR_NO_DRIVER_ARG 0x20u
#define ATTR_REJECT_DRIVER 0x40u
#define ATTR_REJECT_NEGATIVE 0x80u
// Second attribute byte.
#define ATTR_MISSING_OK 0x01u
#define ATTR_UINTEGER 0x02u
#define ATTR_HOST_WIDE_INT 0x04u
#define ATTR_TOLOWER 0x08u
#define ATTR_BYTE_SIZE 0x10u

enum variable_kind : uint32_t {
  VAR_integer = 0,
  VAR_equal = 1,
  VAR_bit_clear = 2,
  VAR_bit_set = 3,
  VAR_size = 4,
  VAR_string = 5,
  VAR_enum = 6,
  VAR_deferred = 7
};

// Flags of an enumerated value.
#define ENUM_CANONICAL 0x1
#define ENUM_DRIVER_ONLY 0x2
#define ENUM_SET_SHIFT 2

// Every string of the option rows and the enum tables, each ended by a null
// byte, in one block: the rows keep 32-bit offsets into it, so the tables
// need no relocation at start-up and stay in read-only, shared pages.
extern const char option_strings[];
// The offset of a string a row does not have (read back as a null pointer,
// unlike "", which has an offset of its own).
#define OPTION_NO_STRING 0xffffffffu

inline const char *option_string_at(uint32_t offset) {
  return offset == OPTION_NO_STRING ? nullptr : option_strings + offset;
}

struct option_enum_value {
  uint32_t arg_at;  // OPTION_NO_STRING ends the list
  int value;
  int flags;

  const char *arg() const { return option_string_at(arg_at); }
};

// The values of every enum table, each list ended by its own end row.
extern const option_enum_value option_enum_values[];

// Every enum variable is an int, so the table needs no setter and getter
// pointers (which would need relocating, like string pointers).
struct option_enum_descriptor {
  uint32_t help_at;                  // help heading, or OPTION_NO_STRING
  uint32_t unrecognized_message_at;  // one %qs, or OPTION_NO_STRING
  uint32_t values_at;                // first value in option_enum_values
  int variable_size;

  const char *help() const { return option_string_at(help_at); }
  const char *unrecognized_message() const {
    return option_string_at(unrecognized_message_at);
  }
  const option_enum_value *values() const {
    return option_enum_values + values_at;
  }
  void set(void *variable, int value) const {
    *static_cast<int *>(variable) = value;
  }
  int get(const void *variable) const {
    return *static_cast<const int *>(variable);
  }
};

struct option_descriptor {
  uint32_t text_at;
  uint32_t help_at;
  uint32_t missing_argument_message_at;
  uint32_t warn_message_at;
  uint32_t alias_arg_at;
  uint32_t neg_alias_arg_at;
  unsigned short alias_target;
  unsigned short back_chain;
  unsigned char text_length;
  int neg_index;
  uint32_t flags;
  unsigned char attributes[2];
  unsigned short variable_offset;
  unsigned short enum_index;
  variable_kind kind;
  int64_t variable_value;
  int range_min;
  int range_max;

  // The row's strings; all but text may be null.
  const char *text() const { return option_strings + text_at; }
  const char *help() const { return option_string_at(help_at); }
  const char *missing_argument_message() const {
    return option_string_at(missing_argument_message_at);
  }
  const char *warn_message() const { return option_string_at(warn_message_at); }
  const char *alias_arg() const { return option_string_at(alias_arg_at); }
  const char *neg_alias_arg() const {
    return option_string_at(neg_alias_arg_at);
  }
  bool disabled() const { return attributes[0] & ATTR_DISABLED; }
  int separate_nargs() const { return (attributes[0] & ATTR_SEPARATE_NARGS) >> 1; }
  bool separate_alias() const { return attributes[0] & ATTR_SEPARATE_ALIAS; }
  bool negative_alias() const { return attributes[0] & ATTR_NEGATIVE_ALIAS; }
  bool no_driver_arg() const { return attributes[0] & ATTR_NO_DRIVER_ARG; }
  bool reject_driver() const { return attributes[0] & ATTR_REJECT_DRIVER; }
  bool reject_negative() const { return attributes[0] & ATTR_REJECT_NEGATIVE; }
  bool missing_ok() const { return attributes[1] & ATTR_MISSING_OK; }
  bool uinteger() const { return attributes[1] & ATTR_UINTEGER; }
  bool host_wide_int() const { return attributes[1] & ATTR_HOST_WIDE_INT; }
  bool tolower() const { return attributes[1] & ATTR_TOLOWER; }
  bool byte_size() const { return attributes[1] & ATTR_BYTE_SIZE; }
  bool joined() const { return flags & FLAG_JOINED; }
  bool separate() const { return flags & FLAG_SEPARATE; }
  bool has_variable() const { return variable_offset != 0xffff; }
};

extern const option_descriptor option_table[OPTION_ROW_COUNT];
extern const option_enum_descriptor option_enum_table[OPTION_ENUM_COUNT];
// Initial values of every option variable.
extern const option_state option_state_image;

// The target's defaults that init_options_struct applies.
#define ARM_DEFAULT_TARGET_FLAGS 0xa000
// Bit of the target-flags word that -mthumb sets and -marm clears.
#define ARM_MASK_THUMB 0x10
