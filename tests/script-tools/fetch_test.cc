// vscript-fetch and vscript-printowner as users meet them.  vscript-fetch
// runs in a private mount namespace with a tmpfs over /etc/varnel, against
// HTTP, HTTPS (a certificate made here, trusted only inside the namespace)
// and TFTP servers on 127.0.0.1, and on local files; after every failure
// the previous install file must be unchanged and nothing else left there.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/launcher.h"
#include "common/run_program.h"
#include "common/temp_dir.h"

namespace {

using Words = std::vector<std::string>;

// Compared with the whole of standard output, so the space after the first line break and the
// blank lines count as much as the text. The case with two arguments is the one that expects no
// banner at all.
const std::string kBanner =
    "\033[0;1mVarnelScript Locator version 0.9.8\033[0m\n \n\n\n";
// Goes to standard error as it stands, without the time stamp and "log" field that payload_of
// demands.
const std::string kUsage = "usage: \n\tvscript-fetch [path|url]\n";

// Runs the servers script and knows its ports; it ends when its input closes.
class Servers {
public:
  // Forks the servers script and waits until it has reported its ports on standard output. The
  // assertions return from this method alone, so the caller runs on after a failure, though the
  // test suite is marked as failed.
  void start(const std::string &root, const std::string &cert,
             const std::string &key) {
    // The parent keeps in[1], the far end of the script's standard input, and reads the port lines
    // from out[0].
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // Once the pipe ends are doubled onto 0 and 1, the child drops the originals. Its copy of
      // in[1] matters most: if the child kept that writing end open itself, its input would never
      // reach end of file when the parent closes its own.
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      execl("/usr/bin/python3", "python3", FETCH_SERVERS, root.c_str(),
            cert.c_str(), key.c_str(), static_cast<char *>(nullptr));
      // Reached when execl fails. _exit skips the exit handlers and buffered output inherited from
      // the test process; the parent then sees end of file and fails on the port count.
      _exit(127);
    }
    // Without closing the parent's copy of the writing end, fscanf below would wait forever if the
    // child died before naming its ports.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    FILE *from = fdopen(out[0], "r");
    char name[16];
    int port;
    // Takes lines of a name and a port, such as "http 40001". The width 15 leaves room for the
    // terminating null in name. The loop stops at the third distinct name instead of at end of
    // file, since the script keeps running with its output open; a port of 0 is stored but does
    // not end the loop.
    while (fscanf(from, "%15s %d", name, &port) == 2)
      if ((ports_[name] = port) && ports_.size() == 3)
        break;
    fclose(from);
    ASSERT_EQ(ports_.size(), 3u) << "the servers did not start";
  }

  // Does nothing when no child was started or it was already stopped. The test on pid_ also keeps
  // kill away from -1, which would signal every process the user may signal. waitpid reaps the
  // child, so it is gone when this returns.
  void stop() {
    if (pid_ > 0) {
      close(input_);
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  // The scheme is both the start of the URL and the key of the port, so it must be spelled as the
  // script prints it.
  std::string url(const std::string &scheme, const std::string &path) {
    return scheme + "://127.0.0.1:" + port(scheme) + path;
  }
  std::string port(const std::string &scheme) {
    // operator[] adds an unknown scheme with port 0 instead of failing, so a misspelt name yields
    // a URL with port 0.
    return std::to_string(ports_[scheme]);
  }

private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::map<std::string, int> ports_;
};

// A port on 127.0.0.1 where nothing listens.
int closed_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still 0 here, which makes the kernel pick a free port; getsockname then tells
  // which one. listen is not called, so the socket never accepts a connection.
  bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr *>(&a), &n);
  close(s);
  // The port in the address is in network byte order and must be turned round before it is printed
  // in a URL.
  return ntohs(a.sin_port);
}

