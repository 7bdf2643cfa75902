// The disk library through its interface: fixture trees for every kind of
// device path, the listing flags, what a disk carries, and real loop
// devices.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <map>

#include "common/run_program.h"
#include "common/temp_dir.h"
#include "fixture.h"
#include "varnel/spindle.h"

using namespace spindletest;
using Varnel::Spindle::Disk;
using Varnel::Spindle::Partition;
using Varnel::Spindle::Spindle;

namespace {

// The namespace-scope object below runs this constructor during static initialization, so the
// whole program is in the C locale before main() starts a test.
struct LcAll {
  LcAll() {
    // The variable has to be set first: setlocale() with an empty name takes the locale from the
    // environment, where LC_ALL overrides LANG and the other LC_ variables.
    setenv("LC_ALL", "C", 1);
    setlocale(LC_ALL, "");
  }
} lcAll;

// Points the library at a root for the life of the object.
struct RootedAt {
  // The setting is process-wide and replaces any earlier value. The destructor removes the
  // variable instead of restoring it, so these objects must not overlap: the end of an inner one
  // would leave the outer one without its root.
  explicit RootedAt(const std::string &root) {
    setenv("SPINDLE_ROOT", root.c_str(), 1);
  }
  ~RootedAt() { unsetenv("SPINDLE_ROOT"); }
};

// By default lists removable and RAID disks but leaves out read-only ones. The root is unset again
// on return, so a caller that goes on to ask a disk for its partitions needs a RootedAt of its
// own.
std::vector<Disk> probe(const std::string &root, bool removable = true,
                        bool raid = true, bool readOnly = false) {
  // Declared before the Spindle, so the root is in force from its construction until after its
  // destruction.
  RootedAt at(root);
  Spindle spindle;
  return spindle.find_disks(removable, raid, readOnly);
}

const Kind kKinds[] = {Kind::Usb, Kind::Firewire, Kind::Mmc,
                       Kind::Md,  Kind::Nvme,     Kind::Other};

TEST(Spindle, ListsNoneOneOrThreeDisksOfEveryKindWithTheirPartitions) {
  for (Kind kind : kKinds) {
    // Zero leaves a bare tree, which must give an empty list; three shows that names and device
    // paths follow the index.
    for (int count : {0, 1, 3}) {
      SCOPED_TRACE(std::string(kindText(kind)) + " x" + std::to_string(count));
      FixtureRoot root;
      std::vector<FakeDisk> made;
      for (int i = 0; i < count; ++i) {
        FakeDisk disk;
        disk.kind = kind;
        disk.index = i;
        // An empty model makes the fixture write no model attribute; the library is expected to
        // report "Unknown" for it.
        disk.model = kind == Kind::Md ? "" : "Model " + std::to_string(i);
        disk.table = "gpt";
        disk.partitions = {{8, "vfat", "ROOT" + std::to_string(i)},
                           {4, "", ""}};
        ASSERT_EQ(root.add(disk), "");
        made.push_back(disk);
      }
      // Must come before the RootedAt below, because probe() unsets the variable when it returns.
      const std::vector<Disk> disks = probe(root.path());
      ASSERT_EQ(disks.size(), size_t(count));
      RootedAt at(root.path());  // partitions are read afresh, from the root
      for (int i = 0; i < count; ++i) {
        // Matching by position also checks the order of the list: disks must come back in index
        // order.
        const Disk &d = disks[i];
        const std::string name = diskName(kind, i);
        EXPECT_EQ(d.name, name);
        // Nodes and device paths are reported as the system would name them, without the fixture
        // root in front.
        EXPECT_EQ(d.node, "/dev/" + name);
        EXPECT_EQ(d.dev_path, FixtureRoot::devicePath(made[i]));
        EXPECT_NE(d.dev_path.find(kindText(kind)), std::string::npos)
            << d.dev_path;
        EXPECT_EQ(d.model,
                  kind == Kind::Md ? "Unknown" : "Model " + std::to_string(i));
        EXPECT_TRUE(d.has_label);
        EXPECT_FALSE(d.has_fs);
        // Sizes are in MiB. With sizeMiB left at 0 the image's own size counts: 8 + 4 for the
        // partitions and 2 more.
        EXPECT_EQ(d.total_size, 14u);
        EXPECT_EQ(d.free_space,
                  2u);  // 14 MiB less the 8 and 4 of the partitions
        const std::vector<Partition> parts = d.partitions();
        // Fatal on a mismatch, since the lines below index both elements.
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0].node, "/dev/" + partitionName(name, 1));
        EXPECT_EQ(parts[0].number, 1u);
        EXPECT_EQ(parts[0].size, 8u);
        EXPECT_EQ(parts[0].fs_type, "vfat");
        EXPECT_EQ(parts[0].label, "ROOT" + std::to_string(i));
        EXPECT_EQ(parts[1].node, "/dev/" + partitionName(name, 2));
        EXPECT_EQ(parts[1].size, 4u);
        EXPECT_EQ(parts[1].fs_type, "");
      }
    }
  }
}

