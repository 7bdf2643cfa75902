// Process-execution pipelines and their POSIX operations.
#include "support/pex.h"

#include "support/concat.h"
#include "support/must-alloc.h"
#include "support/temp-files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a chain of child processes in which a stage reads what the one before it wrote, through a
// pipe or through a file. pipeline_run_stage_env chooses the descriptors, starts the child through
// the pipeline's operation table and records its pid; pending_input_fd or pending_input_file
// carries the output to the next stage or to pipeline_take_output. The pid, status and time arrays
// share one index, and entries below reaped_count have been waited for. Input can be fed only
// before the first stage starts, and pipeline_destroy ends whatever still runs.
extern char **environ;

// ---- POSIX operations -----------------------------------------------------

namespace {

int posix_op_open_input(pex_pipeline *, const char *name, int) {
  return open(name, O_RDONLY);
}

int posix_op_open_output(pex_pipeline *, const char *name, int, int append) {
  return open(name, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0666);
}

int posix_op_close_fd(pex_pipeline *, int fd) { return close(fd); }

int posix_op_make_pipe(pex_pipeline *, int *fds, int) { return pipe(fds); }

FILE *posix_op_stream_in(pex_pipeline *, int fd, int) { return fdopen(fd, "r"); }

// Close-on-exec keeps the parent's writing end out of the children; a stage that inherited it
// would hold its own input pipe open and never see end of file.
FILE *posix_op_stream_out(pex_pipeline *, int fd, int) {
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) < 0)
    return nullptr;
  return fdopen(fd, "w");
}

void posix_op_release(pex_pipeline *) {}

int posix_op_reap(pex_pipeline *, pid_t pid, int *status, pex_time *time,
                  int done, const char **errmsg, int *err) {
  // The signal goes out right before the wait for the same child, so children are ended one after
  // another, and one that ignores the signal delays this call until it exits.
  if (done)
    kill(pid, SIGTERM);
  pid_t r;
  if (time) {
    struct rusage usage;
    r = wait4(pid, status, 0, &usage);
    time->user_seconds = static_cast<uint32_t>(usage.ru_utime.tv_sec);
    time->user_microseconds = static_cast<uint32_t>(usage.ru_utime.tv_usec);
    time->system_seconds = static_cast<uint32_t>(usage.ru_stime.tv_sec);
    time->system_microseconds = static_cast<uint32_t>(usage.ru_stime.tv_usec);
  } else {
    r = waitpid(pid, status, 0);
  }
  if (r < 0) {
    *err = errno;
    *errmsg = "wait";
    return -1;
  }
  return 0;
}

// What a child that could not exec tells its parent.
struct exec_failure {
  // Points to a string literal, which the parent can use as it stands because a forked child has
  // the same memory layout.
  const char *step;
  int err;
};