// What one run left behind, read from the copy that fetch() takes, because the private /etc/varnel
// is out of reach once the run is over. When no install file remains, the other fields about it
// keep their defaults; for a symbolic link, content stays empty.
struct FetchResult {
  testkit::RunResult run;
  bool present = false;        // /etc/varnel/installfile afterwards
  std::string content;         // its content
  unsigned mode = 0;           // its permission bits
  bool is_link = false;        // it is a symbolic link
  Words others;                // other names left in /etc/varnel
};

const std::string kPrevious = "hostname previous\n";

// How the install directory looks before the run.
struct Before {
  // Reaches the namespace through a file of mode 0600, which is why the tests expect that mode on
  // an untouched install file.
  std::string previous = kPrevious;  // content of an existing install file
  bool has_previous = true;
  // When not empty this wins over has_previous: the link is made and the previous content is not
  // installed.
  std::string link_to;         // the install file is a link to this path
  // Also makes the program run as user 65534, since root would write to the directory whatever its
  // mode bits say.
  bool read_only_dir = false;  // the directory is not writable for the run
  bool as_nobody = false;      // run vscript-fetch as user 65534
  bool trust_cert = true;      // the test certificate is curl's CA bundle
  std::string program = FETCH_BIN;
};

// Like the three helpers below, changes one field of the defaults, so that a row of a case table
// can name its setting in a single expression.
Before nothing_before() {
  Before b;
  b.has_previous = false;
  return b;
}

Before run_as_nobody() {
  Before b;
  b.as_nobody = true;
  return b;
}

Before read_only_dir() {
  Before b;
  b.read_only_dir = true;
  return b;
}

Before untrusted() {
  Before b;
  b.trust_cert = false;
  return b;
}

