// Allocation that never returns null: on exhaustion the program prints one
// out-of-memory line on standard error and exits with status 1, so callers
// never test the result.
#pragma once

#include <cstdarg>
#include <cstddef>

void *must_malloc(size_t size);
void *must_calloc(size_t count, size_t size);
void *must_realloc(void *block, size_t size);
void *must_memdup(const void *source, size_t copy_length, size_t alloc_size);
char *must_strdup(const char *text);
char *must_strndup(const char *text, size_t n);
char *must_vasprintf(const char *format, va_list args)
    __attribute__((format(printf, 1, 0)));
char *must_asprintf(const char *format, ...)
    __attribute__((format(printf, 1, 2)));

// Blocks of 2 MiB and more aligned to 2 MiB and offered to the kernel for
// huge pages: a big array filled from start to end then takes one page
// fault per 2 MiB instead of one per 4 KiB.  Smaller blocks are plain
// must_malloc/must_realloc ones; either kind is released with free.
// must_realloc_large copies the first OLD_SIZE bytes of BLOCK.
void *must_malloc_large(size_t size);
void *must_realloc_large(void *block, size_t old_size, size_t new_size);

// Upper bound of the length that FORMAT produces with ARGS, plus 1.
size_t format_length_estimate(const char *format, va_list args);

// The system's text for an error number, or "undocumented error #N" built in
// a static buffer that the next such call overwrites.
const char *describe_errno(int errnum);

// Name printed in front of the out-of-memory line.  The first call also
// remembers where the data segment ended, to report how much was taken.
void must_alloc_set_program_name(const char *name);

[[noreturn]] void report_out_of_memory(size_t size);
[[noreturn]] void exit_with_hook(int status);
