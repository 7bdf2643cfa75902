// The copy engine on real file systems: install and a small client of the
// engine as child processes, on tmpfs and on an ext4 image in a loop
// device, mounted in a private mount namespace of the test.
#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/temp_dir.h"
#include "permissions.h"

namespace {

using testkit::RunOptions;
using testkit::RunResult;

// Runs the client and install as child processes in scratch directories, then compares exit
// status, standard output, standard error and the files left behind. Scratch supplies the file
// system, and SKIP_UNLESS_MOUNTED has to follow its construction, because the constructor can only
// record what went wrong. The CopyModes tests mostly describe their runs as ModeCase tables, which
// run_mode_cases plays one by one, each in a fresh directory. The ACL test for permissions differs
// in calling set_permissions_from_mode directly in this process. Mounting, device nodes and
// changes of owner need privileges, so the tests that use them expect to run as root.
const std::string client = COPY_CLIENT;
const std::string install_program = INSTALL_PROGRAM;

// plain means an ordinary directory inside the temporary directory, with nothing mounted on it.
enum class Fs { plain, tmpfs, ext4, btrfs };

// The result also becomes part of the parameterized test names, where googletest accepts only
// letters, digits and underscores, so a name added here must keep to those.
const char *fs_name(Fs fs) {
  return fs == Fs::tmpfs   ? "tmpfs"
         : fs == Fs::ext4  ? "ext4"
         : fs == Fs::btrfs ? "btrfs"
                           : "plain";
}

// A scratch directory on the file system asked for; tmpfs and ext4 are
// mounted in this process's own mount namespace and go with it.
class Scratch {
public:
  // Leaves one of three outcomes: mounted_ set, skip_ filled when the machine cannot provide the
  // mount, or failure_ filled when mkfs did not work. The extra mkfs options matter only for the
  // image-based file systems.
  explicit Scratch(Fs fs, std::vector<std::string> mkfs_options = {}) {
    dir_ = tmp_ / "mnt";
    mkdir(dir_.c_str(), 0755);
    if (fs == Fs::plain)
      return;
    // A mount namespace belongs to the whole process, so one unshare serves each later Scratch
    // too. The flag is set only after success, so a failed attempt is tried again by the next
    // object.
    static bool unshared = false;
    if (!unshared) {
      if (unshare(CLONE_NEWNS) != 0) {
        skip_ = std::string("no private mount namespace: ") + strerror(errno);
        return;
      }
      // A new namespace starts with the propagation settings of the old one. Where "/" is shared,
      // mounts made here would otherwise also appear in the namespace the test was started from.
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
      unshared = true;
    }
    if (fs == Fs::tmpfs) {
      if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64m") != 0)
        skip_ = std::string("cannot mount tmpfs: ") + strerror(errno);
      else
        mounted_ = true;
      return;
    }
    std::string image = tmp_ / "image";
    int fd = open(image.c_str(), O_CREAT | O_WRONLY, 0600);
    // The size is set without writing data, so the image starts as one hole: 64 << 20 is 67108864
    // bytes, and btrfs gets twice that, 134217728.
    EXPECT_EQ(ftruncate(fd, (fs == Fs::btrfs ? 128 : 64) << 20), 0);
    close(fd);
    // The 4096-byte block size of ext4 equals the block make_sparse writes, so one piece of data
    // fills one file system block and the expected extents come out exact.
    std::vector<std::string> mkfs =
        fs == Fs::btrfs
            ? std::vector<std::string>{"mkfs.btrfs", "-q", "-f"}
            : std::vector<std::string>{"mkfs.ext4", "-q", "-F", "-b", "4096"};
    // The extra options go in before the image, which must stay the last argument: {"-I", "128"}
    // yields "mkfs.ext4 -q -F -b 4096 -I 128 image".
    mkfs.insert(mkfs.end(), mkfs_options.begin(), mkfs_options.end());
    mkfs.push_back(image);
    RunResult mk = testkit::run_program(mkfs);
    if (!mk.exited || mk.status != 0) {
      // The set-up installs the file system tools: their fault fails.
      failure_ = mkfs[0] + " failed: " + mk.err;
      return;
    }
    // The mount program is used here because "loop" is its own option: it attaches the image to a
    // loop device before calling the kernel. The child inherits this process's namespace, so the
    // mount is visible here afterwards. ext4 is also asked for ACLs and user attributes, which the
    // attribute tests need.
    RunResult mt = testkit::run_program(
        {"mount", "-o", fs == Fs::btrfs ? "loop" : "loop,acl,user_xattr",
         image, dir_});
    if (mt.status != 0) {
      // Only a machine without loop devices (or without the file system
      // in its kernel) gets here.
      skip_ = std::string("cannot mount the ") + fs_name(fs) +
              " image: " + mt.err;
      return;
    }
    mounted_ = true;
  }
  // MNT_DETACH takes the mount out of the tree at once, even if something still holds a file on it
  // open. Nothing is unmounted when the set-up stopped early.
  ~Scratch() {
    if (mounted_)
      umount2(dir_.c_str(), MNT_DETACH);
  }
  const std::string &skip_reason() const { return skip_; }
  const std::string &failure() const { return failure_; }
  const std::string &dir() const { return dir_; }
  std::string operator/(const std::string &name) const {
    return dir_ + "/" + name;
  }

private:
  // Declared first and therefore destroyed last, after the destructor body has detached the mount
  // that lies inside this directory.
  testkit::TempDir tmp_;
  std::string dir_;
  std::string skip_;
  std::string failure_;
  bool mounted_ = false;
};

// A macro rather than a function, because GTEST_FAIL and GTEST_SKIP return from the function they
// are written in; inside a helper they would end only the helper and the test would go on without
// its mount. The failure is looked at first, so a broken mkfs is never reported as a skip.
#define SKIP_UNLESS_MOUNTED(s)                                                \
  do {                                                                        \
    if (!(s).failure().empty())                                               \
      GTEST_FAIL() << (s).failure();                                          \
    if (!(s).skip_reason().empty())                                           \
      GTEST_SKIP() << (s).skip_reason();                                      \
  } while (0)

// Running inside the directory lets commands use short relative names, so expected messages can
// say 'dst' without the changing temporary path. Any cwd already in the options is replaced.
RunResult run_in(const std::string &dir, std::vector<std::string> argv,
                 RunOptions options = {}) {
  options.cwd = dir;
  return testkit::run_program(argv, options);
}

// Describes a symbolic link itself, not its target. The structure is zeroed first, so after a
// failed lstat the caller goes on with zeros rather than indeterminate values.
struct stat lstat_of(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// A file of SIZE bytes with 4 KiB of data at each of DATA_AT.
void make_sparse(const std::string &path, off_t size,
                 const std::vector<off_t> &data_at) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string block(4096, 'd');
  for (off_t at : data_at)
    ASSERT_EQ(pwrite(fd, block.data(), block.size(), at), 4096);
  // Sets the final length, leaving a hole after the last data, or a file that is nothing but a
  // hole when data_at is empty. With 10 MiB and data at 0 and 5 MiB, the data lie at 0-4096 and
  // 5242880-5246976.
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

// Writes real zero bytes, so the file reads like a hole but occupies blocks, which is the
// difference the sparse=always case depends on. The data go out in whole 64 KiB pieces, 16 of them
// for 1 MiB, so a size that is not a multiple of 65536 would be rounded up.
void make_zero_filled(const std::string &path, off_t size) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string zeros(65536, '\0');
  for (off_t at = 0; at < size; at += zeros.size())
    ASSERT_EQ(write(fd, zeros.data(), zeros.size()), (ssize_t)zeros.size());
  close(fd);
}

// Where the data of PATH lie, as extents "start-end" found with SEEK_DATA
// and SEEK_HOLE.
std::string data_extents(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY);
  std::string out;
  off_t at = 0;
  for (;;) {
    // SEEK_DATA fails once no data follow, which ends the loop; a file that is all hole therefore
    // gives an empty string.
    off_t data = lseek(fd, at, SEEK_DATA);
    if (data < 0)
      break;
    // The end of a file counts as a hole, so data reaching the end still get an end offset: a
    // dense file of 1 MiB gives "0-1048576 ". Each extent is followed by a blank, hence the
    // trailing blank in the expected strings.
    off_t hole = lseek(fd, data, SEEK_HOLE);
    out += std::to_string(data) + "-" + std::to_string(hole) + " ";
    at = hole;
  }
  close(fd);
  return out;
}