// The certificate and the servers are made once and shared by all tests of the suite, while dir is
// new for each test. Within a test, fetch() may be called many times; each call clears and refills
// dir/after, so its findings are returned by value.
class Fetch : public ::testing::Test {
protected:
  // Order matters here: the certificate, the key and the served script must exist before the
  // servers are started with their paths.
  static void SetUpTestSuite() {
    root_ = new testkit::TempDir;
    std::string r = root_->path();
    // The certificate signs itself, so the same file can serve as the CA bundle. The URLs name the
    // host by address, hence the IP entry in subjectAltName, and -nodes leaves the key without a
    // passphrase that the server would have to ask for.
    auto made = testkit::run_program(
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
         "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
         r + "/key.pem", "-out", r + "/cert.pem"});
    ASSERT_EQ(made.status, 0) << made.err;
    mkdir((r + "/www").c_str(), 0755);
    testkit::write_file(r + "/www/script", script());
    servers_ = new Servers;
    servers_->start(r + "/www", r + "/cert.pem", r + "/key.pem");
  }

  // The servers go first, because they serve files from the directory that root_ removes.
  static void TearDownTestSuite() {
    servers_->stop();
    delete servers_;
    delete root_;
  }

  // A script of several TFTP blocks, every line a real command.
  static std::string script() {
    // Ten lines of 30 bytes, fifty of 31 and a last one of 16 make 1866 bytes. In TFTP's default
    // blocks of 512 that is three full blocks and one of 330, so a transfer has to join several
    // blocks and notice the short last one.
    std::string s;
    for (int i = 0; i < 60; ++i)
      s += "# line " + std::to_string(i) + " of the served script\n";
    return s + "hostname served\n";
  }

  // Runs the program once in a fresh private /etc/varnel and reports what it left there. The
  // command is built in layers: the namespace helper, a shell that prepares and afterwards copies
  // the directory, setpriv if rights are to be dropped, then the program with ARGS. Because
  // setpriv comes inside the shell, preparing and copying keep the test's own rights.
  FetchResult fetch(const Words &args, const Before &before = {}) {
    std::string out_dir = dir / "after";
    // A test may fetch several times, and an install file left from the last round would pass for
    // a result of this one.
    testkit::remove_tree(out_dir);
    mkdir(out_dir.c_str(), 0755);
    testkit::write_file(dir / "previous", before.previous, 0600);
    // The status is saved at once, since the chmod and cp after it would overwrite $?, and it
    // becomes the status of the whole run. The directory is made writable again before the copy.
    // cp -a keeps links as links and preserves modes, and the "/." takes hidden names along, so
    // leftover temporary files show up too.
    std::string setup =
        "if [ -n \"$LINK_TO\" ]; then ln -s \"$LINK_TO\" /etc/varnel/installfile;"
        " elif [ \"$HAS_PREVIOUS\" = 1 ]; then"
        " cp \"$PREVIOUS\" /etc/varnel/installfile; fi\n"
        "[ \"$READ_ONLY\" = 1 ] && chmod 0555 /etc/varnel\n"
        "\"$@\"; status=$?\n"
        "chmod 0755 /etc/varnel\n"
        "cp -a /etc/varnel/. \"$OUT_DIR\"/\n"
        "exit $status\n";
    Words argv = {PRIVATE_PATHS, "--dir", "/etc/varnel"};
    // Puts the test certificate in the place of the system's CA bundle. Without this step curl has
    // no reason to trust a certificate that signed itself.
    if (before.trust_cert) {
      argv.push_back("--copy");
      argv.push_back(root_->path() + "/cert.pem");
      argv.push_back("/etc/ssl/certs/ca-certificates.crt");
    }
    // The last "sh" becomes $0 of the shell, so "$@" in the setup text starts with the words
    // appended after it.
    Words tail = {"--", "/bin/sh", "-c", setup, "sh"};
    argv.insert(argv.end(), tail.begin(), tail.end());
    // Dropping the supplementary groups as well keeps a group of the test's user from granting
    // access that user 65534 should lack.
    if (before.as_nobody || before.read_only_dir) {
      Words as = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
      argv.insert(argv.end(), as.begin(), as.end());
    }
    for (const std::string &word : testkit::launch(before.program))
      argv.push_back(word);
    argv.insert(argv.end(), args.begin(), args.end());
    testkit::RunOptions o;
    // Fixes the wording of system messages such as "Permission denied", which the cases compare.
    o.env["LC_ALL"] = "C";
    // Paths and switches travel in the environment and are not pasted into the shell text, so they
    // need no quoting there.
    o.env["OUT_DIR"] = out_dir;
    o.env["PREVIOUS"] = dir / "previous";
    o.env["HAS_PREVIOUS"] = before.has_previous ? "1" : "0";
    o.env["LINK_TO"] = before.link_to;
    o.env["READ_ONLY"] = before.read_only_dir ? "1" : "0";
    FetchResult r;
    r.run = testkit::run_program(argv, o);
    std::string installed = out_dir + "/installfile";
    struct stat st;
    // lstat looks at the name itself; stat would follow a link and hide that the install file is
    // one. The mask 07777 keeps the set-id and sticky bits, so an unexpected one would fail the
    // comparison with 0600.
    if (lstat(installed.c_str(), &st) == 0) {
      r.present = true;
      r.is_link = S_ISLNK(st.st_mode);
      r.mode = st.st_mode & 07777;
      if (!r.is_link)
        r.content = testkit::read_file(installed);
    }
    // -A includes hidden names but not "." and "..", so a clean directory gives an empty list.
    auto listing = testkit::run_program({"ls", "-A", out_dir});
    std::istringstream names(listing.out);
    for (std::string n; std::getline(names, n);)
      if (n != "installfile")
        r.others.push_back(n);
    return r;
  }

  // The one error log line that a failure writes.
  static std::string error_line(const std::string &where,
                                const std::string &message,
                                const std::string &detail = "") {
    // The detail comes after the colour reset, with its own ": ". A line built without a detail is
    // therefore a prefix of the same line with one, which the failure test uses to split the two.
    return where + ": \033[31;1merror: \033[0;1m" + message + "\033[0m" +
           (detail.empty() ? "" : ": " + detail);
  }

  // Checks that ERR is exactly one log line and returns its payload.
  static std::string payload_of(const std::string &err) {
    // regex_match must cover the whole text and the payload may not contain a line break, so a
    // second line, or a missing final newline, is a mismatch. The time stamp is checked for its
    // shape, not its value.
    static const std::regex layout(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\tlog\t([^\n]*)\n)");
    std::smatch m;
    if (!std::regex_match(err, m, layout)) {
      // Marks the test as failed but lets it go on with an empty payload, which then fails the
      // caller's own comparison as well.
      ADD_FAILURE() << "not one executor log line: " << err;
      return "";
    }
    return m[1];
  }

  static testkit::TempDir *root_;
  static Servers *servers_;
  testkit::TempDir dir;
};