// Writes all of TEXT unbuffered; false when a write failed.
bool write_all(int fd, const char *text) {
  size_t len = strlen(text);
  while (len > 0) {
    ssize_t n = write(fd, text, len);
    if (n <= 0)
      return false;
    text += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// Reports through the pipe when there is one, so the parent can return the error to its caller;
// otherwise it prints the message to descriptor 2, which may already be redirected. _exit is used
// because exit would flush a second copy of the parent's stdio buffers. Status 254 means that even
// the message could not be written.
[[noreturn]] void child_failed(pex_pipeline *p, int report_fd, const char *executable,
                               const char *step, int err) {
  if (report_fd >= 0) {
    exec_failure record = {step, err};
    if (write(report_fd, &record, sizeof record) == static_cast<ssize_t>(sizeof record))
      _exit(255);
  }
  bool ok = write_all(2, p->child_error_prefix) &&
            write_all(2, ": error trying to exec '") && write_all(2, executable) &&
            write_all(2, "': ") && write_all(2, step) && write_all(2, ": ") &&
            write_all(2, describe_errno(err)) && write_all(2, "\n");
  _exit(ok ? 255 : 254);
}

// Closes the parent's copies of the child's descriptors.
bool close_child_ends(int in, int out, int errdes, const char **errmsg,
                      int *err) {
  // Descriptors 0, 1 and 2 are the parent's own and stay open. The others must go: while the
  // parent holds the writing end of a pipe, the stage reading from it gets no end of file.
  if (in != 0 && close(in) < 0) {
    *err = errno;
    *errmsg = "close";
    return false;
  }
  if (out != 1 && close(out) < 0) {
    *err = errno;
    *errmsg = "close";
    return false;
  }
  if (errdes != 2 && close(errdes) < 0) {
    *err = errno;
    *errmsg = "close";
    return false;
  }
  return true;
}

// Starts the child without copying this process (the kernel's vfork
// road: nothing runs in the child before the exec).  -1 when that did
// not work; the caller then takes the fork road, which also reports a
// failure in the words it always has.
pid_t spawn_without_copy(int flags, const char *executable, char *const *argv,
                         char *const *env, int in, int out, int errdes,
                         int toclose) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0)
    return -1;
  bool ok = true;
  // File actions run in the order added. With in = 5 the child copies 5 onto 0 and then closes 5,
  // so the program starts with just the standard number.
  if (in != 0)
    ok = ok && posix_spawn_file_actions_adddup2(&actions, in, 0) == 0 &&
         posix_spawn_file_actions_addclose(&actions, in) == 0;
  if (out != 1)
    ok = ok && posix_spawn_file_actions_adddup2(&actions, out, 1) == 0 &&
         posix_spawn_file_actions_addclose(&actions, out) == 0;
  if (errdes != 2)
    ok = ok && posix_spawn_file_actions_adddup2(&actions, errdes, 2) == 0 &&
         posix_spawn_file_actions_addclose(&actions, errdes) == 0;
  // This is the reading end of the child's own output pipe. If the child kept it, the pipe would
  // still have a reader after the next stage quit, and the child would not get SIGPIPE.
  if (toclose >= 0)
    ok = ok && posix_spawn_file_actions_addclose(&actions, toclose) == 0;
  // Must follow the change of descriptor 1, so that errors go to the new output and not to the
  // parent's.
  if (flags & PEX_ERR_TO_OUT)
    ok = ok && posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0;
  pid_t pid = -1;
  char *const *child_env = env ? env : environ;
  // These functions return an error number instead of setting errno, and pid has no defined value
  // after a failure, hence the reset to -1.
  if (ok && ((flags & PEX_PATH_LOOKUP)
                 ? posix_spawnp(&pid, executable, &actions, nullptr, argv,
                                child_env)
                 : posix_spawn(&pid, executable, &actions, nullptr, argv,
                               child_env)) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

pid_t posix_op_spawn(pex_pipeline *p, int flags, const char *executable,
                     char *const *argv, char *const *env, int in, int out,
                     int errdes, int toclose, const char **errmsg, int *err) {
  pid_t pid = spawn_without_copy(flags, executable, argv, env, in, out,
                                 errdes, toclose);
  if (pid > 0)
    return close_child_ends(in, out, errdes, errmsg, err) ? pid : -1;

  // Both ends are close-on-exec, so a successful exec closes the child's writing end and the
  // parent reads end of file, while a failure delivers a record. Without the pipe the run goes on,
  // but an exec failure then shows only as a message and an exit status.
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) < 0)
    report[0] = report[1] = -1;

  char **saved_environ = environ;
  static const unsigned sleeps[] = {1, 2, 4, 8};
  // Up to four tries, with 1, 2, 4 and 8 seconds of sleep after the failed ones, so a lasting
  // failure takes about 15 seconds to be returned.
  for (unsigned attempt = 0; attempt < 4; ++attempt) {
    // fork rather than vfork: the child runs instrumented code (and the
    // sanitizers) between the fork and the exec.
    pid = fork();
    if (pid >= 0)
      break;
    sleep(sleeps[attempt]);
  }
  if (pid < 0) {
    int e = errno;
    if (report[0] >= 0) {
      close(report[0]);
      close(report[1]);
    }
    *err = e;
    *errmsg = "vfork";
    return -1;
  }

  if (pid == 0) {
    if (report[0] >= 0)
      close(report[0]);
    if (in != 0) {
      if (dup2(in, 0) < 0)
        child_failed(p, report[1], executable, "dup2", errno);
      if (close(in) < 0)
        child_failed(p, report[1], executable, "close", errno);
    }
    if (out != 1) {
      if (dup2(out, 1) < 0)
        child_failed(p, report[1], executable, "dup2", errno);
      if (close(out) < 0)
        child_failed(p, report[1], executable, "close", errno);
    }
    if (errdes != 2) {
      if (dup2(errdes, 2) < 0)
        child_failed(p, report[1], executable, "dup2", errno);
      if (close(errdes) < 0)
        child_failed(p, report[1], executable, "close", errno);
    }
    if (toclose >= 0 && close(toclose) < 0)
      child_failed(p, report[1], executable, "close", errno);
    if ((flags & PEX_ERR_TO_OUT) && dup2(1, 2) < 0)
      child_failed(p, report[1], executable, "dup2", errno);
    // execv and execvp take the environment from this variable; the assignment changes only the
    // child's copy.
    if (env)
      environ = const_cast<char **>(env);
    if (flags & PEX_PATH_LOOKUP) {
      execvp(executable, argv);
      child_failed(p, report[1], executable, "execvp", errno);
    }
    execv(executable, argv);
    child_failed(p, report[1], executable, "execv", errno);
  }

  environ = saved_environ;
  exec_failure record = {nullptr, 0};
  bool failed = false;
  if (report[0] >= 0) {
    // The parent's own writing end has to be closed first, or the read would never see end of
    // file. The read then blocks until the child has either started the program (0 bytes) or sent
    // a whole record.
    close(report[1]);
    ssize_t n;
    do
      n = read(report[0], &record, sizeof record);
    while (n < 0 && errno == EINTR);
    failed = n == static_cast<ssize_t>(sizeof record);
    close(report[0]);
  }
  if (failed) {
    // The child never ran the program; it is not one of the pipeline's
    // children and nobody waits for it here.
    *errmsg = record.step;
    *err = record.err;
    // The stage's descriptors are still open at this point; the fail path of
    // pipeline_run_stage_env closes them.
    return -1;
  }
  return close_child_ends(in, out, errdes, errmsg, err) ? pid : -1;
}

}  // namespace

