// The symbolizer's state, its one-time reading of the executable, the two
// lookup entry points, and the stack walk through the platform unwinder.
#include "support/backtrace-internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <unwind.h>

trace_state *trace_state_create(const char *exe_name, int threaded,
                                trace_error_callback error_callback,
                                void *data) {
  // The heap's lock and free list live in the state; until the state
  // exists, a temporary one on the stack owns them (both still empty).
  trace_state init;
  memset(&init, 0, sizeof init);
  init.exe_name = exe_name;
  init.threaded = threaded;
  void *p = trace_alloc(&init, sizeof(trace_state), error_callback, data);
  if (p == nullptr)
    return nullptr;
  memcpy(p, &init, sizeof init);
  return static_cast<trace_state *>(p);
}

namespace {

// Tries the candidate names of the executable; returns a descriptor and the
// name that opened, or -1 (having reported why).
int open_executable(trace_state *state, trace_error_callback error_callback,
                    void *data, const char **opened) {
  char buf[64];
  for (int pass = 0; pass < 8; ++pass) {
    const char *filename = nullptr;
    switch (pass) {
    case 0:
      filename = state->exe_name;
      break;
    case 2:
      filename = "/proc/self/exe";
      break;
    case 3:
      filename = "/proc/curproc/file";
      break;
    case 4:
      snprintf(buf, sizeof buf, "/proc/%ld/object/a.out",
               static_cast<long>(getpid()));
      filename = buf;
      break;
    default:
      break;
    }
    if (filename == nullptr)
      continue;
    int does_not_exist;
    int descriptor =
        trace_open_file(filename, error_callback, data, &does_not_exist);
    if (descriptor >= 0) {
      *opened = filename == buf ? nullptr : filename;
      if (filename == buf) {
        // The buffer is on this stack; the ELF reader keeps the name for
        // later separate-debug-file searches, so it needs its own copy.
        size_t len = strlen(buf) + 1;
        char *copy = static_cast<char *>(
            trace_alloc(state, len, error_callback, data));
        if (copy == nullptr) {
          close(descriptor);
          return -1;
        }
        memcpy(copy, buf, len);
        *opened = copy;
      }
      return descriptor;
    }
    if (!does_not_exist)
      return -1;
  }
  if (state->exe_name != nullptr)
    error_callback(data, state->exe_name, ENOENT);
  else
    error_callback(data, "libtroskel could not find executable to open", 0);
  return -1;
}

}  // namespace

int trace_fileline_init(trace_state *state, trace_error_callback error_callback,
                        void *data) {
  if (trace_load(state, &state->init_failed)) {
    error_callback(data, "failed to read executable information", -1);
    return 0;
  }
  if (trace_load(state, &state->fileline_lookup) != nullptr)
    return 1;

  const char *filename = nullptr;
  int descriptor = open_executable(state, error_callback, data, &filename);
  trace_fileline_lookup fileline_fn = nullptr;
  if (descriptor < 0 ||
      !trace_elf_initialize(state, filename, descriptor, error_callback, data,
                            &fileline_fn)) {
    trace_store(state, &state->init_failed, 1);
    return 0;
  }
  trace_store(state, &state->fileline_lookup, fileline_fn);
  return 1;
}

int trace_pcinfo(trace_state *state, uintptr_t pc,
                 trace_frame_callback callback,
                 trace_error_callback error_callback, void *data) {
  if (!trace_fileline_init(state, error_callback, data))
    return 0;
  if (trace_load(state, &state->init_failed))
    return 0;
  return state->fileline_lookup(state, pc, callback, error_callback, data);
}

int trace_syminfo(trace_state *state, uintptr_t pc,
                  trace_symbol_callback callback,
                  trace_error_callback error_callback, void *data) {
  if (!trace_fileline_init(state, error_callback, data))
    return 0;
  if (trace_load(state, &state->init_failed))
    return 0;
  trace_load(state, &state->symbol_lookup)(state, pc, callback, error_callback,
                                           data);
  return 1;
}

void trace_syminfo_to_full(void *adapter, uintptr_t pc, const char *symname,
                           uintptr_t, uintptr_t) {
  auto *a = static_cast<trace_syminfo_adapter *>(adapter);
  a->ret = a->callback(a->data, pc, nullptr, 0, symname);
}

void trace_syminfo_to_full_error(void *adapter, const char *msg, int errnum) {
  auto *a = static_cast<trace_syminfo_adapter *>(adapter);
  a->error_callback(a->data, msg, errnum);
}

namespace {

struct walk_record {
  int skip;
  trace_state *state;
  trace_frame_callback callback;
  trace_error_callback error_callback;
  void *data;
  int ret;
  int can_alloc;
};

}  // namespace

// The per-frame function handed to the unwinder.
static _Unwind_Reason_Code trace_unwind_frame(struct _Unwind_Context *context,
                                              void *vdata) {
  auto *bdata = static_cast<walk_record *>(vdata);
  int ip_before_insn = 0;
  uintptr_t pc = _Unwind_GetIPInfo(context, &ip_before_insn);
  if (bdata->skip > 0) {
    --bdata->skip;
    return _URC_NO_REASON;
  }
  // The return address points after the call; the call itself is what the
  // line table should answer for.
  if (!ip_before_insn)
    --pc;
  if (bdata->can_alloc)
    bdata->ret = trace_pcinfo(bdata->state, pc, bdata->callback,
                              bdata->error_callback, bdata->data);
  else
    bdata->ret = bdata->callback(bdata->data, pc, nullptr, 0, nullptr);
  return bdata->ret != 0 ? _URC_END_OF_STACK : _URC_NO_REASON;
}

static_assert(_URC_END_OF_STACK == 5, "the walk stops on code 5");

__attribute__((noinline)) int trace_full(trace_state *state, int skip,
                                         trace_frame_callback callback,
                                         trace_error_callback error_callback,
                                         void *data) {
  walk_record bdata;
  bdata.skip = skip + 1;
  bdata.state = state;
  bdata.callback = callback;
  bdata.error_callback = error_callback;
  bdata.data = data;
  bdata.ret = 0;
  // When the heap cannot give even one page, frames are reported with their
  // pcs only: reading the debug data would fail anyway.
  void *p = trace_alloc(state, 4096, nullptr, nullptr);
  if (p != nullptr) {
    trace_free(state, p, 4096, nullptr, nullptr);
    bdata.can_alloc = 1;
  } else {
    bdata.can_alloc = 0;
  }
  _Unwind_Backtrace(trace_unwind_frame, &bdata);
  return bdata.ret;
}
