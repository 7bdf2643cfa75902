/*
 * Builds directory trees that look like sys and dev, so disk code can be tested on made-up disks
 * or on loop devices. For a made-up disk, add creates its device directory, links it from
 * sys/block, writes the attribute files and puts plain image files under dev. Loop disks are real
 * devices set up by LoopDisk, and linkLoopRoot links them into a root, so they must outlive its
 * use. Tables and filesystems come from external tools started through run. Errors travel as text,
 * and an empty string means success.
 */
#include "fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "common/run_program.h"

namespace spindletest {

namespace {

// Creates each leading part of the path in turn: "/a/b" makes /a, then /a/b. Searching from pos +
// 1 steps over the leading slash. Results of mkdir are ignored, since most parts exist already.
void makeDirs(const std::string &path) {
  std::string built;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    built = path.substr(0, pos);
    if (!built.empty())
      mkdir(built.c_str(), 0755);
  }
}

std::string sizeImage(const std::string &path, uint64_t mib) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    return "cannot create " + path;
  // ftruncate sets the length without writing data, so large images stay sparse. The shift turns
  // MiB into bytes.
  const bool ok = ftruncate(fd, off_t(mib) << 20) == 0;
  close(fd);
  return ok ? "" : "cannot size " + path;
}

std::string mkfs(const std::string &type, const std::string &label,
                 const std::string &path) {
  if (type == "vfat") {
    std::vector<std::string> argv = {"mkfs.vfat"};
    if (!label.empty())
      argv.insert(argv.end(), {"-n", label});
    argv.push_back(path);
    return run(argv);
  }
  // For types other than vfat. -F makes the tool accept a plain file, and the label goes with -L
  // instead of -n.
  std::vector<std::string> argv = {"mkfs." + type, "-q", "-F"};
  if (!label.empty())
    argv.insert(argv.end(), {"-L", label});
  argv.push_back(path);
  return run(argv);
}

// An sfdisk script for the disk's table.
std::string tableScript(const FakeDisk &disk) {
  // The extended partition takes all the space, so the sizes after it become logical partitions.
  // An empty start field leaves the position to sfdisk.
  std::string script = "label: " + disk.table + "\n";
  if (disk.extended)
    script += ",,E\n";
  for (const FakePartition &p : disk.partitions)
    script += "," + std::to_string(p.sizeMiB) + "M\n";
  return script;
}

}  // namespace

std::string run(const std::vector<std::string> &argv,
                const std::string &input) {
  testkit::RunOptions options;
  // The sbin directories are named because sfdisk, mkfs and losetup often live there, outside a
  // normal user's path.
  options.env["PATH"] = "/usr/sbin:/usr/bin:/sbin:/bin";
  options.stdin_data = input;
  const testkit::RunResult r = testkit::run_program(argv, options);
  // A program that was killed by a signal fails here too, not just one with a nonzero status.
  if (r.exited && r.status == 0)
    return "";
  std::string command;
  for (const std::string &a : argv)
    command += a + " ";
  return command + "failed: " + r.err;
}

std::string diskName(Kind kind, int index) {
  switch (kind) {
    case Kind::Mmc:
      return "mmcblk" + std::to_string(index);
    case Kind::Md:
      return "md" + std::to_string(index);
    case Kind::Nvme:
      return "nvme" + std::to_string(index) + "n1";
    default:
      // The offsets keep the kinds apart: index 0 gives sda for USB, sdi for FireWire and sdq for
      // the rest. USB and FireWire have eight letters each before they run into the next range,
      // and the rest reach sdz at index 9.
      return std::string("sd") + char('a' + index +
                                      (kind == Kind::Usb        ? 0
                                       : kind == Kind::Firewire ? 8
                                                                : 16));
  }
}

std::string partitionName(const std::string &disk, int number) {
  // A name that ends in a digit needs a p before the number: mmcblk0 gives mmcblk0p1, but sda
  // gives sda1.
  const bool digit = !disk.empty() && disk.back() >= '0' && disk.back() <= '9';
  return disk + (digit ? "p" : "") + std::to_string(number);
}