class SparseCopies : public testing::TestWithParam<Fs> {};

// Each case builds a source, copies it with its own command, and checks the report as well as the
// copy's size, allocation, content and layout. Content alone would not do, since a hole and
// written zeros read the same.
TEST_P(SparseCopies, HolesAreKeptAndReported) {
  Scratch s(GetParam());
  SKIP_UNLESS_MOUNTED(s);
  const off_t mib = 1 << 20;
  struct Case {
    const char *title;
    std::function<void(const std::string &)> make;
    std::vector<std::string> command;  // run in the scratch directory
    const char *debug;                 // expected debug line
    // An upper bound, not an exact figure: two data blocks need 8192 bytes, and the 64 << 10
    // allowed for them leaves room for the file system's own rounding.
    off_t max_allocated;               // bytes the copy may occupy
    // Offsets in bytes as data_extents prints them. For data in the last block of a 2 MiB file,
    // 2097152 - 4096 gives the start 2093056. An empty string demands a copy without any data,
    // whereas null skips the check.
    const char *extents;               // data extents of the copy, or null
  } cases[] = {
      {"install of a sparse file",
       [&](const std::string &p) { make_sparse(p, 10 * mib, {0, 5 * mib}); },
       {install_program, "--debug", "src", "dst"},
       "copy offload: yes, reflink: unsupported, sparse detection: SEEK_HOLE\n",
       64 << 10, "0-4096 5242880-5246976 "},
      {"a file that is all hole",
       [&](const std::string &p) { make_sparse(p, 3 * mib, {}); },
       {install_program, "--debug", "src", "dst"},
       "copy offload: unknown, reflink: unsupported, sparse detection: "
       "SEEK_HOLE\n",
       0, ""},
      {"data at the very end",
       [&](const std::string &p) { make_sparse(p, 2 * mib, {2 * mib - 4096}); },
       {client, "debug", "--", "src", "dst"},
       "copy offload: yes, reflink: unsupported, sparse detection: SEEK_HOLE\n",
       64 << 10, "2093056-2097152 "},
      {"holes filled with sparse=never",
       [&](const std::string &p) { make_sparse(p, 1 * mib, {0}); },
       {client, "debug", "sparse=never", "--", "src", "dst"},
       "copy offload: yes, reflink: unsupported, sparse detection: SEEK_HOLE\n",
       2 * mib, "0-1048576 "},
      {"zeros of a dense file become holes with sparse=always",
       [&](const std::string &p) { make_zero_filled(p, 1 * mib); },
       {client, "debug", "sparse=always", "--", "src", "dst"},
       "copy offload: avoided, reflink: unsupported, sparse detection: "
       "zeros\n",
       0, ""},
      {"a dense file is copied whole",
       [&](const std::string &p) { make_zero_filled(p, 1 * mib); },
       {client, "debug", "--", "src", "dst"},
       "copy offload: yes, reflink: unsupported, sparse detection: no\n",
       2 * mib, "0-1048576 "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(fs_name(GetParam())) + ": " + c.title);
    // The cases share one mount, so the last copy has to go, or the next run would meet an
    // existing destination. The source needs no such step because both makers truncate it. In the
    // first round there is nothing to remove, and the result is ignored.
    unlink((s / "dst").c_str());
    c.make(s / "src");
    RunResult r = run_in(s.dir(), c.command);
    ASSERT_EQ(r.status, 0) << r.err;
    // Searched for rather than compared whole, because the output also holds the line naming
    // source and destination.
    EXPECT_NE(r.out.find(c.debug), std::string::npos) << r.out;
    struct stat src = lstat_of(s / "src"), dst = lstat_of(s / "dst");
    EXPECT_EQ(dst.st_size, src.st_size);
    // st_blocks counts units of 512 bytes whatever the block size of the file system, so 16 of
    // them are 8192 bytes.
    EXPECT_LE((off_t)dst.st_blocks * 512, c.max_allocated);
    EXPECT_EQ(testkit::read_file(s / "dst"), testkit::read_file(s / "src"));
    if (c.extents) {
      EXPECT_EQ(data_extents(s / "dst"), c.extents);
    }
  }
}

