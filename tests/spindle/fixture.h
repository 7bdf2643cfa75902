// A disk tree for the disk library's tests: <root>/sys/block entries with
// their device paths and attributes, and <root>/dev nodes that are image
// files carrying real partition tables (sfdisk) and file systems (mkfs).
// Also real loop devices made from such images.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace spindletest {

// The kinds of place a disk can have in the device tree.
enum class Kind { Usb, Firewire, Mmc, Md, Nvme, Other };

struct FakePartition {
  uint32_t sizeMiB = 8;
  std::string fsType;  // for mkfs ("ext4", "vfat"), or empty for none
  std::string fsLabel;
};

struct FakeDisk {
  Kind kind = Kind::Other;
  int index = 0;         // the n-th disk of its kind (sda, sdb, ...)
  uint64_t sizeMiB = 0;  // what sysfs tells; 0: the image's own size
  std::string model;     // empty: no model attribute
  std::string table;     // "gpt", "dos" or empty for no disk label
  std::vector<FakePartition> partitions;
  std::string wholeFs;  // a file system on the whole disk
  bool removable = false;
  bool readOnly = false;
  bool extended = false;  // dos only: the partitions are logical ones
};

// The short name of the index-th disk of a kind (sdc, nvme2n1, mmcblk2, md2).
std::string diskName(Kind kind, int index);
// The kernel's name of a partition: the disk's name, "p" when that ends in
// a digit, the number.
std::string partitionName(const std::string &disk, int number);
// The part of a kind's device path that names it ("usb", "nvme", ...).
const char *kindText(Kind kind);

class FixtureRoot {
 public:
  FixtureRoot();
  const std::string &path() const { return dir.path(); }
  // Lays the disk out; returns an empty string or what failed.
  std::string add(const FakeDisk &disk);
  // The device path (relative to the root) the disk was given.
  static std::string devicePath(const FakeDisk &disk);

 private:
  testkit::TempDir dir;
};

// Runs a program from the system directories; returns "" or its failure.
std::string run(const std::vector<std::string> &argv,
                const std::string &input = "");

// A loop device over an image file with a partition table, partitions
// scanned by the kernel; detached again with the object.
class LoopDisk {
 public:
  // table: an sfdisk script.  On failure node() is empty and error() says why.
  LoopDisk(const std::string &image, uint32_t sizeMiB,
           const std::string &table);
  ~LoopDisk();
  const std::string &node() const { return node_; }
  const std::string &error() const { return error_; }
  std::string partition(int n) const { return partitionName(node_, n); }

 private:
  std::string node_, error_;
};

// Whether loop devices can be made here at all; why not otherwise.
std::string loopDevicesUnavailable();

// A root whose sys/block and dev hold exactly the given loop devices (links
// to the real sysfs entries and nodes), so a probe sees only them.
std::string linkLoopRoot(const std::string &root,
                         const std::vector<const LoopDisk *> &disks);

}  // namespace spindletest
