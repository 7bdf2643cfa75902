/*
 * Reads an unsigned integer with strtoumax and then applies one multiplier suffix from the
 * caller's list. Outcomes combine as bits: overflow stores the saturated maximum, junk after the
 * number keeps the value read before it, and both can be reported at once.
 */
#include "xstrtoumax.h"

#include <assert.h>
#include <ctype.h>
#include <errno.h>
#include <inttypes.h>
#include <string.h>

namespace {

// Multiplies *X by FACTOR, saturating.  Returns the overflow bit.
int scale(uintmax_t *x, uintmax_t factor) {
  // Dividing tests for overflow without causing it; zero is ruled out first, since it cannot be a
  // divisor.
  if (*x != 0 && factor > UINTMAX_MAX / *x) {
    *x = UINTMAX_MAX;
    return STRTOL_OVERFLOW;
  }
  *x *= factor;
  return STRTOL_OK;
}

// Scales by BASE POWER times: 3 with base 1024 and power 2 gives 3145728. The overflow bit of one
// round survives the later ones.
int scale_power(uintmax_t *x, uintmax_t base, int power) {
  int result = STRTOL_OK;
  while (power-- > 0)
    result |= scale(x, base);
  return result;
}

} // namespace

strtol_result xstrtoumax(const char *text, char **end, int base,
                         uintmax_t *value, const char *accepted) {
  // A bad base is a programming error, not an input error.
  assert(0 <= base && base <= 36);

  char *stop;
  char **endp = end ? end : &stop;
  int code = STRTOL_OK;

  errno = 0;
  const char *q = text;
  while (isspace((unsigned char)*q))
    ++q;
  // strtoumax would accept the sign and wrap, turning -1 into the maximum.
  if (*q == '-')
    return STRTOL_INVALID;

  uintmax_t x = strtoumax(text, endp, base);
  if (*endp == text) {
    // A bare suffix stands for one unit of it.
    if (accepted && *text && strchr(accepted, *text))
      x = 1;
    else
      return STRTOL_INVALID;
  } else if (errno != 0) {
    if (errno != ERANGE)
      return STRTOL_INVALID;
    code = STRTOL_OVERFLOW;
  }

  // With null ACCEPTED, text after the number is no error; the caller can find it through END.
  if (!accepted || **endp == '\0') {
    *value = x;
    return static_cast<strtol_result>(code);
  }

  char suffix = **endp;
  if (!strchr(accepted, suffix)) {
    *value = x;
    return static_cast<strtol_result>(code | STRTOL_INVALID_SUFFIX);
  }

  uintmax_t power_base = 1024;
  int consumed = 1;
  bool power_letter = strchr("KkMmGgTtPEZYRQ", suffix) != nullptr;
  // With '0' listed, 2kB is 2000 and 2KiB is 2048. Without it only the letter is consumed, and the
  // B left over counts as an invalid suffix.
  if (power_letter && strchr(accepted, '0')) {
    const char *after = *endp + 1;
    if (after[0] == 'i' && after[1] == 'B')
      consumed = 3;
    else if (after[0] == 'B' || after[0] == 'D') {
      power_base = 1000;
      consumed = 2;
    }
  }

  int overflow = STRTOL_OK;
  switch (suffix) {
  case 'b': overflow = scale(&x, 512); break;
  case 'B': overflow = scale(&x, 1024); break;
  case 'c': break;
  case 'w': overflow = scale(&x, 2); break;
  case 'K': case 'k': overflow = scale_power(&x, power_base, 1); break;
  case 'M': case 'm': overflow = scale_power(&x, power_base, 2); break;
  case 'G': case 'g': overflow = scale_power(&x, power_base, 3); break;
  case 'T': case 't': overflow = scale_power(&x, power_base, 4); break;
  case 'P': overflow = scale_power(&x, power_base, 5); break;
  case 'E': overflow = scale_power(&x, power_base, 6); break;
  case 'Z': overflow = scale_power(&x, power_base, 7); break;
  case 'Y': overflow = scale_power(&x, power_base, 8); break;
  case 'R': overflow = scale_power(&x, power_base, 9); break;
  case 'Q': overflow = scale_power(&x, power_base, 10); break;
  default:
    // Listed by the caller but not a known multiplier.
    *value = x;
    return static_cast<strtol_result>(code | STRTOL_INVALID_SUFFIX);
  }
  code |= overflow;
  *endp += consumed;
  // One suffix is applied: 1kk stores 1024 and reports the second k.
  if (**endp != '\0')
    code |= STRTOL_INVALID_SUFFIX;
  *value = x;
  return static_cast<strtol_result>(code);
}