// Runs the test once for each file system and puts its name in place of the index, as in
// OnRealFileSystems/SparseCopies.HolesAreKeptAndReported/ext4.
INSTANTIATE_TEST_SUITE_P(OnRealFileSystems, SparseCopies,
                         testing::Values(Fs::tmpfs, Fs::ext4),
                         [](const testing::TestParamInfo<Fs> &info) {
                           return std::string(fs_name(info.param));
                         });

// Filling a hole with zeros on a full device reports the destination in
// the colon style: plain names bare, names with a colon or a blank quoted.
TEST(SparseCopies, AFailedZeroFillNamesTheDestination) {
  Scratch s(Fs::tmpfs);
  SKIP_UNLESS_MOUNTED(s);
  // Only the last 4096 bytes are data, so with sparse=never the copy begins by writing zeros for
  // the 1044480 bytes of hole. /dev/full refuses any write with ENOSPC, so the failure falls in
  // the zero fill and not in the copying of data.
  make_sparse(s / "src", 1 << 20, {(1 << 20) - 4096});
  ASSERT_EQ(symlink("/dev/full", (s / "full:dev").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", (s / "full dev").c_str()), 0);
  const struct {
    std::string destination, shown;
  } cases[] = {
      {"/dev/full", "/dev/full"},
      {"full:dev", "'full:dev'"},
      {"full dev", "'full dev'"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.destination);
    RunResult r = run_in(s.dir(), {client, "sparse=never", "--", "src", c.destination});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "copy-client: " + c.shown +
                         ": write failed: No space left on device\n");
  }
}

// An access ACL giving user 65534 read and write.
void set_named_user_acl(const std::string &path) {
  // An ACL with a named user is valid only with a mask entry. The group bits of st_mode then show
  // that mask, so a file carrying this ACL reports mode 0660 although its group entry is r--.
  acl_t acl = acl_from_text("u::rw-,u:65534:rw-,g::r--,m::rw-,o::---");
  ASSERT_NE(acl, nullptr);
  ASSERT_EQ(acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl), 0)
      << strerror(errno);
  acl_free(acl);
}

std::string acl_text(const std::string &path) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (!acl)
    return "error";
  // Numeric ids keep the text the same on machines that name user 65534 differently. An unset ACL
  // is reported by the caller's comparison, since "error" equals no ACL text.
  char *text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
  std::string out = text ? text : "";
  acl_free(text);
  acl_free(acl);
  return out;
}

