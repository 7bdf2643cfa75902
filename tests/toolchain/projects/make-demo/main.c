/*
 * Prints the text from greet() on a line of its own.
 */
#include <stdio.h>
#include "greet.h"
int main(void) { printf("%s\n", greet()); return 0; }
