// Named specs, the built-in spec texts, the link command and the compiler
// table.
#include "vexel/vexel-specs.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic-core.h"
#include "vexel/vexel-spec-expand.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Start-up texts.  A newline or tab inside a text separates the commands
// or the words of a command list.

const char asm_text[] =
    "%{mbig-endian:-EB} %{mlittle-endian:-EL} %(asm_cpu_spec) %{mapcs-*:-mapcs-%*} "
    "%(subtarget_asm_float_spec) %{mthumb-interwork:-mthumb-interwork} %{mfloat-abi=*} "
    "%{!mfpu=auto: %{mfpu=*}} %(subtarget_extra_asm_spec)";

// Alternatives split by ; are tried left to right and the first that holds wins, so the DWARF
// tests must run from high to low. With version 4, gt(4) fails and gt(3) holds, giving --gdwarf-4;
// version 2 or lower falls through to --gdwarf2. The debug-level test wraps them all, so -g0 adds
// no format option.
const char asm_debug_text[] =
    "%{g*:%{%:debug-level-gt(0):%{%:dwarf-version-gt(4):--gdwarf-5;%:dwarf-version-gt(3):--gdwarf-4;%:dwarf-version-gt(2):--gdwarf-3;:--gdwarf2}}} "
    "%{ffile-prefix-map=*:--debug-prefix-map %*} %{fdebug-prefix-map=*:--debug-prefix-map "
    "%*}";

const char asm_debug_option_text[] =
    "";

// The newline splits this into two commands that work on the same object file. The extract step
// has to come first, because the strip step removes the very sections that the first one copies
// into the .dwo file.
const char asm_final_text[] =
    "%{gsplit-dwarf: \n       objcopy --extract-dwo \t %{c:%{o*:%*}%{!o*:%w%b%O}}%{!c:%U%O} "
    "\t %b.dwo \n       objcopy --strip-dwo \t %{c:%{o*:%*}%{!o*:%w%b%O}}%{!c:%U%O} "
    "    }";

// The tail settles the object name. With -c it is the user's -o, or else the input's base name
// plus the object suffix; without -c the object is an intermediate on the way to the link and gets
// a generated name instead.
const char asm_options_text[] =
    "%{-target-help:%:print-asm-header()} %{v} %{w:-W} %{I*} %(asm_debug_option) "
    "%{gz|gz=zlib:--compress-debug-sections=zlib} %{gz=none:--compress-debug-sections=none} "
    "%{gz=zlib-olvat:}%a %Y %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}";

// Meant to be appended straight after a compiler command: its -o and the closing pipe belong to
// that compiler, and the text after the newline starts the assembler. A row that put further
// compiler options behind it would hand them to the assembler. With -S it adds nothing, since the
// assembly is then the result.
const char invoke_as_text[] =
    "%{!fwpa*:   %{fcompare-debug=*|fdump-final-insns=*:%:compare-debug-dump-opt()} "
    "  %{!S:-o %|.s |\n as %(asm_options) %m.s %A }  }";

const char cpp_text[] =
    "%(subtarget_cpp_spec)";

// Holds cpp_unique_options plus the switches that a preprocessor shares with the compiler proper
// (-m, -f, -g, -O, -W, -std). Rows that preprocess and compile in one command use
// cpp_unique_options with vexcomp_options instead; combining this text with vexcomp_options there
// would pass the shared switches twice.
const char cpp_options_text[] =
    "%(cpp_unique_options) %1 %{m*} %{std*&ansi&trigraphs} %{W*&pedantic*} "
    "%{w} %{f*} %{g*:%{%:debug-level-gt(0):%{g*} %{!fno-working-directory:-fworking-directory}}} "
    "%{O*} %{undef} %{save-temps*:-fpch-preprocess}";

// The three dump switches are dropped first and dumps() then supplies the values for this command,
// so a stale value from the command line does not appear beside the computed one.
const char cpp_debug_options_text[] =
    "%<dumpdir %<dumpbase %<dumpbase-ext %{d*} %:dumps()";

// For -MD and -MMD the dependency file takes its name from -o when given, with the suffix swapped:
// -o out/x.o gives out/x.d. Without -o it is the input's base name plus .d. The nested negations
// add -MQ with the -o name when the user named no target by -MT or -MQ and is not just
// preprocessing, so that the rule names the real object.
const char cpp_unique_options_text[] =
    "%{!Q:-quiet} %{nostdinc*} %{C} %{CC} %{v} %@{I*&F*} %{P} %I %{MD:-MD "
    "%{!o:%b.d}%{o*:%.d%*}} %{MMD:-MMD %{!o:%b.d}%{o*:%.d%*}} %{M} %{MM} "
    "%{MF*} %{MG} %{MP} %{MQ*} %{MT*} %{Mmodules} %{Mno-modules} %{!E:%{!M:%{!MM:%{!MT:%{!MQ:%{MD|MMD:%{o*:-MQ "
    "%*}}}}}}} %{remap} %{%:debug-level-gt(2):-dD} %{!iplugindir*:%{fplugin*:%:find-plugindir()}} "
    "%{H} %C %{D*&U*&A*} %{i*} %Z %i %{E|M|MM:%W{o*}}";

const char trad_capable_cpp_text[] =
    "vexcomp -E %{traditional|traditional-cpp:-traditional-cpp}";

// The part after ;: applies to Android targets. It adds -mbionic unless another C library was
// named, and -fPIC unless one of -fpic, -fPIC, -fno-pic or -fno-PIC was given, so an explicit
// choice by the user stands.
const char vexcomp_text[] =
    "%{!mandroid|tno-android-cc:%{profile:-p} %{%:sanitize(address):-funwind-tables} "
    ";:%{profile:-p} %{%:sanitize(address):-funwind-tables} %{!molvatlibc:%{!muclibc:%{!mbionic: "
    "-mbionic}}} %{!fno-pic:%{!fno-PIC:%{!fpic:%{!fPIC: -fPIC}}}}}";

// An -o appears here for -S or for -fsyntax-only. In a normal compile to an object the -o comes
// from invoke_as, or from the header rows themselves, so adding one here for that case would give
// the compiler two outputs. The %e part turns -pg with -fomit-frame-pointer into an error instead
// of a command.
const char vexcomp_options_text[] =
    "%{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}} "
    "%{!iplugindir*:%{fplugin*:%:find-plugindir()}} %1 %{!Q:-quiet} %(cpp_debug_options) "
    "%{m*} %{aux-info*} %{g*} %{O*} %{W*&pedantic*} %{w} %{std*&ansi&trigraphs} "
    "%{v:-version} %{pg:-p} %{p} %{f*} %{undef} %{Qn:-fno-ident} %{Qy:} %{-help:--help} "
    "%{-target-help:--target-help} %{-version:--version} %{-help=*:--help=%*} "
    "%{!fsyntax-only:%{S:%W{o*}%{!o*:-o %w%b.s}}} %{fsyntax-only:-o %j} %{-param*} "
    "%{coverage:-fprofile-arcs -ftest-coverage} %{fprofile-arcs|fprofile-generate*|coverage: "
    "  %{!fprofile-update=single:     %{pthread:-fprofile-update=prefer-atomic}}}";

// Other targets take the empty first alternative. On Android, exceptions and RTTI are switched off
// unless the user mentioned the matching option in either form; with -fexceptions, for instance,
// just -fno-rtti is added.
const char vexcompxx_text[] =
    "%{!mandroid|tno-android-cc:;:%{!fexceptions:%{!fno-exceptions: -fno-exceptions}} "
    "%{!frtti:%{!fno-rtti: -fno-rtti}}}";

// The runtime and C libraries can refer to each other. A static link puts both in a group so that
// the linker rescans them until nothing new resolves; other links repeat %G after %L, giving the
// order %G %L %G. With -nolibc the %L in the middle drops out.
const char link_vexel_c_sequence_text[] =
    "%{static|static-pie:--start-group} %G %{!nolibc:%L}    %{static|static-pie:--end-group}%{!static:%{!static-pie:%G}}";

const char link_ssp_text[] =
    "-lssp_nonshared";

// Counterpart of startfile_text: crtendS.o is chosen under the same test, shared or not -no-pie,
// as crtbeginS.o there, and crtn.o closes what crti.o opened. A change to the condition in one
// text needs the same change in the other, or the begin and end objects no longer match.
const char endfile_text[] =
    "%{Ofast|ffast-math|funsafe-math-optimizations:%{!shared:crtfastmath.o%s}} "
    "%{!mandroid|tno-android-ld:%{!static:%{fvtable-verify=none:%s;      "
    "fvtable-verify=preinit:vtv_end_preinit.o%s;      fvtable-verify=std:vtv_end.o%s}} "
    "   %{shared|!no-pie:crtendS.o%s;      :crtend.o%s} crtn.o%s ;:%{shared: "
    "crtend_so%O%s;: crtend_android%O%s}}";

