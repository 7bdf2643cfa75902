// vscript-fetch: puts an installation script in place as the install file,
// copied line by line from a local path or downloaded from a URL, and
// reports problems as executor log lines on standard error.
//
// The install file is never left truncated or half written: the new script
// goes to a temporary file beside it (created exclusively, mode 0600) that
// replaces the install file only once the whole copy or download succeeded.
// Plain http and tftp carry no authenticity check; only https does.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "executor-log.h"

namespace {

const char kInstallFile[] = "/etc/varnel/installfile";
const char kVersion[] = "0.9.8";

void output_error(const std::string &where, const std::string &message,
                  const std::string &detail) {
  output_log("error", "31", where, message, detail);
}

int process_curl(const std::string &url);

using protocol_handler = int (*)(const std::string &);

// Scheme (lower case) to handler, in name order.
const std::map<std::string, protocol_handler> protocols = {
    {"http", process_curl},
    {"https", process_curl},
    {"tftp", process_curl},
};

// The new install file while it is being written: a temporary file in the
// install file's directory, renamed over the install file by commit().
class PendingInstallFile {
public:
  PendingInstallFile() = default;
  PendingInstallFile(const PendingInstallFile &) = delete;
  PendingInstallFile &operator=(const PendingInstallFile &) = delete;
  ~PendingInstallFile() { discard(); }

  // Creates the temporary file; false with errno set on failure.
  bool create() {
    name_ = std::string(kInstallFile) + ".XXXXXX";
    // mkostemp creates it exclusively with mode 0600; O_NOFOLLOW keeps a
    // planted symbolic link from redirecting it.
    int fd = mkostemp(&name_[0], O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      name_.clear();
      return false;
    }
    stream_ = fdopen(fd, "w");
    if (!stream_) {
      int saved = errno;
      close(fd);
      unlink(name_.c_str());
      name_.clear();
      errno = saved;
      return false;
    }
    return true;
  }

  FILE *stream() const { return stream_; }

  // Writes out, syncs and closes the file, then renames it over the install
  // file (a symbolic link there is replaced, never followed).  False with
  // errno set when any step fails; the install file is then unchanged.
  bool commit() {
    bool ok = !ferror(stream_) && fflush(stream_) == 0 &&
              fsync(fileno(stream_)) == 0;
    int saved = ok || errno ? errno : EIO;
    if (fclose(stream_) != 0 && ok) {
      ok = false;
      saved = errno;
    }
    stream_ = nullptr;
    if (ok && rename(name_.c_str(), kInstallFile) != 0) {
      ok = false;
      saved = errno;
    }
    if (ok) {
      name_.clear();
      return true;
    }
    discard();
    errno = saved;
    return false;
  }

  // Removes the temporary file; the install file stays as it was.
  void discard() {
    if (stream_) {
      fclose(stream_);
      stream_ = nullptr;
    }
    if (!name_.empty()) {
      unlink(name_.c_str());
      name_.clear();
    }
  }

private:
  std::string name_;
  FILE *stream_ = nullptr;
};

int process_curl(const std::string &url) {
  CURL *curl = curl_easy_init();
  if (!curl) {
    output_error("internal", "trouble initialising cURL library", "");
    return 1;
  }
  PendingInstallFile out;
  if (!out.create()) {
    output_error("internal",
                 std::string("couldn't open ") + kInstallFile + " for writing",
                 strerror(errno));
    curl_easy_cleanup(curl);
    return 1;
  }
  char error_buffer[CURL_ERROR_SIZE] = "";
  static_assert(CURL_ERROR_SIZE == 256, "the error buffer holds 256 bytes");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, out.stream());
  // An HTTP error answer carries an error page, not a script.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  CURLcode result = curl_easy_perform(curl);
  std::string failure;
  if (result != CURLE_OK) {
    failure = error_buffer[0] ? error_buffer : curl_easy_strerror(result);
  } else {
    // Redirects are not followed, and the body of a redirect answer is not
    // the script either.
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    char *scheme = nullptr;
    curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme);
    bool http = scheme && (strcasecmp(scheme, "http") == 0 ||
                           strcasecmp(scheme, "https") == 0);
    if (http && code >= 300 && code < 400)
      failure = "The requested URL returned a redirect (HTTP " +
                std::to_string(code) + "), which is not followed";
  }
  curl_easy_cleanup(curl);
  if (!failure.empty()) {
    output_error("curl", "couldn't download installfile", failure);
    return 1;
  }
  if (!out.commit()) {
    output_error("internal",
                 std::string("couldn't open ") + kInstallFile + " for writing",
                 strerror(errno));
    return 1;
  }
  return 0;
}