// Filled by position, so the entries must keep the member order of pex_operations.
const pex_operations posix_pex_operations = {
    posix_op_open_input, posix_op_open_output, posix_op_spawn,
    posix_op_close_fd,   posix_op_reap,        posix_op_make_pipe,
    posix_op_stream_in,  posix_op_stream_out,  posix_op_release,
};

// ---- common logic ---------------------------------------------------------

pex_pipeline *pipeline_create_with_ops(int flags, const char *program_name,
                                       const char *temp_base,
                                       const pex_operations *ops) {
  pex_pipeline *p = static_cast<pex_pipeline *>(must_malloc(sizeof(pex_pipeline)));
  p->flags = flags;
  // Both strings are kept as pointers and not copied, so they must outlive the pipeline.
  p->child_error_prefix = program_name;
  p->temp_name_base = temp_base;
  // 0 makes the first stage read the caller's standard input, a positive value is a pipe end the
  // pipeline must close, and -1 means that the final stage has been set up.
  p->pending_input_fd = 0;
  p->pending_input_file = nullptr;
  p->pending_input_file_owned = 0;
  p->error_pipe_fd = -1;
  p->started_count = 0;
  p->child_pids = nullptr;
  p->exit_statuses = nullptr;
  p->child_times = nullptr;
  p->reaped_count = 0;
  p->feed_stream = nullptr;
  p->output_stream = nullptr;
  p->error_stream = nullptr;
  p->cleanup_count = 0;
  p->cleanup_files = nullptr;
  p->ops = ops;
  p->ops_data = nullptr;
  return p;
}

