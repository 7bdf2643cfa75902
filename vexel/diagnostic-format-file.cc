// Reading back the document files that the programs of a compile wrote
// under names the driver knows, so that the driver joins them with its own.
#include "vexel/diagnostic-format-file.h"

#include "support/must-alloc.h"
#include "vexel/diagnostic.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// When NAME is absent the other fields keep their old values; document_file_read_later looks at
// them only if existed is true.
void document_file_mark_now(document_file_mark *mark, const char *name) {
  struct stat st;
  mark->marked = true;
  mark->existed = stat(name, &st) == 0;
  if (mark->existed) {
    mark->dev = st.st_dev;
    mark->ino = st.st_ino;
    mark->mtime = st.st_mtim;
    mark->size = st.st_size;
  }
}

json::element *document_file_read_later(const document_file_mark *mark,
                                        const char *name) {
  if (!mark->marked)
    return nullptr;
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat st;
  // Testing the open descriptor makes the checks and the read concern the same file, even if NAME
  // is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (mark->existed && st.st_dev == mark->dev && st.st_ino == mark->ino &&
       st.st_mtim.tv_sec == mark->mtime.tv_sec &&
       st.st_mtim.tv_nsec == mark->mtime.tv_nsec &&
       st.st_size == mark->size)) {
    close(fd);
    return nullptr;
  }
  size_t size = (size_t)st.st_size;
  char *text = static_cast<char *>(must_malloc(size + 1));
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, text + done, size - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += (size_t)n;
  }
  close(fd);
  // A read error or a file that shrank leaves done below size, and such a partial text is not
  // parsed.
  json::element *document = done == size ? json::parse(text, size) : nullptr;
  free(text);
  return document;
}

document_watch::~document_watch() {
  for (file &f : files_)
    for (json::element *d : f.documents)
      delete d;
}

void document_watch::watch(const std::string &name) {
  for (const file &f : files_)
    if (f.name == name)
      return;
  files_.push_back(file());
  files_.back().name = name;
  // The state at this moment is the baseline, so watch must come before the program that writes
  // the file runs.
  document_file_mark_now(&files_.back().mark, name.c_str());
}

void document_watch::gather() {
  ++gathers_;
  for (file &f : files_) {
    json::element *d = document_file_read_later(&f.mark, f.name.c_str());
    if (d && accept_(d))
      f.documents.push_back(d);
    else
      delete d;
    // Marking again, even after a rejected document, keeps the same content from being read twice.
    // A file written, left alone, then rewritten across three gathers yields two documents.
    document_file_mark_now(&f.mark, f.name.c_str());
  }
}

// Swapping empties the stored list, so the destructor does not delete what the caller now owns; an
// unknown name gives an empty vector.
std::vector<json::element *> document_watch::take(const std::string &name) {
  std::vector<json::element *> taken;
  for (file &f : files_)
    if (f.name == name)
      taken.swap(f.documents);
  return taken;
}

std::vector<std::string> document_watch::names() const {
  std::vector<std::string> out;
  for (const file &f : files_)
    out.push_back(f.name);
  return out;
}

void document_watch::write_others_joined(
    const std::string &own,
    json::element *(*join)(std::vector<json::element *> &documents)) {
  for (const std::string &name : names()) {
    if (name == own)
      continue;
    std::vector<json::element *> documents = take(name);
    // With a single document there is nothing to join, and the file is left as its program wrote
    // it.
    if (documents.size() >= 2) {
      json::element *joined = join(documents);
      document_file_write(name, joined);
      delete joined;
    }
    // What JOIN leaves in the vector is deleted here, so a document it moved into the result,
    // already deleted with it, must be out of the vector or null.
    for (json::element *d : documents)
      delete d;
  }
}

void document_file_write(const std::string &name,
                         const json::element *document) {
  if (FILE *out = fopen(name.c_str(), "w")) {
    document->write_to_stream(out);
    fputc('\n', out);
    fclose(out);
  } else {
    int saved = errno;
    fnotice(stderr, "error: unable to open '%s' for writing: %s\n",
            name.c_str(), describe_errno(saved));
  }
}