// The two long halves are for non-Android and Android targets; the Android half also adds
// -Bsymbolic to shared links. The dynamic linker path comes from nested else branches, ending in a
// name built from pieces: with no C library option, -mbig-endian and -mfloat-abi=hard give
// /lib/ld-musl-armebhf.so.1. load_builtin_specs puts more options in front of this text, and the
// leading space separates them.
const char link_text[] =
    " %{mcpu=arm8|mcpu=arm810|mcpu=strongarm*|march=armv4|mcpu=fa526|mcpu=fa626:--fix-v4bx}%{!r:%{!mbe32:%:be8_linkopt(%{mlittle-endian:little}\t\t\t "
    "      %{mbig-endian:big}\t\t\t       %{mbe8:be8}\t\t\t       %{march=*:arch "
    "%*})}}%{!mandroid|tno-android-ld:%{h*}    %{static:-Bstatic}    %{shared:-shared} "
    "   %{symbolic:-Bsymbolic}    %{!static:      %{rdynamic:-export-dynamic} "
    "     %{!shared:-dynamic-linker %{molvatlibc:%{mfloat-abi=hard:/lib/ld-linux-armhf.so.3} "
    "    %{mfloat-abi=soft*:/lib/ld-linux.so.3}     %{!mfloat-abi=*:/lib/ld-linux.so.3};:%{muclibc:/lib/ld-uClibc.so.0;:%{mbionic:/system/bin/linker;:/lib/ld-musl-arm%{mbig-endian:eb}%{mfloat-abi=hard:hf}%{mfdpic:-fdpic}.so.1}}}}} "
    "   -X    --as-needed    %{mbig-endian:-EB} %{mlittle-endian:-EL} -m "
    "armelf_linux_eabi;:%{h*}    %{static:-Bstatic}    %{shared:-shared} "
    "   %{symbolic:-Bsymbolic}    %{!static:      %{rdynamic:-export-dynamic} "
    "     %{!shared:-dynamic-linker %{molvatlibc:%{mfloat-abi=hard:/lib/ld-linux-armhf.so.3} "
    "    %{mfloat-abi=soft*:/lib/ld-linux.so.3}     %{!mfloat-abi=*:/lib/ld-linux.so.3};:%{muclibc:/lib/ld-uClibc.so.0;:%{mbionic:/system/bin/linker;:/lib/ld-musl-arm%{mbig-endian:eb}%{mfloat-abi=hard:hf}%{mfdpic:-fdpic}.so.1}}}}} "
    "   -X    --as-needed    %{mbig-endian:-EB} %{mlittle-endian:-EL} -m "
    "armelf_linux_eabi %{shared: -Bsymbolic}}";

// The Android half has no -lpthread, as bionic keeps the thread functions in libc, and adds -ldl
// for links that are not static. In both halves a shared link takes plain -lc even with -profile.
const char lib_text[] =
    "%{!mandroid|tno-android-ld:%{pthread:-lpthread} %{shared:-lc}    %{!shared:%{profile:-lc_p}%{!profile:-lc}};:%{shared:-lc} "
    "   %{!shared:%{profile:-lc_p}%{!profile:-lc}} %{!static: -ldl}}";

const char link_yomp_text[] =
    "";

// This word is a pattern as well as a library. load_builtin_specs looks for it at the start of the
// text or after a space and replaces it with the static-or-shared choice, so a different spelling
// here would reach the linker unchanged.
const char libvexel_text[] =
    "-lvexel";

const char startfile_text[] =
    "%{!mandroid|tno-android-ld:%{shared:;      pg|p|profile:%{static-pie:grcrt1.o%s;:gcrt1.o%s}; "
    "     static|static-pie:%{!no-pie:rcrt1.o%s;:crt1.o%s};      !no-pie:Scrt1.o%s; "
    "     :crt1.o%s} crti.o%s    %{shared|!no-pie:crtbeginS.o%s;      static:crtbeginT.o%s; "
    "     :crtbegin.o%s}    %{fvtable-verify=none:%s;      fvtable-verify=preinit:vtv_start_preinit.o%s; "
    "     fvtable-verify=std:vtv_start.o%s} ;:%{shared: crtbegin_so%O%s;: "
    " %{static: crtbegin_static%O%s;: crtbegin_dynamic%O%s}}}";

const char cross_compile_text[] =
    "0";

const char multilib_extra_text[] =
    "";

const char multilib_options_text[] =
    "";

const char linker_text[] =
    "linkgather";

const char linker_plugin_file_text[] =
    "";

const char lto_wrapper_text[] =
    "";

const char lto_vexel_text[] =
    "";

const char post_link_text[] =
    "";

const char link_libvexel_text[] =
    "%D";

const char md_exec_prefix_text[] =
    "";

const char md_startfile_prefix_text[] =
    "";

const char md_startfile_prefix_1_text[] =
    "";

const char startfile_prefix_spec_text[] =
    "";

const char sysroot_spec_text[] =
    "--sysroot=%R";

const char sysroot_suffix_spec_text[] =
    "";

const char sysroot_hdrs_suffix_spec_text[] =
    "";

const char self_spec_text[] =
    "";

const char subtarget_cpp_spec_text[] =
    "%{posix:-D_POSIX_SOURCE} %{pthread:-D_REENTRANT}";

// The architecture choice passes on one of its alternatives: a generic-* cpu first, then -march,
// then -mcpu. So -mcpu=generic-armv7-a hands armv7-a to rewrite_march, and giving both -march and
// an ordinary -mcpu sends just the -march value. The literal -mfpu=auto is removed and
// asm_auto_mfpu works out the option in its place.
const char asm_cpu_spec_text[] =
    " %{mfpu=auto:%<mfpu=auto %:asm_auto_mfpu(%{march=*: arch %*})} %{mcpu=generic-*:-march=%:rewrite_march(%{mcpu=generic-*:%*}); "
    "  march=*:-march=%:rewrite_march(%{march=*:%*});   mcpu=*:-mcpu=%:rewrite_mcpu(%{mcpu=*:%*}) "
    "}";

// The list of processors that get --fix-v4bx is the same as the one at the head of link_text. Keep
// the two in step, because the assembler marks the BX instructions that the linker then rewrites.
const char subtarget_extra_asm_spec_text[] =
    "%{mabi=apcs-olvat|mabi=atpcs:-meabi=olvat;:-meabi=5} %{mcpu=arm8|mcpu=arm810|mcpu=strongarm*|march=armv4|mcpu=fa526|mcpu=fa626:--fix-v4bx}";

const char subtarget_asm_float_spec_text[] =
    "%{mapcs-float:-mfloat}";

