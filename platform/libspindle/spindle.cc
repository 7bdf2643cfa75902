// Disks from <root>/sys/block, their labels, file systems and free space
// from libblkid, their partitions from the kernel's partition entries.
#include "varnel/spindle.h"

#include <blkid.h>
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

namespace Varnel {
namespace Spindle {

namespace {

// Builds the list of disks from sysfs attributes and adds what libblkid recognises on the devices.
// find_disks filters on the attributes first and probes the disks that remain; Disk::partitions,
// called later on a result, finds the disk in sysfs again by its name and probes its partitions
// one by one. Nothing is cached and SPINDLE_ROOT is read on both occasions, so it must not change
// in between. Failed reads surface as empty text, zero or false, not as errors.
constexpr uint64_t kSectorsPerMiB =
    2048;  // sysfs and blkid count 512-byte sectors

std::string root() {
  const char *value = getenv("SPINDLE_ROOT");
  std::string r = value ? value : "";
  // Paths are joined with a leading '/', so trailing ones go; a root of "/" becomes the same as
  // none.
  while (!r.empty() && r.back() == '/')
    r.pop_back();
  return r;
}

// The first line of a sysfs attribute without surrounding blanks; empty
// when it cannot be read.
std::string attribute(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line))
    return std::string();
  const auto first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return std::string();
  const auto last = line.find_last_not_of(" \t\r\n");
  return line.substr(first, last - first + 1);
}

// Zero stands for a missing, unreadable or malformed attribute as well as for a real 0; "12x"
// gives 0 because the whole text must be digits.
uint64_t number(const std::string &path) {
  const std::string text = attribute(path);
  if (text.empty())
    return 0;
  char *end = nullptr;
  const unsigned long long n = strtoull(text.c_str(), &end, 10);
  return *end ? 0 : n;
}

// Rounds down, so 4095 sectors are 1 MiB, and caps the result instead of letting it wrap.
uint32_t toMiB(uint64_t sectors) {
  const uint64_t mib = sectors / kSectorsPerMiB;
  return mib > UINT32_MAX ? UINT32_MAX : uint32_t(mib);
}

// Names of the entries of a directory (no "." or ".."), sorted.
std::vector<std::string> entries(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    closedir(d);
  }
  // Byte order, which gives find_disks its name order but puts sda10 before sda2.
  std::sort(names.begin(), names.end());
  return names;
}

// sysfs writes a '/' of a device name ("cciss/c0d0") as '!'.
std::string nodeName(std::string sysName) {
  std::replace(sysName.begin(), sysName.end(), '!', '/');
  return sysName;
}

// The device-tree path of a sysfs entry, without the root in front.
std::string devicePath(const std::string &r, const std::string &entry) {
  char resolved[PATH_MAX];
  std::string path = entry;
  if (realpath(entry.c_str(), resolved))
    path = resolved;
  if (!r.empty()) {
    char rootResolved[PATH_MAX];
    // The entry's path has had its symbolic links resolved, so the root must be resolved too or
    // the prefix would not match. With root /tmp/t, /tmp/t/sys/devices/x becomes /sys/devices/x.
    const std::string rr = realpath(r.c_str(), rootResolved) ? rootResolved : r;
    if (path.compare(0, rr.size(), rr) == 0)
      path.erase(0, rr.size());
  }
  return path;
}

// Whether some device above the disk sits on the FireWire bus.
bool onFirewire(const std::string &sysDevice) {
  char resolved[PATH_MAX];
  if (!realpath(sysDevice.c_str(), resolved))
    return false;
  std::string dir = resolved;
  // Climbs one directory at a time, since the disk's own subsystem is not the bus it hangs on.
  // Directories without a subsystem link are passed over.
  while (dir.size() > 1) {
    char bus[PATH_MAX];
    if (realpath((dir + "/subsystem").c_str(), bus)) {
      const std::string b = bus;
      // The slash is part of the comparison, so the last path component must be exactly
      // "firewire".
      if (b.size() >= 9 && b.compare(b.size() - 9, 9, "/firewire") == 0)
        return true;
    }
    const auto slash = dir.rfind('/');
    if (slash == std::string::npos || slash == 0)
      break;
    dir.erase(slash);
  }
  return false;
}

// Copies the text, because libblkid's data goes away with the probe. Trailing NULs, which the
// length may count, are cut so that empty() and comparisons work.
std::string value(blkid_probe probe, const char *name) {
  const char *data = nullptr;
  size_t length = 0;
  if (blkid_probe_lookup_value(probe, name, &data, &length) != 0 || !data)
    return std::string();
  std::string text(data, length);
  while (!text.empty() && text.back() == '\0')
    text.pop_back();
  return text;
}

// What libblkid finds on the disk at path: a disk label with the sectors
// its partitions cover, or a file system on the whole disk.
struct Contents {
  bool label = false;
  bool fs = false;
  uint64_t usedSectors = 0;
};

