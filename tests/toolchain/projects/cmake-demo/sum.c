/*
 * Sums 1 to n in closed form: 100 * 101 / 2 is 5050.
 */
#include "sum.h"
long sum_to(long n) { return n * (n + 1) / 2; }
