// Argument vectors (null-terminated arrays of separately allocated strings)
// and argument files: splitting text into words with the quoting rules of
// argument files, writing a vector back in that form, and replacing
// "@file" arguments by the words of their files.
#pragma once

#include <cstdio>

// New copy of ARGV and every string in it; null for null.
char **duplicate_argv(char **argv);
// Frees every string, then the array; nothing for null.
void free_argv(char **argv);
// Number of strings before the terminating null; 0 for null.
int count_argv(char **argv);

// The words of TEXT: runs of space characters separate words; a backslash
// makes the next byte literal; single and double quotes group bytes.  An
// empty or blank text gives one empty word; null gives null.
char **split_argv(const char *text);

// Writes one argument per line with blanks, quotes and backslashes escaped
// so that split_argv reads the same vector back.  0 on success, 1 when the
// stream is null or a write fails.
int write_argv(char **argv, FILE *stream);

// Replaces every argument "@name" (from index 1 on) by the words of the file
// NAME, recursively.  When anything was expanded, *ARGVP becomes a new
// vector owned by the caller; the caller's vector itself is never changed.
// A missing or unreadable file leaves its argument alone.  A directory, or
// too many "@" arguments (such as a file naming itself), ends the program
// with status 1 after a message that starts with the vector's first string.
void expand_at_files(int *argcp, char ***argvp);
