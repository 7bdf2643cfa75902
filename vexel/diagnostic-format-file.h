// Document files that another program of the same compile may write under
// the driver's base name before the driver writes its own there: the driver
// marks the file before the compile and reads back what appeared since.
#pragma once

#include "vexel/json.h"

#include <sys/stat.h>
#include <sys/types.h>

struct document_file_mark {
  bool marked = false;
  bool existed = false;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {};
  off_t size = 0;
};

// Records what NAME is now (or that it does not exist).
void document_file_mark_now(document_file_mark *mark, const char *name);
// The document NAME holds, new and owned by the caller, when MARK was taken
// and the file appeared or changed since and parses strictly; else null, so
// a stale file of an earlier run is never taken for this compile's.
json::element *document_file_read_later(const document_file_mark *mark,
                                        const char *name);