// The outer tests make the whole text vanish for -c, -S, -E, -M, -MM and -fsyntax-only. Word order
// is what the linker sees, so start files (%S) precede the inputs (%o), the libraries follow them
// and the end files (%E) close the list. The last newline makes post_link a command of its own.
// Sanitizer runtimes are wrapped in --push-state --no-as-needed and --pop-state so that they stay
// linked even if nothing refers to them yet, without changing the setting for later libraries.
const char builtin_link_command_text[] =
    "%{!fsyntax-only:%{!c:%{!M:%{!MM:%{!E:%{!S:    %(linker) %{!fno-use-linker-plugin:%{!fno-lto: "
    "    -plugin %(linker_plugin_file)     -plugin-opt=%(lto_wrapper)    "
    " -plugin-opt=-fresolution=%u.res         %{flinker-output=*:-plugin-opt=-linker-output-known} "
    "    %{!nostdlib:%{!nodefaultlibs:%:pass-through-libs(%(link_vexel_c_sequence))}} "
    "    }}%{flto|flto=*:%<fcompare-debug*}     %{flto} %{fno-lto} %{flto=*} "
    "%l %{shared|r:;!no-pie:-pie %{static|static-pie:--no-dynamic-linker "
    "-z text -Bstatic}} %{fuse-ld=*:-fuse-ld=%*}  %{gz|gz=zlib:--compress-debug-sections=zlib} "
    "%{gz=none:--compress-debug-sections=none} %{gz=zstd:--compress-debug-sections=zstd} "
    "%{gz=zlib-olvat:}-z relro -z now %X %{o*} %{e*} %{N} %{n} %{r}    %{s} "
    "%{t} %{u*} %{z} %{Z} %{!nostdlib:%{!r:%{!nostartfiles:%S}}}     %{static|no-pie|static-pie:} "
    "%@{L*} %(mfwrap) %(link_libvexel) %{fvtable-verify=none:} %{fvtable-verify=std: "
    "  %e-fvtable-verify=std is not supported in this configuration} %{fvtable-verify=preinit: "
    "  %e-fvtable-verify=preinit is not supported in this configuration} "
    "%{!nostdlib:%{!r:%{!nodefaultlibs:%{%:sanitize(address):%{!shared:libasan_preinit%O%s} "
    "%{static-libasan:%{!shared:-Bstatic --whole-archive -lasan --no-whole-archive "
    "-Bdynamic}}%{!static-libasan:--push-state --no-as-needed -lasan --pop-state}} "
    "    %{%:sanitize(hwaddress):%{!shared:libhwasan_preinit%O%s} %{static-libhwasan:%{!shared:-Bstatic "
    "--whole-archive -lhwasan --no-whole-archive -Bdynamic}}%{!static-libhwasan:--push-state "
    "--no-as-needed -lhwasan --pop-state}}     %{%:sanitize(thread):%{!shared:libtsan_preinit%O%s} "
    "%{static-libtsan:%{!shared:-Bstatic --whole-archive -ltsan --no-whole-archive "
    "-Bdynamic}}%{!static-libtsan:--push-state --no-as-needed -ltsan --pop-state}} "
    "    %{%:sanitize(leak):%{!shared:liblsan_preinit%O%s} %{static-liblsan:%{!shared:-Bstatic "
    "--whole-archive -llsan --no-whole-archive -Bdynamic}}%{!static-liblsan:--push-state "
    "--no-as-needed -llsan --pop-state}}}}} %o      %{fopenacc|fopenmp|%:gt(%{ftree-parallelize-loops=*:%*} "
    "1):\t%:include(libyomp.spec)%(link_yomp)}    %{folvat-tm:%:include(libtxmem.spec)%(link_txmem)} "
    "   %(mflib)  %{fsplit-stack: --wrap=pthread_create}    %{fprofile-arcs|fprofile-generate*|coverage:-locov} "
    "%{!nostdlib:%{!r:%{!nodefaultlibs:%{%:sanitize(address): %{static-libasan|static:%:include(libsanitizer.spec)%(link_libasan)} "
    "   %{static:%ecannot specify -static with -fsanitize=address}}    %{%:sanitize(hwaddress): "
    "%{static-libhwasan|static:%:include(libsanitizer.spec)%(link_libhwasan)}\t%{static:%ecannot "
    "specify -static with -fsanitize=hwaddress}}    %{%:sanitize(thread): "
    "%{static-libtsan|static:%:include(libsanitizer.spec)%(link_libtsan)} "
    "   %{static:%ecannot specify -static with -fsanitize=thread}}    %{%:sanitize(undefined):%{static-libubsan:-Bstatic} "
    "%{!static-libubsan:--push-state --no-as-needed} -lubsan  %{static-libubsan:-Bdynamic} "
    "%{!static-libubsan:--pop-state} %{static-libubsan|static:%:include(libsanitizer.spec)%(link_libubsan)}} "
    "   %{%:sanitize(leak): %{static-liblsan|static:%:include(libsanitizer.spec)%(link_liblsan)}}}}} "
    "    %{!nostdlib:%{!r:%{!nodefaultlibs:%(link_ssp) %(link_vexel_c_sequence)}}} "
    "   %{!nostdlib:%{!r:%{!nostartfiles:%E}}} %{T*}  \n%(post_link) }}}}}}";

// There are three routes. -E, -M and -MM just preprocess; -save-temps, -traditional-cpp and
// -no-integrated-cpp run a preprocessor into a .i file and then compile that with -fpreprocessed;
// otherwise one command does both. The first two conditions of each inner route are exact
// opposites, so a single route applies. invoke_as follows them and attaches to whichever compile
// command was written last.
const char row_c_text[] =
    "%{E|M|MM:%(trad_capable_cpp) %(cpp_options) %(cpp_debug_options)}   "
    "   %{!E:%{!M:%{!MM:          %{traditional:%eOlvat C no longer supports "
    "-traditional without -E}      %{save-temps*|traditional-cpp|no-integrated-cpp:%(trad_capable_cpp) "
    "\t  %(cpp_options) -o %{save-temps*:%b.i} %{!save-temps*:%g.i} \n\t "
    "   vexcomp -fpreprocessed %{save-temps*:%b.i} %{!save-temps*:%g.i} \t "
    " %(vexcomp_options)}      %{!save-temps*:%{!traditional-cpp:%{!no-integrated-cpp:\t "
    " vexcomp %(cpp_unique_options) %(vexcomp_options)}}}      %{!fsyntax-only:%(invoke_as)}}}}";

// Standard input has no suffix to tell the language from. Plain preprocessing can go on as C, but
// anything else stops with the %e message until the user names a language with -x.
const char row_stdin_text[] =
    "%{!E:%e-E or -x required when input is from standard input}    %(trad_capable_cpp) "
    "%(cpp_options) %(cpp_debug_options)";

// Instead of an object the result is a precompiled header, named after the whole input unless -o
// is given: foo.h becomes foo.h.vch. The assembly that the compiler still writes goes to a
// temporary .s file, and invoke_as is left out because nothing is to be assembled.
const char row_c_header_text[] =
    "%{E|M|MM:%(trad_capable_cpp) %(cpp_options) %(cpp_debug_options)}   "
    "   %{!E:%{!M:%{!MM:\t  %{save-temps*|traditional-cpp|no-integrated-cpp:%(trad_capable_cpp) "
    "\t\t%(cpp_options) -o %{save-temps*:%b.i} %{!save-temps*:%g.i} \n\t\t "
    "   vexcomp -fpreprocessed %{save-temps*:%b.i} %{!save-temps*:%g.i} \t\t\t%(vexcomp_options)\t\t\t%{!fsyntax-only:%{!S:-o "
    "%g.s} \t\t\t    %{!fdump-ada-spec*:%{!o*:--output-pch %i.vch}\t\t\t\t\t "
    "      %W{o*:--output-pch %*}}%V}}\t  %{!save-temps*:%{!traditional-cpp:%{!no-integrated-cpp:\t\tvexcomp "
    "%(cpp_unique_options) %(vexcomp_options)\t\t    %{!fsyntax-only:%{!S:-o "
    "%g.s} \t\t        %{!fdump-ada-spec*:%{!o*:--output-pch %i.vch}\t\t\t\t\t "
    "  %W{o*:--output-pch %*}}%V}}}}}}}";

const char row_cpp_output_text[] =
    "%{!M:%{!MM:%{!E:vexcomp -fpreprocessed %i %(vexcomp_options) %{!fsyntax-only:%(invoke_as)}}}}";

// asm_debug is used here and in the next text but not in invoke_as. For hand-written assembly the
// assembler has to produce the debug information, while compiled code already carries its own in
// the .s text.
const char row_assembler_text[] =
    "%{!M:%{!MM:%{!E:%{!S:as %(asm_debug) %(asm_options) %i %A }}}}";

// The -o and pipe are spelled out rather than taken from invoke_as, because this assembler command
// also needs asm_debug. With -S, -E, -M or -MM that tail drops out and the preprocessor is the
// sole command.
const char row_assembler_with_cpp_text[] =
    "%(trad_capable_cpp) -lang-asm %(cpp_options) -fno-directives-only   "
    "   %{E|M|MM:%(cpp_debug_options)}      %{!M:%{!MM:%{!E:%{!S:-o %|.s "
    "|\n       as %(asm_debug) %(asm_options) %m.s %A }}}}";

// Ada needs -c or -S, so a direct compile and link ends in the %e message. Options starting with
// -tallisc or -talliss write their output to %j and skip the assembler. The suffix .ada is handed
// to dumps() when the input ends in neither .adb nor .ads.
const char row_ada_text[] =
    " %{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are incompatible}} "
    "%{!S:%{!c:%e-c or -S required for Ada}} tallis1 %{I*} %{k8:-tallisk8} "
    "%{!Q:-quiet}    %{nostdinc*} %{nostdlib*}    %{fcompare-debug-second:-tallisd_A} "
    "    %{O*} %{W*} %{w} %{p} %{pg:-p} %<dumpdir %<dumpbase %<dumpbase-ext "
    "%{d*} %:dumps(%{!.adb:%{!.ads:.ada}})     %{coverage:-fprofile-arcs "
    "-ftest-coverage} %{fRTS=rtp|fRTS=rtp-smp|fRTS=ravenscar-cert-rtp:-mrtp} "
    "%{Wall:-talliswa} %{Werror:-talliswe} %{w:-tallisws}     %{tallisea:-tallisez} "
    "%{g*&m*&f*}     %1 %{!S:%{o*:%w%*-tallisO}}     %i %{S:%W{o*}%{!o*:-o "
    "%w%b.s}}     %{tallisc*|talliss*: -o %j} %{-param*}     %{!tallisc*:%{!talliss*:%(invoke_as)}}";

