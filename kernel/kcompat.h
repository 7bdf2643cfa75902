/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the modules assume of the kernel they are built for.  They are
 * written against the 6.6 interface.  Debian 12's 6.1 kernels, which they are
 * built and tested against, already have every call used here under its 6.6
 * name and signature (media_pad_remote_pad_first arrived in 6.0, dev_addr_mod
 * in 5.17) and number the network feature bits the same way, so this header
 * only refuses older kernels and checks the feature numbering.
 */
#ifndef KCOMPAT_H
#define KCOMPAT_H

#include <linux/build_bug.h>
#include <linux/version.h>

#if LINUX_VERSION_CODE < KERNEL_VERSION(6, 1, 0)
#error "these modules need kernel 6.1 or later"
#endif

/*
 * The dummy device's feature set is given by name; where the kernel numbers
 * the feature bits as 6.1 to 6.6 do, it must come to this mask, so a change
 * in a named set (a segmentation kind added to the software set, say) shows
 * at build time.  Later kernels are left to the names alone.
 */
#define KCOMPAT_DUMMY_FEATURES_6_6 0x000000064FDD1069ULL
#if LINUX_VERSION_CODE < KERNEL_VERSION(6, 7, 0)
#define KCOMPAT_CHECK_DUMMY_FEATURES(features) \
	static_assert((features) == KCOMPAT_DUMMY_FEATURES_6_6)
#else
#define KCOMPAT_CHECK_DUMMY_FEATURES(features) \
	static_assert((features) != 0)
#endif

#endif
