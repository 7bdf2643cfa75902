/* Fixture compiled by the tests (and by the build, for the fuzz seeds) into
   a small shared object with one unit of debug information.  The "fixture:"
   comments mark the line each function's first instruction reports. */
static inline __attribute__((always_inline)) int twice(int x) { return x * 2; }

/* Not exported: only the full symbol table names it. */
static __attribute__((noinline)) int fixture_hidden(int x) { return x ^ 0x5a; } /* fixture: fixture_hidden */

__attribute__((noinline)) int fixture_add(int a, int b) { return twice(a) + b; } /* fixture: fixture_add */

int fixture_entry(int v) { return fixture_add(v, 1) + twice(v) + fixture_hidden(v); } /* fixture: fixture_entry */