TEST(CopyAttributes, AclsAndUserAttributesOnExt4) {
  Scratch s(Fs::ext4);
  SKIP_UNLESS_MOUNTED(s);
  testkit::write_file(s / "src", "data", 0640);
  set_named_user_acl(s / "src");
  ASSERT_EQ(setxattr((s / "src").c_str(), "user.colour", "blue", 4, 0), 0);

  // Mode and attributes asked for: both arrive.
  RunResult r = run_in(s.dir(), {client, "mode", "xattrs", "--", "src", "a"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(acl_text(s / "a"), "user::rw-,user:65534:rw-,group::r--,"
                               "mask::rw-,other::---");
  char value[16] = {};
  // getxattr returns the length and adds no terminator, so the string comparison below relies on
  // the buffer having been zeroed.
  EXPECT_EQ(getxattr((s / "a").c_str(), "user.colour", value, sizeof value), 4);
  EXPECT_STREQ(value, "blue");

  // Neither asked for: neither arrives, and nothing is reported.
  r = run_in(s.dir(), {client, "--", "src", "b"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(acl_text(s / "b"), "user::rw-,group::r--,other::---");
  EXPECT_LT(getxattr((s / "b").c_str(), "user.colour", value, sizeof value), 0);

  // install gives exactly its mode: no ACL entries survive beside it.
  ASSERT_EQ(setxattr((s / "b").c_str(), "user.x", "1", 1, 0), 0);
  // The destination already exists here and carries an attribute of its own. The three entries
  // expected afterwards are just the mode 0600 written as an ACL, with no named user and no mask
  // left.
  r = run_in(s.dir(), {install_program, "-m", "600", "src", "b"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(acl_text(s / "b"), "user::rw-,group::---,other::---");
  EXPECT_EQ(lstat_of(s / "b").st_mode & 07777, 0600u);
}

TEST(CopyAttributes, PermissionsFromAModeReplaceAnAcl) {
  Scratch s(Fs::ext4);
  SKIP_UNLESS_MOUNTED(s);
  struct Case {
    // Besides a plain mode used both ways, the cases take one with the set-user-ID bit and one
    // with the set-group-ID bit, as these have to survive the removal of the ACL.
    mode_t mode;
    bool by_descriptor;
  } cases[] = {{0640, false}, {0640, true}, {04755, false}, {02750, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    std::string f = s / "f";
    testkit::write_file(f, "x", 0666);
    set_named_user_acl(f);
    // Opening for reading is enough, because changing permissions depends on owning the file and
    // not on write access. With -1 the function has only the name to work with.
    int fd = c.by_descriptor ? open(f.c_str(), O_RDONLY) : -1;
    EXPECT_EQ(set_permissions_from_mode(f.c_str(), fd, c.mode), 0)
        << strerror(errno);
    if (fd >= 0)
      close(fd);
    EXPECT_EQ(lstat_of(f).st_mode & 07777, c.mode);
    acl_t acl = acl_get_file(f.c_str(), ACL_TYPE_ACCESS);
    // The mode bits alone could look right while a named user still had access, so the ACL is read
    // back as well; 0 means that it says no more than the mode does.
    EXPECT_EQ(access_acl_is_nontrivial(acl), 0);
    acl_free(acl);
    unlink(f.c_str());
  }
  // A directory also loses its default ACL.
  std::string d = s / "d";
  mkdir(d.c_str(), 0777);
  acl_t def = acl_from_text("u::rwx,u:65534:rwx,g::r-x,m::rwx,o::---");
  ASSERT_EQ(acl_set_file(d.c_str(), ACL_TYPE_DEFAULT, def), 0);
  acl_free(def);
  // Here the mode carries the directory type bit, which the file cases above leave out.
  EXPECT_EQ(set_permissions_from_mode(d.c_str(), -1, S_IFDIR | 0750), 0);
  // Reading the default ACL of a directory that has none gives an empty ACL and not an error, so
  // the number of entries can be checked directly.
  acl_t after = acl_get_file(d.c_str(), ACL_TYPE_DEFAULT);
  EXPECT_EQ(acl_entries(after), 0);
  acl_free(after);
}

// One run of the client (or install) in a prepared tree.
struct ModeCase {
  const char *title;
  // Called without a check for null, so a case with nothing to prepare passes an empty lambda.
  // Both this and the check receive the path of the working directory.
  std::function<void(const std::string &)> prepare;
  std::vector<std::string> words;  // client words, "--" and the pairs
  std::string stdin_data;
  int status;
  std::string out;
  // Compared exactly, unless it is "?", which leaves standard error unchecked.
  std::string err;
  std::function<void(const std::string &)> check;
};

// Works through the cases in order, with a new directory for each, so no case sees files of
// another. Mismatches are recorded under the case's title and the next case still runs. other_fs
// is needed only by tables that use the "@OTHER" prefix.
void run_mode_cases(const std::vector<ModeCase> &cases,
                    const std::string &other_fs = "") {
  for (const ModeCase &c : cases) {
    SCOPED_TRACE(c.title);
    testkit::TempDir t;
    std::string w = t / "w";
    mkdir(w.c_str(), 0755);
    c.prepare(w);
    std::vector<std::string> argv = {client};
    // A word starting with "@OTHER" has those 6 characters replaced by other_fs, so "@OTHER/moved"
    // becomes the path of "moved" on the second file system.
    for (const std::string &word : c.words)
      argv.push_back(word.rfind("@OTHER", 0) == 0 ? other_fs + word.substr(6)
                                                  : word);
    RunOptions o;
    o.stdin_data = c.stdin_data;
    RunResult r = run_in(w, argv, o);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (c.err != "?") {
      EXPECT_EQ(r.err, c.err);
    }
    if (c.check)
      c.check(w);
  }
}

void file(const std::string &path, const std::string &content,
          mode_t mode = 0644) {
  testkit::write_file(path, content, mode);
  // chmod is not cut by the umask and also acts on a file that existed before, so the mode is
  // exactly the one asked for, such as 0604.
  chmod(path.c_str(), mode);
}

void old_times(const std::string &path, time_t when) {
  // Access and modification time are both set to a whole second. With AT_SYMLINK_NOFOLLOW a link
  // would get the time itself, not its target.
  struct timespec t[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
}

std::string content(const std::string &path) {
  return testkit::read_file(path);
}

TEST(CopyModes, RecursiveCopiesKeepTypesLinksAndAttributes) {
  auto tree = [](const std::string &w) {
    mkdir((w + "/d").c_str(), 0750);
    mkdir((w + "/d/sub").c_str(), 0700);
    file(w + "/d/f", "one", 0604);
    ASSERT_EQ(link((w + "/d/f").c_str(), (w + "/d/sub/g").c_str()), 0);
    ASSERT_EQ(symlink("f", (w + "/d/link").c_str()), 0);
    ASSERT_EQ(mkfifo((w + "/d/fifo").c_str(), 0640), 0);
    ASSERT_EQ(mknod((w + "/d/null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    old_times(w + "/d/f", 1000000000);
    // The times come last because creating an entry in a directory changes its modification time;
    // set earlier, the time of sub would be lost when g is linked into it.
    old_times(w + "/d/sub", 1100000000);
  };
  run_mode_cases({
      {"a whole tree",
       tree,
       {"recursive", "no-dereference", "mode", "times", "owner", "links", "--",
        "d", "e"},
       "",
       0,
       "",
       "",
       [](const std::string &w) {
         struct stat f = lstat_of(w + "/e/f"), g = lstat_of(w + "/e/sub/g");
         EXPECT_EQ(f.st_ino, g.st_ino) << "hard links are reproduced";
         EXPECT_EQ(f.st_mode & 07777, 0604u);
         EXPECT_EQ(f.st_mtim.tv_sec, 1000000000);
         EXPECT_EQ(content(w + "/e/f"), "one");
         EXPECT_EQ(lstat_of(w + "/e").st_mode & 07777, 0750u);
         EXPECT_EQ(lstat_of(w + "/e/sub").st_mode & 07777, 0700u);
         // Passes only if the engine sets a directory's time after filling it, since creating g
         // inside would move the time to the present.
         EXPECT_EQ(lstat_of(w + "/e/sub").st_mtim.tv_sec, 1100000000);
         char text[16] = {};
         // readlink returns the length, 1 for "f", and does not terminate the text; the zeroed
         // buffer does that.
         EXPECT_EQ(readlink((w + "/e/link").c_str(), text, sizeof text), 1);
         EXPECT_STREQ(text, "f");
         EXPECT_TRUE(S_ISFIFO(lstat_of(w + "/e/fifo").st_mode));
         struct stat n = lstat_of(w + "/e/null");
         EXPECT_TRUE(S_ISCHR(n.st_mode));
         EXPECT_EQ(n.st_rdev, makedev(1, 3));
       }},
      {"verbose lines of a tree",
       [](const std::string &w) {
         mkdir((w + "/d").c_str(), 0755);
         file(w + "/d/f", "x");
       },
       {"recursive", "verbose", "--", "d", "e"},
       "",
       0,
       "'d' -> 'e'\n'd/f' -> 'e/f'\n",
       "",
       nullptr},
      {"a directory without the recursive mode",
       [](const std::string &w) { mkdir((w + "/d").c_str(), 0755); },
       {"--", "d", "e"},
       "",
       1,
       "",
       "copy-client: -r not specified; omitting directory 'd'\n",
       [](const std::string &w) {
         EXPECT_FALSE(testkit::file_exists(w + "/e"));
       }},
      {"a directory into itself",
       [](const std::string &w) {
         mkdir((w + "/d").c_str(), 0755);
         file(w + "/d/f", "x");
       },
       {"recursive", "--", "d", "d/sub"},
       "",
       1,
       "copy into self\n",
       "copy-client: cannot copy a directory, 'd', into itself, 'd/sub'\n",
       nullptr},
      {"a symbolic link that leads back up",
       [](const std::string &w) {
         mkdir((w + "/d").c_str(), 0755);
         // The link points to its own directory. The client follows links by default, so the
         // recursion meets d again at d/loop and has to stop there.
         ASSERT_EQ(symlink(".", (w + "/d/loop").c_str()), 0);
       },
       {"recursive", "--", "d", "e"},
       "",
       1,
       "",
       "copy-client: cannot copy cyclic symbolic link 'd/loop'\n",
       nullptr},
      {"a file onto a directory",
       [](const std::string &w) {
         file(w + "/a", "x");
         mkdir((w + "/b").c_str(), 0755);
       },
       {"--", "a", "b"},
       "",
       1,
       "",
       "copy-client: cannot overwrite directory 'b' with non-directory\n",
       nullptr},
      {"a directory onto a file",
       [](const std::string &w) {
         mkdir((w + "/d").c_str(), 0755);
         file(w + "/b", "x");
       },
       {"recursive", "--", "d", "b"},
       "",
       1,
       "",
       "copy-client: cannot overwrite non-directory 'b' with directory 'd'\n",
       nullptr},
      {"a special file's content as a regular file",
       [](const std::string &) {},
       {"specials-as-regular", "--", "/dev/null", "n"},
       "",
       0,
       "",
       "",
       [](const std::string &w) {
         // Reading /dev/null ends at once, so copying its content yields an empty regular file,
         // not a device node.
         EXPECT_TRUE(S_ISREG(lstat_of(w + "/n").st_mode));
         EXPECT_EQ(lstat_of(w + "/n").st_size, 0);
       }},
      {"a source named twice as a directory",
       [](const std::string &w) { mkdir((w + "/d").c_str(), 0755); },
       {"recursive", "--", "d", "x", "d", "x"},
       "",
       0,
       "",
       "copy-client: warning: source directory 'd' specified more than once\n",
       nullptr},
  });
}

TEST(CopyModes, LinksMovesAndUpdates) {
  Scratch other(Fs::tmpfs);
  SKIP_UNLESS_MOUNTED(other);
  run_mode_cases(
      {
          {"hard link",
           [](const std::string &w) { file(w + "/a", "x"); },
           {"hard-link", "--", "a", "b"},
           "",
           0,
           "",
           "",
           [](const std::string &w) {
             EXPECT_EQ(lstat_of(w + "/a").st_ino, lstat_of(w + "/b").st_ino);
           }},
          {"hard link replacing a name",
           [](const std::string &w) {
             file(w + "/a", "x");
             file(w + "/b", "old");
           },
           {"hard-link", "force", "verbose", "--", "a", "b"},
           "",
           0,
           "'a' -> 'b'\nremoved 'b'\n",
           "",
           [](const std::string &w) {
             EXPECT_EQ(lstat_of(w + "/a").st_ino, lstat_of(w + "/b").st_ino);
             std::string listing =
                 testkit::run_program({"ls", "-A", w}).out;
             // The listing shows leftovers of any name, which looking for a and b alone would
             // miss.
             EXPECT_EQ(listing, "a\nb\n") << "no temporary name is left";
           }},
          {"hard link onto a taken name",
           [](const std::string &w) {
             file(w + "/a", "x");
             file(w + "/b", "old");
           },
           {"hard-link", "--", "a", "b"},
           "",
           1,
           "",
           "copy-client: cannot create hard link 'b' to 'a': File exists\n",
           nullptr},
          {"symbolic link",
           [](const std::string &w) { file(w + "/a", "x"); },
           {"symbolic-link", "--", "a", "b"},
           "",
           0,
           "",
           "",
           [](const std::string &w) {
             EXPECT_TRUE(S_ISLNK(lstat_of(w + "/b").st_mode));
             EXPECT_EQ(content(w + "/b"), "x");
           }},
          {"relative symbolic link into another directory",
           [](const std::string &w) {
             file(w + "/a", "x");
             // A link sub/b holding the text "a" would be looked up from sub and so mean sub/a,
             // not the source. That is why this pair has to be refused.
             mkdir((w + "/sub").c_str(), 0755);
           },
           {"symbolic-link", "--", "a", "sub/b"},
           "",
           1,
           "",
           "copy-client: 'sub/b': can make relative symbolic links only in "
           "current directory\n",
           nullptr},
          {"move by rename",
           [](const std::string &w) { file(w + "/a", "x"); },
           {"move", "verbose", "--", "a", "b"},
           "",
           0,
           "renamed 'a' -> 'b'\n",
           "",
           [](const std::string &w) {
             EXPECT_FALSE(testkit::file_exists(w + "/a"));
             EXPECT_EQ(content(w + "/b"), "x");
           }},
          {"move onto an existing file",
           [](const std::string &w) {
             file(w + "/a", "x");
             file(w + "/b", "old");
           },
           {"move", "--", "a", "b"},
           "",
           0,
           "",
           "",
           [](const std::string &w) {
             EXPECT_FALSE(testkit::file_exists(w + "/a"));
             EXPECT_EQ(content(w + "/b"), "x");
           }},
          {"move of a tree to another file system",
           [](const std::string &w) {
             mkdir((w + "/d").c_str(), 0750);
             file(w + "/d/f", "one", 0600);
           },
           {"move", "recursive", "--", "d", "@OTHER/moved"},
           "",
           0,
           "",
           "",
           [&](const std::string &w) {
             EXPECT_FALSE(testkit::file_exists(w + "/d"));
             // A rename cannot cross file systems, so the tree has to be copied and the source
             // removed. The modes checked below arrive although the client was not given the word
             // "mode".
             EXPECT_EQ(content(other / "moved/f"), "one");
             EXPECT_EQ(lstat_of(other / "moved").st_mode & 07777, 0750u);
             EXPECT_EQ(lstat_of(other / "moved/f").st_mode & 07777, 0600u);
           }},
          {"move refused across devices",
           [](const std::string &w) { file(w + "/a", "x"); },
           {"move", "no-cross-device", "--", "a", "@OTHER/refused"},
           "",
           1,
           "",
           "?",
           [](const std::string &w) {
             // A refused move must leave its source in place.
             EXPECT_TRUE(testkit::file_exists(w + "/a"));
           }},
          {"update skips a newer destination",
           [](const std::string &w) {
             file(w + "/a", "new");
             file(w + "/b", "kept");
             // Only the source is set back in time; b keeps the moment it was written and is
             // therefore the newer of the two. The next case ages b instead.
             old_times(w + "/a", 1000000000);
           },
           {"update", "debug", "--", "a", "b"},
           "",
           0,
           "skipped 'b'\n",
           "",
           [](const std::string &w) { EXPECT_EQ(content(w + "/b"), "kept"); }},
          {"update replaces an older destination",
           [](const std::string &w) {
             file(w + "/a", "new");
             file(w + "/b", "old");
             old_times(w + "/b", 1000000000);
           },
           {"update", "--", "a", "b"},
           "",
           0,
           "",
           "",
           [](const std::string &w) { EXPECT_EQ(content(w + "/b"), "new"); }},
      },
      other.dir());
}

TEST(CopyModes, PromptsAndRefusals) {
  auto two = [](const std::string &w) {
    file(w + "/a", "new");
    file(w + "/b", "old");
  };
  auto unchanged = [](const std::string &w) {
    EXPECT_EQ(content(w + "/b"), "old");
  };
  auto replaced = [](const std::string &w) {
    EXPECT_EQ(content(w + "/b"), "new");
  };
  // Answers come from standard input, and the end of input counts as a refusal. The question goes
  // to standard error without a newline, so those strings end in "? ". no-clobber and skip both
  // keep b, but the first reports it and exits with 1 while the second is silent and exits with 0.
  run_mode_cases({
      {"asked and refused", two, {"ask", "--", "a", "b"}, "n\n", 1, "",
       "copy-client: overwrite 'b'? ", unchanged},
      {"asked and allowed", two, {"ask", "--", "a", "b"}, "yes\n", 0, "",
       "copy-client: overwrite 'b'? ", replaced},
      {"no answer at all", two, {"ask", "--", "a", "b"}, "", 1, "",
       "copy-client: overwrite 'b'? ", unchanged},
      {"never replace, and say so", two, {"no-clobber", "--", "a", "b"}, "", 1,
       "", "copy-client: not replacing 'b'\n", unchanged},
      {"never replace, silently", two, {"skip", "--", "a", "b"}, "", 0, "", "",
       unchanged},
      {"onto itself", two, {"--", "a", "a"}, "", 1, "",
       "copy-client: 'a' and 'a' are the same file\n", nullptr},
      {"through a link to itself",
       [](const std::string &w) {
         file(w + "/a", "data");
         ASSERT_EQ(symlink("a", (w + "/l").c_str()), 0);
       },
       {"--", "a", "l"}, "", 1, "",
       "copy-client: 'a' and 'l' are the same file\n",
       [](const std::string &w) { EXPECT_EQ(content(w + "/a"), "data"); }},
      {"backup beside the copy", two,
       {"backup=numbered", "verbose", "--", "a", "b"}, "", 0,
       "'a' -> 'b' (backup: 'b.~1~')\n", "",
       [](const std::string &w) {
         EXPECT_EQ(content(w + "/b.~1~"), "old");
         EXPECT_EQ(content(w + "/b"), "new");
       }},
      {"source named twice", two,
       {"source-set", "--", "a", "c", "a", "c"}, "", 0, "",
       "copy-client: warning: source file 'a' specified more than once\n",
       nullptr},
  });
}

TEST(CopyModes, ContradictoryOptionsStopBeforeAnyFile) {
  // The words are taken by value because each round turns them into a full command: the client in
  // front, then the options, "--", a and b.
  for (std::vector<std::string> words :
       {std::vector<std::string>{"hard-link", "symbolic-link"},
        {"reflink=always", "sparse=never"},
        {"sparse=bad"}}) {
    testkit::TempDir t;
    file(t / "a", "x");
    words.insert(words.end(), {"--", "a", "b"});
    words.insert(words.begin(), client);
    RunResult r = run_in(t.path(), words);
    // The child must be ended by abort() and not by an ordinary exit, so there is no status to
    // compare. That b is absent shows the options were judged before the copying began.
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.term_signal, SIGABRT);
    EXPECT_FALSE(testkit::file_exists(t / "b"));
  }
}

TEST(CopyModes, UpdateComparesAtTheResolutionOfTheDestination) {
  // Inodes of 128 bytes keep whole seconds only.
  Scratch s(Fs::ext4, {"-I", "128"});
  SKIP_UNLESS_MOUNTED(s);
  // The source lies on a file system with nanoseconds.
  testkit::TempDir fine;
  std::string src = fine / "src";
  testkit::write_file(src, "x");
  // The .7 seconds make the two ways of comparing differ. Against a destination at 1000000000.0
  // the source counts as equal once cut to whole seconds, but as newer when compared exactly.
  struct timespec t[2] = {{1000000000, 700000000}, {1000000000, 700000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, src.c_str(), t, 0), 0);
  RunResult r = run_in(s.dir(), {client, "times", "--", src, "dst"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(lstat_of(s / "dst").st_mtim.tv_nsec, 0) << "whole seconds kept";
  // 1000000000.7 cut to whole seconds equals the destination's time.
  r = run_in(s.dir(), {client, "update", "times", "debug", "--", src, "dst"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "skipped 'dst'\n");
  EXPECT_EQ(lstat_of(s / "dst").st_mtim.tv_sec, 1000000000)
      << "the probe put the time back";
  // Compared exactly, the destination is older and is replaced.
  r = run_in(s.dir(), {client, "update", "debug", "--", src, "dst"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("skipped"), std::string::npos) << r.out;
}

TEST(CopyModes, UnwritableDestinationIsAskedAboutOnATerminal) {
  // As an ordinary user: the question names the mode of the file.
  testkit::TempDir t;
  std::string w = t / "w";
  mkdir(w.c_str(), 0755);
  file(w + "/a", "new");
  file(w + "/b", "old", 0444);
  // The empty string stands for the directory itself. The user must own it too, because replacing
  // b means removing and creating names in it, which depends on the directory's permissions and
  // not on those of b.
  for (const char *p : {"", "/a", "/b"})
    ASSERT_EQ(lchown((w + p).c_str(), 65534, 65534), 0);
  struct Case {
    std::vector<std::string> words;
    std::string answer;
    int status;
    std::string err;
    std::string content;
  } cases[] = {
      {{"terminal"}, "n\n", 1,
       "copy-client: unwritable 'b' (mode 0444, r--r--r--); try anyway? ",
       "old"},
      {{"terminal", "force"}, "y\n", 0,
       "copy-client: replace 'b', overriding mode 0444 (r--r--r--)? ", "new"},
      {{}, "", 1,
       "copy-client: cannot create regular file 'b': Permission denied\n",
       "old"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.err);
    // The force case leaves a new b behind, so content, mode and owner are set again before each
    // run. The test's own user can write the file despite mode 0444.
    file(w + "/b", "old", 0444);
    ASSERT_EQ(lchown((w + "/b").c_str(), 65534, 65534), 0);
    // Root is not held back by permission bits, so mode 0444 would never lead to a question.
    // setpriv drops to user and group 65534 without supplementary groups and then runs the client
    // with the words that follow.
    std::vector<std::string> argv = {"setpriv", "--reuid=65534",
                                     "--regid=65534", "--clear-groups",
                                     client};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    argv.insert(argv.end(), {"--", "a", "b"});
    RunOptions o;
    o.stdin_data = c.answer;
    RunResult r = run_in(w, argv, o);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(content(w + "/b"), c.content);
  }
}

TEST(CopyModes, MoreModesAndTheirRefusals) {
  auto two = [](const std::string &w) {
    file(w + "/a", "new");
    file(w + "/b", "old");
  };
  // Moving a directory into itself differs from the recursive copy tested earlier: both print
  // "copy into self" and a diagnostic, but the move exits with 0 and the copy with 1.
  run_mode_cases({
      {"recursive copy into an existing directory",
       [](const std::string &w) {
         mkdir((w + "/d").c_str(), 0755);
         file(w + "/d/f", "one");
         mkdir((w + "/e").c_str(), 0700);
         file(w + "/e/keep", "kept");
       },
       {"recursive", "--", "d", "e"}, "", 0, "", "",
       [](const std::string &w) {
         EXPECT_EQ(content(w + "/e/f"), "one");
         EXPECT_EQ(content(w + "/e/keep"), "kept");
         EXPECT_EQ(lstat_of(w + "/e").st_mode & 07777, 0700u)
             << "an existing directory keeps its mode";
       }},
      {"explicit mode for new files", [](const std::string &w) {
         file(w + "/a", "x", 0644);
       },
       {"explicit=0640", "--", "a", "b"}, "", 0, "", "",
       [](const std::string &w) {
         EXPECT_EQ(lstat_of(w + "/b").st_mode & 07777, 0640u);
       }},
      {"no data: an empty file of the same name", two,
       {"no-data", "remove-first", "--", "a", "b"}, "", 0, "", "",
       [](const std::string &w) {
         EXPECT_EQ(content(w + "/b"), "");
       }},
      {"writing through a dangling link is refused",
       [](const std::string &w) {
         file(w + "/a", "x");
         ASSERT_EQ(symlink("target", (w + "/b").c_str()), 0);
       },
       {"--", "a", "b"}, "", 1, "",
       "copy-client: not writing through dangling symlink 'b'\n",
       [](const std::string &w) {
         EXPECT_FALSE(testkit::file_exists(w + "/target"));
       }},
      {"writing through a dangling link when asked",
       [](const std::string &w) {
         file(w + "/a", "x");
         ASSERT_EQ(symlink("target", (w + "/b").c_str()), 0);
       },
       {"dangling", "--", "a", "b"}, "", 0, "", "",
       [](const std::string &w) {
         EXPECT_EQ(content(w + "/target"), "x");
         // The link stays a link; its missing target is what gets created.
         EXPECT_TRUE(S_ISLNK(lstat_of(w + "/b").st_mode));
       }},
      {"a FIFO replacing a file",
       [](const std::string &w) {
         ASSERT_EQ(mkfifo((w + "/p").c_str(), 0640), 0);
         file(w + "/b", "old");
       },
       {"no-dereference", "remove-first", "verbose", "--", "p", "b"}, "", 0,
       "removed 'b'\n'p' -> 'b'\n", "",
       [](const std::string &w) {
         // Reading a FIFO that has no writer would block, so the node itself must be made anew and
         // not its content copied.
         EXPECT_TRUE(S_ISFIFO(lstat_of(w + "/b").st_mode));
       }},
      {"a symbolic link copied as a link", [](const std::string &w) {
         ASSERT_EQ(symlink("somewhere", (w + "/l").c_str()), 0);
       },
       {"no-dereference", "--", "l", "m"}, "", 0, "", "",
       [](const std::string &w) {
         char text[16] = {};
         EXPECT_EQ(readlink((w + "/m").c_str(), text, sizeof text), 9);
         EXPECT_STREQ(text, "somewhere");
       }},
      {"a link followed on the command line only",
       [](const std::string &w) {
         mkdir((w + "/d").c_str(), 0755);
         file(w + "/f", "x");
         // The text "../f" leads to the same file from d and from e. Only top is named on the
         // command line and followed, so e becomes a real directory while l inside it remains a
         // link.
         ASSERT_EQ(symlink("../f", (w + "/d/l").c_str()), 0);
         ASSERT_EQ(symlink("d", (w + "/top").c_str()), 0);
       },
       {"recursive", "command-line-dereference", "--", "top", "e"}, "", 0,
       "", "",
       [](const std::string &w) {
         EXPECT_TRUE(S_ISDIR(lstat_of(w + "/e").st_mode));
         EXPECT_TRUE(S_ISLNK(lstat_of(w + "/e/l").st_mode));
       }},
      {"move with a backup", two,
       {"move", "backup=simple", "verbose", "--", "a", "b"}, "", 0,
       "renamed 'a' -> 'b' (backup: 'b~')\n", "",
       [](const std::string &w) {
         EXPECT_EQ(content(w + "/b"), "new");
         EXPECT_EQ(content(w + "/b~"), "old");
         EXPECT_FALSE(testkit::file_exists(w + "/a"));
       }},
      {"move of a directory into itself",
       [](const std::string &w) { mkdir((w + "/d").c_str(), 0755); },
       {"move", "recursive", "--", "d", "d/sub"}, "", 0, "copy into self\n",
       "copy-client: cannot move 'd' to a subdirectory of itself, 'd/sub'\n",
       nullptr},
      {"hard links kept among copied files",
       [](const std::string &w) {
         file(w + "/a", "x");
         ASSERT_EQ(link((w + "/a").c_str(), (w + "/a2").c_str()), 0);
       },
       {"links", "--", "a", "b", "a2", "b2"}, "", 0, "", "",
       [](const std::string &w) {
         // a and a2 are separate pairs, so b2 can become a link to b only if the engine remembers
         // the first copy until the second.
         EXPECT_EQ(lstat_of(w + "/b").st_ino, lstat_of(w + "/b2").st_ino);
         EXPECT_NE(lstat_of(w + "/a").st_ino, lstat_of(w + "/b").st_ino);
       }},
      {"a destination written earlier in the run", two,
       {"destination-set", "--", "a", "c", "b", "c"}, "", 1, "",
       "copy-client: will not overwrite just-created 'c' with 'b'\n",
       [](const std::string &w) { EXPECT_EQ(content(w + "/c"), "new"); }},
  });
}

TEST(CopyClones, CopyOnWriteWhereTheFileSystemHasIt) {
  Scratch b(Fs::btrfs);
  // Without btrfs the whole test is skipped here, including the tmpfs half below, which does not
  // depend on it.
  SKIP_UNLESS_MOUNTED(b);
  // 300000 bytes are 73 blocks of 4096 and 992 bytes more, so the clone has to deal with a last
  // block that is only partly filled.
  std::string data(300000, 'c');
  testkit::write_file(b / "src", data);
  RunResult r = run_in(b.dir(), {install_program, "--debug", "src", "dst"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "'src' -> 'dst'\ncopy offload: unknown, reflink: yes, "
                   "sparse detection: unknown\n");
  EXPECT_EQ(testkit::read_file(b / "dst"), data);
  r = run_in(b.dir(), {client, "reflink=always", "--", "src", "always"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testkit::read_file(b / "always"), data);

  // Where cloning is impossible, a clone-only copy fails and leaves no
  // empty file behind.
  Scratch t(Fs::tmpfs);
  SKIP_UNLESS_MOUNTED(t);
  testkit::write_file(t / "src", data);
  r = run_in(t.dir(), {client, "reflink=always", "--", "src", "dst"});
  EXPECT_EQ(r.status, 1);
  // Only the start of the message is compared, as the reason that follows it comes from the
  // system.
  EXPECT_EQ(r.err.rfind("copy-client: failed to clone 'dst' from 'src': ", 0),
            0u)
      << r.err;
  EXPECT_FALSE(testkit::file_exists(t / "dst"));
  // Without a word for it the reflink mode is automatic, so the same file system that made the
  // clone-only copy fail now gets an ordinary copy and status 0.
  r = run_in(t.dir(), {client, "debug", "--", "src", "auto"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("reflink: unsupported"), std::string::npos) << r.out;
}

} // namespace
