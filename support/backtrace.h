// The backtrace symbolizer: walks the running program's call stack and turns
// each pc into function names, source files and lines from the program's own
// ELF symbol tables and DWARF 2-5 debug data.  It allocates only from its own
// page heap and reports every problem to the caller's error callback; it
// never ends the program.
#pragma once

#include <cstddef>
#include <cstdint>

struct trace_state;

// One frame.  file and function may be null and line 0 when the debug data
// has none; a non-zero result stops the walk and becomes the walk's result.
typedef int (*trace_frame_callback)(void *data, uintptr_t pc,
                                    const char *filename, int lineno,
                                    const char *function);
// A problem.  errnum is an errno value when a system call failed, 0 for other
// problems, and -1 when some kind of information is only missing.
typedef void (*trace_error_callback)(void *data, const char *msg, int errnum);
// The symbol holding pc; name null and value and size 0 when none does.
typedef void (*trace_symbol_callback)(void *data, uintptr_t pc,
                                      const char *symname, uintptr_t symval,
                                      uintptr_t symsize);
typedef int (*trace_fileline_lookup)(trace_state *state, uintptr_t pc,
                                     trace_frame_callback callback,
                                     trace_error_callback error_callback,
                                     void *data);
typedef void (*trace_symbol_lookup)(trace_state *state, uintptr_t pc,
                                    trace_symbol_callback callback,
                                    trace_error_callback error_callback,
                                    void *data);

// One per executable; created once and never freed.
struct trace_state {
  const char *exe_name;  // not copied: the caller keeps it alive
  int threaded;          // non-zero when several threads share the state
  trace_fileline_lookup fileline_lookup;
  void *fileline_lookup_data;  // list of per-object DWARF data
  trace_symbol_lookup symbol_lookup;
  void *symbol_lookup_data;    // list of per-object symbol tables
  int init_failed;             // sticky: every later lookup fails at once
  int heap_lock;               // try-lock of the heap's free list
  void *heap_free_list;
};

// A state for the executable exe_name (null: found through /proc), or null
// when no memory was available (reported as "mmap").
trace_state *trace_state_create(const char *exe_name, int threaded,
                                trace_error_callback error_callback,
                                void *data);

// Reports every frame of the caller's stack, innermost first, leaving out
// skip frames of the caller's own code and the frame of trace_full itself.
// Returns 0, or the first non-zero result of a frame callback.
int trace_full(trace_state *state, int skip, trace_frame_callback callback,
               trace_error_callback error_callback, void *data);

// Reports the frames (inlined calls first) of one pc; reads the executable
// on first use.  Returns the first non-zero callback result, else 0.
int trace_pcinfo(trace_state *state, uintptr_t pc,
                 trace_frame_callback callback,
                 trace_error_callback error_callback, void *data);

// Reports the symbol holding pc; 1 when the lookup ran, 0 when reading the
// executable failed.
int trace_syminfo(trace_state *state, uintptr_t pc,
                  trace_symbol_callback callback,
                  trace_error_callback error_callback, void *data);
