// Feature tables of the ARM architectures, CPUs and FPUs that -march=,
// -mcpu= and -mfpu= name.  Features are numbers 1 to 65; every list ends
// with 0.  Extension features describe the published Arm extensions in that
// numbering: an extension "noX" removes the features of X and of everything
// built on them.
#include "vexel/common/config/arm/arm-common.h"

// The same nine features as the crypto-neon-fp-armv8 list below, which makes this the union of all
// FPU rows: taking these out of a feature set leaves nothing that an FPU row could have put there.
// Features 3, 25, 40, 44 and 45, which the "nofp" lists also remove, are not here because no FPU
// row sets them. A new number in an FPU row has to be added here too, or it would outlive a change
// of FPU.
const unsigned char arm_all_fpu_features[] = {7, 38, 55, 43, 30, 56, 17, 52, 28, 0};
// These are the eight features of the extensions cdecp0 to cdecp7, which have the numbers 33, 53,
// 62, 13, 19, 42, 47 and 4 in that order. The numbers do not form a range, so each one has to be
// listed. If one of those extensions gets another number, this list must change with it.
const unsigned char arm_multilib_ignored_features[] = {19, 13, 4, 62, 53, 47, 42, 33, 0};

// The smallest FPU set: 52 and 55 are in every row of the table except the single-purpose ones
// that drop 55. The 0 at the end is the only mark of a list's length, so 0 cannot be a feature and
// a list without it would be read past its end.
static const unsigned char fpu_vfp[] = {52, 55, 0};
// Holds the same features as fpu_vfp under a second name, so the two can be told apart by name but
// not by their features.
static const unsigned char fpu_vfpv2[] = {52, 55, 0};
// Adds 30 and 43 to the vfpv2 set. The "d16" variants below are the same lists without 43, and the
// "fp16" variants are the same lists with 28. For example {30, 43, 52, 55} without 43 and with 28
// gives {28, 30, 52, 55}, the list of vfpv3-d16-fp16.
static const unsigned char fpu_vfpv3[] = {30, 43, 52, 55, 0};
static const unsigned char fpu_vfpv3_fp16[] = {28, 30, 43, 52, 55, 0};
static const unsigned char fpu_vfpv3_d16[] = {30, 52, 55, 0};
static const unsigned char fpu_vfpv3_d16_fp16[] = {28, 30, 52, 55, 0};
// Drops 55 as well as 43 from the vfpv3 set. Only the lists vfpv3xd, vfpv3xd-fp16, fpv4-sp-d16 and
// fpv5-sp-d16 are without 55, so code that needs 55 must test for it and not take it from the
// presence of 52.
static const unsigned char fpu_vfpv3xd[] = {30, 52, 0};
static const unsigned char fpu_vfpv3xd_fp16[] = {28, 30, 52, 0};
// The vfpv3 set plus 7. In these FPU lists 7 comes only together with 30, 43, 52 and 55, so a set
// with 7 but without 43 matches no row.
static const unsigned char fpu_neon[] = {7, 30, 43, 52, 55, 0};
// Equal to fpu_neon; the longer name spells out which base the list is built on, as neon-vfpv4
// does for the vfpv4 base.
static const unsigned char fpu_neon_vfpv3[] = {7, 30, 43, 52, 55, 0};
static const unsigned char fpu_neon_fp16[] = {7, 28, 30, 43, 52, 55, 0};
// The vfpv3-fp16 set plus 38. From here on every FPU list but the last contains 28, so there are
// no separate "fp16" variants of these FPUs.
static const unsigned char fpu_vfpv4[] = {28, 30, 38, 43, 52, 55, 0};
static const unsigned char fpu_neon_vfpv4[] = {7, 28, 30, 38, 43, 52, 55, 0};
static const unsigned char fpu_vfpv4_d16[] = {28, 30, 38, 52, 55, 0};
// Starts from vfpv4-d16, {28, 30, 38, 52, 55}, and drops 55. The next list adds 56 to this one,
// and fpv5-d16 then brings 55 back, so the three form a rising chain of four, five and six
// features.
static const unsigned char fpu_fpv4_sp_d16[] = {28, 30, 38, 52, 0};
static const unsigned char fpu_fpv5_sp_d16[] = {28, 30, 38, 52, 56, 0};
static const unsigned char fpu_fpv5_d16[] = {28, 30, 38, 52, 55, 56, 0};
// Adds 43 to the fpv5-d16 set. The next two lists add 7 and then 17, so each of the three contains
// the one before it, and the last contains every other FPU list.
static const unsigned char fpu_fp_armv8[] = {28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char fpu_neon_fp_armv8[] = {7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char fpu_crypto_neon_fp_armv8[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
// A second spelling of vfpv3 with the same features. It has its own array, so a change to
// fpu_vfpv3 must be repeated here to keep the two names equal.
static const unsigned char fpu_vfp3[] = {30, 43, 52, 55, 0};

// Each row pairs a name with its feature list. Three pairs of rows have equal lists: 0 and 1 (vfp,
// vfpv2), 2 and 20 (vfpv3, vfp3), and 8 and 9 (neon, neon-vfpv3). A search that goes by features
// and stops at the first match therefore gives the earlier name, so moving a row can change the
// name it finds.
const arm_fpu_row arm_fpu_table[] = {
    {"vfp", fpu_vfp},
    {"vfpv2", fpu_vfpv2},
    {"vfpv3", fpu_vfpv3},
    {"vfpv3-fp16", fpu_vfpv3_fp16},
    {"vfpv3-d16", fpu_vfpv3_d16},
    {"vfpv3-d16-fp16", fpu_vfpv3_d16_fp16},
    {"vfpv3xd", fpu_vfpv3xd},
    {"vfpv3xd-fp16", fpu_vfpv3xd_fp16},
    {"neon", fpu_neon},
    {"neon-vfpv3", fpu_neon_vfpv3},
    {"neon-fp16", fpu_neon_fp16},
    {"vfpv4", fpu_vfpv4},
    {"neon-vfpv4", fpu_neon_vfpv4},
    {"vfpv4-d16", fpu_vfpv4_d16},
    {"fpv4-sp-d16", fpu_fpv4_sp_d16},
    {"fpv5-sp-d16", fpu_fpv5_sp_d16},
    {"fpv5-d16", fpu_fpv5_d16},
    {"fp-armv8", fpu_fp_armv8},
    {"neon-fp-armv8", fpu_neon_fp_armv8},
    {"crypto-neon-fp-armv8", fpu_crypto_neon_fp_armv8},
    {"vfp3", fpu_vfp3},
};
// Taken from the array itself, so it follows when a row is added; it is 21 now. The table has no
// closing null row, so loops over it must stop at this count.
const unsigned arm_fpu_table_size = sizeof arm_fpu_table / sizeof arm_fpu_table[0];

// The smallest architecture set. The next three lists each add one feature to the one before: 36
// for armv4t, 50 for armv5t and 16 for armv5te. A test whether one set contains another therefore
// orders these four correctly.
static const unsigned char arch_armv4_features[] = {39, 58, 0};
static const unsigned char arch_armv4t_features[] = {36, 39, 58, 0};
static const unsigned char arch_armv5t_features[] = {36, 39, 50, 58, 0};
static const unsigned char arch_armv5te_features[] = {16, 36, 39, 50, 58, 0};
// What "fp" adds depends on the architecture: {52, 55} here, {30, 52, 55} on armv7 and {28, 30,
// 38, 52, 55} on armv7ve. That is why each architecture has its own list, and why an extension
// name must be looked up in the table of the chosen architecture.
static const unsigned char arch_armv5te_ext_fp[] = {52, 55, 0};
// The nine features of arm_all_fpu_features plus 3, 25, 40, 44 and 45. Of these only 52 and 55 can
// be set on armv5te; the rest are listed because the same 14 numbers serve as the "nofp" list of
// later architectures and CPUs as well. Every copy is a separate array, so a change to one does
// not reach the others.
static const unsigned char arch_armv5te_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv5te_ext_vfpv2[] = {52, 55, 0};
// The first flag is true on entries whose features are taken away, and the second on entries that
// repeat the list of another entry in the table: "vfpv2" has the same {52, 55} as "fp". The row
// with the null name ends the table, because no count is kept for it, so it must stay last.
static const arm_extension arch_armv5te_ext[] = {
    {"fp", false, false, arch_armv5te_ext_fp},
    {"nofp", true, false, arch_armv5te_ext_nofp},
    {"vfpv2", false, true, arch_armv5te_ext_vfpv2},
    {nullptr, false, false, nullptr}};
// Equal to the armv5te set. The two architectures differ in name only as far as features go, so
// code that must tell them apart has to look at the row and not at the set.
static const unsigned char arch_armv5tej_features[] = {16, 36, 39, 50, 58, 0};
static const unsigned char arch_armv5tej_ext_fp[] = {52, 55, 0};
static const unsigned char arch_armv5tej_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv5tej_ext_vfpv2[] = {52, 55, 0};
static const arm_extension arch_armv5tej_ext[] = {
    {"fp", false, false, arch_armv5tej_ext_fp},
    {"nofp", true, false, arch_armv5tej_ext_nofp},
    {"vfpv2", false, true, arch_armv5tej_ext_vfpv2},
    {nullptr, false, false, nullptr}};
// The armv5te set plus 26 and 41. The lists of armv6j and armv6z below hold the same seven
// features.
static const unsigned char arch_armv6_features[] = {16, 26, 36, 39, 41, 50, 58, 0};
static const unsigned char arch_armv6_ext_fp[] = {52, 55, 0};
static const unsigned char arch_armv6_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv6_ext_vfpv2[] = {52, 55, 0};
static const arm_extension arch_armv6_ext[] = {
    {"fp", false, false, arch_armv6_ext_fp},
    {"nofp", true, false, arch_armv6_ext_nofp},
    {"vfpv2", false, true, arch_armv6_ext_vfpv2},
    {nullptr, false, false, nullptr}};
static const unsigned char arch_armv6j_features[] = {16, 26, 36, 39, 41, 50, 58, 0};
static const unsigned char arch_armv6j_ext_fp[] = {52, 55, 0};
static const unsigned char arch_armv6j_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv6j_ext_vfpv2[] = {52, 55, 0};
static const arm_extension arch_armv6j_ext[] = {
    {"fp", false, false, arch_armv6j_ext_fp},
    {"nofp", true, false, arch_armv6j_ext_nofp},
    {"vfpv2", false, true, arch_armv6j_ext_vfpv2},
    {nullptr, false, false, nullptr}};
// Adds 2 to armv6. The armv6kz list keeps this 2 and adds 63.
static const unsigned char arch_armv6k_features[] = {2, 16, 26, 36, 39, 41, 50, 58, 0};
static const unsigned char arch_armv6k_ext_fp[] = {52, 55, 0};
static const unsigned char arch_armv6k_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv6k_ext_vfpv2[] = {52, 55, 0};
static const arm_extension arch_armv6k_ext[] = {
    {"fp", false, false, arch_armv6k_ext_fp},
    {"nofp", true, false, arch_armv6k_ext_nofp},
    {"vfpv2", false, true, arch_armv6k_ext_vfpv2},
    {nullptr, false, false, nullptr}};
// Has neither the 2 of armv6k nor the 63 of armv6kz, so its features alone do not set it apart
// from armv6.
static const unsigned char arch_armv6z_features[] = {16, 26, 36, 39, 41, 50, 58, 0};
static const unsigned char arch_armv6z_ext_fp[] = {52, 55, 0};
static const unsigned char arch_armv6z_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv6z_ext_vfpv2[] = {52, 55, 0};
static const arm_extension arch_armv6z_ext[] = {
    {"fp", false, false, arch_armv6z_ext_fp},
    {"nofp", true, false, arch_armv6z_ext_nofp},
    {"vfpv2", false, true, arch_armv6z_ext_vfpv2},
    {nullptr, false, false, nullptr}};
// The only architecture feature sets with 63 are this one and that of armv6zk, which is the same
// architecture list under the letters in the other order.
static const unsigned char arch_armv6kz_features[] = {2, 16, 26, 36, 39, 41, 50, 58, 63, 0};
static const unsigned char arch_armv6kz_ext_fp[] = {52, 55, 0};
static const unsigned char arch_armv6kz_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv6kz_ext_vfpv2[] = {52, 55, 0};
static const arm_extension arch_armv6kz_ext[] = {
    {"fp", false, false, arch_armv6kz_ext_fp},
    {"nofp", true, false, arch_armv6kz_ext_nofp},
    {"vfpv2", false, true, arch_armv6kz_ext_vfpv2},
    {nullptr, false, false, nullptr}};
static const unsigned char arch_armv6zk_features[] = {2, 16, 26, 36, 39, 41, 50, 58, 63, 0};
static const unsigned char arch_armv6zk_ext_fp[] = {52, 55, 0};
static const unsigned char arch_armv6zk_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv6zk_ext_vfpv2[] = {52, 55, 0};
static const arm_extension arch_armv6zk_ext[] = {
    {"fp", false, false, arch_armv6zk_ext_fp},
    {"nofp", true, false, arch_armv6zk_ext_nofp},
    {"vfpv2", false, true, arch_armv6zk_ext_vfpv2},
    {nullptr, false, false, nullptr}};
// Adds 6 to armv6 but not the 2 of armv6k. Neither of armv6k and armv6t2 contains the other, so
// the armv6 family is not a simple chain; both are contained in armv7-a.
static const unsigned char arch_armv6t2_features[] = {6, 16, 26, 36, 39, 41, 50, 58, 0};
static const unsigned char arch_armv6t2_ext_fp[] = {52, 55, 0};
static const unsigned char arch_armv6t2_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv6t2_ext_vfpv2[] = {52, 55, 0};
static const arm_extension arch_armv6t2_ext[] = {
    {"fp", false, false, arch_armv6t2_ext_fp},
    {"nofp", true, false, arch_armv6t2_ext_nofp},
    {"vfpv2", false, true, arch_armv6t2_ext_vfpv2},
    {nullptr, false, false, nullptr}};
// The armv6 set without 39, and so the first list here that does not contain armv4. The other M
// architectures and plain armv7 lack 39 too, so a containment test fails between them and the
// architectures that have it, even where the version number is higher.
static const unsigned char arch_armv6_m_features[] = {16, 26, 36, 41, 50, 58, 0};
// The same features as armv6-m. The Cortex-M0 and Cortex-M1 rows in the CPU table point to this
// architecture and not to armv6-m.
static const unsigned char arch_armv6s_m_features[] = {16, 26, 36, 41, 50, 58, 0};
// Exactly what armv7-a, armv7-r and armv7-m have in common. It lacks 2 and 39, which armv7-m does
// not have, and 57, which armv7-a does not have. A feature may be added here only if all three of
// them have it, or the set stops being their common part.
static const unsigned char arch_armv7_features[] = {6, 9, 16, 26, 36, 41, 50, 58, 0};
// One feature more than "fp" on the armv5te and armv6 architectures, namely 30; this is the list
// of the FPU vfpv3-d16, and the entry of that name below repeats it.
static const unsigned char arch_armv7_ext_fp[] = {30, 52, 55, 0};
static const unsigned char arch_armv7_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv7_ext_vfpv3_d16[] = {30, 52, 55, 0};
static const arm_extension arch_armv7_ext[] = {
    {"fp", false, false, arch_armv7_ext_fp},
    {"nofp", true, false, arch_armv7_ext_nofp},
    {"vfpv3-d16", false, true, arch_armv7_ext_vfpv3_d16},
    {nullptr, false, false, nullptr}};
// The armv7 set plus 2 and 39. Seen from below, it is everything in armv6k and armv6t2 together,
// plus 9.
static const unsigned char arch_armv7_a_features[] = {2, 6, 9, 16, 26, 36, 39, 41, 50, 58, 0};
// A single feature, 22, that is independent of floating point; "sec" likewise adds only 51. The
// "nofp" and "nosimd" lists contain neither, so both survive those removals. On armv7ve the two
// features are part of the base set.
static const unsigned char arch_armv7_a_ext_mp[] = {22, 0};
static const unsigned char arch_armv7_a_ext_sec[] = {51, 0};
static const unsigned char arch_armv7_a_ext_fp[] = {30, 52, 55, 0};
// The FPU-like entries repeat the lists of the FPU rows with the same names, for example {30, 43,
// 52, 55} for vfpv3 in both places. A change to one of those FPUs has to be made here as well,
// since nothing ties the arrays together.
static const unsigned char arch_armv7_a_ext_vfpv3[] = {30, 43, 52, 55, 0};
static const unsigned char arch_armv7_a_ext_vfpv3_d16_fp16[] = {28, 30, 52, 55, 0};
static const unsigned char arch_armv7_a_ext_vfpv3_fp16[] = {28, 30, 43, 52, 55, 0};
static const unsigned char arch_armv7_a_ext_vfpv4_d16[] = {28, 30, 38, 52, 55, 0};
static const unsigned char arch_armv7_a_ext_vfpv4[] = {28, 30, 38, 43, 52, 55, 0};
// On armv7-a "simd" stands for the plain neon list, without 28 and 38. The later architectures
// give the same name a larger list, so the two must not be swapped.
static const unsigned char arch_armv7_a_ext_simd[] = {7, 30, 43, 52, 55, 0};
static const unsigned char arch_armv7_a_ext_neon_fp16[] = {7, 28, 30, 43, 52, 55, 0};
static const unsigned char arch_armv7_a_ext_neon_vfpv4[] = {7, 28, 30, 38, 43, 52, 55, 0};
// Takes out 43 together with 7, which has an effect beyond what neon adds. Starting from
// neon-vfpv4, {7, 28, 30, 38, 43, 52, 55}, the result is {28, 30, 38, 52, 55}: that is vfpv4-d16
// and not vfpv4. Features 3, 17, 25 and 45 are not set by any armv7-a entry.
static const unsigned char arch_armv7_a_ext_nosimd[] = {3, 7, 17, 25, 43, 45, 0};
static const unsigned char arch_armv7_a_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv7_a_ext_vfpv3_d16[] = {30, 52, 55, 0};
static const unsigned char arch_armv7_a_ext_neon[] = {7, 30, 43, 52, 55, 0};
static const unsigned char arch_armv7_a_ext_neon_vfpv3[] = {7, 30, 43, 52, 55, 0};
// The last three entries carry the second flag: "vfpv3-d16" repeats "fp", while "neon" and
// "neon-vfpv3" both repeat "simd". If one of the lists "fp" or "simd" changes, these must change
// with it, or the flag is no longer true of them.
static const arm_extension arch_armv7_a_ext[] = {
    {"mp", false, false, arch_armv7_a_ext_mp},
    {"sec", false, false, arch_armv7_a_ext_sec},
    {"fp", false, false, arch_armv7_a_ext_fp},
    {"vfpv3", false, false, arch_armv7_a_ext_vfpv3},
    {"vfpv3-d16-fp16", false, false, arch_armv7_a_ext_vfpv3_d16_fp16},
    {"vfpv3-fp16", false, false, arch_armv7_a_ext_vfpv3_fp16},
    {"vfpv4-d16", false, false, arch_armv7_a_ext_vfpv4_d16},
    {"vfpv4", false, false, arch_armv7_a_ext_vfpv4},
    {"simd", false, false, arch_armv7_a_ext_simd},
    {"neon-fp16", false, false, arch_armv7_a_ext_neon_fp16},
    {"neon-vfpv4", false, false, arch_armv7_a_ext_neon_vfpv4},
    {"nosimd", true, false, arch_armv7_a_ext_nosimd},
    {"nofp", true, false, arch_armv7_a_ext_nofp},
    {"vfpv3-d16", false, true, arch_armv7_a_ext_vfpv3_d16},
    {"neon", false, true, arch_armv7_a_ext_neon},
    {"neon-vfpv3", false, true, arch_armv7_a_ext_neon_vfpv3},
    {nullptr, false, false, nullptr}};
// The armv7-a set plus 15, 22, 51, 57 and 65. Since 22 and 51 are included, the table below has no
// "mp" or "sec" entry, and those two names are valid on armv7-a but not here.
static const unsigned char arch_armv7ve_features[] = {2, 6, 9, 16, 15, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 0};
static const unsigned char arch_armv7ve_ext_vfpv3_d16[] = {30, 52, 55, 0};
static const unsigned char arch_armv7ve_ext_vfpv3[] = {30, 43, 52, 55, 0};
static const unsigned char arch_armv7ve_ext_vfpv3_d16_fp16[] = {28, 30, 52, 55, 0};
static const unsigned char arch_armv7ve_ext_vfpv3_fp16[] = {28, 30, 43, 52, 55, 0};
// Larger than "fp" on armv7-a: it has 28 and 38 as well and equals vfpv4-d16. The smaller {30, 52,
// 55} is still available here, but only under the name "vfpv3-d16".
static const unsigned char arch_armv7ve_ext_fp[] = {28, 30, 38, 52, 55, 0};
static const unsigned char arch_armv7ve_ext_vfpv4[] = {28, 30, 38, 43, 52, 55, 0};
// Not the same as "simd" on this architecture, which also has 28 and 38. Going from armv7-a+neon
// to armv7ve+neon keeps the floating-point features, whereas the same step with "simd" adds those
// two.
static const unsigned char arch_armv7ve_ext_neon[] = {7, 30, 43, 52, 55, 0};
static const unsigned char arch_armv7ve_ext_neon_fp16[] = {7, 28, 30, 43, 52, 55, 0};
static const unsigned char arch_armv7ve_ext_simd[] = {7, 28, 30, 38, 43, 52, 55, 0};
// Leaves "fp" of this architecture when it is applied to "simd": {7, 28, 30, 38, 43, 52, 55} loses
// 7 and 43 and becomes {28, 30, 38, 52, 55}.
static const unsigned char arch_armv7ve_ext_nosimd[] = {3, 7, 17, 25, 43, 45, 0};
static const unsigned char arch_armv7ve_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv7ve_ext_vfpv4_d16[] = {28, 30, 38, 52, 55, 0};
static const unsigned char arch_armv7ve_ext_neon_vfpv3[] = {7, 30, 43, 52, 55, 0};
static const unsigned char arch_armv7ve_ext_neon_vfpv4[] = {7, 28, 30, 38, 43, 52, 55, 0};
// The second flag sits on other names than in the armv7-a table. Here "vfpv3-d16" and "neon" are
// entries in their own right, because "fp" and "simd" have larger lists; "vfpv4-d16" repeats "fp",
// "neon-vfpv3" repeats "neon" and "neon-vfpv4" repeats "simd".
static const arm_extension arch_armv7ve_ext[] = {
    {"vfpv3-d16", false, false, arch_armv7ve_ext_vfpv3_d16},
    {"vfpv3", false, false, arch_armv7ve_ext_vfpv3},
    {"vfpv3-d16-fp16", false, false, arch_armv7ve_ext_vfpv3_d16_fp16},
    {"vfpv3-fp16", false, false, arch_armv7ve_ext_vfpv3_fp16},
    {"fp", false, false, arch_armv7ve_ext_fp},
    {"vfpv4", false, false, arch_armv7ve_ext_vfpv4},
    {"neon", false, false, arch_armv7ve_ext_neon},
    {"neon-fp16", false, false, arch_armv7ve_ext_neon_fp16},
    {"simd", false, false, arch_armv7ve_ext_simd},
    {"nosimd", true, false, arch_armv7ve_ext_nosimd},
    {"nofp", true, false, arch_armv7ve_ext_nofp},
    {"vfpv4-d16", false, true, arch_armv7ve_ext_vfpv4_d16},
    {"neon-vfpv3", false, true, arch_armv7ve_ext_neon_vfpv3},
    {"neon-vfpv4", false, true, arch_armv7ve_ext_neon_vfpv4},
    {nullptr, false, false, nullptr}};
// The armv7-a set plus 57. It contains armv7-a and armv7-m both, since it has the 2 and 39 of the
// first and the 57 of the second.
static const unsigned char arch_armv7_r_features[] = {2, 6, 9, 16, 26, 36, 39, 41, 50, 57, 58, 0};
// Without 55, this equals the FPU vfpv3xd; "fp" adds 55 and equals vfpv3-d16. A dot in an
// extension name is part of the name, so "fp.sp" must be compared as a whole and must not match
// "fp".
static const unsigned char arch_armv7_r_ext_fp_sp[] = {30, 52, 0};
static const unsigned char arch_armv7_r_ext_fp[] = {30, 52, 55, 0};
// The "fp.sp" list plus 28, as the next one is the "fp" list plus 28. Both pairs differ in 55
// alone, so the choice about 55 and the choice about 28 are independent.
static const unsigned char arch_armv7_r_ext_vfpv3xd_fp16[] = {28, 30, 52, 0};
static const unsigned char arch_armv7_r_ext_vfpv3_d16_fp16[] = {28, 30, 52, 55, 0};
static const unsigned char arch_armv7_r_ext_idiv[] = {57, 0};
static const unsigned char arch_armv7_r_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv7_r_ext_noidiv[] = {57, 0};
static const unsigned char arch_armv7_r_ext_vfpv3xd[] = {30, 52, 0};
static const unsigned char arch_armv7_r_ext_vfpv3_d16[] = {30, 52, 55, 0};
static const arm_extension arch_armv7_r_ext[] = {
    {"fp.sp", false, false, arch_armv7_r_ext_fp_sp},
    {"fp", false, false, arch_armv7_r_ext_fp},
    {"vfpv3xd-fp16", false, false, arch_armv7_r_ext_vfpv3xd_fp16},
    {"vfpv3-d16-fp16", false, false, arch_armv7_r_ext_vfpv3_d16_fp16},
    {"idiv", false, false, arch_armv7_r_ext_idiv},
    {"nofp", true, false, arch_armv7_r_ext_nofp},
    {"noidiv", true, false, arch_armv7_r_ext_noidiv},
    {"vfpv3xd", false, true, arch_armv7_r_ext_vfpv3xd},
    {"vfpv3-d16", false, true, arch_armv7_r_ext_vfpv3_d16},
    {nullptr, false, false, nullptr}};
// The armv7 set plus 57. It has neither 2 nor 39, so it does not contain armv6 or armv7-a, though
// it does contain armv6-m.
static const unsigned char arch_armv7_m_features[] = {6, 9, 16, 26, 36, 41, 50, 57, 58, 0};
// The armv7-m set plus 48, the same feature that "dsp" adds on armv8-m.main. There it is an
// extension, while here it is part of the base and the table below offers no way to remove it.
static const unsigned char arch_armv7e_m_features[] = {6, 9, 16, 26, 36, 41, 50, 48, 57, 58, 0};
// Three growing levels: "fp" is {28, 30, 38, 52}, "fpv5" adds 56 and "fp.dp" adds 55 to that. They
// match the FPUs fpv4-sp-d16, fpv5-sp-d16 and fpv5-d16. Since each contains the one before, naming
// two of them gives the larger.
static const unsigned char arch_armv7e_m_ext_fp[] = {28, 30, 38, 52, 0};
static const unsigned char arch_armv7e_m_ext_fpv5[] = {28, 30, 38, 52, 56, 0};
static const unsigned char arch_armv7e_m_ext_fp_dp[] = {28, 30, 38, 52, 55, 56, 0};
static const unsigned char arch_armv7e_m_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv7e_m_ext_vfpv4_sp_d16[] = {28, 30, 38, 52, 0};
static const unsigned char arch_armv7e_m_ext_fpv5_d16[] = {28, 30, 38, 52, 55, 56, 0};
// Here "vfpv4-sp-d16" repeats "fp" and "fpv5-d16" repeats "fp.dp". The middle level "fpv5" has no
// second name.
static const arm_extension arch_armv7e_m_ext[] = {
    {"fp", false, false, arch_armv7e_m_ext_fp},
    {"fpv5", false, false, arch_armv7e_m_ext_fpv5},
    {"fp.dp", false, false, arch_armv7e_m_ext_fp_dp},
    {"nofp", true, false, arch_armv7e_m_ext_nofp},
    {"vfpv4-sp-d16", false, true, arch_armv7e_m_ext_vfpv4_sp_d16},
    {"fpv5-d16", false, true, arch_armv7e_m_ext_fpv5_d16},
    {nullptr, false, false, nullptr}};
// The armv7ve set plus 18. It is the base of the A line below: the lists of armv8.1-a to armv8.6-a
// each hold everything in the list before them.
static const unsigned char arch_armv8_a_features[] = {2, 6, 9, 16, 15, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 0};
// Separate on armv8-a only within the A line; from armv8.1-a on, 14 is in the base set and the
// extension is gone from the tables.
static const unsigned char arch_armv8_a_ext_crc[] = {14, 0};
// The list of the FPU neon-fp-armv8. It is the smallest floating-point entry on armv8-a: there is
// no "fp" entry and so no name here that adds floating point without 7.
static const unsigned char arch_armv8_a_ext_simd[] = {7, 28, 30, 38, 43, 52, 55, 56, 0};
// The "simd" list plus 17, so that "crypto" works without "simd" being named as well.
static const unsigned char arch_armv8_a_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
// Only 17 is removed, because no other feature in these lists is built on it. After "crypto" and
// then "nocrypto" the eight features of "simd" are still set; "nofp" is the entry that clears
// them.
static const unsigned char arch_armv8_a_ext_nocrypto[] = {17, 0};
static const unsigned char arch_armv8_a_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
// Independent of floating point, like "predres" below. Features 31 and 59 enter the base set with
// armv8.5-a, so both names are found in the tables of armv8-a to armv8.4-a and not in those of
// armv8.5-a, armv8.6-a and armv9-a.
static const unsigned char arch_armv8_a_ext_sb[] = {31, 0};
static const unsigned char arch_armv8_a_ext_predres[] = {59, 0};
static const arm_extension arch_armv8_a_ext[] = {
    {"crc", false, false, arch_armv8_a_ext_crc},
    {"simd", false, false, arch_armv8_a_ext_simd},
    {"crypto", false, false, arch_armv8_a_ext_crypto},
    {"nocrypto", true, false, arch_armv8_a_ext_nocrypto},
    {"nofp", true, false, arch_armv8_a_ext_nofp},
    {"sb", false, false, arch_armv8_a_ext_sb},
    {"predres", false, false, arch_armv8_a_ext_predres},
    {nullptr, false, false, nullptr}};
// Adds 14 and 37 to armv8-a. A set made of armv8-a and "crc" has 14 but not 37, so it is not
// mistaken for armv8.1-a.
static const unsigned char arch_armv8_1_a_features[] = {2, 6, 9, 15, 16, 14, 18, 22, 26, 36, 37, 39, 41, 50, 51, 57, 58, 65, 0};
static const unsigned char arch_armv8_1_a_ext_simd[] = {7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_1_a_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_1_a_ext_nocrypto[] = {17, 0};
static const unsigned char arch_armv8_1_a_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv8_1_a_ext_sb[] = {31, 0};
static const unsigned char arch_armv8_1_a_ext_predres[] = {59, 0};
static const arm_extension arch_armv8_1_a_ext[] = {
    {"simd", false, false, arch_armv8_1_a_ext_simd},
    {"crypto", false, false, arch_armv8_1_a_ext_crypto},
    {"nocrypto", true, false, arch_armv8_1_a_ext_nocrypto},
    {"nofp", true, false, arch_armv8_1_a_ext_nofp},
    {"sb", false, false, arch_armv8_1_a_ext_sb},
    {"predres", false, false, arch_armv8_1_a_ext_predres},
    {nullptr, false, false, nullptr}};
// Adds 34 to armv8.1-a. Many CPU rows below point to this architecture, with the Cortex-A55 as the
// first of them.
static const unsigned char arch_armv8_2_a_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 0};
static const unsigned char arch_armv8_2_a_ext_simd[] = {7, 28, 30, 38, 43, 52, 55, 56, 0};
// Feature 40 followed by the full "simd" list, so the entry can be named alone. The numbers are
// not in rising order here or in several other lists, so a reader must go through to the 0 and
// must not stop early at a larger number or search by halves.
static const unsigned char arch_armv8_2_a_ext_fp16[] = {40, 7, 28, 30, 38, 43, 52, 55, 56, 0};
// Contains the whole "fp16" list and adds 44, which makes "fp16" next to it redundant.
static const unsigned char arch_armv8_2_a_ext_fp16fml[] = {40, 44, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_2_a_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_2_a_ext_nocrypto[] = {17, 0};
static const unsigned char arch_armv8_2_a_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
// Built like "fp16": one feature of its own, 45, and the eight of "simd". The entries "i8mm" with
// 3 and "bf16" with 25 follow the same pattern. The "nofp" list names all of these features, so it
// undoes every one of the four together with the floating point below them.
static const unsigned char arch_armv8_2_a_ext_dotprod[] = {45, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_2_a_ext_sb[] = {31, 0};
static const unsigned char arch_armv8_2_a_ext_predres[] = {59, 0};
static const unsigned char arch_armv8_2_a_ext_i8mm[] = {3, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_2_a_ext_bf16[] = {25, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension arch_armv8_2_a_ext[] = {
    {"simd", false, false, arch_armv8_2_a_ext_simd},
    {"fp16", false, false, arch_armv8_2_a_ext_fp16},
    {"fp16fml", false, false, arch_armv8_2_a_ext_fp16fml},
    {"crypto", false, false, arch_armv8_2_a_ext_crypto},
    {"nocrypto", true, false, arch_armv8_2_a_ext_nocrypto},
    {"nofp", true, false, arch_armv8_2_a_ext_nofp},
    {"dotprod", false, false, arch_armv8_2_a_ext_dotprod},
    {"sb", false, false, arch_armv8_2_a_ext_sb},
    {"predres", false, false, arch_armv8_2_a_ext_predres},
    {"i8mm", false, false, arch_armv8_2_a_ext_i8mm},
    {"bf16", false, false, arch_armv8_2_a_ext_bf16},
    {nullptr, false, false, nullptr}};
// Adds 54 to armv8.2-a. The extension table offers the same names with the same lists as the one
// for armv8.2-a.
static const unsigned char arch_armv8_3_a_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 54, 57, 58, 65, 0};
static const unsigned char arch_armv8_3_a_ext_simd[] = {7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_3_a_ext_fp16[] = {40, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_3_a_ext_fp16fml[] = {40, 44, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_3_a_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_3_a_ext_nocrypto[] = {17, 0};
static const unsigned char arch_armv8_3_a_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv8_3_a_ext_dotprod[] = {45, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_3_a_ext_sb[] = {31, 0};
static const unsigned char arch_armv8_3_a_ext_predres[] = {59, 0};
static const unsigned char arch_armv8_3_a_ext_i8mm[] = {3, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_3_a_ext_bf16[] = {25, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension arch_armv8_3_a_ext[] = {
    {"simd", false, false, arch_armv8_3_a_ext_simd},
    {"fp16", false, false, arch_armv8_3_a_ext_fp16},
    {"fp16fml", false, false, arch_armv8_3_a_ext_fp16fml},
    {"crypto", false, false, arch_armv8_3_a_ext_crypto},
    {"nocrypto", true, false, arch_armv8_3_a_ext_nocrypto},
    {"nofp", true, false, arch_armv8_3_a_ext_nofp},
    {"dotprod", false, false, arch_armv8_3_a_ext_dotprod},
    {"sb", false, false, arch_armv8_3_a_ext_sb},
    {"predres", false, false, arch_armv8_3_a_ext_predres},
    {"i8mm", false, false, arch_armv8_3_a_ext_i8mm},
    {"bf16", false, false, arch_armv8_3_a_ext_bf16},
    {nullptr, false, false, nullptr}};
// Adds 49 to armv8.3-a.
static const unsigned char arch_armv8_4_a_features[] = {2, 6, 9, 16, 14, 15, 18, 22, 26, 34, 36, 37, 39, 41, 49, 50, 51, 54, 57, 58, 65, 0};
static const unsigned char arch_armv8_4_a_ext_simd[] = {7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_4_a_ext_fp16[] = {40, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_4_a_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_4_a_ext_nocrypto[] = {17, 0};
static const unsigned char arch_armv8_4_a_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv8_4_a_ext_sb[] = {31, 0};
static const unsigned char arch_armv8_4_a_ext_predres[] = {59, 0};
static const unsigned char arch_armv8_4_a_ext_i8mm[] = {3, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_4_a_ext_bf16[] = {25, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension arch_armv8_4_a_ext[] = {
    {"simd", false, false, arch_armv8_4_a_ext_simd},
    {"fp16", false, false, arch_armv8_4_a_ext_fp16},
    {"crypto", false, false, arch_armv8_4_a_ext_crypto},
    {"nocrypto", true, false, arch_armv8_4_a_ext_nocrypto},
    {"nofp", true, false, arch_armv8_4_a_ext_nofp},
    {"sb", false, false, arch_armv8_4_a_ext_sb},
    {"predres", false, false, arch_armv8_4_a_ext_predres},
    {"i8mm", false, false, arch_armv8_4_a_ext_i8mm},
    {"bf16", false, false, arch_armv8_4_a_ext_bf16},
    {nullptr, false, false, nullptr}};
// Adds 5, 31 and 59 to armv8.4-a. The last two are what "sb" and "predres" add on earlier
// architectures, so asking for either name here finds no entry, although the features are on.
static const unsigned char arch_armv8_5_a_features[] = {2, 6, 5, 9, 16, 14, 15, 18, 22, 26, 31, 34, 36, 37, 39, 41, 49, 50, 51, 54, 57, 58, 59, 65, 0};
static const unsigned char arch_armv8_5_a_ext_simd[] = {7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_5_a_ext_fp16[] = {40, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_5_a_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_5_a_ext_nocrypto[] = {17, 0};
static const unsigned char arch_armv8_5_a_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv8_5_a_ext_i8mm[] = {3, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_5_a_ext_bf16[] = {25, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension arch_armv8_5_a_ext[] = {
    {"simd", false, false, arch_armv8_5_a_ext_simd},
    {"fp16", false, false, arch_armv8_5_a_ext_fp16},
    {"crypto", false, false, arch_armv8_5_a_ext_crypto},
    {"nocrypto", true, false, arch_armv8_5_a_ext_nocrypto},
    {"nofp", true, false, arch_armv8_5_a_ext_nofp},
    {"i8mm", false, false, arch_armv8_5_a_ext_i8mm},
    {"bf16", false, false, arch_armv8_5_a_ext_bf16},
    {nullptr, false, false, nullptr}};
// Adds 20 to armv8.5-a. No other list has that feature, so it identifies armv8.6-a among all the
// rows.
static const unsigned char arch_armv8_6_a_features[] = {2, 5, 6, 9, 16, 15, 14, 18, 20, 22, 26, 31, 34, 36, 37, 39, 41, 50, 49, 51, 54, 57, 58, 59, 65, 0};
static const unsigned char arch_armv8_6_a_ext_simd[] = {7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_6_a_ext_fp16[] = {40, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_6_a_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_6_a_ext_nocrypto[] = {17, 0};
static const unsigned char arch_armv8_6_a_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv8_6_a_ext_i8mm[] = {3, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_6_a_ext_bf16[] = {25, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension arch_armv8_6_a_ext[] = {
    {"simd", false, false, arch_armv8_6_a_ext_simd},
    {"fp16", false, false, arch_armv8_6_a_ext_fp16},
    {"crypto", false, false, arch_armv8_6_a_ext_crypto},
    {"nocrypto", true, false, arch_armv8_6_a_ext_nocrypto},
    {"nofp", true, false, arch_armv8_6_a_ext_nofp},
    {"i8mm", false, false, arch_armv8_6_a_ext_i8mm},
    {"bf16", false, false, arch_armv8_6_a_ext_bf16},
    {nullptr, false, false, nullptr}};
// The armv6-m set plus 12, 18 and 57. It lacks 6 and 9, so it does not contain armv7-m in spite of
// the higher version.
static const unsigned char arch_armv8_m_base_features[] = {12, 16, 18, 26, 36, 41, 50, 57, 58, 0};
// The armv7-m set plus 12 and 18, which also makes it armv8-m.base plus 6 and 9. It contains both,
// but not armv7e-m, whose 48 has to be added with "dsp".
static const unsigned char arch_armv8_m_main_features[] = {6, 9, 12, 16, 18, 26, 36, 41, 50, 57, 58, 0};
// Feature 48 has no tie to the floating-point lists, so "dsp" and "fp" can be combined freely and
// "nofp" leaves it in place.
static const unsigned char arch_armv8_m_main_ext_dsp[] = {48, 0};
// One level higher than "fp" on armv7e-m, since 56 is included; it equals the FPU fpv5-sp-d16.
// "fp.dp" adds 55 and equals fpv5-d16.
static const unsigned char arch_armv8_m_main_ext_fp[] = {28, 30, 38, 52, 56, 0};
static const unsigned char arch_armv8_m_main_ext_fp_dp[] = {28, 30, 38, 52, 55, 56, 0};
static const unsigned char arch_armv8_m_main_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv8_m_main_ext_nodsp[] = {48, 0};
// Each of the eight "cdecp" entries has one number of its own, so any mixture of them can be
// chosen. The same numbers stand in arm_multilib_ignored_features.
static const unsigned char arch_armv8_m_main_ext_cdecp0[] = {33, 0};
static const unsigned char arch_armv8_m_main_ext_cdecp1[] = {53, 0};
static const unsigned char arch_armv8_m_main_ext_cdecp2[] = {62, 0};
static const unsigned char arch_armv8_m_main_ext_cdecp3[] = {13, 0};
static const unsigned char arch_armv8_m_main_ext_cdecp4[] = {19, 0};
static const unsigned char arch_armv8_m_main_ext_cdecp5[] = {42, 0};
static const unsigned char arch_armv8_m_main_ext_cdecp6[] = {47, 0};
static const unsigned char arch_armv8_m_main_ext_cdecp7[] = {4, 0};
// Additions and removals share one table and differ only in the first flag: "dsp" and "nodsp" both
// have the list {48}. A wrong flag would turn one into the other without any change to the list.
static const arm_extension arch_armv8_m_main_ext[] = {
    {"dsp", false, false, arch_armv8_m_main_ext_dsp},
    {"fp", false, false, arch_armv8_m_main_ext_fp},
    {"fp.dp", false, false, arch_armv8_m_main_ext_fp_dp},
    {"nofp", true, false, arch_armv8_m_main_ext_nofp},
    {"nodsp", true, false, arch_armv8_m_main_ext_nodsp},
    {"cdecp0", false, false, arch_armv8_m_main_ext_cdecp0},
    {"cdecp1", false, false, arch_armv8_m_main_ext_cdecp1},
    {"cdecp2", false, false, arch_armv8_m_main_ext_cdecp2},
    {"cdecp3", false, false, arch_armv8_m_main_ext_cdecp3},
    {"cdecp4", false, false, arch_armv8_m_main_ext_cdecp4},
    {"cdecp5", false, false, arch_armv8_m_main_ext_cdecp5},
    {"cdecp6", false, false, arch_armv8_m_main_ext_cdecp6},
    {"cdecp7", false, false, arch_armv8_m_main_ext_cdecp7},
    {nullptr, false, false, nullptr}};
// The same 16 features as armv8-a in another order. The two architectures can be told apart by
// their rows and by their extensions, but not by comparing base sets.
static const unsigned char arch_armv8_r_features[] = {2, 6, 9, 15, 16, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 0};
static const unsigned char arch_armv8_r_ext_crc[] = {14, 0};
// The "simd" list without 7, 43 and 55, equal to the FPU fpv5-sp-d16. The armv8-a table has no
// entry of this kind.
static const unsigned char arch_armv8_r_ext_fp_sp[] = {28, 30, 38, 52, 56, 0};
static const unsigned char arch_armv8_r_ext_simd[] = {7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_r_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv8_r_ext_nocrypto[] = {17, 0};
static const unsigned char arch_armv8_r_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension arch_armv8_r_ext[] = {
    {"crc", false, false, arch_armv8_r_ext_crc},
    {"fp.sp", false, false, arch_armv8_r_ext_fp_sp},
    {"simd", false, false, arch_armv8_r_ext_simd},
    {"crypto", false, false, arch_armv8_r_ext_crypto},
    {"nocrypto", true, false, arch_armv8_r_ext_nocrypto},
    {"nofp", true, false, arch_armv8_r_ext_nofp},
    {nullptr, false, false, nullptr}};
// Adds 23 to armv8-m.main, and only this list and those of the Cortex-M55 and Cortex-M85 have it.
static const unsigned char arch_armv8_1_m_main_features[] = {6, 9, 12, 16, 18, 23, 26, 36, 41, 50, 57, 58, 0};
static const unsigned char arch_armv8_1_m_main_ext_dsp[] = {48, 0};
// A single feature, 64, which the Cortex-M85 has in its own list and can drop again with
// "nopacbti".
static const unsigned char arch_armv8_1_m_main_ext_pacbti[] = {64, 0};
static const unsigned char arch_armv8_1_m_main_ext_fp[] = {28, 30, 38, 52, 56, 0};
static const unsigned char arch_armv8_1_m_main_ext_fp_dp[] = {28, 30, 38, 52, 55, 56, 0};
static const unsigned char arch_armv8_1_m_main_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
// Only feature 60, without any floating point, so it can be chosen on a target that has no FPU.
static const unsigned char arch_armv8_1_m_main_ext_mve[] = {60, 0};
// Brings its needs along: 60 from "mve", the five features of "fp" and its own 61. Together with
// "fp.dp" the only further feature is 55.
static const unsigned char arch_armv8_1_m_main_ext_mve_fp[] = {60, 61, 28, 30, 38, 52, 56, 0};
static const unsigned char arch_armv8_1_m_main_ext_cdecp0[] = {33, 0};
static const unsigned char arch_armv8_1_m_main_ext_cdecp1[] = {53, 0};
static const unsigned char arch_armv8_1_m_main_ext_cdecp2[] = {62, 0};
static const unsigned char arch_armv8_1_m_main_ext_cdecp3[] = {13, 0};
static const unsigned char arch_armv8_1_m_main_ext_cdecp4[] = {19, 0};
static const unsigned char arch_armv8_1_m_main_ext_cdecp5[] = {42, 0};
static const unsigned char arch_armv8_1_m_main_ext_cdecp6[] = {47, 0};
static const unsigned char arch_armv8_1_m_main_ext_cdecp7[] = {4, 0};
// Offers the names of the armv8-m.main table except "nodsp", and adds "pacbti", "mve" and
// "mve.fp".
static const arm_extension arch_armv8_1_m_main_ext[] = {
    {"dsp", false, false, arch_armv8_1_m_main_ext_dsp},
    {"pacbti", false, false, arch_armv8_1_m_main_ext_pacbti},
    {"fp", false, false, arch_armv8_1_m_main_ext_fp},
    {"fp.dp", false, false, arch_armv8_1_m_main_ext_fp_dp},
    {"nofp", true, false, arch_armv8_1_m_main_ext_nofp},
    {"mve", false, false, arch_armv8_1_m_main_ext_mve},
    {"mve.fp", false, false, arch_armv8_1_m_main_ext_mve_fp},
    {"cdecp0", false, false, arch_armv8_1_m_main_ext_cdecp0},
    {"cdecp1", false, false, arch_armv8_1_m_main_ext_cdecp1},
    {"cdecp2", false, false, arch_armv8_1_m_main_ext_cdecp2},
    {"cdecp3", false, false, arch_armv8_1_m_main_ext_cdecp3},
    {"cdecp4", false, false, arch_armv8_1_m_main_ext_cdecp4},
    {"cdecp5", false, false, arch_armv8_1_m_main_ext_cdecp5},
    {"cdecp6", false, false, arch_armv8_1_m_main_ext_cdecp6},
    {"cdecp7", false, false, arch_armv8_1_m_main_ext_cdecp7},
    {nullptr, false, false, nullptr}};
// The armv8.5-a set plus 1. It does not have the 20 of armv8.6-a, so armv9-a contains armv8.5-a
// but not armv8.6-a, and a containment test must not take the higher number to mean more features.
static const unsigned char arch_armv9_a_features[] = {1, 2, 5, 6, 9, 15, 14, 16, 18, 22, 26, 31, 34, 36, 37, 39, 41, 49, 50, 51, 54, 57, 58, 59, 65, 0};
static const unsigned char arch_armv9_a_ext_simd[] = {7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv9_a_ext_fp16[] = {40, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv9_a_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv9_a_ext_nocrypto[] = {17, 0};
static const unsigned char arch_armv9_a_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char arch_armv9_a_ext_i8mm[] = {3, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char arch_armv9_a_ext_bf16[] = {25, 7, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension arch_armv9_a_ext[] = {
    {"simd", false, false, arch_armv9_a_ext_simd},
    {"fp16", false, false, arch_armv9_a_ext_fp16},
    {"crypto", false, false, arch_armv9_a_ext_crypto},
    {"nocrypto", true, false, arch_armv9_a_ext_nocrypto},
    {"nofp", true, false, arch_armv9_a_ext_nofp},
    {"i8mm", false, false, arch_armv9_a_ext_i8mm},
    {"bf16", false, false, arch_armv9_a_ext_bf16},
    {nullptr, false, false, nullptr}};
// The armv5te set plus 8 and 29; iwmmxt2 adds 21 to that. Both stand apart from the armv6 and
// later lists, none of which has 8 or 29.
static const unsigned char arch_iwmmxt_features[] = {8, 16, 29, 36, 39, 50, 58, 0};
static const unsigned char arch_iwmmxt2_features[] = {8, 16, 21, 29, 36, 39, 50, 58, 0};

// The order of the rows matters: arm_cpu_table points into this table by fixed index, for example
// 13 for armv6s-m, 22 for armv8.2-a and 32 for iwmmxt. A row put in the middle would shift every
// later one and silently give CPUs the wrong architecture, so new rows belong at the end unless
// those indexes are changed too. A null second field means that the architecture has no
// extensions, and it must be tested before the walk.
const arm_arch_row arm_arch_table[] = {
    {"armv4", nullptr, arch_armv4_features},
    {"armv4t", nullptr, arch_armv4t_features},
    {"armv5t", nullptr, arch_armv5t_features},
    {"armv5te", arch_armv5te_ext, arch_armv5te_features},
    {"armv5tej", arch_armv5tej_ext, arch_armv5tej_features},
    {"armv6", arch_armv6_ext, arch_armv6_features},
    {"armv6j", arch_armv6j_ext, arch_armv6j_features},
    {"armv6k", arch_armv6k_ext, arch_armv6k_features},
    {"armv6z", arch_armv6z_ext, arch_armv6z_features},
    {"armv6kz", arch_armv6kz_ext, arch_armv6kz_features},
    {"armv6zk", arch_armv6zk_ext, arch_armv6zk_features},
    {"armv6t2", arch_armv6t2_ext, arch_armv6t2_features},
    {"armv6-m", nullptr, arch_armv6_m_features},
    {"armv6s-m", nullptr, arch_armv6s_m_features},
    {"armv7", arch_armv7_ext, arch_armv7_features},
    {"armv7-a", arch_armv7_a_ext, arch_armv7_a_features},
    {"armv7ve", arch_armv7ve_ext, arch_armv7ve_features},
    {"armv7-r", arch_armv7_r_ext, arch_armv7_r_features},
    {"armv7-m", nullptr, arch_armv7_m_features},
    {"armv7e-m", arch_armv7e_m_ext, arch_armv7e_m_features},
    {"armv8-a", arch_armv8_a_ext, arch_armv8_a_features},
    {"armv8.1-a", arch_armv8_1_a_ext, arch_armv8_1_a_features},
    {"armv8.2-a", arch_armv8_2_a_ext, arch_armv8_2_a_features},
    {"armv8.3-a", arch_armv8_3_a_ext, arch_armv8_3_a_features},
    {"armv8.4-a", arch_armv8_4_a_ext, arch_armv8_4_a_features},
    {"armv8.5-a", arch_armv8_5_a_ext, arch_armv8_5_a_features},
    {"armv8.6-a", arch_armv8_6_a_ext, arch_armv8_6_a_features},
    {"armv8-m.base", nullptr, arch_armv8_m_base_features},
    {"armv8-m.main", arch_armv8_m_main_ext, arch_armv8_m_main_features},
    {"armv8-r", arch_armv8_r_ext, arch_armv8_r_features},
    {"armv8.1-m.main", arch_armv8_1_m_main_ext, arch_armv8_1_m_main_features},
    {"armv9-a", arch_armv9_a_ext, arch_armv9_a_features},
    {"iwmmxt", nullptr, arch_iwmmxt_features},
    {"iwmmxt2", nullptr, arch_iwmmxt2_features},
};
// Now 34, so the valid indexes are 0 to 33; the last one is used by the iwmmxt2 CPU.
const unsigned arm_arch_table_size = sizeof arm_arch_table / sizeof arm_arch_table[0];

// A CPU's list is complete in itself: it repeats the features of its architecture and adds the
// CPU's own. A change to an architecture list therefore does not reach its CPUs and has to be
// repeated in each of their lists. This CPU adds nothing to armv4.
static const unsigned char cpu_arm8_features[] = {39, 58, 0};
static const unsigned char cpu_arm810_features[] = {39, 58, 0};
static const unsigned char cpu_strongarm_features[] = {39, 58, 0};
// Other names for the same CPU, which share its features and its row. The entry with the null name
// ends the list. The flag is true for strongarm110 and false for the other two, so it belongs to
// the single name and not to the CPU.
static const arm_cpu_alias cpu_strongarm_aliases[] = {{"strongarm110", true}, {"strongarm1100", false}, {"strongarm1110", false}, {nullptr, false}};
static const unsigned char cpu_fa526_features[] = {39, 58, 0};
static const unsigned char cpu_fa626_features[] = {39, 58, 0};
// Equal to armv4t, as are the next four CPU lists, from arm710t to arm920t.
static const unsigned char cpu_arm7tdmi_features[] = {36, 39, 58, 0};
static const arm_cpu_alias cpu_arm7tdmi_aliases[] = {{"arm7tdmi-s", true}, {nullptr, false}};
static const unsigned char cpu_arm710t_features[] = {36, 39, 58, 0};
static const arm_cpu_alias cpu_arm710t_aliases[] = {{"arm720t", true}, {"arm740t", true}, {nullptr, false}};
static const unsigned char cpu_arm9_features[] = {36, 39, 58, 0};
static const unsigned char cpu_arm9tdmi_features[] = {36, 39, 58, 0};
static const unsigned char cpu_arm920t_features[] = {36, 39, 58, 0};
static const arm_cpu_alias cpu_arm920t_aliases[] = {{"arm920", true}, {"arm922t", true}, {"arm940t", true}, {"ep9312", true}, {nullptr, false}};
// The armv5t set, and the only CPU list that stops there: the CPUs that follow also have 16.
static const unsigned char cpu_arm10tdmi_features[] = {36, 39, 50, 58, 0};
static const arm_cpu_alias cpu_arm10tdmi_aliases[] = {{"arm1020t", true}, {nullptr, false}};
// The armv5te set plus 52 and 55. Floating point is on by default here, so the table offers "nofp"
// and no "fp": removing the 14 features of that list takes out 52 and 55 and leaves plain armv5te.
static const unsigned char cpu_arm9e_features[] = {16, 36, 39, 50, 58, 52, 55, 0};
static const unsigned char cpu_arm9e_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_arm9e_ext[] = {
    {"nofp", true, false, cpu_arm9e_ext_nofp},
    {nullptr, false, false, nullptr}};
static const arm_cpu_alias cpu_arm9e_aliases[] = {{"arm946e-s", true}, {"arm966e-s", true}, {"arm968e-s", true}, {nullptr, false}};
// The same seven features as arm9e, written in another order, which shows that two lists must be
// compared as sets and not number by number.
static const unsigned char cpu_arm10e_features[] = {16, 36, 39, 50, 52, 55, 58, 0};
static const unsigned char cpu_arm10e_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_arm10e_ext[] = {
    {"nofp", true, false, cpu_arm10e_ext_nofp},
    {nullptr, false, false, nullptr}};
static const arm_cpu_alias cpu_arm10e_aliases[] = {{"arm1020e", true}, {"arm1022e", true}, {nullptr, false}};
// Plain armv5te without floating point, like the lists of fa606te, fa626te, fmp626 and fa726te.
// There is nothing to remove, so these rows have no extension table.
static const unsigned char cpu_xscale_features[] = {16, 36, 39, 50, 58, 0};
// Repeats the list of the architecture with the same name. CPU and architecture names are in
// separate tables, so "iwmmxt" can be used in both.
static const unsigned char cpu_iwmmxt_features[] = {8, 16, 29, 36, 39, 50, 58, 0};
static const unsigned char cpu_iwmmxt2_features[] = {8, 16, 21, 29, 36, 39, 50, 58, 0};
static const unsigned char cpu_fa606te_features[] = {16, 36, 39, 50, 58, 0};
static const unsigned char cpu_fa626te_features[] = {16, 36, 39, 50, 58, 0};
static const unsigned char cpu_fmp626_features[] = {16, 36, 39, 50, 58, 0};
static const unsigned char cpu_fa726te_features[] = {16, 36, 39, 50, 58, 0};
// The armv5tej set plus 52 and 55, and the same for arm1026ej-s. As armv5tej equals armv5te, the
// set is also that of arm9e; only the architecture pointer in the row differs.
static const unsigned char cpu_arm926ej_s_features[] = {16, 36, 39, 50, 58, 52, 55, 0};
static const unsigned char cpu_arm926ej_s_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_arm926ej_s_ext[] = {
    {"nofp", true, false, cpu_arm926ej_s_ext_nofp},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_arm1026ej_s_features[] = {16, 36, 39, 50, 58, 52, 55, 0};
static const unsigned char cpu_arm1026ej_s_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_arm1026ej_s_ext[] = {
    {"nofp", true, false, cpu_arm1026ej_s_ext_nofp},
    {nullptr, false, false, nullptr}};
// The armv6j set without floating point; the "jf" list after it adds 52 and 55. These CPUs come as
// two rows and have no extension table, so the choice is made by the CPU name and not by "nofp".
static const unsigned char cpu_arm1136j_s_features[] = {16, 26, 36, 39, 41, 50, 58, 0};
static const unsigned char cpu_arm1136jf_s_features[] = {16, 26, 36, 39, 41, 50, 58, 52, 55, 0};
// The armv6kz set, including 63. The pairs here follow one pattern: the first list equals the
// architecture and the second adds 52 and 55, as also with mpcorenovfp and mpcore, and with
// arm1156t2-s and arm1156t2f-s.
static const unsigned char cpu_arm1176jz_s_features[] = {2, 16, 26, 36, 39, 41, 50, 58, 63, 0};
static const unsigned char cpu_arm1176jzf_s_features[] = {2, 16, 26, 36, 39, 41, 50, 58, 63, 52, 55, 0};
static const unsigned char cpu_mpcorenovfp_features[] = {2, 16, 26, 36, 39, 41, 50, 58, 0};
static const unsigned char cpu_mpcore_features[] = {2, 16, 26, 36, 39, 41, 50, 58, 52, 55, 0};
static const unsigned char cpu_arm1156t2_s_features[] = {6, 16, 26, 36, 39, 41, 50, 58, 0};
static const unsigned char cpu_arm1156t2f_s_features[] = {6, 16, 26, 36, 39, 41, 50, 58, 52, 55, 0};
// Six CPU lists from here on are equal to armv6s-m. The "small-multiply" names have the same
// features as the names without that ending, so whatever sets them apart must be keyed on the CPU
// and not on its features.
static const unsigned char cpu_cortex_m1_features[] = {16, 26, 36, 41, 50, 58, 0};
static const unsigned char cpu_cortex_m0_features[] = {16, 26, 36, 41, 50, 58, 0};
static const unsigned char cpu_cortex_m0plus_features[] = {16, 26, 36, 41, 50, 58, 0};
static const unsigned char cpu_cortex_m1_small_multiply_features[] = {16, 26, 36, 41, 50, 58, 0};
static const unsigned char cpu_cortex_m0_small_multiply_features[] = {16, 26, 36, 41, 50, 58, 0};
static const unsigned char cpu_cortex_m0plus_small_multiply_features[] = {16, 26, 36, 41, 50, 58, 0};
// The armv7-a set, the "fp" list {30, 52, 55} and feature 32, which no other list contains. No
// entry of the extension table removes 32, so it stays set whatever extensions are named.
static const unsigned char cpu_generic_armv7_a_features[] = {2, 6, 9, 16, 26, 30, 32, 36, 39, 41, 50, 52, 55, 58, 0};
static const unsigned char cpu_generic_armv7_a_ext_mp[] = {22, 0};
static const unsigned char cpu_generic_armv7_a_ext_sec[] = {51, 0};
// Already part of the base list, so naming "vfpv3-d16" changes nothing by itself. It has an effect
// only after a removal such as "nofp".
static const unsigned char cpu_generic_armv7_a_ext_vfpv3_d16[] = {30, 52, 55, 0};
static const unsigned char cpu_generic_armv7_a_ext_vfpv3[] = {30, 43, 52, 55, 0};
static const unsigned char cpu_generic_armv7_a_ext_vfpv3_d16_fp16[] = {28, 30, 52, 55, 0};
static const unsigned char cpu_generic_armv7_a_ext_vfpv3_fp16[] = {28, 30, 43, 52, 55, 0};
static const unsigned char cpu_generic_armv7_a_ext_vfpv4_d16[] = {28, 30, 38, 52, 55, 0};
static const unsigned char cpu_generic_armv7_a_ext_vfpv4[] = {28, 30, 38, 43, 52, 55, 0};
static const unsigned char cpu_generic_armv7_a_ext_simd[] = {7, 30, 43, 52, 55, 0};
static const unsigned char cpu_generic_armv7_a_ext_neon_fp16[] = {7, 28, 30, 43, 52, 55, 0};
static const unsigned char cpu_generic_armv7_a_ext_neon_vfpv4[] = {7, 28, 30, 38, 43, 52, 55, 0};
// Undoes "simd" exactly on this CPU: the base gains 7 and 43 from "simd" and loses the same two
// here, and 30, 52 and 55 stay as they were.
static const unsigned char cpu_generic_armv7_a_ext_nosimd[] = {3, 7, 17, 25, 43, 45, 0};
static const unsigned char cpu_generic_armv7_a_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char cpu_generic_armv7_a_ext_neon[] = {7, 30, 43, 52, 55, 0};
static const unsigned char cpu_generic_armv7_a_ext_neon_vfpv3[] = {7, 30, 43, 52, 55, 0};
static const arm_extension cpu_generic_armv7_a_ext[] = {
    {"mp", false, false, cpu_generic_armv7_a_ext_mp},
    {"sec", false, false, cpu_generic_armv7_a_ext_sec},
    {"vfpv3-d16", false, false, cpu_generic_armv7_a_ext_vfpv3_d16},
    {"vfpv3", false, false, cpu_generic_armv7_a_ext_vfpv3},
    {"vfpv3-d16-fp16", false, false, cpu_generic_armv7_a_ext_vfpv3_d16_fp16},
    {"vfpv3-fp16", false, false, cpu_generic_armv7_a_ext_vfpv3_fp16},
    {"vfpv4-d16", false, false, cpu_generic_armv7_a_ext_vfpv4_d16},
    {"vfpv4", false, false, cpu_generic_armv7_a_ext_vfpv4},
    {"simd", false, false, cpu_generic_armv7_a_ext_simd},
    {"neon-fp16", false, false, cpu_generic_armv7_a_ext_neon_fp16},
    {"neon-vfpv4", false, false, cpu_generic_armv7_a_ext_neon_vfpv4},
    {"nosimd", true, false, cpu_generic_armv7_a_ext_nosimd},
    {"nofp", true, false, cpu_generic_armv7_a_ext_nofp},
    {"neon", false, false, cpu_generic_armv7_a_ext_neon},
    {"neon-vfpv3", false, false, cpu_generic_armv7_a_ext_neon_vfpv3},
    {nullptr, false, false, nullptr}};
// armv7-a with the lists of its extensions "neon-fp16", "mp" and "sec". "nosimd" takes out 7 and
// 43 and leaves {28, 30, 52, 55} of the floating point, which is vfpv3-d16-fp16.
static const unsigned char cpu_cortex_a5_features[] = {2, 6, 9, 16, 26, 36, 39, 41, 50, 58, 7, 28, 30, 43, 52, 55, 22, 51, 0};
static const unsigned char cpu_cortex_a5_ext_nosimd[] = {3, 7, 17, 25, 43, 45, 0};
static const unsigned char cpu_cortex_a5_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a5_ext[] = {
    {"nosimd", true, false, cpu_cortex_a5_ext_nosimd},
    {"nofp", true, false, cpu_cortex_a5_ext_nofp},
    {nullptr, false, false, nullptr}};
// armv7ve with its "simd" list. "nosimd" leaves {28, 30, 38, 52, 55}, the "fp" list of that
// architecture, and "nofp" goes all the way back to plain armv7ve.
static const unsigned char cpu_cortex_a7_features[] = {2, 6, 7, 9, 16, 15, 22, 26, 28, 30, 36, 38, 39, 41, 43, 50, 51, 52, 55, 57, 58, 65, 0};
static const unsigned char cpu_cortex_a7_ext_nosimd[] = {3, 7, 17, 25, 43, 45, 0};
static const unsigned char cpu_cortex_a7_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a7_ext[] = {
    {"nosimd", true, false, cpu_cortex_a7_ext_nosimd},
    {"nofp", true, false, cpu_cortex_a7_ext_nofp},
    {nullptr, false, false, nullptr}};
// armv7-a with "simd" and "sec". It has neither 22 nor 28, which sets it apart from the Cortex-A5
// and Cortex-A9.
static const unsigned char cpu_cortex_a8_features[] = {2, 6, 9, 16, 26, 36, 39, 41, 50, 58, 7, 30, 43, 52, 55, 51, 0};
static const unsigned char cpu_cortex_a8_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a8_ext[] = {
    {"nofp", true, false, cpu_cortex_a8_ext_nofp},
    {nullptr, false, false, nullptr}};
// The same 18 features as the Cortex-A5 in rising order. The two CPUs have equal extension tables
// too, so only the row tells them apart.
static const unsigned char cpu_cortex_a9_features[] = {2, 6, 7, 9, 16, 22, 26, 28, 30, 36, 39, 41, 43, 50, 51, 52, 55, 58, 0};
static const unsigned char cpu_cortex_a9_ext_nosimd[] = {3, 7, 17, 25, 43, 45, 0};
static const unsigned char cpu_cortex_a9_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a9_ext[] = {
    {"nosimd", true, false, cpu_cortex_a9_ext_nosimd},
    {"nofp", true, false, cpu_cortex_a9_ext_nofp},
    {nullptr, false, false, nullptr}};
// The same set as the Cortex-A7, and so are the lists of the Cortex-A15 and Cortex-A17. Unlike the
// Cortex-A7 these three have no "nosimd" entry, so the name is accepted for one CPU and unknown
// for another with the same features.
static const unsigned char cpu_cortex_a12_features[] = {2, 6, 9, 16, 15, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 0};
static const unsigned char cpu_cortex_a12_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a12_ext[] = {
    {"nofp", true, false, cpu_cortex_a12_ext_nofp},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a15_features[] = {2, 6, 9, 16, 15, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 0};
static const unsigned char cpu_cortex_a15_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a15_ext[] = {
    {"nofp", true, false, cpu_cortex_a15_ext_nofp},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a17_features[] = {2, 6, 9, 16, 15, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 0};
static const unsigned char cpu_cortex_a17_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a17_ext[] = {
    {"nofp", true, false, cpu_cortex_a17_ext_nofp},
    {nullptr, false, false, nullptr}};
// Plain armv7-r, so there is no floating point to remove and no extension table. The "r4f" list
// after it adds {30, 52, 55} under a CPU name of its own.
static const unsigned char cpu_cortex_r4_features[] = {2, 6, 9, 16, 26, 36, 39, 41, 50, 57, 58, 0};
static const unsigned char cpu_cortex_r4f_features[] = {2, 6, 9, 16, 26, 36, 39, 41, 50, 57, 58, 30, 52, 55, 0};
static const unsigned char cpu_cortex_r5_features[] = {2, 6, 9, 16, 26, 36, 39, 41, 50, 57, 58, 30, 52, 55, 0};
// Removes the features that the single-precision lists lack. On the Cortex-R5 {30, 52, 55} becomes
// {30, 52}, which is vfpv3xd; 43 is not set on this CPU and is listed because the same pair is
// used for other CPUs.
static const unsigned char cpu_cortex_r5_ext_nofp_dp[] = {43, 55, 0};
static const unsigned char cpu_cortex_r5_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_r5_ext[] = {
    {"nofp.dp", true, false, cpu_cortex_r5_ext_nofp_dp},
    {"nofp", true, false, cpu_cortex_r5_ext_nofp},
    {nullptr, false, false, nullptr}};
// armv7-r with {28, 30, 52, 55}, one more than the Cortex-R5 because of 28. After "nofp.dp" the
// set {28, 30, 52} is left, the list of vfpv3xd-fp16. The Cortex-R8 list is the same.
static const unsigned char cpu_cortex_r7_features[] = {2, 6, 9, 16, 26, 36, 39, 41, 50, 57, 58, 28, 30, 52, 55, 0};
static const unsigned char cpu_cortex_r7_ext_nofp_dp[] = {43, 55, 0};
static const unsigned char cpu_cortex_r7_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_r7_ext[] = {
    {"nofp.dp", true, false, cpu_cortex_r7_ext_nofp_dp},
    {"nofp", true, false, cpu_cortex_r7_ext_nofp},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_r8_features[] = {2, 6, 9, 16, 26, 36, 39, 41, 50, 57, 58, 28, 30, 52, 55, 0};
static const unsigned char cpu_cortex_r8_ext_nofp_dp[] = {43, 55, 0};
static const unsigned char cpu_cortex_r8_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_r8_ext[] = {
    {"nofp.dp", true, false, cpu_cortex_r8_ext_nofp_dp},
    {"nofp", true, false, cpu_cortex_r8_ext_nofp},
    {nullptr, false, false, nullptr}};
// armv7e-m with its largest floating-point level, "fp.dp". "nofp.dp" removes 55 and gives {28, 30,
// 38, 52, 56}, which is the level "fpv5"; the 56 stays, so the result is not the smaller level
// "fp".
static const unsigned char cpu_cortex_m7_features[] = {6, 9, 16, 26, 36, 41, 50, 48, 57, 58, 28, 30, 38, 52, 55, 56, 0};
static const unsigned char cpu_cortex_m7_ext_nofp_dp[] = {43, 55, 0};
static const unsigned char cpu_cortex_m7_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_m7_ext[] = {
    {"nofp.dp", true, false, cpu_cortex_m7_ext_nofp_dp},
    {"nofp", true, false, cpu_cortex_m7_ext_nofp},
    {nullptr, false, false, nullptr}};
// armv7e-m with the level "fp", {28, 30, 38, 52}. It has no 55, so the table needs no "nofp.dp"
// entry. "nofp" leaves 48 in place and the result is plain armv7e-m, not armv7-m.
static const unsigned char cpu_cortex_m4_features[] = {6, 9, 16, 26, 28, 30, 36, 38, 41, 50, 48, 52, 57, 58, 0};
static const unsigned char cpu_cortex_m4_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_m4_ext[] = {
    {"nofp", true, false, cpu_cortex_m4_ext_nofp},
    {nullptr, false, false, nullptr}};
// Plain armv7-m, which differs from the Cortex-M4 without floating point only in the missing 48.
static const unsigned char cpu_cortex_m3_features[] = {6, 9, 16, 26, 36, 41, 50, 57, 58, 0};
// armv7-a with "fp", "mp" and "sec". No extension table goes with it, so the floating-point
// features cannot be removed by an extension name.
static const unsigned char cpu_marvell_pj4_features[] = {2, 6, 9, 16, 26, 36, 39, 41, 50, 58, 30, 52, 55, 22, 51, 0};
// A name for a pair of CPUs has one list that must suit both. The Cortex-A15 and Cortex-A7 sets
// are equal, so the list is simply that set; the extension table follows the Cortex-A15, with
// "nofp" and no "nosimd".
static const unsigned char cpu_cortex_a15_cortex_a7_features[] = {2, 6, 9, 16, 15, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 0};
static const unsigned char cpu_cortex_a15_cortex_a7_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a15_cortex_a7_ext[] = {
    {"nofp", true, false, cpu_cortex_a15_cortex_a7_ext_nofp},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a17_cortex_a7_features[] = {2, 6, 9, 16, 15, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 0};
static const unsigned char cpu_cortex_a17_cortex_a7_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a17_cortex_a7_ext[] = {
    {"nofp", true, false, cpu_cortex_a17_cortex_a7_ext_nofp},
    {nullptr, false, false, nullptr}};
// armv8-a with its "simd" list and the 14 of "crc", 25 features in all. The 17 is left out and has
// to be asked for with "crypto".
static const unsigned char cpu_cortex_a32_features[] = {2, 6, 9, 16, 15, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 14, 0};
// Only 17 is new on this CPU; the other eight numbers are already in its base list. They are
// repeated so that "crypto" also gives a usable set after "nofp".
static const unsigned char cpu_cortex_a32_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char cpu_cortex_a32_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a32_ext[] = {
    {"crypto", false, false, cpu_cortex_a32_ext_crypto},
    {"nofp", true, false, cpu_cortex_a32_ext_nofp},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a35_features[] = {2, 6, 9, 16, 15, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 14, 0};
static const unsigned char cpu_cortex_a35_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char cpu_cortex_a35_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a35_ext[] = {
    {"crypto", false, false, cpu_cortex_a35_ext_crypto},
    {"nofp", true, false, cpu_cortex_a35_ext_nofp},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a53_features[] = {2, 6, 7, 9, 16, 15, 18, 22, 26, 28, 30, 36, 37, 38, 39, 41, 43, 50, 51, 52, 55, 56, 57, 58, 65, 0};
static const unsigned char cpu_cortex_a53_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char cpu_cortex_a53_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a53_ext[] = {
    {"crypto", false, false, cpu_cortex_a53_ext_crypto},
    {"nofp", true, false, cpu_cortex_a53_ext_nofp},
    {nullptr, false, false, nullptr}};
// The same set as the Cortex-A32 and Cortex-A35, but the table has "crypto" alone. "nofp" is
// therefore not a known extension for this CPU, nor for the Cortex-A72 and Cortex-A73.
static const unsigned char cpu_cortex_a57_features[] = {2, 6, 9, 16, 15, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 14, 0};
static const unsigned char cpu_cortex_a57_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a57_ext[] = {
    {"crypto", false, false, cpu_cortex_a57_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a72_features[] = {2, 6, 9, 16, 15, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 14, 0};
static const unsigned char cpu_cortex_a72_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a72_ext[] = {
    {"crypto", false, false, cpu_cortex_a72_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a73_features[] = {2, 6, 9, 16, 15, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 14, 0};
static const unsigned char cpu_cortex_a73_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a73_ext[] = {
    {"crypto", false, false, cpu_cortex_a73_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_exynos_m1_features[] = {2, 6, 9, 16, 15, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 14, 0};
static const unsigned char cpu_exynos_m1_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_exynos_m1_ext[] = {
    {"crypto", false, false, cpu_exynos_m1_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_xgene1_features[] = {2, 6, 9, 16, 15, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 14, 0};
static const unsigned char cpu_xgene1_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_xgene1_ext[] = {
    {"crypto", false, false, cpu_xgene1_ext_crypto},
    {nullptr, false, false, nullptr}};
// Like the other "big.little" names on armv8-a, this pair has the common armv8-a set with "simd"
// and "crc", and "crypto" as its only extension.
static const unsigned char cpu_cortex_a57_cortex_a53_features[] = {2, 6, 9, 16, 15, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 14, 0};
static const unsigned char cpu_cortex_a57_cortex_a53_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a57_cortex_a53_ext[] = {
    {"crypto", false, false, cpu_cortex_a57_cortex_a53_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a72_cortex_a53_features[] = {2, 6, 9, 16, 15, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 14, 0};
static const unsigned char cpu_cortex_a72_cortex_a53_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a72_cortex_a53_ext[] = {
    {"crypto", false, false, cpu_cortex_a72_cortex_a53_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a73_cortex_a35_features[] = {2, 6, 9, 16, 15, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 14, 0};
static const unsigned char cpu_cortex_a73_cortex_a35_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a73_cortex_a35_ext[] = {
    {"crypto", false, false, cpu_cortex_a73_cortex_a35_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a73_cortex_a53_features[] = {2, 6, 9, 16, 15, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 14, 0};
static const unsigned char cpu_cortex_a73_cortex_a53_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a73_cortex_a53_ext[] = {
    {"crypto", false, false, cpu_cortex_a73_cortex_a53_ext_crypto},
    {nullptr, false, false, nullptr}};
// armv8.2-a with the eight features of "simd", 40 from "fp16" and 45 from "dotprod". It has 29
// features, and the lists of the other CPUs that point to armv8.2-a hold the same ones. "nofp"
// removes ten of them, since 40 and 45 are built on floating point, and leaves plain armv8.2-a.
static const unsigned char cpu_cortex_a55_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 45, 0};
static const unsigned char cpu_cortex_a55_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const unsigned char cpu_cortex_a55_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a55_ext[] = {
    {"crypto", false, false, cpu_cortex_a55_ext_crypto},
    {"nofp", true, false, cpu_cortex_a55_ext_nofp},
    {nullptr, false, false, nullptr}};
// Equal to the Cortex-A55 list, but its extension table has no "nofp" entry. The same is true of
// the armv8.2-a CPUs that follow.
static const unsigned char cpu_cortex_a75_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 45, 0};
static const unsigned char cpu_cortex_a75_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a75_ext[] = {
    {"crypto", false, false, cpu_cortex_a75_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a76_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 45, 0};
static const unsigned char cpu_cortex_a76_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a76_ext[] = {
    {"crypto", false, false, cpu_cortex_a76_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a76ae_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 45, 0};
static const unsigned char cpu_cortex_a76ae_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a76ae_ext[] = {
    {"crypto", false, false, cpu_cortex_a76ae_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a77_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 45, 0};
static const unsigned char cpu_cortex_a77_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a77_ext[] = {
    {"crypto", false, false, cpu_cortex_a77_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a78_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 45, 0};
static const unsigned char cpu_cortex_a78_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a78_ext[] = {
    {"crypto", false, false, cpu_cortex_a78_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a78ae_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 45, 0};
static const unsigned char cpu_cortex_a78ae_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a78ae_ext[] = {
    {"crypto", false, false, cpu_cortex_a78ae_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a78c_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 45, 0};
static const unsigned char cpu_cortex_a78c_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a78c_ext[] = {
    {"crypto", false, false, cpu_cortex_a78c_ext_crypto},
    {nullptr, false, false, nullptr}};
// armv9-a with "simd" and the further features 40, 44, 45, 3 and 25. "crypto" is left to the user:
// 17 is the one feature of the FPU lists that is missing here.
static const unsigned char cpu_cortex_a710_features[] = {1, 2, 5, 6, 9, 15, 14, 16, 18, 22, 26, 31, 34, 36, 37, 39, 41, 49, 50, 51, 54, 57, 58, 59, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 44, 45, 3, 25, 0};
static const unsigned char cpu_cortex_a710_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a710_ext[] = {
    {"crypto", false, false, cpu_cortex_a710_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_x1_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 45, 0};
static const unsigned char cpu_cortex_x1_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_x1_ext[] = {
    {"crypto", false, false, cpu_cortex_x1_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_x1c_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 45, 0};
static const unsigned char cpu_cortex_x1c_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_x1c_ext[] = {
    {"crypto", false, false, cpu_cortex_x1c_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_neoverse_n1_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 45, 0};
static const unsigned char cpu_neoverse_n1_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_neoverse_n1_ext[] = {
    {"crypto", false, false, cpu_neoverse_n1_ext_crypto},
    {nullptr, false, false, nullptr}};
// A single other name, with the flag false as for strongarm1100. It leads to the same features and
// the same "crypto" entry as the main name.
static const arm_cpu_alias cpu_neoverse_n1_aliases[] = {{"ares", false}, {nullptr, false}};
static const unsigned char cpu_cortex_a75_cortex_a55_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 45, 0};
static const unsigned char cpu_cortex_a75_cortex_a55_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a75_cortex_a55_ext[] = {
    {"crypto", false, false, cpu_cortex_a75_cortex_a55_ext_crypto},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_a76_cortex_a55_features[] = {2, 6, 9, 16, 15, 14, 18, 22, 26, 34, 36, 37, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 45, 0};
static const unsigned char cpu_cortex_a76_cortex_a55_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_cortex_a76_cortex_a55_ext[] = {
    {"crypto", false, false, cpu_cortex_a76_cortex_a55_ext_crypto},
    {nullptr, false, false, nullptr}};
// armv8.4-a with the same floating-point additions as the Cortex-A710: the "simd" list and 40, 44,
// 45, 3 and 25. The two CPUs differ only in what their architectures hold.
static const unsigned char cpu_neoverse_v1_features[] = {2, 6, 9, 16, 14, 15, 18, 22, 26, 34, 36, 37, 39, 41, 49, 50, 51, 54, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 44, 45, 3, 25, 0};
static const unsigned char cpu_neoverse_v1_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_neoverse_v1_ext[] = {
    {"crypto", false, false, cpu_neoverse_v1_ext_crypto},
    {nullptr, false, false, nullptr}};
// The features of neoverse-v1 plus 5, 31 and 59, the three that armv8.5-a adds to armv8.4-a. With
// 1 added as well it would be the Cortex-A710 set.
static const unsigned char cpu_neoverse_n2_features[] = {2, 6, 5, 9, 16, 14, 15, 18, 22, 26, 31, 34, 36, 37, 39, 41, 49, 50, 51, 54, 57, 58, 59, 65, 7, 28, 30, 38, 43, 52, 55, 56, 40, 44, 45, 3, 25, 0};
static const unsigned char cpu_neoverse_n2_ext_crypto[] = {7, 17, 28, 30, 38, 43, 52, 55, 56, 0};
static const arm_extension cpu_neoverse_n2_ext[] = {
    {"crypto", false, false, cpu_neoverse_n2_ext_crypto},
    {nullptr, false, false, nullptr}};
// Plain armv8-m.base, without floating point or 48, so the row has no extension table.
static const unsigned char cpu_cortex_m23_features[] = {12, 16, 18, 26, 36, 41, 50, 57, 58, 0};
// armv8-m.main with "fp" and "dsp". "nofp" and "nodsp" act on separate features, so they can be
// combined: the first removes {28, 30, 38, 52, 56}, the second 48, and both together leave plain
// armv8-m.main. The Cortex-M35P and star-mc1 lists and tables are the same.
static const unsigned char cpu_cortex_m33_features[] = {6, 9, 12, 16, 18, 26, 36, 41, 50, 57, 58, 28, 30, 38, 52, 56, 48, 0};
static const unsigned char cpu_cortex_m33_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char cpu_cortex_m33_ext_nodsp[] = {48, 0};
static const arm_extension cpu_cortex_m33_ext[] = {
    {"nofp", true, false, cpu_cortex_m33_ext_nofp},
    {"nodsp", true, false, cpu_cortex_m33_ext_nodsp},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_m35p_features[] = {6, 9, 12, 16, 18, 26, 36, 41, 50, 57, 58, 28, 30, 38, 52, 56, 48, 0};
static const unsigned char cpu_cortex_m35p_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char cpu_cortex_m35p_ext_nodsp[] = {48, 0};
static const arm_extension cpu_cortex_m35p_ext[] = {
    {"nofp", true, false, cpu_cortex_m35p_ext_nofp},
    {"nodsp", true, false, cpu_cortex_m35p_ext_nodsp},
    {nullptr, false, false, nullptr}};
// armv8.1-m.main with "fp.dp", "mve.fp" and "dsp". The base has none of the "cdecp" features, so
// those are offered below as additions, while the rest of the table consists of removals.
static const unsigned char cpu_cortex_m55_features[] = {6, 9, 12, 16, 18, 23, 26, 36, 41, 50, 57, 58, 28, 30, 38, 52, 55, 56, 48, 60, 61, 0};
// Removes 61 alone and keeps 60, so the set goes from what "mve.fp" gives to what "mve" gives,
// with the floating-point features unchanged.
static const unsigned char cpu_cortex_m55_ext_nomve_fp[] = {61, 0};
// Has to name 61 as well as 60, because 61 builds on 60 and would otherwise be left without it.
static const unsigned char cpu_cortex_m55_ext_nomve[] = {60, 61, 0};
static const unsigned char cpu_cortex_m55_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char cpu_cortex_m55_ext_nodsp[] = {48, 0};
// The same numbers as under armv8-m.main and armv8.1-m.main. This CPU needs its own copies because
// an extension is looked up for the CPU, and its table is not joined to the table of its
// architecture.
static const unsigned char cpu_cortex_m55_ext_cdecp0[] = {33, 0};
static const unsigned char cpu_cortex_m55_ext_cdecp1[] = {53, 0};
static const unsigned char cpu_cortex_m55_ext_cdecp2[] = {62, 0};
static const unsigned char cpu_cortex_m55_ext_cdecp3[] = {13, 0};
static const unsigned char cpu_cortex_m55_ext_cdecp4[] = {19, 0};
static const unsigned char cpu_cortex_m55_ext_cdecp5[] = {42, 0};
static const unsigned char cpu_cortex_m55_ext_cdecp6[] = {47, 0};
static const unsigned char cpu_cortex_m55_ext_cdecp7[] = {4, 0};
static const arm_extension cpu_cortex_m55_ext[] = {
    {"nomve.fp", true, false, cpu_cortex_m55_ext_nomve_fp},
    {"nomve", true, false, cpu_cortex_m55_ext_nomve},
    {"nofp", true, false, cpu_cortex_m55_ext_nofp},
    {"nodsp", true, false, cpu_cortex_m55_ext_nodsp},
    {"cdecp0", false, false, cpu_cortex_m55_ext_cdecp0},
    {"cdecp1", false, false, cpu_cortex_m55_ext_cdecp1},
    {"cdecp2", false, false, cpu_cortex_m55_ext_cdecp2},
    {"cdecp3", false, false, cpu_cortex_m55_ext_cdecp3},
    {"cdecp4", false, false, cpu_cortex_m55_ext_cdecp4},
    {"cdecp5", false, false, cpu_cortex_m55_ext_cdecp5},
    {"cdecp6", false, false, cpu_cortex_m55_ext_cdecp6},
    {"cdecp7", false, false, cpu_cortex_m55_ext_cdecp7},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_star_mc1_features[] = {6, 9, 12, 16, 18, 26, 36, 41, 50, 57, 58, 28, 30, 38, 52, 56, 48, 0};
static const unsigned char cpu_star_mc1_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char cpu_star_mc1_ext_nodsp[] = {48, 0};
static const arm_extension cpu_star_mc1_ext[] = {
    {"nofp", true, false, cpu_star_mc1_ext_nofp},
    {"nodsp", true, false, cpu_star_mc1_ext_nodsp},
    {nullptr, false, false, nullptr}};
// The Cortex-M55 list plus 64. Its extension table has "nopacbti" to take that feature out again,
// and none of the "cdecp" entries.
static const unsigned char cpu_cortex_m85_features[] = {6, 9, 12, 16, 18, 23, 26, 36, 41, 50, 57, 58, 28, 30, 38, 52, 55, 56, 48, 60, 61, 64, 0};
static const unsigned char cpu_cortex_m85_ext_nopacbti[] = {64, 0};
static const unsigned char cpu_cortex_m85_ext_nomve_fp[] = {61, 0};
static const unsigned char cpu_cortex_m85_ext_nomve[] = {60, 61, 0};
static const unsigned char cpu_cortex_m85_ext_nofp[] = {3, 7, 17, 25, 28, 30, 38, 40, 43, 44, 45, 52, 55, 56, 0};
static const unsigned char cpu_cortex_m85_ext_nodsp[] = {48, 0};
static const arm_extension cpu_cortex_m85_ext[] = {
    {"nopacbti", true, false, cpu_cortex_m85_ext_nopacbti},
    {"nomve.fp", true, false, cpu_cortex_m85_ext_nomve_fp},
    {"nomve", true, false, cpu_cortex_m85_ext_nomve},
    {"nofp", true, false, cpu_cortex_m85_ext_nofp},
    {"nodsp", true, false, cpu_cortex_m85_ext_nodsp},
    {nullptr, false, false, nullptr}};
// armv8-r with "simd" and the 14 of "crc". As armv8-r and armv8-a have equal base sets, this is
// also the set of the Cortex-A32. The Cortex-R52+ list is the same.
static const unsigned char cpu_cortex_r52_features[] = {2, 6, 9, 15, 16, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 14, 0};
static const unsigned char cpu_cortex_r52_ext_nofp_dp[] = {43, 55, 0};
static const arm_extension cpu_cortex_r52_ext[] = {
    {"nofp.dp", true, false, cpu_cortex_r52_ext_nofp_dp},
    {nullptr, false, false, nullptr}};
static const unsigned char cpu_cortex_r52plus_features[] = {2, 6, 9, 15, 16, 18, 22, 26, 36, 39, 41, 50, 51, 57, 58, 65, 7, 28, 30, 38, 43, 52, 55, 56, 14, 0};
static const unsigned char cpu_cortex_r52plus_ext_nofp_dp[] = {43, 55, 0};
static const arm_extension cpu_cortex_r52plus_ext[] = {
    {"nofp.dp", true, false, cpu_cortex_r52plus_ext_nofp_dp},
    {nullptr, false, false, nullptr}};

// Every row gives a name, an extension table, a feature list, other names and the architecture;
// null in the second or fourth field means there are none. The index must be that of the
// architecture whose features the list repeats: the Cortex-M4 uses 19 for armv7e-m, the Cortex-M3
// 18 for armv7-m. The compiler cannot notice a wrong index as long as it is below 34. The pointers
// are constant addresses, so the table is ready before any code runs.
const arm_cpu_row arm_cpu_table[] = {
    {"arm8", nullptr, cpu_arm8_features, nullptr, &arm_arch_table[0]},
    {"arm810", nullptr, cpu_arm810_features, nullptr, &arm_arch_table[0]},
    {"strongarm", nullptr, cpu_strongarm_features, cpu_strongarm_aliases, &arm_arch_table[0]},
    {"fa526", nullptr, cpu_fa526_features, nullptr, &arm_arch_table[0]},
    {"fa626", nullptr, cpu_fa626_features, nullptr, &arm_arch_table[0]},
    {"arm7tdmi", nullptr, cpu_arm7tdmi_features, cpu_arm7tdmi_aliases, &arm_arch_table[1]},
    {"arm710t", nullptr, cpu_arm710t_features, cpu_arm710t_aliases, &arm_arch_table[1]},
    {"arm9", nullptr, cpu_arm9_features, nullptr, &arm_arch_table[1]},
    {"arm9tdmi", nullptr, cpu_arm9tdmi_features, nullptr, &arm_arch_table[1]},
    {"arm920t", nullptr, cpu_arm920t_features, cpu_arm920t_aliases, &arm_arch_table[1]},
    {"arm10tdmi", nullptr, cpu_arm10tdmi_features, cpu_arm10tdmi_aliases, &arm_arch_table[2]},
    {"arm9e", cpu_arm9e_ext, cpu_arm9e_features, cpu_arm9e_aliases, &arm_arch_table[3]},
    {"arm10e", cpu_arm10e_ext, cpu_arm10e_features, cpu_arm10e_aliases, &arm_arch_table[3]},
    {"xscale", nullptr, cpu_xscale_features, nullptr, &arm_arch_table[3]},
    {"iwmmxt", nullptr, cpu_iwmmxt_features, nullptr, &arm_arch_table[32]},
    {"iwmmxt2", nullptr, cpu_iwmmxt2_features, nullptr, &arm_arch_table[33]},
    {"fa606te", nullptr, cpu_fa606te_features, nullptr, &arm_arch_table[3]},
    {"fa626te", nullptr, cpu_fa626te_features, nullptr, &arm_arch_table[3]},
    {"fmp626", nullptr, cpu_fmp626_features, nullptr, &arm_arch_table[3]},
    {"fa726te", nullptr, cpu_fa726te_features, nullptr, &arm_arch_table[3]},
    {"arm926ej-s", cpu_arm926ej_s_ext, cpu_arm926ej_s_features, nullptr, &arm_arch_table[4]},
    {"arm1026ej-s", cpu_arm1026ej_s_ext, cpu_arm1026ej_s_features, nullptr, &arm_arch_table[4]},
    {"arm1136j-s", nullptr, cpu_arm1136j_s_features, nullptr, &arm_arch_table[6]},
    {"arm1136jf-s", nullptr, cpu_arm1136jf_s_features, nullptr, &arm_arch_table[6]},
    {"arm1176jz-s", nullptr, cpu_arm1176jz_s_features, nullptr, &arm_arch_table[9]},
    {"arm1176jzf-s", nullptr, cpu_arm1176jzf_s_features, nullptr, &arm_arch_table[9]},
    {"mpcorenovfp", nullptr, cpu_mpcorenovfp_features, nullptr, &arm_arch_table[7]},
    {"mpcore", nullptr, cpu_mpcore_features, nullptr, &arm_arch_table[7]},
    {"arm1156t2-s", nullptr, cpu_arm1156t2_s_features, nullptr, &arm_arch_table[11]},
    {"arm1156t2f-s", nullptr, cpu_arm1156t2f_s_features, nullptr, &arm_arch_table[11]},
    {"cortex-m1", nullptr, cpu_cortex_m1_features, nullptr, &arm_arch_table[13]},
    {"cortex-m0", nullptr, cpu_cortex_m0_features, nullptr, &arm_arch_table[13]},
    {"cortex-m0plus", nullptr, cpu_cortex_m0plus_features, nullptr, &arm_arch_table[13]},
    {"cortex-m1.small-multiply", nullptr, cpu_cortex_m1_small_multiply_features, nullptr, &arm_arch_table[13]},
    {"cortex-m0.small-multiply", nullptr, cpu_cortex_m0_small_multiply_features, nullptr, &arm_arch_table[13]},
    {"cortex-m0plus.small-multiply", nullptr, cpu_cortex_m0plus_small_multiply_features, nullptr, &arm_arch_table[13]},
    {"generic-armv7-a", cpu_generic_armv7_a_ext, cpu_generic_armv7_a_features, nullptr, &arm_arch_table[15]},
    {"cortex-a5", cpu_cortex_a5_ext, cpu_cortex_a5_features, nullptr, &arm_arch_table[15]},
    {"cortex-a7", cpu_cortex_a7_ext, cpu_cortex_a7_features, nullptr, &arm_arch_table[16]},
    {"cortex-a8", cpu_cortex_a8_ext, cpu_cortex_a8_features, nullptr, &arm_arch_table[15]},
    {"cortex-a9", cpu_cortex_a9_ext, cpu_cortex_a9_features, nullptr, &arm_arch_table[15]},
    {"cortex-a12", cpu_cortex_a12_ext, cpu_cortex_a12_features, nullptr, &arm_arch_table[16]},
    {"cortex-a15", cpu_cortex_a15_ext, cpu_cortex_a15_features, nullptr, &arm_arch_table[16]},
    {"cortex-a17", cpu_cortex_a17_ext, cpu_cortex_a17_features, nullptr, &arm_arch_table[16]},
    {"cortex-r4", nullptr, cpu_cortex_r4_features, nullptr, &arm_arch_table[17]},
    {"cortex-r4f", nullptr, cpu_cortex_r4f_features, nullptr, &arm_arch_table[17]},
    {"cortex-r5", cpu_cortex_r5_ext, cpu_cortex_r5_features, nullptr, &arm_arch_table[17]},
    {"cortex-r7", cpu_cortex_r7_ext, cpu_cortex_r7_features, nullptr, &arm_arch_table[17]},
    {"cortex-r8", cpu_cortex_r8_ext, cpu_cortex_r8_features, nullptr, &arm_arch_table[17]},
    {"cortex-m7", cpu_cortex_m7_ext, cpu_cortex_m7_features, nullptr, &arm_arch_table[19]},
    {"cortex-m4", cpu_cortex_m4_ext, cpu_cortex_m4_features, nullptr, &arm_arch_table[19]},
    {"cortex-m3", nullptr, cpu_cortex_m3_features, nullptr, &arm_arch_table[18]},
    {"marvell-pj4", nullptr, cpu_marvell_pj4_features, nullptr, &arm_arch_table[15]},
    {"cortex-a15.cortex-a7", cpu_cortex_a15_cortex_a7_ext, cpu_cortex_a15_cortex_a7_features, nullptr, &arm_arch_table[16]},
    {"cortex-a17.cortex-a7", cpu_cortex_a17_cortex_a7_ext, cpu_cortex_a17_cortex_a7_features, nullptr, &arm_arch_table[16]},
    {"cortex-a32", cpu_cortex_a32_ext, cpu_cortex_a32_features, nullptr, &arm_arch_table[20]},
    {"cortex-a35", cpu_cortex_a35_ext, cpu_cortex_a35_features, nullptr, &arm_arch_table[20]},
    {"cortex-a53", cpu_cortex_a53_ext, cpu_cortex_a53_features, nullptr, &arm_arch_table[20]},
    {"cortex-a57", cpu_cortex_a57_ext, cpu_cortex_a57_features, nullptr, &arm_arch_table[20]},
    {"cortex-a72", cpu_cortex_a72_ext, cpu_cortex_a72_features, nullptr, &arm_arch_table[20]},
    {"cortex-a73", cpu_cortex_a73_ext, cpu_cortex_a73_features, nullptr, &arm_arch_table[20]},
    {"exynos-m1", cpu_exynos_m1_ext, cpu_exynos_m1_features, nullptr, &arm_arch_table[20]},
    {"xgene1", cpu_xgene1_ext, cpu_xgene1_features, nullptr, &arm_arch_table[20]},
    {"cortex-a57.cortex-a53", cpu_cortex_a57_cortex_a53_ext, cpu_cortex_a57_cortex_a53_features, nullptr, &arm_arch_table[20]},
    {"cortex-a72.cortex-a53", cpu_cortex_a72_cortex_a53_ext, cpu_cortex_a72_cortex_a53_features, nullptr, &arm_arch_table[20]},
    {"cortex-a73.cortex-a35", cpu_cortex_a73_cortex_a35_ext, cpu_cortex_a73_cortex_a35_features, nullptr, &arm_arch_table[20]},
    {"cortex-a73.cortex-a53", cpu_cortex_a73_cortex_a53_ext, cpu_cortex_a73_cortex_a53_features, nullptr, &arm_arch_table[20]},
    {"cortex-a55", cpu_cortex_a55_ext, cpu_cortex_a55_features, nullptr, &arm_arch_table[22]},
    {"cortex-a75", cpu_cortex_a75_ext, cpu_cortex_a75_features, nullptr, &arm_arch_table[22]},
    {"cortex-a76", cpu_cortex_a76_ext, cpu_cortex_a76_features, nullptr, &arm_arch_table[22]},
    {"cortex-a76ae", cpu_cortex_a76ae_ext, cpu_cortex_a76ae_features, nullptr, &arm_arch_table[22]},
    {"cortex-a77", cpu_cortex_a77_ext, cpu_cortex_a77_features, nullptr, &arm_arch_table[22]},
    {"cortex-a78", cpu_cortex_a78_ext, cpu_cortex_a78_features, nullptr, &arm_arch_table[22]},
    {"cortex-a78ae", cpu_cortex_a78ae_ext, cpu_cortex_a78ae_features, nullptr, &arm_arch_table[22]},
    {"cortex-a78c", cpu_cortex_a78c_ext, cpu_cortex_a78c_features, nullptr, &arm_arch_table[22]},
    {"cortex-a710", cpu_cortex_a710_ext, cpu_cortex_a710_features, nullptr, &arm_arch_table[31]},
    {"cortex-x1", cpu_cortex_x1_ext, cpu_cortex_x1_features, nullptr, &arm_arch_table[22]},
    {"cortex-x1c", cpu_cortex_x1c_ext, cpu_cortex_x1c_features, nullptr, &arm_arch_table[22]},
    {"neoverse-n1", cpu_neoverse_n1_ext, cpu_neoverse_n1_features, cpu_neoverse_n1_aliases, &arm_arch_table[22]},
    {"cortex-a75.cortex-a55", cpu_cortex_a75_cortex_a55_ext, cpu_cortex_a75_cortex_a55_features, nullptr, &arm_arch_table[22]},
    {"cortex-a76.cortex-a55", cpu_cortex_a76_cortex_a55_ext, cpu_cortex_a76_cortex_a55_features, nullptr, &arm_arch_table[22]},
    {"neoverse-v1", cpu_neoverse_v1_ext, cpu_neoverse_v1_features, nullptr, &arm_arch_table[24]},
    {"neoverse-n2", cpu_neoverse_n2_ext, cpu_neoverse_n2_features, nullptr, &arm_arch_table[25]},
    {"cortex-m23", nullptr, cpu_cortex_m23_features, nullptr, &arm_arch_table[27]},
    {"cortex-m33", cpu_cortex_m33_ext, cpu_cortex_m33_features, nullptr, &arm_arch_table[28]},
    {"cortex-m35p", cpu_cortex_m35p_ext, cpu_cortex_m35p_features, nullptr, &arm_arch_table[28]},
    {"cortex-m55", cpu_cortex_m55_ext, cpu_cortex_m55_features, nullptr, &arm_arch_table[30]},
    {"star-mc1", cpu_star_mc1_ext, cpu_star_mc1_features, nullptr, &arm_arch_table[28]},
    {"cortex-m85", cpu_cortex_m85_ext, cpu_cortex_m85_features, nullptr, &arm_arch_table[30]},
    {"cortex-r52", cpu_cortex_r52_ext, cpu_cortex_r52_features, nullptr, &arm_arch_table[29]},
    {"cortex-r52plus", cpu_cortex_r52plus_ext, cpu_cortex_r52plus_features, nullptr, &arm_arch_table[29]},
};
// Now 91 rows. Other names of a CPU are not counted, since they live in the alias lists: a search
// by name has to look at each row's name and then through its alias list, if it has one.
const unsigned arm_cpu_table_size = sizeof arm_cpu_table / sizeof arm_cpu_table[0];
