// The limits of the C types long and unsigned long on the machine the
// tested objects are built for: the host's, or those of a 32-bit target
// when the build defines OBJECT_LONG_BITS=32 (the target suites).
#pragma once

#include <climits>

namespace testkit {

#if defined(OBJECT_LONG_BITS) && OBJECT_LONG_BITS == 32
constexpr long long object_long_max = 0x7FFFFFFFLL;
constexpr unsigned long long object_ulong_max = 0xFFFFFFFFULL;
#else
constexpr long long object_long_max = LONG_MAX;
constexpr unsigned long long object_ulong_max = ULONG_MAX;
#endif

}  // namespace testkit