testkit::TempDir *Fetch::root_;
Servers *Fetch::servers_;

// Every way a fetch can fail leaves the previous install file as it was.
TEST_F(Fetch, FailuresLeaveThePreviousInstallFile) {
  // Some runs are made as user 65534, who must reach the sources.
  chmod(dir.path().c_str(), 0755);
  std::string src = dir / "src";
  mkdir(src.c_str(), 0755);
  // 512 characters are one more than the longest line that CopiesAndDownloadsTheScript expects to
  // pass. The good line before it means that the failure comes after some input has already been
  // read.
  testkit::write_file(src + "/long", "short\n" + std::string(512, 'x') + "\n");
  testkit::write_file(src + "/secret", "hostname secret\n", 0600);
  testkit::write_file(src + "/readable", "hostname readable\n", 0644);
  std::string port = std::to_string(closed_port());

  struct Case {
    const char *what;
    Words args;
    // detail_pattern is a regular expression, hence the escaped brackets in the redirect case,
    // while where and message are compared literally. An empty pattern means that no detail may
    // follow.
    std::string where, message, detail_pattern;
    Before before = {};
  };
  const Case cases[] = {
      {"a line of 512 characters", {src + "/long"}, "process_local",
       "line too long while reading " + src + "/long", ""},
      {"a missing file", {src + "/missing"}, "process_local",
       src + "/missing does not exist or is not readable", ""},
      {"a file the caller may not read", {src + "/secret"}, "process_local",
       src + "/secret does not exist or is not readable", "",
       run_as_nobody()},
      {"a directory", {src}, "process_local", "I/O error reading " + src, ""},
      {"an install directory that is not writable", {src + "/readable"},
       "process_local", "/etc/varnel/installfile could not be opened for writing",
       "", read_only_dir()},
      {"a download into a directory that is not writable",
       {servers_->url("http", "/script")}, "internal",
       "couldn't open /etc/varnel/installfile for writing",
       "Permission denied", read_only_dir()},
      {"404", {servers_->url("http", "/missing")}, "curl",
       "couldn't download installfile",
       "The requested URL returned error: 404"},
      {"500 over https", {servers_->url("https", "/broken")}, "curl",
       "couldn't download installfile",
       "The requested URL returned error: 500"},
      {"a redirect", {servers_->url("http", "/redirect")}, "curl",
       "couldn't download installfile",
       "The requested URL returned a redirect \\(HTTP 302\\), which is not "
       "followed"},
      {"a body cut short", {servers_->url("http", "/truncated")}, "curl",
       "couldn't download installfile", "transfer closed with .*"},
      {"a closed port", {"http://127.0.0.1:" + port + "/script"}, "curl",
       "couldn't download installfile",
       "Failed to connect to 127.0.0.1 port " + port + ".*"},
      {"an untrusted certificate", {servers_->url("https", "/script")}, "curl",
       "couldn't download installfile", ".*certificate.*",
       untrusted()},
      {"a file the TFTP server lacks", {servers_->url("tftp", "/missing")},
       "curl", "couldn't download installfile", ".*"},
      {"an unknown scheme", {"ftp://127.0.0.1/script"}, "argv",
       "ftp is not a valid protocol",
       "This build of Varnel supports: http https tftp "},
      {"a relative path", {"scripts/installfile"}, "argv",
       "Unrecognised protocol or invalid URL",
       "An absolute path or URL is required"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto r = fetch(c.args, c.before);
    EXPECT_TRUE(r.run.exited && r.run.status == 1) << r.run.err;
    EXPECT_EQ(r.run.out, kBanner);
    std::string payload = payload_of(r.run.err);
    std::string head = error_line(c.where, c.message);
    // Must stop the test on a mismatch: if the payload were shorter than head, the substr below
    // would throw.
    ASSERT_EQ(payload.substr(0, head.size()), head) << payload;
    std::string rest = payload.substr(head.size());
    if (c.detail_pattern.empty())
      EXPECT_EQ(rest, "");
    else
      EXPECT_TRUE(std::regex_match(rest, std::regex(": " + c.detail_pattern)))
          << rest;
    EXPECT_TRUE(r.present && r.content == kPrevious) << r.content;
    EXPECT_EQ(r.mode, 0600u);
    // Catches a temporary file that a failed run did not clean up.
    EXPECT_EQ(r.others, Words{}) << "left in /etc/varnel";
  }
  // Also when there was no install file before: none afterwards.
  auto r = fetch({servers_->url("http", "/missing")}, nothing_before());
  EXPECT_EQ(r.run.status, 1);
  EXPECT_FALSE(r.present);
  EXPECT_EQ(r.others, Words{});
}

// A local file is copied line by line; a download is stored as served.
TEST_F(Fetch, CopiesAndDownloadsTheScript) {
  std::string src = dir / "src";
  mkdir(src.c_str(), 0755);
  struct Local {
    const char *what;
    std::string content, installed;
  };
  // The row with the NUL byte passes its length, 9, because a plain literal would end at the NUL.
  // Its first line "ab\0cd" is installed as "ab", and the line after it is unharmed. The row
  // without a final newline gains one.
  const Local locals[] = {
      {"lines of up to 511 characters", "a\n" + std::string(511, 'y') + "\nb\n",
       "a\n" + std::string(511, 'y') + "\nb\n"},
      {"NUL bytes end a line's text", std::string("ab\0cd\nxy\n", 9),
       "ab\nxy\n"},
      {"a last line without newline", "one\ntwo", "one\ntwo\n"},
      {"an empty file", "", ""},
      {"empty lines", "\n\nz\n", "\n\nz\n"},
  };
  int n = 0;
  for (const auto &c : locals) {
    SCOPED_TRACE(c.what);
    std::string path = src + "/f" + std::to_string(n++);
    testkit::write_file(path, c.content);
    auto r = fetch({path});
    EXPECT_TRUE(r.run.exited && r.run.status == 0) << r.run.err;
    EXPECT_EQ(r.run.out, kBanner);
    EXPECT_EQ(r.run.err, "");
    EXPECT_EQ(r.content, c.installed);
    EXPECT_EQ(r.mode, 0600u);
    EXPECT_EQ(r.others, Words{});
  }

  const std::string served = script();
  struct Download {
    const char *what;
    std::string url;
  };
  // The URL in capitals is put together by hand, because url("HTTP", ...) would look for a port
  // under "HTTP" and find none.
  const Download downloads[] = {
      {"http", servers_->url("http", "/script")},
      {"https with a trusted certificate", servers_->url("https", "/script")},
      {"tftp", servers_->url("tftp", "/script")},
      {"a scheme in capitals",
       "HTTP://127.0.0.1:" + servers_->port("http") + "/script"},
  };
  for (const auto &c : downloads) {
    SCOPED_TRACE(c.what);
    auto r = fetch({c.url}, nothing_before());
    EXPECT_TRUE(r.run.exited && r.run.status == 0) << r.run.err;
    EXPECT_EQ(r.run.out, kBanner);
    EXPECT_EQ(r.run.err, "");
    EXPECT_EQ(r.content, served);
    // No install file existed before these runs, so the mode cannot have been carried over from an
    // older one.
    EXPECT_EQ(r.mode, 0600u);
    EXPECT_EQ(r.others, Words{});
  }
}

// An install file that is a symbolic link is replaced, not written through.
TEST_F(Fetch, ReplacesALinkWithoutFollowingIt) {
  // The link's target lies outside /etc/varnel and holds known text, so a write through the link
  // would show up in it afterwards.
  std::string target = dir / "target";
  testkit::write_file(target, "outside\n", 0644);
  std::string src = dir / "script";
  testkit::write_file(src, "hostname new\n");
  Before linked;
  linked.link_to = target;
  for (const Words &args : {Words{src}, Words{servers_->url("http", "/script")}}) {
    SCOPED_TRACE(args[0]);
    auto r = fetch(args, linked);
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_FALSE(r.is_link);
    EXPECT_EQ(testkit::read_file(target), "outside\n");
  }
}

#ifndef PROGRAM_LAUNCHER
// Installed set-user-id, the fetcher copies only what its caller may read,
// though it writes the install file with its own rights.  (Only the kernel
// starts a program with its owner's rights, not an emulator, so a target
// build's run leaves this out.)
TEST_F(Fetch, ASetUserIdFetcherReadsWithTheCallersRights) {
  chmod(dir.path().c_str(), 0755);
  std::string copy = dir / "vscript-fetch";
  testkit::write_file(copy, testkit::read_file(FETCH_BIN), 0755);
  // Set after the content is written, since writing to a file can clear this bit. The copy belongs
  // to the user who runs the test, so that is whose rights it starts with.
  ASSERT_EQ(chmod(copy.c_str(), 04755), 0);
  // The program's owner could read this file and user 65534 cannot, so a refusal shows that the
  // caller's rights decided.
  testkit::write_file(dir / "secret", "hostname secret\n", 0600);
  testkit::write_file(dir / "open", "hostname open\n", 0644);
  Before before = run_as_nobody();
  before.program = copy;

  auto denied = fetch({dir / "secret"}, before);
  EXPECT_EQ(denied.run.status, 1);
  EXPECT_EQ(payload_of(denied.run.err),
            error_line("process_local",
                       dir / "secret" + " does not exist or is not readable"));
  EXPECT_EQ(denied.content, kPrevious);

  auto copied = fetch({dir / "open"}, before);
  EXPECT_EQ(copied.run.status, 0) << copied.run.err;
  EXPECT_EQ(copied.content, "hostname open\n");
}

#endif

TEST_F(Fetch, CommandLineWithoutAPathOrURL) {
  struct Case {
    const char *what;
    Words args;
    bool has_previous;
    int status;
    std::string out, err_payload;
  };
  const Case cases[] = {
      {"no argument, install file present", {}, true, 0,
       kBanner + "VarnelScript already present at /etc/varnel/installfile.  "
                 "Quitting.\n", ""},
      {"no argument, no install file", {}, false, 1, kBanner,
       error_line("tftp", "stub!")},
      {"--version", {"--version"}, true, 0, kBanner, ""},
      {"two arguments", {"/a", "/b"}, true, 1, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Before before = c.has_previous ? Before{} : nothing_before();
    auto r = fetch(c.args, before);
    EXPECT_TRUE(r.run.exited && r.run.status == c.status) << r.run.err;
    EXPECT_EQ(r.run.out, c.out);
    // The usage text is not a log line, so it is compared directly; payload_of would report it as
    // a failure.
    if (c.args.size() == 2) {
      EXPECT_EQ(r.run.err, kUsage);
    } else if (c.err_payload.empty()) {
      EXPECT_EQ(r.run.err, "");
    } else {
      EXPECT_EQ(payload_of(r.run.err), c.err_payload);
    }
    // No case here may create or remove the install file, whether the run succeeds or not.
    EXPECT_EQ(r.present, c.has_previous);
    if (c.has_previous) {
      EXPECT_EQ(r.content, kPrevious);
    }
  }
}

}  // namespace