pex_pipeline *pipeline_create(int flags, const char *program_name,
                              const char *temp_base) {
  return pipeline_create_with_ops(flags, program_name, temp_base, &posix_pex_operations);
}

namespace {

void add_cleanup_file(pex_pipeline *p, char *name) {
  p->cleanup_files = static_cast<char **>(
      must_realloc(p->cleanup_files, (p->cleanup_count + 1) * sizeof(char *)));
  p->cleanup_files[p->cleanup_count++] = name;
}

// A name for a stage's output file; the result is NAME itself or a new
// string.  Null when a unique file could not be made from the base.
char *pipeline_temp_name(pex_pipeline *p, int flags, const char *name) {
  // A plain name is returned as it is, and callers compare the result with NAME to learn whether
  // they got a new string. With PEX_NAME_IS_SUFFIX the base goes in front: "out" and ".s" give
  // "out.s".
  if (name) {
    if (!(flags & PEX_NAME_IS_SUFFIX))
      return const_cast<char *>(name);
    if (p->temp_name_base)
      return concat_strings(p->temp_name_base, name, nullptr);
    return create_temp_file(name);
  }
  if (!p->temp_name_base)
    return create_temp_file(nullptr);
  // A base that already ends in six X serves as the template; otherwise they are added, so "cc"
  // becomes "ccXXXXXX". mkstemps fills them in and creates the file, which reserves the name; the
  // descriptor is closed because the file is later opened by name.
  size_t len = strlen(p->temp_name_base);
  char *templ = len >= 6 && strcmp(p->temp_name_base + len - 6, "XXXXXX") == 0
                    ? must_strdup(p->temp_name_base)
                    : concat_strings(p->temp_name_base, "XXXXXX", nullptr);
  int fd = mkstemps(templ, 0);
  if (fd < 0) {
    free(templ);
    return nullptr;
  }
  close(fd);
  return templ;
}

// Waits for every child not yet waited for; with DONE they are first sent
// the termination signal.  0 when any wait failed (its error in *ERR).
int pipeline_wait_all(pex_pipeline *p, int done, const char **errmsg, int *err) {
  if (p->reaped_count == p->started_count)
    return 1;
  // Grows to cover all started children and keeps earlier results. With three started and two
  // reaped, only index 2 is waited for below.
  p->exit_statuses = static_cast<int *>(
      must_realloc(p->exit_statuses, p->started_count * sizeof(int)));
  if (p->flags & PEX_TIME_CHILDREN)
    p->child_times = static_cast<pex_time *>(
        must_realloc(p->child_times, p->started_count * sizeof(pex_time)));
  int ok = 1;
  for (int i = p->reaped_count; i < p->started_count; ++i) {
    pex_time *t = (p->flags & PEX_TIME_CHILDREN) ? &p->child_times[i] : nullptr;
    if (t)
      memset(t, 0, sizeof *t);
    p->exit_statuses[i] = 0;
    // A failed wait does not stop the loop, so the remaining children are still collected; the
    // caller gets the error of the last failure.
    if (p->ops->op_reap(p, p->child_pids[i], &p->exit_statuses[i], t, done, errmsg,
                        err) < 0)
      ok = 0;
  }
  p->reaped_count = p->started_count;
  return ok;
}

}  // namespace

