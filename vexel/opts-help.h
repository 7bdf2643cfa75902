// Option help of a compiler proper: "--help", "--target-help" and
// "--help=CLASS,...", with a heading per class, a 27-column left column,
// wrapping to the terminal width and the current values under "-Q".
#pragma once

#include "vexel/opts.h"

// Prints the heading of the class INCLUDE selects, then the lines of every
// row that has all INCLUDE bits (or some ANY bit) and no EXCLUDE bit.
void print_specific_help(unsigned include, unsigned exclude, unsigned any,
                         option_state *opts, unsigned lang_mask);
void print_option_help_lines(unsigned include, unsigned exclude, unsigned any,
                             unsigned columns, option_state *opts,
                             unsigned lang_mask);
// Turns one "--help=" argument into include and exclude masks and prints
// what they select.  Does nothing in the driver.
void print_help_classes(option_state *opts, unsigned lang_mask,
                        const char *argument);
