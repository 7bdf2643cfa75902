// The demangler as its callers meet it: names fed to the demangle_filter
// program one a line, with the option bits on its command line, and the
// text it writes back ("!" and the input for a name that fails).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_program.h"

namespace {

// A null expected text marks a name that must be refused. Since check turns it into "!" plus the
// input, no demangled text can be mistaken for it.
const char *const kFail = nullptr;

// The pointers are borrowed, so strings built at run time must outlive the call to check that uses
// them.
struct Case {
  const char *input;
  const char *text;  // kFail: the name must not demangle
};

std::vector<std::string> split_lines(const std::string &out) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final newline adds no empty line, but empty lines in the middle are kept: "a\n\nb\n" splits
  // into "a", "" and "b". An unterminated last line is kept too.
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Runs the filter over INPUTS with ARGS; one output line per input.
std::vector<std::string> run_filter(const std::vector<std::string> &args,
                                    const std::vector<std::string> &inputs) {
  std::vector<std::string> argv = {DEMANGLE_FILTER};
  argv.insert(argv.end(), args.begin(), args.end());
  testkit::RunOptions options;
  options.env["LC_ALL"] = "C";
  // The newline is the separator, so an input must not contain one, or the answers would no longer
  // line up with the inputs.
  for (const auto &in : inputs) options.stdin_data += in + "\n";
  testkit::RunResult r = testkit::run_program(argv, options);
  // These are EXPECT checks because the function returns a value, and the fatal ASSERT forms work
  // only in functions returning void. A crash in the child is reported here with its signal.
  EXPECT_TRUE(r.exited) << "signal " << r.term_signal << "\n" << r.err;
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  std::vector<std::string> lines = split_lines(r.out);
  EXPECT_EQ(inputs.size(), lines.size());
  // After a count mismatch has been recorded, padding or cutting the list lets callers index it by
  // input without running off the end.
  lines.resize(inputs.size());
  return lines;
}

// A table costs one run of the filter, however many names it has. The option set goes first on the
// command line, and extra carries switches such as --java.
void check(const std::string &option_set, const std::vector<Case> &cases,
           const std::vector<std::string> &extra = {}) {
  std::vector<std::string> inputs;
  for (const Case &c : cases) inputs.push_back(c.input);
  std::vector<std::string> args = {option_set};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<std::string> lines = run_filter(args, inputs);
  for (size_t i = 0; i < cases.size(); ++i) {
    // The filter echoes a refused name after "!", so for kFail the expected line is rebuilt from
    // the input.
    std::string want = cases[i].text ? cases[i].text : std::string("!") + cases[i].input;
    EXPECT_EQ(want, lines[i]) << "input " << cases[i].input << " options " << option_set;
  }
}

// Names and types, printed with parameters; the bit 0x2 changes nothing.
const std::vector<Case> kNamesAndTypes = {
    {"_Z1fPFivE", "f(int (*)())"},
    {"_Z1fRA4_c", "f(char (&) [4])"},
    {"_ZNK1A1fEv", "A::f() const"},
    {"_ZNO1A1fEv", "A::f() &&"},
    {"_Z1fIiEvT_", "void f<int>(int)"},
    {"_ZN1AIS_IiEEC1Ev", "A<A<int> >::A()"},
    {"_Z1fM1AFivE", "f(int (A::*)())"},
    {"_ZNSt6vectorIiSaIiEE9push_backERKi",
     "std::vector<int, std::allocator<int> >::push_back(int const&)"},
    {"_ZNKSs4sizeEv", "std::string::size() const"},
    {"_ZZ4mainE1x", "main::x"},
    {"_Z1fv.constprop.0", "f() [clone .constprop.0]"},
    {"_Z3fooILi5EEvv", "void foo<5>()"},
    {"_Z3fooILb1EEvv", "void foo<true>()"},
    {"_ZZ4mainENKUlvE_clEv", "main::{lambda()#1}::operator()() const"},
    {"_Z1fN12_GLOBAL__N_11AE", "f((anonymous namespace)::A)"},
    {"_ZTV1A", "vtable for A"},
    {"_ZThn8_N1B1fEv", "non-virtual thunk to B::f()"},
    {"_ZN1AcviEv", "A::operator int()"},
    {"_Z1fDn", "f(decltype(nullptr))"},
    // Trees the parser must build.
    {"_ZN1AC1Ev", "A::A()"},
    {"_ZN1AD0Ev", "A::~A()"},
    {"_ZNSsC1Ev", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::basic_string()"},
    {"_ZZ1fIiEvvE1x", "f<int>()::x"},
    {"_ZZ1fvEs", "f()::string literal"},
    {"_ZN12_GLOBAL__N_11fEv", "(anonymous namespace)::f()"},
    {"_Z1fDF16_", "f(_Float16)"},
    {"_Z1fDF32x", "f(_Float32x)"},
    {"_Z1fDF16b", "f(std::bfloat16_t)"},
    {"_Z1fIiiEvDpT_", "void f<int, int>((int)...)"},
    {"_Z1fv", "f()"},
    {"_Z1fi", "f(int)"},
};

// The same table runs under both option sets, which proves that the added bit leaves these texts
// alone.
TEST(DemangleNames, TablesOfNamesAndTypes) {
  check("0x1", kNamesAndTypes);
  check("0x3", kNamesAndTypes);
}

// Substitutions, templates, qualifiers and declarators, among them the
// published examples of the Itanium C++ ABI.
TEST(DemangleNames, SubstitutionsTemplatesAndDeclarators) {
  check("0x1", {
      {"_ZN1N1TIiiE2mfES0_IddE", "N::T<int, int>::mf(N::T<double, double>)"},
      {"_Z5firstI3DuoEvS0_", "void first<Duo>(Duo)"},
      // A local class used as a type is a substitution candidate.
      {"_Z1hZ1fvE1cS_", "h(f()::c, f()::c)"},
      {"_Z1hPZ1fvE1cS0_", "h(f()::c*, f()::c*)"},
      {"_Z5firstI3DuoEvT_", "void first<Duo>(Duo)"},
      {"_Z3fooIiFvdEiEvv", "void foo<int, void (double), int>()"},
      {"_ZZN1N1fEiE1p", "N::f(int)::p"},
      {"_ZZN1N1fEiEs", "N::f(int)::string literal"},
      {"_ZSt4swapIiEvRT_S1_", "void std::swap<int>(int&, int&)"},
      {"_ZN1AC1ERKS_", "A::A(A const&)"},
      {"_ZN1AD2Ev", "A::~A()"},
      {"_ZNK1AIiE1fIcEEvT_", "void A<int>::f<char>(char) const"},
      {"_Z1fSt6vectorIiSaIiEE", "f(std::vector<int, std::allocator<int> >)"},
      {"_Z1fSs", "f(std::string)"},
      {"_ZNSt8ios_base4InitC1Ev", "std::ios_base::Init::Init()"},
      {"_Z1fM1AKFvvE", "f(void (A::*)() const)"},
      {"_Z1fM1AFvvRE", "f(void (A::*)() &)"},
      {"_Z1fM1AFvvOE", "f(void (A::*)() &&)"},
      {"_Z1fPKFvvE", "f(void (*)() const)"},
      {"_Z1fPFPFivEvE", "f(int (*(*)())())"},
      {"_Z1fRA2_A3_i", "f(int (&) [2][3])"},
      {"_Z1fPA3_i", "f(int (*) [3])"},
      {"_Z1fA_i", "f(int [])"},
      {"_Z1fPVKi", "f(int const volatile*)"},
      {"_Z1fPrKi", "f(int const restrict*)"},
      {"_Z1fDv4_f", "f(float __vector(4))"},
      {"_Z1fCd", "f(double _Complex)"},
      {"_Z1fGd", "f(double _Imaginary)"},
      {"_Z1fU3fooi", "f(int foo)"},
      {"_Z1fu3foo", "f(foo)"},
      {"_Z1fPDoFvvE", "f(void (*)() noexcept)"},
      {"_Z1fPDOLb1EEFvvE", "f(void (*)() noexcept(true))"},
      {"_Z1fPDwiEFvvE", "f(void (*)() throw(int))"},
      {"_Z1fPDxFvvE", "f(void (*)() transaction_safe)"},
      {"_ZN1AcvT_IiEEv", "A::operator int<int>()"},
      {"_ZW3Foo1fv", "f@Foo()"},
      {"_ZW3FooWP3Bar1fv", "f@Foo:Bar()"},
      {"_ZDC1a1bE", "[a, b]"},
      {"_ZN1AUt_3fooE", "A::{unnamed type#1}::foo"},
  });
}

// An lvalue reference wins whenever one is involved: T = int& with T&& prints int&, and T = int&&
// with T& prints int& as well. Two rvalue references stay int&&. Printing "int& &&" would mean
// that the argument was substituted without collapsing.
TEST(DemangleNames, ReferenceCollapsingThroughTemplateParameters) {
  check("0x1", {
      {"_Z1fIRiEvOT_", "void f<int&>(int&)"},
      {"_Z1fIiEvOT_", "void f<int>(int&&)"},
      {"_Z1fIOiEvRT_", "void f<int&&>(int&)"},
      {"_Z1fIOiEvOT_", "void f<int&&>(int&&)"},
      {"_Z1fIRiEvRT_", "void f<int&>(int&)"},
  });
}

TEST(DemangleNames, LambdasAbiTagsAndPacks) {
  // Numbers in the text start at 1 while the encoding starts with an empty number: "UlvE_" is
  // lambda #1 and "UlvE0_" is #2. The placeholder auto:1 inside the braces stays as it is, even
  // where the call's own parameter is already known to be int. Packs are spread into the
  // surrounding list, so "IJidEE" prints as <int, double> and an empty pack leaves no stray
  // separator.
  check("0x1", {
      {"_ZZ1fvENKUliE_clEi", "f()::{lambda(int)#1}::operator()(int) const"},
      {"_ZZ1fvENKUlT_E_clIiEEDaS_", "auto f()::{lambda(auto:1)#1}::operator()<int>(int) const"},
      {"_ZZ1fiEd_NKUlvE_clEv", "f(int)::{default arg#1}::{lambda()#1}::operator()() const"},
      {"_ZZ4mainENKUlvE0_clEv", "main::{lambda()#2}::operator()() const"},
      {"_ZN1A1fB5cxx11Ev", "A::f[abi:cxx11]()"},
      {"_Z1fB3foov", "f[abi:foo]()"},
      {"_ZNKSt8ios_base7failureB5cxx114whatEv", "std::ios_base::failure[abi:cxx11]::what() const"},
      {"_Z1fIJidEEvDpT_", "void f<int, double>(int, double)"},
      {"_Z1fIJEEvDpT_", "void f<>()"},
      // A last list element that prints nothing leaves no ", " behind.
      {"_Z1fIiJEEvv", "void f<int>()"},
      {"_Z1fIJEEviDpT_", "void f<>(int)"},
      {"_ZN1AIJicEE1fIJdEEEvDpT_", "void A<int, char>::f<double>(double)"},
      // An empty pack between other elements takes no separator either.
      {"_Z1gIJEEviDpT_c", "void g<>(int, char)"},
      {"_Z1gIJEEvDpT_c", "void g<>(char)"},
      {"_Z1gIiJEcEvv", "void g<int, char>()"},
      // A parameter followed by a pack is two arguments, not a template
      // template parameter applied to the pack.
      {"_Z1fIiJclEEv1AIT_JDpT0_EE", "void f<int, char, long>(A<int, char, long>)"},
  });
  // Generic lambdas with a template head name their parameters by kind
  // and position; a pack parameter is followed by the rest of the head.
  check("0x11", {
      {"N1AUlT_E_E", "A::{lambda(auto:1)#1}"},
      {"N1AUlTyT_E_E", "A::{lambda<typename $T0>($T0)#1}"},
      {"N1AUlTyTniT_T0_E_E", "A::{lambda<typename $T0, int $N1>($T0, $N1)#1}"},
      {"N1AUlTpTyTyT0_E_E", "A::{lambda<typename... $T0, typename $T1>($T1)#1}"},
      {"N1AUlTtTyEvE_E", "A::{lambda<template<typename> class $TT0>()#1}"},
  });
}

TEST(DemangleNames, OperatorsAndLiterals) {
  // Integer literals carry the suffix of their type, as in 5u or 5ull, while types without one get
  // a cast, as in (char)65. A bool prints as a word for 0 and 1 but falls back to (bool)2 for
  // anything else. Floating values are shown as their raw hexadecimal digits in brackets and not
  // converted. The last name stops before the closing "E" and fails.
  check("0x1", {
      {"_ZN1AplERKS_", "A::operator+(A const&)"},
      {"_ZN1AnwEm", "A::operator new(unsigned long)"},
      {"_ZN1AdaEPv", "A::operator delete[](void*)"},
      {"_ZN1AclEv", "A::operator()()"},
      {"_ZN1AixEi", "A::operator[](int)"},
      {"_ZN1AssERKS_", "A::operator<=>(A const&)"},
      {"_ZN1AaSERKS_", "A::operator=(A const&)"},
      {"_ZN1AcoEv", "A::operator~()"},
      {"_Zli2_xPKc", "operator\"\" _x(char const*)"},
      {"_ZN1Av13fooEv", "A::operator foo()"},
      {"_Z1fILin5EEvv", "void f<-5>()"},
      {"_Z1fILj5EEvv", "void f<5u>()"},
      {"_Z1fILl5EEvv", "void f<5l>()"},
      {"_Z1fILm5EEvv", "void f<5ul>()"},
      {"_Z1fILx5EEvv", "void f<5ll>()"},
      {"_Z1fILy5EEvv", "void f<5ull>()"},
      {"_Z1fILc65EEvv", "void f<(char)65>()"},
      {"_Z1fILb0EEvv", "void f<false>()"},
      {"_Z1fILb2EEvv", "void f<(bool)2>()"},
      {"_Z1fILd3ff0000000000000EEvv", "void f<(double)[3ff0000000000000]>()"},
      {"_Z1fIL_Z1gvEEvv", "void f<g()>()"},
      {"_Z1fILDnEEvv", "void f<decltype(nullptr)>()"},
      {"_Z1fILi5E", kFail},
  });
}

TEST(DemangleNames, SpecialNames) {
  // The offsets in thunk names are read but not printed, so "Thn8_" and "Tv0_n24_" leave no number
  // behind. Temporaries count from 0, with "_" as #0 and "0_" as #1. In the Java resource the 7
  // counts the characters "_a$Sb$_", where "$S" becomes "/" and "$_" becomes ".". Clone suffixes
  // are printed separately, one bracket for each, but a lone "." after the name makes it fail.
  check("0x1", {
      {"_ZTI1A", "typeinfo for A"},
      {"_ZTS1A", "typeinfo name for A"},
      {"_ZTT1A", "VTT for A"},
      {"_ZTF1A", "typeinfo fn for A"},
      {"_ZTJ1A", "java Class for A"},
      {"_ZTv0_n24_N1B1fEv", "virtual thunk to B::f()"},
      {"_ZTcv0_n12_v0_n16_N1B1fEv", "covariant return thunk to B::f()"},
      {"_ZTC1D0_1B", "construction vtable for B-in-D"},
      {"_ZTH1x", "TLS init function for x"},
      {"_ZTW1x", "TLS wrapper function for x"},
      {"_ZTAXtl1AEE", "template parameter object for A{}"},
      {"_ZGVZ4mainE1x", "guard variable for main::x"},
      {"_ZGR1x_", "reference temporary #0 for x"},
      {"_ZGR1x0_", "reference temporary #1 for x"},
      {"_ZGA1fv", "hidden alias for f()"},
      {"_ZGTt1fv", "transaction clone for f()"},
      {"_ZGTn1fv", "non-transaction clone for f()"},
      {"_ZGIW3Foo", "initializer for module Foo"},
      {"_ZGr7_a$Sb$_", "java resource a/b."},
      {"_ZThn8_Thn8_N1B1fEv", "non-virtual thunk to non-virtual thunk to B::f()"},
      {"_Z1fv.isra.0", "f() [clone .isra.0]"},
      {"_Z1fv.part.0.isra.0", "f() [clone .part.0] [clone .isra.0]"},
      {"_Z1fv.cold", "f() [clone .cold]"},
      {"_Z1fv.", kFail},
      {"_ZTX1A", kFail},
      {"_ZGX1A", kFail},
  });
}

TEST(DemangleExpressions, ParsedForms) {
  // Parameter references are shifted: "fp_" is {parm#1}, "fp0_" is {parm#2}, and so "fpN_" is N +
  // 2. That is why 2147483646 is refused: the sum 2147483648 no longer fits a signed 32-bit int.
  // The form "fpT" stands for this. In the array-bound case the parameter T_ is replaced by its
  // argument, giving (int)+(1).
  check("0x1", {
      {"_Z1fIiEvDTszfp_E", "void f<int>(decltype (sizeof {parm#1}))"},
      {"_Z1fIiEvDTppfp_E", "void f<int>(decltype ({parm#1}++))"},
      {"_Z1fIiEvDTpp_fp_E", "void f<int>(decltype (++{parm#1}))"},
      {"_Z1fIiEvDTcvifp_E", "void f<int>(decltype ((int){parm#1}))"},
      {"_Z1fIiEvDTscifp_E", "void f<int>(decltype (static_cast<int>({parm#1})))"},
      {"_Z1fIiEvDTnw_iEE", "void f<int>(decltype (new int))"},
      {"_Z1fIiEvDTnw_ipiLi1EEE", "void f<int>(decltype (new int(1)))"},
      {"_Z1fIiEvDTnw_iilLi1EEE", "void f<int>(decltype (new int{1}))"},
      {"_Z1fIiEvDTdtfp_1xE", "void f<int>(decltype ({parm#1}.x))"},
      {"_Z1fIiEvDTsrNS_1AE1xE", "void f<int>(decltype (f::A::x))"},
      {"_Z1fIiEvDTilLi1ELi2EEE", "void f<int>(decltype ({1, 2}))"},
      {"_Z1fIiEvDTu3fooLi1EEE", "void f<int>(decltype (foo(1)))"},
      {"_Z1fIiEDTcl1gfp_EET_", "decltype (g({parm#1})) f<int>(int)"},
      {"_Z1fIiEvDTcvi_fp_fp0_EE", "void f<int>(decltype ((int)({parm#1}, {parm#2})))"},
      {"_Z1fIiEvDTfpTE", "void f<int>(decltype (this))"},
      {"_Z1fIiEvDTfp0_E", "void f<int>(decltype ({parm#2}))"},
      {"_Z1fIiEvDTtrE", "void f<int>(decltype (throw))"},
      {"_Z1fIiEvDTtwfp_E", "void f<int>(decltype (throw {parm#1}))"},
      {"_Z1fIiEvDTgsdlfp_E", "void f<int>(decltype (::delete {parm#1}))"},
      {"_Z1fIiEvAplT_Li1E_i", "void f<int>(int [(int)+(1)])"},
      // "fp" then "n", and "il" with fewer than two characters left, fail.
      {"_Z1fIiEvDTfpn1_E", kFail},
      {"_Z1fIiEvDTilE", kFail},
      {"_Z1fIiEvDTfp2147483646_E", kFail},
  });
}

TEST(DemangleExpressions, PrintedForms) {
  // Literal operands are put in parentheses, and a ">" expression gets an extra pair, so that it
  // cannot be read as the end of a template argument list. Pack sizes are worked out where the
  // pack is known: "sZT_" over two ints prints 2. Folds put the dots on the side they are encoded
  // for, "fl" giving (...+x) and "fr" giving (x+...). Designators chain without a repeated "=", as
  // in .a.b=(1).
  check("0x1", {
      {"_Z1fIiEvDTcl1gfp_EE", "void f<int>(decltype (g({parm#1})))"},
      {"_Z1fIiEvDTclL_Z1gvEEE", "void f<int>(decltype (g()))"},
      {"_Z1fIiEvDTixfp_Li0EE", "void f<int>(decltype ({parm#1}[0]))"},
      {"_Z1fIiEvDTgtfp_Li0EE", "void f<int>(decltype (({parm#1}>(0))))"},
      {"_Z1fIiEvDTqufp_Li1ELi2EE", "void f<int>(decltype ({parm#1}?(1) : (2)))"},
      {"_Z1fIiEvDTnaLi1E_iEE", "void f<int>(decltype (new (1) int))"},
      {"_Z1fIiEvDTadfp_E", "void f<int>(decltype (&{parm#1}))"},
      {"_Z1fIiEvDTstiE", "void f<int>(decltype (sizeof (int)))"},
      {"_Z1fIiEvDTdefp_E", "void f<int>(decltype (*{parm#1}))"},
      {"_Z1fIiEvDTadsrNS_1AE1gE", "void f<int>(decltype (&f::A::g))"},
      {"_Z1fIJiiEEvDTsZT_E", "void f<int, int>(decltype (2))"},
      {"_Z1fIJiEEvDTsPDpT_EE", "void f<int>(decltype (1))"},
      {"_Z1gIJidEEvDTflplfp_E", "void g<int, double>(decltype ((...+{parm#1})))"},
      {"_Z1gIJiEEvDTfrplfp_E", "void g<int>(decltype (({parm#1}+...)))"},
      {"_Z1gIJiEEvDTfLplLi1Efp_E", "void g<int>(decltype (((1)+...+{parm#1})))"},
      {"_Z1gIJiEEvDTfRplfp_Li1EE", "void g<int>(decltype (({parm#1}+...+(1))))"},
      {"_Z1fIiEvDTtlNS_1AEdi1xLi1EEE", "void f<int>(decltype (f::A{.x=(1)}))"},
      {"_Z1fIiEvDTtlA2_idxLi0ELi1EEE", "void f<int>(decltype (int [2]{[0]=(1)}))"},
      {"_Z1fIiEvDTtlA2_idXLi0ELi1ELi2EEE", "void f<int>(decltype (int [2]{[0 ... 1]=(2)}))"},
      {"_Z1fIiEvDTtlNS_1AEdi1adi1bLi1EEE", "void f<int>(decltype (f::A{.a.b=(1)}))"},
  });
}

// The newer reading of "sr" takes a prefix; when that makes the whole name
// fail, the older reading (qualifier as a type) is tried once.
TEST(DemangleExpressions, UnresolvedNamesRetryTheOlderReading) {
  // The first name closes its qualifier with an "E" of its own before "1x". The other two have no
  // such "E", so they depend on the second attempt. In the third the qualifier is a template
  // parameter, and it prints as the argument, int::x.
  check("0x1", {
      {"_Z1fIiEvDTsr1AE1xE", "void f<int>(decltype (A::x))"},
      {"_Z1fIiEvDTsr1A1xE", "void f<int>(decltype (A::x))"},
      {"_Z1fIiEvDTsrT_1xE", "void f<int>(decltype (int::x))"},
  });
}

TEST(DemangleEntry, ClassificationAndTrailingText) {
  // The keyed form needs "_GLOBAL_", one of "_", "." or "$", then "I" or "D", then "_" and a
  // nonempty rest. If the rest is itself a mangled name it is demangled, otherwise it is shown as
  // written. A missing separator, another letter or an empty rest makes the name fail.
  check("0x1", {
      {"_GLOBAL__I_foo", "global constructors keyed to foo"},
      {"_GLOBAL__D__Z1fv", "global destructors keyed to f()"},
      {"_GLOBAL_.I_foo", "global constructors keyed to foo"},
      {"_GLOBAL_$D_foo", "global destructors keyed to foo"},
      {"_GLOBAL__X_foo", kFail},
      {"_GLOBAL_I_foo", kFail},
      {"_GLOBAL__I_", kFail},
      {"i", kFail},
      {"_Z1fv", "f()"},
      {"_Z1fvX", kFail},
      {"", kFail},
      {"foo", kFail},
  });
  // Adding 0x10 lets an input without "_Z" be read as a type; under 0x1 alone "i" was refused
  // above. With 0x1 present the whole input must be used up, so "iX" fails.
  check("0x11", {{"i", "int"}, {"PKc", "char const*"}, {"St6vectorIiSaIiEE", "std::vector<int, std::allocator<int> >"}, {"iX", kFail}});
  // Without the 0x1 bit the unread "X" is tolerated and the type in front of it is printed.
  check("0x10", {{"iX", "int"}});
  // Dropping 0x1 also drops the parameter list and the trailing const, but the "()" inside the
  // lambda's own name remains.
  check("0x0", {{"_Z1fvX", "f"}, {"_ZNK1A1fEv", "A::f"}, {"_ZZ4mainENKUlvE_clEv", "main::{lambda()#1}::operator()"}});
}

TEST(DemangleEntry, OptionBits) {
  // The added 0x8 writes the library abbreviations out in full; the 0x1 line further down shows
  // the short forms of the same kind of name.
  check("0x9", {{"_ZNKSs4sizeEv", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::size() const"},
                {"_Z1fSo", "f(std::basic_ostream<char, std::char_traits<char> >)"}});
  check("0x1", {{"_Z1fSo", "f(std::ostream)"}, {"_Z1fSi", "f(std::istream)"}, {"_Z1fSd", "f(std::iostream)"}});
  // With 0x20 the return type moves behind the parameter list, with no space in between.
  check("0x21", {{"_Z1fIiEvT_", "f<int>(int)void"}});
  // With 0x40 the return type of the outer function disappears, while that of the function pointer
  // parameter stays, because it is part of the parameter's type.
  check("0x41", {{"_Z1fIiEvT_", "f<int>(int)"}, {"_Z1fPFivE", "f(int (*)())"}});
  // Java style: "." for "::", no "*", Java type names, JArray as an array,
  // "__U" escapes and a "$" after an identifier.
  check("0x5", {{"_ZN4java4lang6String6concatEPS1_", "java.lang.String.concat(java.lang.String)"},
                {"_Z1fP6JArrayIiE", "f(int[])"},
                {"_Z1fxbcw", "f(long, boolean, byte, char)"},
                {"_ZN3Foo10a__U41_bcdEv", "Foo.aAbcd()"},
                {"_ZN3Foo3bar$Ev", "Foo.bar()"}});
  // This is the same input as in the Java table, so the different type names come from the option
  // bit and not from the encoding.
  check("0x1", {{"_Z1fxbcw", "f(long long, bool, char, wchar_t)"}});
  // The filter's --java path takes no option bits, so the "0" merely fills the argument that check
  // requires.
  check("0", {{"_ZN4java4lang6Object4waitEx", "java.lang.Object.wait(long)"}}, {"--java"});
  // The backtrace's option set.
  check("0x400B", {{"_ZNKSs4sizeEv", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::size() const"}});
}

TEST(DemangleEntry, InvalidNames) {
  // The last two rows are accepted and show the limits of the refusals: a discriminator of one
  // digit follows a single underscore, and a longer one needs "__12_" in full. The number
  // 4294967296 is 2 to the power 32, one more than a 32-bit unsigned value can hold. In
  // "_Z1fIT_EvT_" the first template argument is T_, which refers to that same argument, so
  // looking it up would never end.
  check("0x1", {
      {"_Z", kFail},
      {"_Z1", kFail},
      {"_Z5abc", kFail},            // identifier runs past the end
      {"_ZN1A", kFail},             // nested name without "E"
      {"_ZS_", kFail},              // substitution before any was recorded
      {"_Z1fS0_", kFail},
      {"_Z1fDF32b", kFail},         // "b" only after width 16
      {"_Z1fT4294967296_", kFail},  // number overflow
      {"_Z1fSq", kFail},            // unknown abbreviation
      {"_Z1fk", kFail},             // empty built-in row
      {"_ZN1AD3Ev", kFail},         // no such destructor variant
      {"_ZN1AC6Ev", kFail},
      {"_ZZ4mainE1x__12", kFail},   // discriminator of 10 or more needs "_"
      {"_ZUtn_", kFail},
      {"_Z1fILi1", kFail},          // literal without "E"
      {"_ZN1AqqEv", kFail},         // unknown operator
      {"_Z1fIT_EvT_", kFail},       // a parameter that stands for itself
      {"_ZZ4mainE1x_0", "main::x"},
      {"_ZZ4mainE1x__12_", "main::x"},
  });
}

// The identifier's length and the number of digits that state it depend on each other, so digit
// counts are tried until both agree. For 1024, four digits leave 1018, which does have four
// digits. Some totals have no solution and return "": 13 would need an identifier of 10 with one
// digit or of 9 with two.
std::string source_name_of_length(size_t total) {
  // "_Z" + digits + identifier, TOTAL characters in all.
  for (size_t digits = 1; digits < 6; ++digits) {
    size_t n = total - 2 - digits;
    if (std::to_string(n).size() == digits) return "_Z" + std::to_string(n) + std::string(n, 'x');
  }
  return "";
}

TEST(DemangleEntry, InputLengthLimits) {
  std::string ok = source_name_of_length(1024);
  std::string too_long = source_name_of_length(1025);
  // The sizes are checked first, since an empty string from the helper would make the limit tests
  // below meaningless.
  ASSERT_EQ(1024u, ok.size());
  ASSERT_EQ(1025u, too_long.size());
  // Both names begin with "_Z" and four digits, so cutting six characters leaves the bare
  // identifier that is expected as output.
  std::string id_ok = ok.substr(6), id_long = too_long.substr(6);
  // The limit is inclusive: 1024 characters pass, and one more is refused.
  check("0x1", {{ok.c_str(), id_ok.c_str()}, {too_long.c_str(), kFail}});
  // The bit 0x40000 lifts the length limit, so the name refused just above now demangles.
  check("0x40001", {{too_long.c_str(), id_long.c_str()}});
  // Even without the limit the working storage stays bounded.
  std::string huge = source_name_of_length(16385);
  // At 16385 characters the name fails even with that bit set.
  check("0x40001", {{huge.c_str(), kFail}});
}

// A substitution's sequence id in base 36.
std::string seq_id(int n) {
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string id;
  // The loop body runs before the test, so 0 gives "0" and not an empty string. Digits go in at
  // the front because the lowest comes out first: 35 gives "Z" and 36 gives "10".
  do {
    id.insert(id.begin(), digits[n % 36]);
    n /= 36;
  } while (n);
  return id;
}

// Hostile names of a few kilobytes fail quickly: no stack overflow, no
// exponential output, no sanitizer finding in the child.
TEST(DemangleEntry, HostileNamesAreRefused) {
  std::vector<std::string> names;
  // Sixteen thousand nested pointers, which a parser or printer that recursed without a bound
  // would follow one stack frame at a time. The array, pack, name and expression inputs below do
  // the same through other productions.
  names.push_back("_Z1f" + std::string(16000, 'P') + "i");
  std::string nested_arrays = "_Z1f";
  for (int i = 0; i < 3000; ++i) nested_arrays += "A1_";
  names.push_back(nested_arrays + "i");
  std::string nested_packs = "_Z1f";
  for (int i = 0; i < 4000; ++i) nested_packs += "IJ";
  // Each "IJ" opens two lists, so 4000 of them need 8000 closing letters. The nesting is properly
  // closed, and the name is refused for its depth alone.
  names.push_back(nested_packs + std::string(8000, 'E') + "v");
  std::string nested_names = "_Z1f";
  for (int i = 0; i < 3000; ++i) nested_names += "N1a";
  // A single "E" closes one of the 3000 nested names, so the parser has to unwind from a failure
  // deep inside.
  names.push_back(nested_names + "E");
  std::string nested_exprs = "_Z1fIiEvDT";
  for (int i = 0; i < 5000; ++i) nested_exprs += "ps";
  names.push_back(nested_exprs + "fp_E");
  // Every level is a function type over two copies of the one before, so
  // the text would double 60 times.
  std::string doubling = "_Z1fPi";
  for (int i = 0; i < 60; ++i) {
    // "S_" is the first recorded type, int*, and "S0_" the second, so level i refers to the number
    // i - 1 in base 36. Level 37, for example, uses "S10_". The finished name is just 590
    // characters long, so the length limit cannot be what stops it.
    std::string id = i == 0 ? "S_" : "S" + seq_id(i - 1) + "_";
    doubling += "Fv" + id + id + "E";
  }
  names.push_back(doubling);
  // Nested trial readings of a conversion operator's template arguments
  // would read the text again at every level.
  std::string trials = "_ZN1Acv";
  for (int i = 0; i < 300; ++i) trials += "T_I";
  names.push_back(trials + "i" + std::string(300, 'E') + "IiEEv");
  // The first set keeps the input length limit, and the other two lift it, so the limits on depth
  // and output have to hold by themselves. run_filter also checks that the child exits normally
  // with nothing on its error stream.
  for (const char *options : {"0x1", "0x40001", "0x4000B"}) {
    std::vector<std::string> lines = run_filter({options}, names);
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ("!" + names[i], lines[i]) << "name " << i << " options " << options;
  }
  // Below the limits the same shapes demangle.
  std::string deep_ok = "_Z1f" + std::string(500, 'P') + "i";
  // At 505 characters and 500 levels this name stays within the limits, which shows that the
  // refusals above are not a ban on nested pointers.
  std::vector<std::string> lines = run_filter({"0x1"}, {deep_ok});
  EXPECT_EQ("f(int" + std::string(500, '*') + ")", lines[0]);
}

TEST(DemangleEntry, LongOutputReachesTheSinkInPiecesOf255) {
  std::string name = "_Z600" + std::string(600, 'y');
  std::vector<std::string> lines = run_filter({"0x1", "--pieces"}, {name, "_Z1fv"});
  // 600 characters leave as 255 + 255 + 90. The filter writes the piece lengths, a tab and then
  // the joined text, so both the split and the content are checked.
  EXPECT_EQ("255,255,90\t" + std::string(600, 'y'), lines[0]);
  EXPECT_EQ("3\tf()", lines[1]);
  // A full buffer is handed over only when one more character comes.
  std::string exact = "_Z255" + std::string(255, 'z');
  std::string one_more = "_Z256" + std::string(256, 'z');
  lines = run_filter({"0x1", "--pieces"}, {exact, one_more});
  // Exactly 255 characters arrive as one piece, with no empty piece after it; the 256th character
  // starts a second piece of length 1.
  EXPECT_EQ("255\t" + std::string(255, 'z'), lines[0]);
  EXPECT_EQ("255,1\t" + std::string(256, 'z'), lines[1]);
}

TEST(DemangleEntry, ConstructorAndDestructorKinds) {
  std::vector<std::string> inputs = {"_ZN1AC1Ev", "_ZN1AC2Ev", "_ZN1AC5Ev", "_ZN1AD0Ev",
                                     "_ZN1AD1Ev", "_ZN1AD2Ev", "_ZN1AD4Ev", "_ZN1AD5Ev",
                                     "_ZN1A1fEv", "_ZN1AIiEC2Ev", "_ZZ1fvEN1AC1Ev",
                                     "_ZNK1AD1Ev", "garbage", "_ZN1AC2EvTRAILING"};
  // The pairs are constructor kind, then destructor kind, and 0 means the name is not of that
  // sort. Constructor kinds equal the encoded digit, but destructor kinds are shifted at the
  // start: D0, D1 and D2 give 1, 2 and 3, while D4 and D5 give 4 and 5. A class local to a
  // function and a const qualifier are seen through, and trailing text does not spoil the answer,
  // as the last input shows.
  std::vector<std::string> want = {"1 0", "2 0", "5 0", "0 1", "0 2", "0 3", "0 4", "0 5",
                                   "0 0", "2 0", "1 0", "0 2", "0 0", "2 0"};
  // No option set is passed, because the filter's --xtor path does not use one.
  std::vector<std::string> lines = run_filter({"--xtor"}, inputs);
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(want[i], lines[i]) << inputs[i];
}

}  // namespace