const char *pipeline_run_stage_env(pex_pipeline *p, int flags,
                                   const char *executable, char *const *argv,
                                   char *const *env, const char *outname,
                                   const char *errname, int *err) {
  // Closing flushes what the caller wrote, so the first stage finds the whole file. The field is
  // cleared even on failure because fclose must not be called twice on a stream.
  if (p->feed_stream) {
    bool failed = fclose(p->feed_stream) == EOF;
    p->feed_stream = nullptr;
    if (failed)
      return "closing pipeline input file";
  }

  const char *errmsg = nullptr;
  int in, out = -1, errdes = -1;
  char *owned_outname = nullptr;

  // A file shows end of file wherever its writer has got to, so the earlier stages must finish
  // before this one reads it.
  if (p->pending_input_file) {
    if (!pipeline_wait_all(p, 0, &errmsg, err))
      return errmsg;
    in = p->ops->op_open_input(p, p->pending_input_file, (flags & PEX_RAW_INPUT) != 0);
    if (in < 0) {
      *err = errno;
      return "open temporary file";
    }
    if (p->pending_input_file_owned)
      free(p->pending_input_file);
    p->pending_input_file = nullptr;
    p->pending_input_file_owned = 0;
  } else {
    in = p->pending_input_fd;
    if (in < 0) {
      *err = 0;
      return "pipeline already complete";
    }
  }

  // Chooses where the output goes: a final stage writes to descriptor 1 or the named file, a stage
  // joined by files to a file the next stage will open, and the others to a pipe. Where out stays
  // -1, the file called name is opened further down.
  const char *name = outname;
  if (flags & PEX_FINAL_STAGE) {
    if (!name) {
      out = 1;
    } else if ((flags & PEX_NAME_IS_SUFFIX) && p->temp_name_base) {
      owned_outname = concat_strings(p->temp_name_base, name, nullptr);
      name = owned_outname;
    }
    p->pending_input_fd = -1;
  } else if (!(p->flags & PEX_PIPE_STAGES)) {
    char *made = pipeline_temp_name(p, flags, name);
    if (!made) {
      *err = 0;
      errmsg = "could not create temporary file";
      goto fail;
    }
    // A name in the cleanup list is removed and freed at destruction, so the list needs a string
    // of its own, and a name given by the caller is duplicated. The pending name is owned
    // separately only when it was made here and files are kept, since no list entry then frees it.
    bool made_here = made != name;
    if (!(p->flags & PEX_KEEP_TEMPS))
      add_cleanup_file(p, made_here ? made : must_strdup(made));
    p->pending_input_file = made;
    p->pending_input_file_owned = made_here && (p->flags & PEX_KEEP_TEMPS);
    name = made;
  } else {
    int fds[2];
    if (p->ops->op_make_pipe(p, fds, (flags & PEX_RAW_OUTPUT) != 0) < 0) {
      *err = errno;
      errmsg = "pipe";
      goto fail;
    }
    out = fds[1];
    p->pending_input_fd = fds[0];
  }
  if (out < 0) {
    out = p->ops->op_open_output(p, name, (flags & PEX_RAW_OUTPUT) != 0,
                                 (flags & PEX_OUT_APPEND) != 0);
    if (out < 0) {
      *err = errno;
      errmsg = "open temporary output file";
      goto fail;
    }
  }

  // Errors go to a file, to a pipe or to descriptor 2. While an error pipe is waiting to be taken
  // no further stage can start, so PEX_STDERR_TO_PIPE belongs on the last one.
  if (errname) {
    if (flags & PEX_STDERR_TO_PIPE) {
      *err = 0;
      errmsg = "both ERRNAME and PEX_STDERR_TO_PIPE specified.";
      goto fail;
    }
    if (p->error_pipe_fd != -1) {
      *err = 0;
      errmsg = "PEX_STDERR_TO_PIPE used in the middle of pipeline";
      goto fail;
    }
    errdes = p->ops->op_open_output(p, errname, (flags & PEX_RAW_ERROR) != 0,
                                    (flags & PEX_ERR_APPEND) != 0);
    if (errdes < 0) {
      *err = errno;
      errmsg = "open error file";
      goto fail;
    }
  } else if (p->error_pipe_fd != -1) {
    *err = 0;
    errmsg = "PEX_STDERR_TO_PIPE used in the middle of pipeline";
    goto fail;
  } else if (flags & PEX_STDERR_TO_PIPE) {
    int fds[2];
    if (p->ops->op_make_pipe(p, fds, (flags & PEX_RAW_ERROR) != 0) < 0) {
      *err = errno;
      errmsg = "pipe";
      goto fail;
    }
    errdes = fds[1];
    p->error_pipe_fd = fds[0];
  } else {
    errdes = 2;
  }

  {
    int toclose = (p->flags & PEX_PIPE_STAGES) ? p->pending_input_fd : -1;
    // On success op_spawn has already closed the parent's copies of in, out and errdes; only after
    // a failure are they closed here. An operation table of another kind must keep to this split.
    pid_t pid = p->ops->op_spawn(p, flags, executable, argv, env, in, out, errdes,
                                 toclose, &errmsg, err);
    if (pid < 0)
      goto fail;
    p->child_pids = static_cast<pid_t *>(
        must_realloc(p->child_pids, (p->started_count + 1) * sizeof(pid_t)));
    p->child_pids[p->started_count++] = pid;
  }
  free(owned_outname);
  return nullptr;

fail:
  // The standard descriptors belong to the caller, and -1 marks one that was not opened yet.
  if (in != 0 && in >= 0)
    p->ops->op_close_fd(p, in);
  if (out >= 0 && out != 1)
    p->ops->op_close_fd(p, out);
  if (errdes >= 0 && errdes != 2)
    p->ops->op_close_fd(p, errdes);
  free(owned_outname);
  return errmsg;
}

