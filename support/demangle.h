// Demangling of Itanium C++ ABI symbol names ("_Z..."), of the "_GLOBAL_"
// static constructor and destructor list names and, on request, of bare
// type manglings.  Failure is reported only through the result; a call
// allocates nothing on the heap except the string it returns.
#pragma once

#include <cstddef>

// Option bits; every entry point takes a set of them.  Other bits are
// accepted and ignored.
enum : int {
  DEMANGLE_PARAMETERS = 0x1,      // parameter types, clone suffixes, whole input
  DEMANGLE_JAVA_STYLE = 0x4,      // "." for "::", no "*", Java type names
  DEMANGLE_VERBOSE = 0x8,         // standard abbreviations in full
  DEMANGLE_TYPE_INPUT = 0x10,     // other input is a bare type
  DEMANGLE_RETURN_AFTER = 0x20,   // return type after the parameter list
  DEMANGLE_NO_RETURN = 0x40,      // no return type
  DEMANGLE_UNLIMITED = 0x40000,   // lift the input-length and nesting limits
};

// Longest input accepted without DEMANGLE_UNLIMITED.
constexpr size_t DEMANGLE_INPUT_LIMIT = 1024;
// Longest input accepted at all: the working storage of a call lives on the
// stack and is sized from the input, so even DEMANGLE_UNLIMITED keeps a bound.
constexpr size_t DEMANGLE_HARD_INPUT_LIMIT = 16384;
// Most characters one demangling may produce; a name whose text would grow
// beyond this (substitutions can double it at every level) is refused.
constexpr size_t DEMANGLE_OUTPUT_LIMIT = 256 * 1024;
// Most nested parse steps; deeper names are refused so that the recursive
// descent cannot exhaust the stack.
constexpr int DEMANGLE_PARSE_DEPTH_LIMIT = 1025;
// Parse steps allowed are 32 per input character plus 65536; re-reading
// text (nested trial readings) beyond that is refused.

enum demangle_comp_kind : unsigned char {
  comp_name,
  comp_scoped_name,
  comp_local_name,
  comp_typed_name,
  comp_template,
  comp_template_param,
  comp_function_param,
  comp_ctor,
  comp_dtor,
  comp_vtable,
  comp_vtt,
  comp_construction_vtable,
  comp_typeinfo,
  comp_typeinfo_name,
  comp_typeinfo_function,
  comp_nonvirtual_thunk,
  comp_virtual_thunk,
  comp_covariant_thunk,
  comp_java_class,
  comp_guard_variable,
  comp_tls_init,
  comp_tls_wrapper,
  comp_reference_temporary,
  comp_hidden_alias,
  comp_std_abbreviation,
  comp_restrict,
  comp_volatile,
  comp_const,
  comp_restrict_this,
  comp_volatile_this,
  comp_const_this,
  comp_ref_qualifier,
  comp_rvalue_ref_qualifier,
  comp_vendor_qualifier,
  comp_pointer,
  comp_reference,
  comp_rvalue_reference,
  comp_complex,
  comp_imaginary,
  comp_builtin_type,
  comp_vendor_type,
  comp_function_type,
  comp_array_type,
  comp_member_pointer,
  comp_vector_type,
  comp_parameter_list,
  comp_template_arg_list,
  comp_template_param_object,
  comp_init_list,
  comp_operator,
  comp_vendor_operator,
  comp_cast,
  comp_conversion,
  comp_nullary_expr,
  comp_unary_expr,
  comp_binary_expr,
  comp_binary_operands,
  comp_ternary_expr,
  comp_ternary_first,
  comp_ternary_rest,
  comp_literal,
  comp_negative_literal,
  comp_vendor_expr,
  comp_java_resource,
  comp_compound_name,
  comp_character,
  comp_number,
  comp_decltype,
  comp_global_ctors,
  comp_global_dtors,
  comp_lambda,
  comp_default_arg,
  comp_unnamed_type,
  comp_transaction_clone,
  comp_nontransaction_clone,
  comp_pack_expansion,
  comp_abi_tag,
  comp_transaction_safe,
  comp_clone,
  comp_noexcept,
  comp_throw_spec,
  comp_structured_binding,
  comp_module_name,
  comp_module_partition,
  comp_module_entity,
  comp_module_init,
  comp_template_head,
  comp_type_parm,
  comp_nontype_parm,
  comp_template_template_parm,
  comp_pack_parm,
  comp_extended_float,
};

struct demangle_builtin_row;
struct demangle_operator_row;

// One node of a parsed name.  Nodes live in the arena of one call and are
// never freed one by one.
struct demangle_component {
  demangle_comp_kind kind;
  unsigned char counting;  // visits of the printer's counting pass
  short printing;          // printings of this node in progress
  union {
    struct {
      demangle_component *left;
      demangle_component *right;
    } ops;
    struct {
      const char *text;
      int length;
    } name;
    struct {
      long value;
    } number;                 // template and function parameters, numbers
    struct {
      const demangle_builtin_row *row;
    } builtin;
    struct {
      const demangle_operator_row *row;
    } op;
    struct {
      demangle_component *name;
      int variant;
    } xtor;                   // constructors and destructors
    struct {
      demangle_component *name;
      int operands;
    } vendor_op;
    struct {
      demangle_component *params;
      int number;
    } lambda;
    struct {
      demangle_component *entity;
      int number;
    } default_arg;
    struct {
      int character;
    } character;
    struct {
      const demangle_builtin_row *row;
      short width;
      char suffix;
    } ext_float;
  } u;
};

// Receives the text in pieces: (text, length, sink argument).
typedef void (*demangle_sink)(const char *text, size_t length, void *arg);

// The readable text of MANGLED as a new NUL-terminated string (malloc; the
// caller frees it), or null when it cannot be demangled or the string could
// not be allocated.
char *demangle_to_string(const char *mangled, int options);
// Hands the text to SINK; 1 after success, 0 on failure (pieces already
// handed over are not taken back).
int demangle_with_callback(const char *mangled, int options, demangle_sink sink,
                           void *sink_arg);
// The two forms above with parameters, Java style and return-after (0x25).
char *demangle_java_style(const char *mangled);
int demangle_java_callback(const char *mangled, demangle_sink sink, void *sink_arg);

// Prints an already parsed tree into a new string.  A non-zero ESTIMATE makes
// the first allocation the smallest power of two >= 2 not below it.  Stores
// the allocated size in *ALLOCATED (1 when an allocation failed, 0 on any
// other failure) and returns the string or null.
char *demangle_print_to_string(int options, demangle_component *tree, int estimate,
                               size_t *allocated);

// 1 to 5 when MANGLED names a constructor (variants "C1" to "C5"), else 0.
int ctor_kind_of(const char *mangled);
// 1 for "D0", 2 for "D1", 3 for "D2", 4 for "D4", 5 for "D5", else 0.
int dtor_kind_of(const char *mangled);

// Turn a caller's component into a node of the given kind; 1 on success,
// 0 for a null component or name, or an argument out of range.
int demangle_fill_name(demangle_component *component, const char *text, int length);
int demangle_fill_vendor_operator(demangle_component *component, int operands,
                                  demangle_component *name);
int demangle_fill_ctor(demangle_component *component, int variant,
                       demangle_component *name);
int demangle_fill_dtor(demangle_component *component, int variant,
                       demangle_component *name);