// There is no invoke_as at the end, so the output of tallis1why is the final result and -c is
// required. The next text has the same shape with tallis1scil; an option added to one probably
// belongs in both.
const char row_adawhy_text[] =
    " %{!c:%e-c required for tallis2why} tallis1why %{I*} %{k8:-tallisk8} "
    "%{!Q:-quiet}    %{nostdinc*} %{nostdlib*}    %{a} %<dumpdir %<dumpbase "
    "%<dumpbase-ext %{d*} %:dumps(%{!.adb:%{!.ads:.ada}})     %{tallisea:-tallisez} "
    "%{g*&m*&f*}     %1 %{o*:%w%*-tallisO}     %i     %{tallisc*|talliss*: "
    "-o %j} %{-param*} ";

const char row_adascil_text[] =
    " %{!c:%e-c required for tallis2scil} tallis1scil %{I*} %{k8:-tallisk8} "
    "%{!Q:-quiet}    %{nostdinc*} %{nostdlib*}    %{a} %<dumpdir %<dumpbase "
    "%<dumpbase-ext %{d*} %:dumps(%{!.adb:%{!.ads:.ada}})     %{tallisea:-tallisez} "
    "%{g*&m*&f*}     %1 %{o*:%w%*-tallisO}     %i     %{tallisc*|talliss*: "
    "-o %j} %{-param*} ";

// The C row writes its compile command twice, once for each route; here the closing brace after
// the newline ends just the separate preprocessing step, and one vexcompxx command serves both
// routes. With -save-temps or -no-integrated-cpp it reads the .ii file, otherwise it takes
// cpp_unique_options and preprocesses by itself.
const char row_cxx_header_text[] =
    "%{E|M|MM:vexcompxx -E %{fmodules-ts:-fdirectives-only -fmodule-header} "
    " %(cpp_options) %2 %(cpp_debug_options)}%{!E:%{!M:%{!MM:  %{save-temps*|no-integrated-cpp:vexcompxx "
    "-E    %{fmodules-ts:-fdirectives-only -fmodule-header}\t   %(cpp_options) "
    "%2 -o %{save-temps*:%b.ii} %{!save-temps*:%g.ii} \n}  vexcompxx %{save-temps*|no-integrated-cpp:-fpreprocessed "
    "           %{fmodules-ts:-fdirectives-only} \t   %{save-temps*:%b.ii} "
    "%{!save-temps*:%g.ii}}  %{!save-temps*:%{!no-integrated-cpp:%(cpp_unique_options)}} "
    " %{fmodules-ts:-fmodule-header %{fpreprocessed:-fdirectives-only}}  "
    "%(vexcomp_options) %2  %{!fsyntax-only:    %{!S:-o %g.s%V}    %{!fmodule-*:%{!fmodules-*:%{!fdump-ada-spec*:\t "
    "        %{!o*:--output-pch %i.vch}%W{o*:--output-pch %*}}}}}}}}";

// Differs from the plain header text in the value given to -fmodule-header, as does the
// user-header text below. The three have to be edited together.
const char row_cxx_system_header_text[] =
    "%{E|M|MM:vexcompxx -E  %{fmodules-ts:-fdirectives-only -fmodule-header=system} "
    " %(cpp_options) %2 %(cpp_debug_options)}%{!E:%{!M:%{!MM:  %{save-temps*|no-integrated-cpp:vexcompxx "
    "-E    %{fmodules-ts:-fdirectives-only -fmodule-header=system}\t   %(cpp_options) "
    "%2 -o %{save-temps*:%b.ii} %{!save-temps*:%g.ii} \n}  vexcompxx %{save-temps*|no-integrated-cpp:-fpreprocessed "
    "           %{fmodules-ts:-fdirectives-only} \t   %{save-temps*:%b.ii} "
    "%{!save-temps*:%g.ii}}  %{!save-temps*:%{!no-integrated-cpp:%(cpp_unique_options)}} "
    " %{fmodules-ts:-fmodule-header=system    %{fpreprocessed:-fdirectives-only}} "
    " %(vexcomp_options) %2  %{!fsyntax-only:    %{!S:-o %g.s%V}    %{!fmodule-*:%{!fmodules-*:%{!fdump-ada-spec*:\t "
    "        %{!o*:--output-pch %i.vch}%W{o*:--output-pch %*}}}}}}}}";

const char row_cxx_user_header_text[] =
    "%{E|M|MM:vexcompxx -E  %{fmodules-ts:-fdirectives-only -fmodule-header=user} "
    " %(cpp_options) %2 %(cpp_debug_options)}%{!E:%{!M:%{!MM:  %{save-temps*|no-integrated-cpp:vexcompxx "
    "-E    %{fmodules-ts:-fdirectives-only -fmodule-header=user}\t   %(cpp_options) "
    "%2 -o %{save-temps*:%b.ii} %{!save-temps*:%g.ii} \n}  vexcompxx %{save-temps*|no-integrated-cpp:-fpreprocessed "
    "           %{fmodules-ts:-fdirectives-only} \t   %{save-temps*:%b.ii} "
    "%{!save-temps*:%g.ii}}  %{!save-temps*:%{!no-integrated-cpp:%(cpp_unique_options)}} "
    " %{fmodules-ts:-fmodule-header=user %{fpreprocessed:-fdirectives-only}} "
    " %(vexcomp_options) %2  %{!fsyntax-only:    %{!S:-o %g.s%V}    %{!fmodule-*:%{!fmodules-*:%{!fdump-ada-spec*:\t "
    "        %{!o*:--output-pch %i.vch}%W{o*:--output-pch %*}}}}}}}}";

// With -fmodule-only the compiler's assembly goes to a temporary file and the assembler is not
// started; in the other case invoke_as supplies the output name. The two tests are opposites, so
// the command gets one -o.
const char row_cxx_text[] =
    "%{E|M|MM:vexcompxx -E %(cpp_options) %2 %(cpp_debug_options)}%{!E:%{!M:%{!MM: "
    " %{save-temps*|no-integrated-cpp:vexcompxx -E\t   %(cpp_options) %2 "
    "-o %{save-temps*:%b.ii} %{!save-temps*:%g.ii} \n}  vexcompxx %{save-temps*|no-integrated-cpp:-fpreprocessed "
    "\t   %{save-temps*:%b.ii} %{!save-temps*:%g.ii}}  %{!save-temps*:%{!no-integrated-cpp:%(cpp_unique_options)}} "
    " %(vexcomp_options) %2  %{!fsyntax-only:    %{fmodule-only:%{!S:-o %g.s%V}} "
    "   %{!fmodule-only:%(invoke_as)}}}}}";

const char row_cxx_cpp_output_text[] =
    "%{!E:%{!M:%{!MM:  vexcompxx -fpreprocessed %i %(vexcomp_options) %2 "
    " %{!fsyntax-only:    %{fmodule-only:%{!S:-o %g.s%V}}    %{!fmodule-only:%{!fmodule-header*:%(invoke_as)}}}}}}";

// Source is taken as fixed form unless -ffree-form is given, and preprocessing is on unless -nocpp
// is given. For -E, -M and -MM the -fsyntax-only inside the preprocessing part stops the compiler
// after that stage, and the closing %{!E: part leaves out code generation for -E.
const char row_f77_cpp_input_text[] =
    "forcomp %i %{!ffree-form:-ffixed-form} %{!nocpp: -cpp=%g.f90 %{E} %(cpp_unique_options) "
    "\t\t\t     %{E|M|MM:%(cpp_debug_options) %1 %{m*} %{f*} %{g*:%{!g0:%{g*} "
    "\t\t\t     %{!fno-working-directory:-fworking-directory}}} \t\t\t   "
    "  %{std*&ansi&trigraphs} %{W*&pedantic*} %{w} \t\t\t     %{O*} %{undef} "
    "-fsyntax-only};: %{i*} %{I*} %{M*}} %{!E:%(vexcomp_options) %{J*} \t\t\t "
    "    %{!nostdinc:-fintrinsic-modules-path finclude%s}%{!nostdinc:  %:fortran-preinclude-file(-fpre-include= "
    "math-vector-fortran.h finclude%s/)}%{!fsyntax-only:%(invoke_as)}}";