const char *pipeline_run_stage(pex_pipeline *p, int flags, const char *executable,
                               char *const *argv, const char *outname,
                               const char *errname, int *err) {
  return pipeline_run_stage_env(p, flags, executable, argv, nullptr, outname, errname,
                                err);
}

// Stages joined by files are waited for before the next one starts, so a
// status array may already exist while later stages still run: whatever has
// not been waited for is collected before answering.
int pex_get_status(pex_pipeline *p, int count, int *vector) {
  if (p->reaped_count < p->started_count || !p->exit_statuses) {
    const char *errmsg;
    int err;
    if (!pipeline_wait_all(p, 0, &errmsg, &err))
      return 0;
  }
  // Entries beyond the started children are zeroed: with COUNT 4 and two children, two are copied
  // and two cleared. The values are raw wait statuses, so with the POSIX operations on Linux an
  // exit code of 1 appears as 256.
  int n = count < p->started_count ? count : p->started_count;
  if (n > 0)
    memcpy(vector, p->exit_statuses, n * sizeof(int));
  for (int i = n; i < count; ++i)
    vector[i] = 0;
  return 1;
}

int pipeline_get_times(pex_pipeline *p, int count, pex_time *vector) {
  if (p->reaped_count < p->started_count || !p->exit_statuses) {
    const char *errmsg;
    int err;
    if (!pipeline_wait_all(p, 0, &errmsg, &err))
      return 0;
  }
  // Times exist only if PEX_TIME_CHILDREN was set when the children were waited for.
  if (!p->child_times)
    return 0;
  int n = count < p->started_count ? count : p->started_count;
  if (n > 0)
    memcpy(vector, p->child_times, n * sizeof(pex_time));
  for (int i = n; i < count; ++i)
    memset(&vector[i], 0, sizeof vector[i]);
  return 1;
}

// The order matters. Pipe ends and streams are closed first, so that a child blocked on one can go
// on, then the remaining children are ended and reaped, and only then are the files they might be
// using removed. Streams obtained from pipeline_take_output and pipeline_take_errors are closed
// here, so the caller must not close them.
void pipeline_destroy(pex_pipeline *p) {
  if (p->pending_input_fd > 0)
    p->ops->op_close_fd(p, p->pending_input_fd);
  if (p->error_pipe_fd > 0)
    p->ops->op_close_fd(p, p->error_pipe_fd);
  if (p->output_stream)
    fclose(p->output_stream);
  if (p->error_stream)
    fclose(p->error_stream);
  if (p->feed_stream)
    fclose(p->feed_stream);
  if (p->reaped_count < p->started_count) {
    // Children nobody asked about (the stages after the last file-joined
    // wait, or all of them) are terminated and reaped.
    const char *errmsg;
    int err;
    p->flags &= ~PEX_TIME_CHILDREN;
    pipeline_wait_all(p, 1, &errmsg, &err);
  }
  if (p->pending_input_file_owned)
    free(p->pending_input_file);
  free(p->child_pids);
  free(p->exit_statuses);
  free(p->child_times);
  for (int i = 0; i < p->cleanup_count; ++i) {
    remove(p->cleanup_files[i]);
    free(p->cleanup_files[i]);
  }
  free(p->cleanup_files);
  if (p->ops->op_release)
    p->ops->op_release(p);
  free(p);
}

