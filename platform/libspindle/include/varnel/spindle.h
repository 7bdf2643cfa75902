// Our stand-in for the disk library libspindle: the machine's whole disks
// with their sizes, disk labels and file systems, and each disk's
// partitions, read from sysfs and libblkid.  It only reads.
//
// The directories it reads are <root>/sys and <root>/dev, where <root> is
// the value of the environment variable SPINDLE_ROOT (empty when unset), so
// tests can lay out a tree of their own.  The nodes it reports are always
// the system's names ("/dev/sda"), never prefixed with that root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Varnel {
namespace Spindle {

// One partition of a disk.  Texts are UTF-8.
struct Partition {
  std::string node;     // device node, such as /dev/sda1
  uint32_t number = 0;  // the partition's number in its disk label
  uint32_t size = 0;    // MiB
  std::string fs_type;  // file system found on it ("ext4"), or empty
  std::string label;    // that file system's label, or empty
};

// One whole disk.  Sizes are MiB.  Texts are UTF-8.
struct Disk {
  std::string name;   // short name, such as sda
  std::string model;  // the device's model text
  std::string node;   // device node, such as /dev/sda
  std::string
      dev_path;  // the disk's place in the device tree (/sys/devices/...)
  bool has_label = false;  // carries a disk label (partition table)
  bool has_fs = false;     // the whole disk carries a file system
  uint32_t total_size = 0;
  uint32_t free_space =
      0;  // not covered by a partition (0 under a whole-disk file system)

  // The partitions the system knows for this disk, in number order, read
  // afresh on every call.  Empty when the disk has no disk label.
  std::vector<Partition> partitions() const;
};

// The disk manager.  It keeps no state between calls.
class Spindle {
 public:
  Spindle();
  ~Spindle();

  // Every whole disk with a non-zero size, in name order.  Disks on
  // removable media or buses (USB, FireWire, memory cards, a removable
  // flag) are listed only with removable, software RAID arrays (md) only
  // with raid, and read-only disks only with read_only.
  std::vector<Disk> find_disks(bool removable, bool raid, bool read_only);
};

}  // namespace Spindle
}  // namespace Varnel