// Here preprocessing is off unless -cpp is given, the reverse of the text above, which is why -E
// without -cpp is an error. When it stays off, -i, -I and -M switches are passed directly, as
// cpp_unique_options would otherwise have carried them.
const char row_f77_text[] =
    "forcomp %i %{!ffree-form:-ffixed-form}           %{E:%{!cpp:%eofortran "
    "does not support -E without -cpp}}           %{cpp:%{!nocpp: -cpp=%g.f90 "
    "%{E} %(cpp_unique_options) \t\t\t     %{E|M|MM:%(cpp_debug_options) "
    "%1 %{m*} %{f*} %{g*:%{!g0:%{g*} \t\t\t     %{!fno-working-directory:-fworking-directory}}} "
    "\t\t\t     %{std*&ansi&trigraphs} %{W*&pedantic*} %{w} \t\t\t     %{O*} "
    "%{undef} -fsyntax-only};: %{i*} %{I*} %{M*}};: %{i*} %{I*} %{M*}} \t "
    " %{!E:%(vexcomp_options) %{J*} \t\t\t     %{!nostdinc:-fintrinsic-modules-path "
    "finclude%s}%{!nostdinc:  %:fortran-preinclude-file(-fpre-include= math-vector-fortran.h "
    "finclude%s/)}%{!fsyntax-only:%(invoke_as)}}";

// Same command as the f77 pair but without -ffixed-form, leaving the source form to the compiler.
// Changes to the shared preprocessing options have to be made in all four Fortran texts.
const char row_f95_cpp_input_text[] =
    "forcomp %i %{!nocpp: -cpp=%g.f90 %{E} %(cpp_unique_options) \t\t\t  "
    "   %{E|M|MM:%(cpp_debug_options) %1 %{m*} %{f*} %{g*:%{!g0:%{g*} \t\t\t "
    "    %{!fno-working-directory:-fworking-directory}}} \t\t\t     %{std*&ansi&trigraphs} "
    "%{W*&pedantic*} %{w} \t\t\t     %{O*} %{undef} -fsyntax-only};: %{i*} "
    "%{I*} %{M*}} %{!E:%(vexcomp_options) %{J*} \t\t\t     %{!nostdinc:-fintrinsic-modules-path "
    "finclude%s}%{!nostdinc:  %:fortran-preinclude-file(-fpre-include= math-vector-fortran.h "
    "finclude%s/)}%{!fsyntax-only:%(invoke_as)}}";

const char row_f95_text[] =
    "forcomp %i %{E:%{!cpp:%eofortran does not support -E without -cpp}}\t "
    " %{cpp:%{!nocpp: -cpp=%g.f90 %{E} %(cpp_unique_options) \t\t\t     %{E|M|MM:%(cpp_debug_options) "
    "%1 %{m*} %{f*} %{g*:%{!g0:%{g*} \t\t\t     %{!fno-working-directory:-fworking-directory}}} "
    "\t\t\t     %{std*&ansi&trigraphs} %{W*&pedantic*} %{w} \t\t\t     %{O*} "
    "%{undef} -fsyntax-only};: %{i*} %{I*} %{M*}};:  %{i*} %{I*} %{M*}} \t "
    " %{!E:%(vexcomp_options) %{J*} \t\t\t     %{!nostdinc:-fintrinsic-modules-path "
    "finclude%s}%{!nostdinc:  %:fortran-preinclude-file(-fpre-include= math-vector-fortran.h "
    "finclude%s/)}%{!fsyntax-only:%(invoke_as)}}";

const char row_go_text[] =
    "gocomp %i %(vexcomp_options) %{I*} %{L*} %D %{!fsyntax-only:%(invoke_as)}";

// The input is not source text, so no preprocessor options appear; the remaining steps are code
// generation and the assembler.
const char row_lto_text[] =
    "ltocomp %(vexcomp_options) %i %{!fsyntax-only:%(invoke_as)}";

// Same three routes as the C row, with .mi as the intermediate suffix. Traditional mode is
// accepted when just preprocessing and is an error for a real compile.
const char row_objective_c_text[] =
    "%{E|M|MM:vexcompoc -E %{traditional|traditional-cpp:-traditional-cpp} "
    "         %(cpp_options) %(cpp_debug_options)}      %{!E:%{!M:%{!MM:\t%{traditional|traditional-cpp:%eOlvat "
    "Objective C no longer supports traditional compilation}\t%{save-temps*|no-integrated-cpp:vexcompoc "
    "-E %(cpp_options) -o %{save-temps*:%b.mi} %{!save-temps*:%g.mi} \n\t "
    "   vexcompoc -fpreprocessed %{save-temps*:%b.mi} %{!save-temps*:%g.mi} "
    "%(vexcomp_options) %{print-objc-runtime-info} %{gen-decls}}\t%{!save-temps*:%{!no-integrated-cpp:\t "
    "   vexcompoc %(cpp_unique_options) %(vexcomp_options) %{print-objc-runtime-info} "
    "%{gen-decls}}}        %{!fsyntax-only:%(invoke_as)}}}}";

const char row_objective_c_header_text[] =
    "%{E|M|MM:vexcompoc -E %{traditional|traditional-cpp:-traditional-cpp} "
    "         %(cpp_options) %(cpp_debug_options)}      %{!E:%{!M:%{!MM:\t%{traditional|traditional-cpp:%eOlvat "
    "Objective C no longer supports traditional compilation}\t%{save-temps*|no-integrated-cpp:vexcompoc "
    "-E %(cpp_options) -o %{save-temps*:%b.mi} %{!save-temps*:%g.mi} \n\t "
    "   vexcompoc -fpreprocessed %b.mi %(vexcomp_options) %{print-objc-runtime-info} "
    "%{gen-decls}                        -o %g.s %{!o*:--output-pch %i.vch} "
    "                       %W{o*:--output-pch %*}%V}\t%{!save-temps*:%{!no-integrated-cpp:\t "
    "   vexcompoc %(cpp_unique_options) %(vexcomp_options) %{print-objc-runtime-info} "
    "%{gen-decls}                        -o %g.s %{!o*:--output-pch %i.vch} "
    "                       %W{o*:--output-pch %*}%V}}}}}";

const char row_objective_c_cpp_output_text[] =
    "%{!M:%{!MM:%{!E:vexcompoc -fpreprocessed %i %(vexcomp_options) %{print-objc-runtime-info} "
    "%{gen-decls}\t\t\t     %{!fsyntax-only:%(invoke_as)}}}}";

// %n prints a notice and lets processing go on, where %e would make it an error. After the notice,
// which ends at the newline, the command is the same as in the objective-c-cpp-output text.
const char row_objc_cpp_output_text[] =
    "%nobjc-cpp-output is deprecated; please use objective-c-cpp-output instead\n "
    "      %{!M:%{!MM:%{!E:vexcompoc -fpreprocessed %i %(vexcomp_options) "
    "%{print-objc-runtime-info} %{gen-decls}\t\t\t     %{!fsyntax-only:%(invoke_as)}}}}";

// Preprocessing spec of the C++ rows.
const char cxx_cpp_spec_text[] = "-D_OLVAT_SOURCE %(cpp)";

}  // namespace

// Doubles as the text of the "version" spec, so a spec dump shows it and a redefinition of that
// spec changes static_spec_text but not this array.
const char driver_version[] = "13.3.0";
const char *machine_suffix;
const char *just_machine_suffix;

// The five multilib texts are built from the multilib configuration when
// the driver starts; until then they are empty.
const char *static_spec_text[STATIC_SPEC_COUNT] = {
    asm_text,
    asm_debug_text,
    asm_debug_option_text,
    asm_final_text,
    asm_options_text,
    invoke_as_text,
    cpp_text,
    cpp_options_text,
    cpp_debug_options_text,
    cpp_unique_options_text,
    trad_capable_cpp_text,
    vexcomp_text,
    vexcomp_options_text,
    vexcompxx_text,
    link_vexel_c_sequence_text,
    link_ssp_text,
    endfile_text,
    link_text,
    lib_text,
    link_yomp_text,
    libvexel_text,
    startfile_text,
    cross_compile_text,
    driver_version,
    "",  // multilib
    "",  // multilib_defaults
    multilib_extra_text,
    "",  // multilib_matches
    "",  // multilib_exclusions
    multilib_options_text,
    "",  // multilib_reuse
    linker_text,
    linker_plugin_file_text,
    lto_wrapper_text,
    lto_vexel_text,
    post_link_text,
    link_libvexel_text,
    md_exec_prefix_text,
    md_startfile_prefix_text,
    md_startfile_prefix_1_text,
    startfile_prefix_spec_text,
    sysroot_spec_text,
    sysroot_suffix_spec_text,
    sysroot_hdrs_suffix_spec_text,
    self_spec_text,
};

