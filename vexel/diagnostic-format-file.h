// Document files that the programs of a compile write under names the
// driver knows (its own -dumpbase, each compile's -dumpbase or input): the
// driver watches them, keeps what each program wrote before the next one
// writes over it, and joins it with its own document at the end.
#pragma once

#include "vexel/json.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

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

// Writes DOCUMENT and a newline to the file NAME (truncated), or says on
// standard error why it cannot.
void document_file_write(const std::string &name,
                         const json::element *document);

// The watched files of one format.  ACCEPT says whether a document read
// back is one of the format's.
class document_watch {
public:
  explicit document_watch(bool (*accept)(const json::element *))
      : accept_(accept) {}
  ~document_watch();
  document_watch(const document_watch &) = delete;
  document_watch &operator=(const document_watch &) = delete;

  bool active() const { return !files_.empty(); }
  // Starts watching NAME, unless it is watched already.
  void watch(const std::string &name);
  // Keeps what changed in every watched file since the last look.
  void gather();
  // Whether gather has run at least once: a program of the compile ran.
  bool gathered_once() const { return gathers_ > 0; }
  // The documents kept for NAME, in order; the caller owns them.
  std::vector<json::element *> take(const std::string &name);
  // The names watched, in the order they were first watched.
  std::vector<std::string> names() const;
  // Every watched file but OWN that several programs wrote in turn gets
  // what JOIN makes of all they wrote (JOIN may take the documents).
  void write_others_joined(
      const std::string &own,
      json::element *(*join)(std::vector<json::element *> &documents));

private:
  struct file {
    std::string name;
    document_file_mark mark;
    std::vector<json::element *> documents;
  };
  bool (*accept_)(const json::element *);
  std::vector<file> files_;
  unsigned gathers_ = 0;
};
