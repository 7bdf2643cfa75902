// -fcompare-debug: every source is compiled a second time with extra
// options (by default -gtoggle), each compilation writes its final internal
// representation to a dump, and the two dumps must be equal byte for byte.
#pragma once

// While the specs are prepared: builds the switch set of the second
// compilation beside the command line's own one.  Does nothing when
// compare-debug is off.  With -fcompare-debug-second the second run's
// switches simply stay in force.
void prepare_compare_debug_switches();

// After a successful first compilation of the current input with SPEC:
// compiles it again with the second run's switches and compares the two
// dumps.  0 when they are equal (or there was nothing to compare), -1 when
// the input failed; every problem has been reported.
int compare_debug_second_compilation(const char *spec);

// Compares the dump files FIRST and SECOND made for INPUT; reports a
// difference or a file that cannot be read as an error and returns false.
bool compare_debug_dumps_equal(const char *input, const char *first,
                               const char *second);