// Kept apart from the spec list: find_spec cannot see it, and define_spec with the name
// link_command would make an ordinary entry and leave this pointer alone. That is why
// print_dumpspecs prints it separately.
const char *link_command_spec = builtin_link_command_text;

// Head of the singly linked list that find_spec searches. Null means that the built-in entries
// have not been linked yet, and define_spec and print_dumpspecs test for exactly that. New names
// go to the front.
spec_entry *specs;

// Parallel to static_spec_text: entry i here names text i there, and the SPEC_ constants index the
// same order. Adding a spec means inserting at the same position in both arrays and raising the
// count. A name left out at the end would be a null pointer, which strlen in
// prepare_static_entries cannot take.
const char *const static_spec_names[STATIC_SPEC_COUNT] = {
    "asm",
    "asm_debug",
    "asm_debug_option",
    "asm_final",
    "asm_options",
    "invoke_as",
    "cpp",
    "cpp_options",
    "cpp_debug_options",
    "cpp_unique_options",
    "trad_capable_cpp",
    "vexcomp",
    "vexcomp_options",
    "vexcompxx",
    "link_vexel_c_sequence",
    "link_ssp",
    "endfile",
    "link",
    "lib",
    "link_yomp",
    "libvexel",
    "startfile",
    "cross_compile",
    "version",
    "multilib",
    "multilib_defaults",
    "multilib_extra",
    "multilib_matches",
    "multilib_exclusions",
    "multilib_options",
    "multilib_reuse",
    "linker",
    "linker_plugin_file",
    "lto_wrapper",
    "lto_vexel",
    "post_link",
    "link_libvexel",
    "md_exec_prefix",
    "md_startfile_prefix",
    "md_startfile_prefix_1",
    "startfile_prefix_spec",
    "sysroot_spec",
    "sysroot_suffix_spec",
    "sysroot_hdrs_suffix_spec",
    "self_spec",
};

namespace {

// These four are reached by name through references such as %(asm_cpu_spec) inside the main texts.
// They have no SPEC_ index, and their names and texts are two parallel arrays of their own.
constexpr int EXTRA_SPEC_COUNT = 4;
const char *const extra_spec_names[EXTRA_SPEC_COUNT] = {
    "subtarget_cpp_spec",
    "asm_cpu_spec",
    "subtarget_extra_asm_spec",
    "subtarget_asm_float_spec",
};
const char *const extra_spec_texts[EXTRA_SPEC_COUNT] = {
    subtarget_cpp_spec_text,
    asm_cpu_spec_text,
    subtarget_extra_asm_spec_text,
    subtarget_asm_float_spec_text,
};

// List nodes with static storage, for the built-in specs. The nodes themselves must not be freed;
// just the text behind a holder may be on the heap, as the allocated flag records.
spec_entry static_spec_entries[STATIC_SPEC_COUNT];
spec_entry extra_spec_entries[EXTRA_SPEC_COUNT];
bool static_entries_ready;

// The built-in entries point at their text variables from the start; only
// their linking into the list waits for the first definition or load.
void prepare_static_entries() {
  // A second run would reset the allocated flags, so replaced texts would no longer be freed, and
  // would record a changed text as the default.
  if (static_entries_ready)
    return;
  static_entries_ready = true;
  for (int i = 0; i < STATIC_SPEC_COUNT; ++i) {
    spec_entry &e = static_spec_entries[i];
    e.name = static_spec_names[i];
    e.name_length = strlen(e.name);
    // A built-in keeps its text in static_spec_text, not in the entry. Read it through holder; the
    // text field stays null here, unlike in extra and newly defined entries.
    e.text = nullptr;
    e.holder = &static_spec_text[i];
    // Taken before any replacement made through this file's functions, since both define_spec and
    // set_static_spec prepare the entries first. It keeps the original text available after the
    // holder has changed.
    e.default_text = static_spec_text[i];
    e.allocated = false;
    e.user_defined = false;
    e.next = nullptr;
  }
}

// Links the built-in entries in table order in front of `tail`.
void link_static_specs(spec_entry *tail) {
  prepare_static_entries();
  // The links are rebuilt on each call, so a second call with another tail simply moves the end of
  // the chain. The last built-in is the one that receives the tail.
  for (int i = 0; i < STATIC_SPEC_COUNT; ++i)
    static_spec_entries[i].next =
        i + 1 < STATIC_SPEC_COUNT ? &static_spec_entries[i + 1] : tail;
  // The head is overwritten, not extended: entries that were in front of the built-ins stay
  // reachable only if the caller passes them as part of the tail.
  specs = &static_spec_entries[0];
}

}  // namespace

const configure_default configure_defaults[CONFIGURE_DEFAULT_COUNT] = {
    {"abi", "aapcs-linux"},  {"cpu", "arm10e"},
    {"arch", "armv7-a"},     {"tune", "generic-armv7-a"},
    {"float", "hard"},       {"mode", "thumb"},
    {"fpu", "vfpv3-d16"},    {"tls", "olvat"},
};