int process_url(const std::string &url) {
  std::string scheme = url.substr(0, url.find(':'));
  for (char &c : scheme)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  auto row = protocols.find(scheme);
  if (row == protocols.end()) {
    std::string supported = "This build of Varnel supports: ";
    for (const auto &p : protocols)
      supported += p.first + " ";
    output_error("argv", scheme + " is not a valid protocol", supported);
    return 1;
  }
  return row->second(url);
}

// Opens PATH for reading with the caller's own rights (the real ids, as
// they differ when the program runs set-id), once: what opens is what is
// copied.  -1 with errno set on failure.
int open_as_caller(const char *path) {
  uid_t real_uid = getuid(), effective_uid = geteuid();
  gid_t real_gid = getgid(), effective_gid = getegid();
  bool switch_ids = real_uid != effective_uid || real_gid != effective_gid;
  if (switch_ids && (setegid(real_gid) != 0 || seteuid(real_uid) != 0))
    return -1;
  int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  int saved = errno;
  if (switch_ids && (seteuid(effective_uid) != 0 || setegid(effective_gid) != 0)) {
    // Without its own ids again the program must not go on.
    perror("vscript-fetch: restoring ids");
    _exit(1);
  }
  errno = saved;
  return fd;
}

enum class ReadEnd { end_of_file, read_error, line_too_long };

// Copies IN line by line to OUT: each line of at most 511 characters, up
// to its first NUL byte, followed by a newline.
ReadEnd copy_lines(FILE *in, FILE *out) {
  char line[512];
  for (;;) {
    size_t length = 0;
    int c;
    while ((c = getc_unlocked(in)) != EOF && c != '\n') {
      if (length == sizeof line - 1)
        return ReadEnd::line_too_long;
      line[length++] = static_cast<char>(c);
    }
    if (c == EOF && ferror(in))
      return ReadEnd::read_error;
    if (c == EOF && length == 0)
      return ReadEnd::end_of_file;
    line[length] = '\0';
    fputs(line, out);
    putc_unlocked('\n', out);
    if (c == EOF)
      return ReadEnd::end_of_file;
  }
}

int process_local(const std::string &path) {
  int fd = open_as_caller(path.c_str());
  if (fd < 0) {
    output_error("process_local", path + " does not exist or is not readable",
                 "");
    return 1;
  }
  PendingInstallFile out;
  if (!out.create()) {
    close(fd);
    output_error("process_local",
                 std::string(kInstallFile) + " could not be opened for writing",
                 "");
    return 1;
  }
  FILE *in = fdopen(fd, "r");
  if (!in) {
    close(fd);
    output_error("process_local", path + " could not be opened for reading",
                 "");
    return 1;
  }
  ReadEnd end = copy_lines(in, out.stream());
  fclose(in);
  if (end == ReadEnd::read_error) {
    output_error("process_local", "I/O error reading " + path, "");
    return 1;
  }
  if (end == ReadEnd::line_too_long) {
    output_error("process_local", "line too long while reading " + path, "");
    return 1;
  }
  if (!out.commit()) {
    output_error("process_local",
                 std::string(kInstallFile) + " could not be opened for writing",
                 "");
    return 1;
  }
  return 0;
}

// Finding a script for a fully automatic installation is not built.
int process_tftp() {
  output_error("tftp", "stub!", "");
  return 1;
}

void banner_line(const std::string &text) {
  fputs(text.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  // This program always writes colour escapes.
  pretty = true;

  if (argc > 2) {
    fputs("usage: \n", stderr);
    fputs("\tvscript-fetch [path|url]\n", stderr);
    return 1;
  }

  banner_line(std::string("\033[0;1m") + "VarnelScript Locator version " +
              kVersion + "\033[0m");
  banner_line(" ");
  banner_line("");
  banner_line("");

  if (argc < 2) {
    struct stat st;
    if (stat(kInstallFile, &st) == 0) {
      banner_line(std::string("VarnelScript already present at ") +
                  kInstallFile + ".  Quitting.");
      return 0;
    }
    if (protocols.count("tftp"))
      return process_tftp();
    return 1;
  }

  std::string argument = argv[1];
  if (argument == "--version")
    return 0;
  int status;
  if (argument[0] == '/') {
    status = process_local(argument);
  } else if (argument.find("://") != std::string::npos) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    status = process_url(argument);
    curl_global_cleanup();
  } else {
    output_error("argv", "Unrecognised protocol or invalid URL",
                 "An absolute path or URL is required");
    status = 1;
  }
  return status;
}
