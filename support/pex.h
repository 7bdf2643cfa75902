// Process-execution pipelines: one program or a chain of programs, each
// stage reading the previous stage's output through a pipe or a temporary
// file, with the wait statuses (and optionally the times) collected
// afterwards.  The platform steps sit behind a table of nine operations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

// Pipeline flags.
#define PEX_TIME_CHILDREN 1
#define PEX_PIPE_STAGES 2
#define PEX_KEEP_TEMPS 4

// Stage flags.
#define PEX_FINAL_STAGE 1
#define PEX_PATH_LOOKUP 2
#define PEX_NAME_IS_SUFFIX 4
#define PEX_ERR_TO_OUT 8
#define PEX_RAW_INPUT 16
#define PEX_RAW_OUTPUT 32
#define PEX_STDERR_TO_PIPE 64
#define PEX_RAW_ERROR 128
#define PEX_OUT_APPEND 256
#define PEX_ERR_APPEND 512

struct pex_time {
  uint32_t user_seconds;
  uint32_t user_microseconds;
  uint32_t system_seconds;
  uint32_t system_microseconds;
};

struct pex_pipeline;

struct pex_operations {
  int (*op_open_input)(pex_pipeline *, const char *name, int binary);
  int (*op_open_output)(pex_pipeline *, const char *name, int binary, int append);
  pid_t (*op_spawn)(pex_pipeline *, int flags, const char *executable,
                    char *const *argv, char *const *env, int in, int out,
                    int errdes, int toclose, const char **errmsg, int *err);
  int (*op_close_fd)(pex_pipeline *, int fd);
  int (*op_reap)(pex_pipeline *, pid_t pid, int *status, pex_time *time,
                 int done, const char **errmsg, int *err);
  int (*op_make_pipe)(pex_pipeline *, int *fds, int binary);
  FILE *(*op_stream_in)(pex_pipeline *, int fd, int binary);
  FILE *(*op_stream_out)(pex_pipeline *, int fd, int binary);
  void (*op_release)(pex_pipeline *);  // may be null
};

extern const pex_operations posix_pex_operations;

struct pex_pipeline {
  int flags;
  const char *child_error_prefix;
  const char *temp_name_base;
  int pending_input_fd;
  char *pending_input_file;
  int pending_input_file_owned;
  int error_pipe_fd;
  int started_count;
  pid_t *child_pids;
  int *exit_statuses;
  pex_time *child_times;
  int reaped_count;
  FILE *feed_stream;
  FILE *output_stream;
  FILE *error_stream;
  int cleanup_count;
  char **cleanup_files;
  const pex_operations *ops;
  void *ops_data;
};

pex_pipeline *pipeline_create_with_ops(int flags, const char *program_name,
                                       const char *temp_base,
                                       const pex_operations *ops);
pex_pipeline *pipeline_create(int flags, const char *program_name,
                              const char *temp_base);

// Starts one stage.  Null when it started; otherwise a short text naming
// the failed step, with the error number (0 when none applies) in *ERR.
const char *pipeline_run_stage_env(pex_pipeline *p, int flags,
                                   const char *executable, char *const *argv,
                                   char *const *env, const char *outname,
                                   const char *errname, int *err);
const char *pipeline_run_stage(pex_pipeline *p, int flags, const char *executable,
                               char *const *argv, const char *outname,
                               const char *errname, int *err);

// Wait statuses / times of the first COUNT children (zero beyond the number
// started); 0 when waiting failed (or, for times, none were recorded).
int pex_get_status(pex_pipeline *p, int count, int *vector);
int pipeline_get_times(pex_pipeline *p, int count, pex_time *vector);

// Ends the pipeline: children nobody waited for are terminated and reaped,
// and its temporary files are deleted.
void pipeline_destroy(pex_pipeline *p);

// A stream for the first stage's input: a file (NAME, or a temporary one),
// or a pipe (with PEX_PIPE_STAGES).  Null with errno EINVAL when stages or
// an input already exist.
FILE *pipeline_feed_file(pex_pipeline *p, int flags, const char *name);
FILE *pipeline_feed_pipe(pex_pipeline *p, int binary);

// Streams reading the last stage's output and error pipe (the pipeline
// closes them).
FILE *pipeline_take_output(pex_pipeline *p, int binary);
FILE *pipeline_take_errors(pex_pipeline *p, int binary);
