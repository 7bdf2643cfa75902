// Allocation calls that never return null: on exhaustion they report
// "memory exhausted" and end the program with exit_failure_status.
#pragma once

#include <stdarg.h>
#include <stddef.h>

void *alloc_or_die(size_t size);
void *alloc_bytes_or_die(size_t size);
char *alloc_chars_or_die(size_t size);
void *realloc_or_die(void *block, size_t size);
void *realloc_nonzero_or_die(void *block, size_t size);
void *array_alloc_or_die(size_t count, size_t size);
void *array_alloc_nonzero_or_die(size_t count, size_t size);
void *array_realloc_or_die(void *block, size_t count, size_t size);
void *array_realloc_nonzero_or_die(void *block, size_t count, size_t size);
void *zalloc_or_die(size_t count, size_t size);
void *zalloc_bytes_or_die(size_t size);
void *zalloc_items_or_die(size_t count, size_t size);
void *zalloc_chars_or_die(size_t size);

// Grows a byte block: null block allocates *SIZE (64 when 0), else
// *SIZE + *SIZE / 2 + 1.  *SIZE receives the new size.
void *grow_bytes_or_die(void *block, size_t *size);
// Same growth in items of ITEM_SIZE bytes.
void *grow_items_or_die(void *block, size_t *count, size_t item_size);
// Grows *COUNT by half, by at least MIN_GROWTH, never beyond MAX_COUNT
// (negative: no limit).
void *grow_array_or_die(void *block, ptrdiff_t *count, ptrdiff_t min_growth,
                        ptrdiff_t max_count, ptrdiff_t item_size);

void *memdup_or_die(const void *bytes, size_t length);
void *memdup_bytes_or_die(const void *bytes, size_t length);
// Copies LENGTH bytes and adds a terminator.
char *memdup_terminated_or_die(const char *bytes, size_t length);
char *strdup_or_die(const char *text);

// Joins the next COUNT string arguments; null with EOVERFLOW when the total
// is too long.
char *concat_strings_or_die(size_t count, va_list strings);
// Formats into a new string; null on errors other than exhaustion.
char *format_string_or_die(const char *format, va_list args);

void *aligned_alloc_or_die(size_t alignment, size_t size);
void free_preserving_errno(void *block);

[[noreturn]] void report_memory_exhausted();