TEST(Spindle, FlagsChooseRemovableRaidAndReadOnlyDisks) {
  FixtureRoot root;
  // A failed ASSERT in here leaves only the lambda; the failure is recorded and the test body goes
  // on.
  auto add = [&](Kind kind, int index, bool removable, bool readOnly,
                 uint64_t size = 0) {
    FakeDisk disk;
    disk.kind = kind;
    disk.index = index;
    disk.removable = removable;
    disk.readOnly = readOnly;
    disk.sizeMiB = size;
    ASSERT_EQ(root.add(disk), "");
  };
  add(Kind::Usb, 0, false, false);       // sda: on USB, flag not set
  add(Kind::Firewire, 0, false, false);  // sdi: on the FireWire bus
  add(Kind::Other, 0, false, false);     // sdq: fixed disk
  add(Kind::Other, 1, true, false);      // sdr: removable flag
  add(Kind::Other, 2, false, true);      // sds: read-only
  add(Kind::Mmc, 0, false, false);       // mmcblk0: memory card
  add(Kind::Md, 0, false, false);        // md0: RAID array
  FakeDisk empty;                        // a reader without a medium
  empty.kind = Kind::Other;
  empty.index = 3;
  ASSERT_EQ(root.add(empty), "");
  // Written over the attribute after add(), because a sizeMiB of 0 asks for the image's own size
  // and so can't express an empty reader. This disk, sdt, must appear in none of the lists below.
  testkit::write_file(root.path() + FixtureRoot::devicePath(empty) + "/size",
                      "0\n");

  struct Case {
    bool removable, raid, readOnly;
    std::vector<std::string> names;
  };
  // Names are compared in order, so the lists are sorted. Each flag adds a group and never narrows
  // to it: with only readOnly set, the fixed disk sdq is still there beside sds.
  const Case cases[] = {
      {true, true, false, {"md0", "mmcblk0", "sda", "sdi", "sdq", "sdr"}},
      {false, false, false, {"sdq"}},
      {false, true, false, {"md0", "sdq"}},
      {true, false, false, {"mmcblk0", "sda", "sdi", "sdq", "sdr"}},
      {false, false, true, {"sdq", "sds"}},
      {true, true, true, {"md0", "mmcblk0", "sda", "sdi", "sdq", "sdr", "sds"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.removable) + std::to_string(c.raid) +
                 std::to_string(c.readOnly));
    std::vector<std::string> names;
    for (const Disk &d : probe(root.path(), c.removable, c.raid, c.readOnly))
      names.push_back(d.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(Spindle, TellsLabelsFileSystemsAndFreeSpace) {
  struct Case {
    const char *what;
    FakeDisk disk;
    bool label, fs;
    uint32_t total, free;
    std::vector<std::string> partitions;  // node:fs:label
  };
  auto disk = [](int index, const char *table, std::vector<FakePartition> parts,
                 const char *whole = "", uint64_t size = 0,
                 bool extended = false) {
    FakeDisk d;
    d.kind = Kind::Other;
    d.index = index;
    d.table = table;
    d.partitions = parts;
    d.wholeFs = whole;
    d.sizeMiB = size;
    d.extended = extended;
    return d;
  };
  // Worked sizes in MiB: two partitions of 8 on a disk of 18 leave 2, and two logical ones of 4 on
  // 12 leave 4. A file system on the whole disk leaves nothing free. Logical partitions are
  // numbered from 5, as a DOS label keeps 1 to 4 for primary and extended ones. 10u << 20 is 10
  // TiB counted in MiB, a size given only through sysfs.
  const Case cases[] = {
      {"blank disk", disk(0, "", {}), false, false, 2, 2, {}},
      {"file system on the whole disk",
       disk(1, "", {}, "ext4"),
       false,
       true,
       16,
       0,
       {}},
      {"dos label, primary partitions",
       disk(2, "dos", {{8, "vfat", "BOOT"}, {8, "ext4", "home"}}),
       true,
       false,
       18,
       2,
       {"/dev/sds1:vfat:BOOT", "/dev/sds2:ext4:home"}},
      {"dos label, logical partitions in an extended one",
       // Room inside the extended partition that no logical one uses is free.
       disk(3, "dos", {{4, "", ""}, {4, "ext4", ""}}, "", 0, true),
       true,
       false,
       12,
       4,
       {"/dev/sdt5::", "/dev/sdt6:ext4:"}},
      {"10 TiB disk with one partition",
       disk(4, "gpt", {{8, "", ""}}, "", 10u << 20),
       true,
       false,
       10u << 20,
       (10u << 20) - 8,
       {"/dev/sdu1::"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FixtureRoot root;
    ASSERT_EQ(root.add(c.disk), "");
    const std::vector<Disk> disks = probe(root.path());
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].has_label, c.label);
    EXPECT_EQ(disks[0].has_fs, c.fs);
    EXPECT_EQ(disks[0].total_size, c.total);
    EXPECT_EQ(disks[0].free_space, c.free);
    std::vector<std::string> parts;
    {
      // The root is set just for reading the partitions; the block ends it before the next case
      // calls probe().
      RootedAt at(root.path());
      // Missing values leave empty fields, so a partition without a file system reads
      // "/dev/sdt5::".
      for (const Partition &p : disks[0].partitions())
        parts.push_back(p.node + ":" + p.fs_type + ":" + p.label);
    }
    EXPECT_EQ(parts, c.partitions);
  }
}

TEST(Spindle, ReadsTheSystemsTreeWithoutARoot) {
  // Whatever this machine holds: every disk has its node under /dev, its
  // place in the device tree, and no more free space than size.
  unsetenv("SPINDLE_ROOT");
  Spindle spindle;
  // All three flags are on to take in as many disks as possible; a machine that lists none passes
  // too.
  for (const Disk &d : spindle.find_disks(true, true, true)) {
    EXPECT_EQ(d.node, "/dev/" + d.name);
    EXPECT_LE(d.free_space, d.total_size) << d.name;
    // 13 is the length of "/sys/devices/", so this compares just the prefix.
    EXPECT_EQ(d.dev_path.compare(0, 13, "/sys/devices/"), 0) << d.dev_path;
  }
}

TEST(SpindleLoop, ListsRealLoopDevicesWithTheirPartitionsAndFileSystems) {
  if (const std::string why = loopDevicesUnavailable(); !why.empty())
    GTEST_SKIP() << "loop devices unavailable: " << why;
  // Declared before the loop disks, so they are destroyed, and their devices detached, while the
  // directory object still exists.
  testkit::TempDir dir;
  // Each sfdisk line leaves the start empty, which places the partition at the next free spot, and
  // gives only its size.
  LoopDisk first(dir / "first.img", 64, "label: gpt\n,16M\n,24M\n");
  ASSERT_EQ(first.error(), "");
  LoopDisk second(dir / "second.img", 32, "label: dos\n,8M\n");
  ASSERT_EQ(second.error(), "");
  // File systems are made before the probe, and only on the first partition of each disk.
  ASSERT_EQ(run({"mkfs.ext4", "-q", "-F", "-L", "pelroot", first.partition(1)}),
            "");
  ASSERT_EQ(run({"mkfs.vfat", "-n", "PELBOOT", second.partition(1)}), "");
  const std::string root = dir / "root";
  ASSERT_EQ(linkLoopRoot(root, {&first, &second}), "");

  std::vector<Disk> disks = probe(root);
  ASSERT_EQ(disks.size(), 2u);
  // The system hands out the loop numbers, so the list order isn't known in advance; disks are
  // looked up by node instead.
  std::map<std::string, Disk> byNode;
  for (const Disk &d : disks)
    byNode[d.node] = d;
  // Checked before the lookups, because operator[] would quietly insert an empty Disk for a
  // missing node.
  ASSERT_EQ(byNode.count(first.node()), 1u);
  ASSERT_EQ(byNode.count(second.node()), 1u);
  const Disk &a = byNode[first.node()];
  EXPECT_EQ(a.dev_path, "/sys/devices/virtual/block/" + a.name);
  EXPECT_EQ(a.total_size, 64u);
  EXPECT_TRUE(a.has_label);
  EXPECT_FALSE(a.has_fs);
  // 64 less the partitions' 16 + 24 gives at most 24 free; the next line allows down to 22.
  EXPECT_LE(a.free_space, 64u - 40u);
  EXPECT_GE(a.free_space, 64u - 40u - 2u);  // GPT keeps a little for itself
  const Disk &b = byNode[second.node()];
  EXPECT_EQ(b.total_size, 32u);
  // Under the DOS label the figure is exact: 32 - 8, with no allowance for the label itself.
  EXPECT_EQ(b.free_space, 24u);

  // Set only now that probe() has returned, and kept to the end for the partitions of both disks.
  RootedAt at(root);
  const std::vector<Partition> parts = a.partitions();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].node, first.partition(1));
  EXPECT_EQ(parts[0].size, 16u);
  EXPECT_EQ(parts[0].fs_type, "ext4");
  EXPECT_EQ(parts[0].label, "pelroot");
  EXPECT_EQ(parts[1].node, first.partition(2));
  EXPECT_EQ(parts[1].size, 24u);
  const std::vector<Partition> bParts = b.partitions();
  ASSERT_EQ(bParts.size(), 1u);
  EXPECT_EQ(bParts[0].fs_type, "vfat");
  EXPECT_EQ(bParts[0].label, "PELBOOT");
}

}  // namespace