const char *kindText(Kind kind) {
  switch (kind) {
    case Kind::Usb:
      return "usb";
    case Kind::Firewire:
      return "fw";
    case Kind::Mmc:
      return "mmc";
    case Kind::Md:
      return "virtual";
    case Kind::Nvme:
      return "nvme";
    default:
      return "ata";
  }
}

FixtureRoot::FixtureRoot() {
  makeDirs(dir / "sys/block");
  makeDirs(dir / "dev");
  makeDirs(dir / "sys/bus/firewire");
}

// The path starts at /sys and leaves out the fixture directory. Host numbers begin with nothing, 1
// or 2 by kind, so they differ while the index has one digit.
std::string FixtureRoot::devicePath(const FakeDisk &disk) {
  const std::string i = std::to_string(disk.index);
  const std::string name = diskName(disk.kind, disk.index);
  switch (disk.kind) {
    case Kind::Usb:
      return "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-" + i + "/2-" + i +
             ":1.0/host" + i + "/target" + i + ":0:0/" + i + ":0:0:0/block/" +
             name;
    case Kind::Firewire:
      return "/sys/devices/pci0000:00/0000:00:1e.0/0000:05:00.0/fw" + i +
             "/fw" + i + ".0/host1" + i + "/target1" + i + ":0:0/1" + i +
             ":0:0:0/block/" + name;
    case Kind::Mmc:
      return "/sys/devices/platform/soc/fe340000.mmc/mmc_host/mmc" + i +
             "/mmc" + i + ":0001/block/" + name;
    case Kind::Md:
      return "/sys/devices/virtual/block/" + name;
    case Kind::Nvme:
      return "/sys/devices/pci0000:00/0000:00:1d.0/0000:3d:00." + i +
             "/nvme/nvme" + i + "/" + name;
    default:
      return "/sys/devices/pci0000:00/0000:00:17.0/ata" + i + "/host2" + i +
             "/target2" + i + ":0:0/2" + i + ":0:0:0/block/" + name;
  }
}

std::string FixtureRoot::add(const FakeDisk &disk) {
  const std::string name = diskName(disk.kind, disk.index);
  const std::string rel = devicePath(disk);
  const std::string sysDir = dir.path() + rel;
  makeDirs(sysDir);
  // Cutting four characters removes "/sys", so the target starts with "../devices" and resolves
  // from sys/block inside the fixture.
  if (symlink((".." + rel.substr(4)).c_str(),
              (dir / "sys/block/" + name).c_str()) != 0)
    return "cannot link sys/block/" + name;
  // The device the block entry belongs to (one level above block/).
  if (disk.kind != Kind::Md) {
    // Drops the last two parts, the disk name and "block". NVMe paths have no block directory, so
    // there one part is dropped.
    const std::string parent =
        sysDir.substr(0, sysDir.rfind('/', sysDir.rfind('/') - 1));
    const std::string device =
        disk.kind == Kind::Nvme ? sysDir.substr(0, sysDir.rfind('/')) : parent;
    if (symlink(device.c_str(), (sysDir + "/device").c_str()) != 0)
      return "cannot link the device of " + name;
    if (!disk.model.empty())
      testkit::write_file(device +
                              (disk.kind == Kind::Mmc ? "/name" : "/model"),
                          disk.model + "\n");
    if (disk.kind == Kind::Firewire) {
      // The unit directory fwN.0 is on the FireWire bus.
      const std::string unit = sysDir.substr(0, sysDir.find("/host1"));
      symlink((dir / "sys/bus/firewire").c_str(),
              (unit + "/subsystem").c_str());
    }
  }

  // Starts with 2 MiB beyond the partitions, and each logical partition adds 1 MiB for its own
  // table record. Two of 4 MiB need 2 + 8 + 2 = 12.
  uint64_t imageMiB = 2;
  for (const FakePartition &p : disk.partitions)
    imageMiB += p.sizeMiB;
  if (disk.extended)
    imageMiB += uint64_t(disk.partitions.size());
  if (!disk.wholeFs.empty())
    imageMiB = 16;
  const std::string image = dir / "dev/" + name;
  if (std::string e = sizeImage(image, imageMiB); !e.empty())
    return e;
  // sysfs counts sectors of 512 bytes, 2048 per MiB. sizeMiB lets the disk claim a size that its
  // image does not have.
  const uint64_t sectors = (disk.sizeMiB ? disk.sizeMiB : imageMiB) * 2048;
  testkit::write_file(sysDir + "/size", std::to_string(sectors) + "\n");
  testkit::write_file(sysDir + "/removable", disk.removable ? "1\n" : "0\n");
  testkit::write_file(sysDir + "/ro", disk.readOnly ? "1\n" : "0\n");

  if (!disk.wholeFs.empty())
    return mkfs(disk.wholeFs, "", image);
  if (disk.table.empty())
    return "";
  if (std::string e = run({"sfdisk", "-q", image}, tableScript(disk));
      !e.empty())
    return e;
  // Numbers 1 to 4 are kept for primary and extended partitions, so logical ones start at 5.
  int number = disk.extended ? 5 : 1;
  for (const FakePartition &p : disk.partitions) {
    const std::string partName = partitionName(name, number);
    const std::string partDir = sysDir + "/" + partName;
    makeDirs(partDir);
    testkit::write_file(partDir + "/partition", std::to_string(number) + "\n");
    testkit::write_file(partDir + "/size",
                        std::to_string(uint64_t(p.sizeMiB) * 2048) + "\n");
    // Each partition is a separate file; its filesystem is not written into the disk image, which
    // holds just the table.
    const std::string partImage = dir / "dev/" + partName;
    if (std::string e = sizeImage(partImage, p.sizeMiB); !e.empty())
      return e;
    if (!p.fsType.empty())
      if (std::string e = mkfs(p.fsType, p.fsLabel, partImage); !e.empty())
        return e;
    ++number;
  }
  return "";
}

