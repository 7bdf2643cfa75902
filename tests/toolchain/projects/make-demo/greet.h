/* Holds the greeting text that greet.c compiles into its object. */
#define GREETING "hello"
const char *greet(void);