// A device that cannot be opened comes back as no label, no file system and no sectors used.
Contents probeDisk(const std::string &path) {
  Contents contents;
  blkid_probe probe = blkid_new_probe_from_filename(path.c_str());
  if (!probe)
    return contents;
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE);
  blkid_probe_enable_partitions(probe, 1);
  // Any other result, such as nothing found or conflicting signatures, leaves both flags false.
  if (blkid_do_safeprobe(probe) == 0) {
    contents.label = !value(probe, "PTTYPE").empty();
    // The label wins: a file system is reported only on a disk without one.
    contents.fs = !contents.label && !value(probe, "TYPE").empty();
  }
  if (contents.label) {
    // The list belongs to the probe and has to be read before the probe is freed.
    if (blkid_partlist list = blkid_probe_get_partitions(probe)) {
      const int count = blkid_partlist_numof_partitions(list);
      for (int i = 0; i < count; ++i) {
        blkid_partition part = blkid_partlist_get_partition(list, i);
        // An extended partition only holds the logical ones, counted apart.
        if (!part || blkid_partition_is_extended(part))
          continue;
        const blkid_loff_t size = blkid_partition_get_size(part);
        if (size > 0)
          contents.usedSectors += uint64_t(size);
      }
    }
  }
  blkid_free_probe(probe);
  return contents;
}

// On failure the partition keeps its empty texts; its node, number and size are unaffected.
void probeFileSystem(const std::string &path, Partition &partition) {
  blkid_probe probe = blkid_new_probe_from_filename(path.c_str());
  if (!probe)
    return;
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe,
                                    BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL);
  if (blkid_do_safeprobe(probe) == 0) {
    partition.fs_type = value(probe, "TYPE");
    partition.label = value(probe, "LABEL");
  }
  blkid_free_probe(probe);
}

}  // namespace

std::vector<Partition> Disk::partitions() const {
  std::vector<Partition> list;
  if (!has_label)
    return list;
  const std::string r = root();
  std::string sysName = name;
  // Undoes nodeName: "cciss/c0d0" is looked up as "cciss!c0d0".
  std::replace(sysName.begin(), sysName.end(), '/', '!');
  const std::string dir = r + "/sys/block/" + sysName;
  for (const std::string &entry : entries(dir)) {
    const std::string entryDir = dir + "/" + entry;
    // Partition directories carry this attribute; others beside them, such as "queue", read as 0.
    const uint64_t partno = number(entryDir + "/partition");
    if (partno == 0)
      continue;  // not a partition entry
    Partition partition;
    partition.node = "/dev/" + nodeName(entry);
    partition.number = uint32_t(partno);
    partition.size = toMiB(number(entryDir + "/size"));
    // The root is added just for opening the device; the node reported stays without it.
    probeFileSystem(r + partition.node, partition);
    list.push_back(partition);
  }
  // Sorts by number because entries() sorted by name.
  std::sort(list.begin(), list.end(),
            [](const Partition &a, const Partition &b) {
              return a.number < b.number;
            });
  return list;
}

Spindle::Spindle() = default;
Spindle::~Spindle() = default;

std::vector<Disk> Spindle::find_disks(bool removable, bool raid,
                                      bool read_only) {
  std::vector<Disk> disks;
  const std::string r = root();
  const std::string blockDir = r + "/sys/block";
  for (const std::string &sysName : entries(blockDir)) {
    const std::string entry = blockDir + "/" + sysName;
    const uint64_t sectors = number(entry + "/size");
    if (sectors == 0)
      continue;  // no medium, or an unused loop device

    Disk disk;
    disk.name = nodeName(sysName);
    disk.node = "/dev/" + disk.name;
    disk.dev_path = devicePath(r, entry);
    disk.total_size = toMiB(sectors);

    // One sign is enough. onFirewire comes last, so its walk through the links runs only if the
    // other tests say no.
    const bool isRemovable = number(entry + "/removable") != 0 ||
                             disk.dev_path.find("/usb") != std::string::npos ||
                             disk.name.compare(0, 6, "mmcblk") == 0 ||
                             onFirewire(entry + "/device");
    if (isRemovable && !removable)
      continue;
    if (disk.name.compare(0, 2, "md") == 0 && !raid)
      continue;
    if (number(entry + "/ro") != 0 && !read_only)
      continue;

    // SCSI disks have "model", memory cards "name"; the model text is not left empty.
    disk.model = attribute(entry + "/device/model");
    if (disk.model.empty())
      disk.model = attribute(entry + "/device/name");
    if (disk.model.empty())
      disk.model = "Unknown";

    // Comes after the filters, so a disk left out of the list is not opened.
    const Contents contents = probeDisk(r + disk.node);
    disk.has_label = contents.label;
    disk.has_fs = contents.fs;
    // Partition sizes come from the disk label and may add up to more than the disk; without the
    // limit the unsigned subtraction below would wrap.
    const uint64_t used = std::min(contents.usedSectors, sectors);
    // Of 2097152 sectors with 1048576 used, 512 MiB are free. Gaps between partitions count as
    // free.
    disk.free_space = contents.fs ? 0 : toMiB(sectors - used);
    disks.push_back(disk);
  }
  return disks;
}

}  // namespace Spindle
}  // namespace Varnel