// A constructor cannot return the error text, so it goes to error_. node_ stays empty on failure,
// and the destructor then has nothing to detach.
LoopDisk::LoopDisk(const std::string &image, uint32_t sizeMiB,
                   const std::string &table) {
  const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ftruncate(fd, off_t(sizeMiB) << 20) != 0) {
    error_ = "cannot make " + image;
    if (fd >= 0)
      close(fd);
    return;
  }
  close(fd);
  // The table is written before losetup runs, so that --partscan can find it.
  if (!table.empty()) {
    error_ = run({"sfdisk", "-q", image}, table);
    if (!error_.empty())
      return;
  }
  testkit::RunOptions options;
  options.env["PATH"] = "/usr/sbin:/usr/bin:/sbin:/bin";
  const testkit::RunResult r = testkit::run_program(
      {"losetup", "--find", "--show", "--partscan", image}, options);
  if (!r.exited || r.status != 0) {
    error_ = "losetup failed: " + r.err;
    return;
  }
  // --show prints the device that was chosen; the line end is cut off.
  node_ = r.out.substr(0, r.out.find('\n'));
  // The kernel does not always scan the table when the device is set up.
  if (!table.empty())
    run({"partx", "--add", node_});
}

LoopDisk::~LoopDisk() {
  if (!node_.empty())
    run({"losetup", "--detach", node_});
}

std::string loopDevicesUnavailable() {
  if (access("/dev/loop-control", R_OK | W_OK) != 0)
    return "no usable /dev/loop-control (loop devices need root and the loop "
           "driver)";
  return "";
}

std::string linkLoopRoot(const std::string &root,
                         const std::vector<const LoopDisk *> &disks) {
  makeDirs(root + "/sys/block");
  makeDirs(root + "/dev");
  for (const LoopDisk *disk : disks) {
    // Cuts off "/dev/", so /dev/loop3 becomes loop3.
    const std::string name = disk->node().substr(5);
    // The entry links to the real one, so the device tree's own path and
    // the kernel's partition entries show through.
    if (symlink(("/sys/block/" + name).c_str(),
                (root + "/sys/block/" + name).c_str()) != 0)
      return "cannot link " + name;
    symlink(disk->node().c_str(), (root + "/dev/" + name).c_str());
    for (int i = 1; i <= 8; ++i) {
      // Partition nodes that do not exist are left out, and numbers above 8 are not looked for.
      const std::string part = disk->partition(i);
      if (access(part.c_str(), F_OK) == 0)
        symlink(part.c_str(), (root + "/dev/" + part.substr(5)).c_str());
    }
  }
  return "";
}

}  // namespace spindletest
