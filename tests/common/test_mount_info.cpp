// Which file system holds the registry decides whether its per-fix saves
// may skip the flush: a copy renamed in unflushed must never come back empty.
#include "common/MountInfo.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

const char kMounts[] = "proc /proc proc rw,relatime 0 0\n"
                       "/dev/vda / ext4 rw,relatime,discard 0 0\n"
                       "tmpfs /dev/shm tmpfs rw,relatime,size=24683612k 0 0\n"
                       "/dev/sdb1 /media/usb vfat rw,relatime,fmask=0022 0 0\n"
                       "/dev/sdc1 /data xfs rw,relatime 0 0\n"
                       "/dev/sdd1 /data/unit ext4 rw,noauto_da_alloc 0 0\n"
                       "/dev/sde1 /mnt/field\\040cards ext4 rw 0 0\n"
                       "tmpfs /mnt/over tmpfs rw 0 0\n"
                       "/dev/sdf1 /mnt/over ext4 rw 0 0\n";

TEST(MountInfo, TheMountHoldingAPathDecidesWhetherARenameWritesDataFirst)
{
    const struct {
        const char* path;
        const char* point;
        bool dataFirst;
    } cases[] = {
        {"/opt/unit/_base", "/", true},                  // ext4 by default
        {"/dev/shm/unit/_base", "/dev/shm", true},       // memory
        {"/media/usb/_base", "/media/usb", false},       // FAT keeps no such order
        {"/data/_base", "/data", false},                 // nor does XFS
        {"/data/unit/_base", "/data/unit", false},       // ext4 with the rule turned off
        {"/data/unitx/_base", "/data", false},           // a longer name is not a sub-folder
        {"/mnt/field cards/_base", "/mnt/field cards", true}, // blanks come escaped
        {"/mnt/over/_base", "/mnt/over", true},          // the last mount over a point counts
        {"/data", "/data", false},
    };
    for (const auto& c : cases) {
        const std::optional<MountEntry> m = mountHolding(c.path, kMounts);
        ASSERT_TRUE(m.has_value()) << c.path;
        EXPECT_EQ(m->point, QByteArray(c.point)) << c.path;
        EXPECT_EQ(renameWritesDataFirst(*m), c.dataFirst) << c.path;
    }
    EXPECT_FALSE(mountHolding("/anything", "garbage\n\n").has_value());
}

TEST(MountInfo, ThisMachinesTableIsRead)
{
    // Whatever this machine mounts, memory is memory.
    EXPECT_TRUE(renameWritesDataFirstFor(QStringLiteral("/dev/shm/base.ini")));
    EXPECT_FALSE(renameWritesDataFirstFor(QStringLiteral("/no/such/folder/base.ini")));
}

} // namespace