FILE *pipeline_feed_file(pex_pipeline *p, int flags, const char *name) {
  if (p->started_count != 0 || p->pending_input_fd > 0 || p->pending_input_file) {
    errno = EINVAL;
    return nullptr;
  }
  char *made = pipeline_temp_name(p, flags, name);
  if (!made)
    return nullptr;
  FILE *f = fopen(made, (flags & PEX_RAW_OUTPUT) ? "wb" : "w");
  if (!f) {
    int e = errno;
    if (made != name)
      free(made);
    errno = e;
    return nullptr;
  }
  // The stream stays the pipeline's: the next stage start or pipeline_destroy closes it, not the
  // caller.
  p->feed_stream = f;
  p->pending_input_file = made;
  // A file the pipeline made is one of its temporaries: it goes at
  // destruction like the files between stages, unless they are kept.
  bool made_here = made != name;
  if (made_here && !(p->flags & PEX_KEEP_TEMPS))
    add_cleanup_file(p, made);
  p->pending_input_file_owned = made_here && (p->flags & PEX_KEEP_TEMPS);
  return f;
}

// The returned stream is not recorded in the pipeline, so the caller must close it; until then the
// first stage gets no end of file. Needs PEX_PIPE_STAGES and a pipeline without stages or input.
FILE *pipeline_feed_pipe(pex_pipeline *p, int binary) {
  if (p->started_count > 0 || !(p->flags & PEX_PIPE_STAGES) ||
      p->pending_input_fd > 0 || p->pending_input_file) {
    errno = EINVAL;
    return nullptr;
  }
  int fds[2];
  if (p->ops->op_make_pipe(p, fds, binary) < 0)
    return nullptr;
  FILE *f = p->ops->op_stream_out(p, fds[1], binary);
  if (!f) {
    int e = errno;
    p->ops->op_close_fd(p, fds[0]);
    p->ops->op_close_fd(p, fds[1]);
    errno = e;
    return nullptr;
  }
  p->pending_input_fd = fds[0];
  return f;
}

FILE *pipeline_take_output(pex_pipeline *p, int binary) {
  // Output in a file is complete only after all children have ended, so this case waits for them.
  // The pipe case below returns at once and is read while they run.
  if (p->pending_input_file) {
    const char *errmsg;
    int err = 0;
    if (!pipeline_wait_all(p, 0, &errmsg, &err)) {
      errno = err;
      return nullptr;
    }
    FILE *f = fopen(p->pending_input_file, binary ? "rb" : "r");
    if (!f)
      return nullptr;
    p->output_stream = f;
    if (p->pending_input_file_owned)
      free(p->pending_input_file);
    p->pending_input_file = nullptr;
    p->pending_input_file_owned = 0;
    return f;
  }
  if (p->pending_input_fd > 0) {
    FILE *f = p->ops->op_stream_in(p, p->pending_input_fd, binary);
    // On failure the descriptor stays with the pipeline, which closes it at destruction; on
    // success it belongs to the stream, and -1 prevents a second close.
    if (f) {
      p->output_stream = f;
      p->pending_input_fd = -1;
    }
    return f;
  }
  return nullptr;
}

FILE *pipeline_take_errors(pex_pipeline *p, int binary) {
  if (p->error_pipe_fd > 0) {
    FILE *f = p->ops->op_stream_in(p, p->error_pipe_fd, binary);
    if (f) {
      p->error_stream = f;
      // Besides passing the descriptor to the stream, -1 lifts the bar on starting further stages.
      p->error_pipe_fd = -1;
    }
    return f;
  }
  return nullptr;
}