// Searched from the last row to the first: the language rows at the end
// take precedence over the "not installed" rows at the start.
const compiler_entry builtin_compilers[BUILTIN_COMPILER_COUNT + 1] = {
    {".m", "#Objective-C", nullptr, 0, 0},
    {".mi", "#Objective-C", nullptr, 0, 0},
    {".mm", "#Objective-C++", nullptr, 0, 0},
    {".M", "#Objective-C++", nullptr, 0, 0},
    {".mii", "#Objective-C++", nullptr, 0, 0},
    {".cc", "#C++", nullptr, 0, 0},
    {".cxx", "#C++", nullptr, 0, 0},
    {".cpp", "#C++", nullptr, 0, 0},
    {".cp", "#C++", nullptr, 0, 0},
    {".c++", "#C++", nullptr, 0, 0},
    {".C", "#C++", nullptr, 0, 0},
    {".CPP", "#C++", nullptr, 0, 0},
    {".ii", "#C++", nullptr, 0, 0},
    {".ads", "#Ada", nullptr, 0, 0},
    {".adb", "#Ada", nullptr, 0, 0},
    {".f", "#Fortran", nullptr, 0, 0},
    {".F", "#Fortran", nullptr, 0, 0},
    {".for", "#Fortran", nullptr, 0, 0},
    {".FOR", "#Fortran", nullptr, 0, 0},
    {".ftn", "#Fortran", nullptr, 0, 0},
    {".FTN", "#Fortran", nullptr, 0, 0},
    {".fpp", "#Fortran", nullptr, 0, 0},
    {".FPP", "#Fortran", nullptr, 0, 0},
    {".f90", "#Fortran", nullptr, 0, 0},
    {".F90", "#Fortran", nullptr, 0, 0},
    {".f95", "#Fortran", nullptr, 0, 0},
    {".F95", "#Fortran", nullptr, 0, 0},
    {".f03", "#Fortran", nullptr, 0, 0},
    {".F03", "#Fortran", nullptr, 0, 0},
    {".f08", "#Fortran", nullptr, 0, 0},
    {".F08", "#Fortran", nullptr, 0, 0},
    {".r", "#Ratfor", nullptr, 0, 0},
    {".go", "#Go", nullptr, 1, 0},
    {".d", "#D", nullptr, 1, 0},
    {".dd", "#D", nullptr, 1, 0},
    {".di", "#D", nullptr, 1, 0},
    {".mod", "#Modula-2", nullptr, 0, 0},
    {".m2i", "#Modula-2", nullptr, 0, 0},
    {".c", "@c", nullptr, 0, 1},
    {"@c", row_c_text, nullptr, 0, 1},
    {"-", row_stdin_text, nullptr, 0, 0},
    {".h", "@c-header", nullptr, 0, 0},
    {"@c-header", row_c_header_text, nullptr, 0, 0},
    {".i", "@cpp-output", nullptr, 0, 0},
    {"@cpp-output", row_cpp_output_text, nullptr, 0, 0},
    {".s", "@assembler", nullptr, 0, 0},
    {"@assembler", row_assembler_text, nullptr, 0, 0},
    {".sx", "@assembler-with-cpp", nullptr, 0, 0},
    {".S", "@assembler-with-cpp", nullptr, 0, 0},
    {"@assembler-with-cpp", row_assembler_with_cpp_text, nullptr, 0, 0},
    {".ads", "@ada", nullptr, 0, 0},
    {".adb", "@ada", nullptr, 0, 0},
    {"@ada", row_ada_text, nullptr, 0, 0},
    {"@adawhy", row_adawhy_text, nullptr, 0, 0},
    {"@adascil", row_adascil_text, nullptr, 0, 0},
    {".cc", "@c++", nullptr, 0, 0},
    {".cp", "@c++", nullptr, 0, 0},
    {".cxx", "@c++", nullptr, 0, 0},
    {".cpp", "@c++", nullptr, 0, 0},
    {".c++", "@c++", nullptr, 0, 0},
    {".C", "@c++", nullptr, 0, 0},
    {".CPP", "@c++", nullptr, 0, 0},
    {".H", "@c++-header", nullptr, 0, 0},
    {".hpp", "@c++-header", nullptr, 0, 0},
    {".hp", "@c++-header", nullptr, 0, 0},
    {".hxx", "@c++-header", nullptr, 0, 0},
    {".h++", "@c++-header", nullptr, 0, 0},
    {".HPP", "@c++-header", nullptr, 0, 0},
    {".tcc", "@c++-header", nullptr, 0, 0},
    {".hh", "@c++-header", nullptr, 0, 0},
    {"@c++-header", row_cxx_header_text, cxx_cpp_spec_text, 0, 0},
    {"@c++-system-header", row_cxx_system_header_text, cxx_cpp_spec_text, 0,
     0},
    {"@c++-user-header", row_cxx_user_header_text, cxx_cpp_spec_text, 0, 0},
    {"@c++", row_cxx_text, cxx_cpp_spec_text, 0, 0},
    {".ii", "@c++-cpp-output", nullptr, 0, 0},
    {"@c++-cpp-output", row_cxx_cpp_output_text, nullptr, 0, 0},
    {".F", "@f77-cpp-input", nullptr, 0, 0},
    {".FOR", "@f77-cpp-input", nullptr, 0, 0},
    {".FTN", "@f77-cpp-input", nullptr, 0, 0},
    {".fpp", "@f77-cpp-input", nullptr, 0, 0},
    {".FPP", "@f77-cpp-input", nullptr, 0, 0},
    {"@f77-cpp-input", row_f77_cpp_input_text, nullptr, 0, 0},
    {".f", "@f77", nullptr, 0, 0},
    {".for", "@f77", nullptr, 0, 0},
    {".ftn", "@f77", nullptr, 0, 0},
    {"@f77", row_f77_text, nullptr, 0, 0},
    {".F90", "@f95-cpp-input", nullptr, 0, 0},
    {".F95", "@f95-cpp-input", nullptr, 0, 0},
    {".F03", "@f95-cpp-input", nullptr, 0, 0},
    {".F08", "@f95-cpp-input", nullptr, 0, 0},
    {"@f95-cpp-input", row_f95_cpp_input_text, nullptr, 0, 0},
    {".f90", "@f95", nullptr, 0, 0},
    {".f95", "@f95", nullptr, 0, 0},
    {".f03", "@f95", nullptr, 0, 0},
    {".f08", "@f95", nullptr, 0, 0},
    {"@f95", row_f95_text, nullptr, 0, 0},
    {".go", "@go", nullptr, 1, 0},
    {"@go", row_go_text, nullptr, 1, 0},
    {"@lto", row_lto_text, nullptr, 1, 0},
    {".m", "@objective-c", nullptr, 0, 0},
    {"@objective-c", row_objective_c_text, nullptr, 0, 0},
    {"@objective-c-header", row_objective_c_header_text, nullptr, 0, 0},
    {".mi", "@objective-c-cpp-output", nullptr, 0, 0},
    {"@objective-c-cpp-output", row_objective_c_cpp_output_text, nullptr, 0,
     0},
    {"@objc-cpp-output", row_objc_cpp_output_text, nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// Heap copy of the table, null until the first lookup. Rows returned by find_compiler_for_input
// point into it.
compiler_entry *compilers;
int n_compilers;

// Also works as a reset, since an earlier copy is freed first. Any row pointer obtained before the
// call is invalid afterwards.
void copy_builtin_compiler_table() {
  free(compilers);
  compilers = static_cast<compiler_entry *>(
      must_malloc(sizeof(builtin_compilers)));
  // The copy is shallow: suffixes and specs still point at the constant strings, so the rows can
  // be changed but those strings must not be freed. The terminating null row is copied too, as
  // sizeof covers it.
  memcpy(compilers, builtin_compilers, sizeof(builtin_compilers));
  // The count leaves the null row out. The searches start at n_compilers - 1, so they do not pass
  // its null suffix to strcmp or strlen.
  n_compilers = BUILTIN_COMPILER_COUNT;
}

// The name need not end in a null byte, which lets a caller look up a piece of a longer text.
// Comparing lengths first keeps a prefix from matching: "asm" with length 3 does not find
// "asm_debug". The result is null for an unknown name or an empty list.
spec_entry *find_spec(const char *name, size_t length) {
  for (spec_entry *e = specs; e; e = e->next)
    if (e->name_length == length && strncmp(e->name, name, length) == 0)
      return e;
  return nullptr;
}

// Replaces the text of a known spec, extends it when the new text begins with + and white space,
// or creates the spec. Name and text are both copied, so the caller keeps its own strings. For a
// built-in the new text lands in static_spec_text, where code that reads the array sees it as
// well.
void define_spec(const char *name, const char *text, bool user_defined) {
  // Without this step, defining "link" on an empty list would create an unrelated entry and leave
  // static_spec_text untouched. The extra specs are not linked here, just the static ones.
  if (!specs)
    link_static_specs(nullptr);

  spec_entry *e = find_spec(name, strlen(name));
  if (!e) {
    e = static_cast<spec_entry *>(must_calloc(1, sizeof(spec_entry)));
    e->name = must_strdup(name);
    e->name_length = strlen(name);
    // Starting from an empty string lets the append form work on a new name too: "+ -lm" then
    // gives " -lm".
    e->text = "";
    // The holder points into the entry itself, so a heap entry must stay at its address and must
    // not be copied as a plain struct.
    e->holder = &e->text;
    e->allocated = false;
    // Null shows that the spec has no built-in text.
    e->default_text = nullptr;
    e->next = specs;
    specs = e;
  }

  // Built completely before the old text is freed, because the append form reads that old text.
  char *new_text;
  // Only the plus sign is skipped, and the white space after it stays as the separator: "-lc"
  // extended by "+ -lm" becomes "-lc -lm". A text such as "+x" without the space is an ordinary
  // replacement and keeps its plus. For an empty text the first test fails, so text[1] is not
  // read.
  if (text[0] == '+' && (text[1] == ' ' || text[1] == '\t' ||
                         text[1] == '\n' || text[1] == '\v' ||
                         text[1] == '\f' || text[1] == '\r'))
    new_text = must_asprintf("%s%s", *e->holder, text + 1);
  else
    new_text = must_strdup(text);

  // Built-in texts are constant arrays, so free is allowed just for strings that an earlier
  // definition put on the heap. Storing through the holder updates either the entry's own field or
  // the slot in static_spec_text.
  if (e->allocated)
    free(const_cast<char *>(*e->holder));
  *e->holder = new_text;
  e->user_defined = user_defined;
  e->allocated = true;
}

// Puts a text into a slot of static_spec_text and keeps the ownership flag in step. With allocated
// true the entry takes over the string, which must come from malloc; with false the string has to
// outlive its use here. A plain assignment to the slot would leave the flag describing the wrong
// string.
void set_static_spec(const char **holder, const char *text, bool allocated) {
  // The holders are filled in here. Before that they are null, no entry would match, and the call
  // would end in the internal check.
  prepare_static_entries();
  for (int i = 0; i < STATIC_SPEC_COUNT; ++i) {
    spec_entry &e = static_spec_entries[i];
    // The slot is matched by its address, so the caller passes &static_spec_text[i] and not a
    // pointer to a copy of the text.
    if (e.holder != holder)
      continue;
    // The old string goes first, so the new text must not point into it. Callers that derive the
    // new text from the old one build a separate string beforehand.
    if (e.allocated)
      free(const_cast<char *>(*holder));
    *holder = text;
    // user_defined is left as it was, because this path is for changes made by the driver itself.
    e.allocated = allocated;
    return;
  }
  // Reached when the holder is no slot of the built-in table; the extra specs and newly defined
  // ones keep their text elsewhere and cannot be set through this function.
  internal_check_failed("vexel/vexel", __LINE__, "set_static_spec");
}

// Builds the choice between runtime libraries. For "-lvexel" and "-lvexel_eh" a static link yields
// "-lvexel -lvexel_eh"; a default link yields "-lvexel --push-state --as-needed -lvexel_s
// --pop-state"; with -shared-libvexel it is "-lvexel_s", followed by " -lvexel" unless -shared is
// given too. The caller frees the returned string.
char *compose_runtime_library_spec(const char *static_name,
                                   const char *eh_name) {
  std::string s;
  s += "%{static|static-libvexel|static-pie:";
  s += static_name;
  s += " ";
  s += eh_name;
  s += "}%{!static:%{!static-libvexel:%{!static-pie:%{!shared-libvexel:";
  s += static_name;
  // --as-needed applies to the shared library alone, because --pop-state brings back whatever
  // setting was in force before. The library is then recorded as a dependency just when something
  // uses it.
  s += " --push-state --as-needed ";
  s += "-lvexel_s";
  s += " --pop-state}%{shared-libvexel:";
  s += "-lvexel_s";
  s += "%{!shared: ";
  s += static_name;
  // Five braces end the text: one for !shared, one for shared-libvexel and three for the nested
  // static tests opened earlier.
  s += "}}}}}";
  return must_strdup(s.c_str());
}

// Prepares the list and then rewrites two built-in texts in place. It is meant to run once: a
// second run would find the libvexel and link texts already rewritten and would put the three link
// options in front again.
void load_builtin_specs() {
  // Goes to stderr so that it does not mix with the specs that print_dumpspecs writes to stdout.
  if (verbose_flag)
    fputs("Using built-in specs.\n", stderr);

  for (int i = 0; i < EXTRA_SPEC_COUNT; ++i) {
    spec_entry &e = extra_spec_entries[i];
    e.name = extra_spec_names[i];
    e.name_length = strlen(e.name);
    e.text = extra_spec_texts[i];
    // The extra entries hold their own text, so the holder points at the field beside it.
    // define_spec can then treat them like all others.
    e.holder = &e.text;
    e.default_text = extra_spec_texts[i];
    e.allocated = false;
    e.user_defined = false;
    e.next = i + 1 < EXTRA_SPEC_COUNT ? &extra_spec_entries[i + 1] : nullptr;
  }
  // The extra entries become the tail, which gives a list of the built-ins in table order followed
  // by the four extras.
  link_static_specs(&extra_spec_entries[0]);

  // Each -lvexel or libvexel.a%s word of the libvexel spec becomes the
  // choice between the static and the shared runtime library.
  const char *old = static_spec(SPEC_LIBVEXEL);
  std::string rewritten;
  static const char lib_word[] = "-lvexel";
  static const char archive_word[] = "libvexel.a%s";
  for (const char *p = old; *p;) {
    // A word counts at the start of the text or after a space, so the same letters inside a longer
    // word are copied as they are. Other white space does not start a word here.
    bool word_start = p == old || p[-1] == ' ';
    // sizeof counts the closing null byte, hence the minus one: 7 characters are compared for
    // "-lvexel", and the same number is skipped after the replacement.
    if (word_start && strncmp(p, lib_word, sizeof lib_word - 1) == 0) {
      char *t = compose_runtime_library_spec("-lvexel", "-lvexel_eh");
      rewritten += t;
      free(t);
      p += sizeof lib_word - 1;
    } else if (word_start &&
               strncmp(p, archive_word, sizeof archive_word - 1) == 0) {
      char *t = compose_runtime_library_spec("libvexel.a%s",
                                             "libvexel_eh.a%s");
      rewritten += t;
      free(t);
      p += sizeof archive_word - 1;
    } else {
      // Everything else is copied one character at a time, so spaces and unrelated options keep
      // their place.
      rewritten += *p++;
    }
  }
  // Set after the loop because the old pointer walks the current text, which this call may free.
  // The duplicate is needed since the entry takes ownership and the std::string ends with this
  // function.
  set_static_spec(&static_spec_text[SPEC_LIBVEXEL],
                  must_strdup(rewritten.c_str()), true);

  // --build-id is left out for -r. --eh-frame-hdr is left out just when both -static and -no-pie
  // are given, as either missing option satisfies the test. The new string is complete before
  // set_static_spec may free the old link text.
  char *link = must_asprintf("%s%s%s%s", "%{!r:--build-id} ",
                             "%{!static|!no-pie:--eh-frame-hdr} ",
                             "--hash-style=olvat ", static_spec(SPEC_LINK));
  set_static_spec(&static_spec_text[SPEC_LINK], link, true);
}

namespace {

// Finds the row for a language, whose suffix field is "@" plus the language name, so "c++" matches
// "@c++". The name is used solely for the standard-input check and may be null. An unknown
// language is reported as an error and gives null.
const compiler_entry *find_language_row(const char *name,
                                        const char *language) {
  // Runs backwards like the suffix search, so a later row for the same language replaces an
  // earlier one.
  for (int i = n_compilers - 1; i >= 0; --i) {
    const compiler_entry &c = compilers[i];
    if (c.suffix[0] != '@' || strcmp(c.suffix + 1, language) != 0)
      continue;
    // The name of a precompiled header comes from the input name, and "-" offers none to derive it
    // from. With preprocessing alone no such file is written, so that case is let through.
    if (name && strcmp(name, "-") == 0 &&
        (strcmp(c.suffix, "@c-header") == 0 ||
         strcmp(c.suffix, "@c++-header") == 0) &&
        !spec_env.preprocess_only)
      fatal_error(UNKNOWN_LOCATION,
                  "cannot use %<-%> as input filename for a precompiled "
                  "header");
    return &c;
  }
  error_at_location(UNKNOWN_LOCATION, "language %s not recognized", language);
  return nullptr;
}

}  // namespace

// An explicit language decides by itself; otherwise the suffix of the name picks a row, and an
// alias row leads on to its language row. Null means that no compiler applies. The row belongs to
// the table and must not be freed by the caller.
const compiler_entry *find_compiler_for_input(const char *name,
                                              size_t name_length,
                                              const char *language) {
  if (!compilers)
    copy_builtin_compiler_table();
  // A language starting with * has no compiler row, so null comes back without the "not
  // recognized" error that find_language_row would raise.
  if (language && language[0] == '*')
    return nullptr;
  if (language)
    return find_language_row(name, language);

  const compiler_entry *found = nullptr;
  // From here on the name is needed and must not be null.
  bool is_stdin = strcmp(name, "-") == 0;
  // The loop ends at the first hit from the back. ".cc" stands in the table twice, and the later
  // "@c++" row is found before the "#C++" row; ".r" has just its "#Ratfor" row, so that one is
  // returned.
  for (int i = n_compilers - 1; i >= 0 && !found; --i) {
    const compiler_entry &c = compilers[i];
    // Standard input is matched with the row "-" alone, and its suffix is not examined.
    if (is_stdin) {
      if (strcmp(c.suffix, "-") == 0)
        found = &c;
      continue;
    }
    size_t len = strlen(c.suffix);
    // The suffix must be strictly shorter than the name, so a file called just ".c" does not count
    // as C source. The test also keeps the pointer inside the name: for "foo.cc" with length 6 and
    // ".cc" with length 3 the comparison starts at offset 3. Case matters, so ".c" and ".C" lead
    // to different languages.
    if (len < name_length &&
        strncmp(c.suffix, name + name_length - len, len) == 0)
      found = &c;
  }
  if (!found)
    return nullptr;
  // A row with a real command text is final. The "#" rows come back this way as well, so the
  // caller has to recognize the # at the start of the spec as a language name and not run it as a
  // command.
  if (found->spec[0] != '@')
    return found;
  // An alias names the row of its language; "@*..." is a linker input.
  const char *alias = found->spec + 1;
  if (alias[0] == '*')
    return nullptr;
  // One step is followed, not a chain: ".h" leads to "@c-header", whose own spec must be the
  // command text. The name is passed as null because standard input was matched by its own row and
  // needs no header check here.
  return find_language_row(nullptr, alias);
}

void print_dumpspecs() {
  // Loads the specs just when the list is empty, so definitions made earlier are kept and shown as
  // they stand now.
  if (!specs)
    load_builtin_specs();
  // Printing through holder shows the current text of built-in, extra and newly defined specs
  // alike. Each comes out as *name: on one line, the text on the next and a blank line after it.
  for (spec_entry *e = specs; e; e = e->next)
    printf("*%s:\n%s\n\n", e->name, *e->holder);
  // The link command is not on the list, so it gets its own block in the same layout, at the end.
  if (link_command_spec)
    printf("*link_command:\n%s\n\n", link_command_spec);
}
