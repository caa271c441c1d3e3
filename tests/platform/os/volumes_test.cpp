// The mount table and drive kinds, free space of paths that do not exist yet, and the
// system's name from os-release.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <filesystem>
#include <string>

#include "platform/os/os_free_space.h"
#include "platform/os/os_mounts.h"
#include "platform/os/os_release.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pressa::os::DriveKind;
using pressa::os::MountEntry;

TEST(Mounts, ReadsTheTableWithEscapedPaths) {
    pressa::test::TempDir tmp("pressa-mounts");
    fs::path table = tmp.write("mounts",
                               "/dev/sda1 / ext4 rw,relatime 0 0\n"
                               "proc /proc proc rw 0 0\n"
                               "/dev/sdb1 /mnt/my\\040disk vfat rw 0 0\n"
                               "garbage\n");
    // The malformed "garbage" line is skipped, leaving three entries, and the octal escape \040
    // decodes to a space. A missing table gives an empty list.
    auto mounts = pressa::os::ReadMounts(table.string());
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[2].mountPoint, "/mnt/my disk");
    EXPECT_EQ(mounts[2].fsType, "vfat");
    EXPECT_TRUE(pressa::os::ReadMounts((tmp / "missing").string()).empty());
}

TEST(Mounts, DriveKinds) {
    pressa::test::TempDir tmp("pressa-sysblock");
    // Writes a small sysfs-style block tree whose "removable" flags ClassifyMount reads. sda1 and
    // nvme0n1p2 must resolve to their disks, sda and nvme0n1.
    tmp.write("block/sdb/removable", "1\n");
    tmp.write("block/sda/removable", "0\n");
    tmp.write("block/nvme0n1/removable", "0\n");
    const std::string sys = (tmp / "block").string();
    struct Case {
        MountEntry m;
        bool drive;
        DriveKind kind;
    };
    // sdc has no flag file here, yet is still expected Removable. Network types give Remote,
    // iso9660 CdRom, tmpfs RamDisk. proc, overlay and cgroup2 are not drives, so their kind is not
    // checked.
    const Case cases[] = {
        {{"/dev/sda1", "/", "ext4"}, true, DriveKind::Fixed},
        {{"/dev/nvme0n1p2", "/home", "btrfs"}, true, DriveKind::Fixed},
        {{"/dev/sdb1", "/mnt/stick", "vfat"}, true, DriveKind::Removable},
        {{"/dev/sdc1", "/media/user/CARD", "exfat"}, true, DriveKind::Removable},
        {{"server:/export", "/net", "nfs4"}, true, DriveKind::Remote},
        {{"//nas/share", "/mnt/nas", "cifs"}, true, DriveKind::Remote},
        {{"/dev/sr0", "/media/cd", "iso9660"}, true, DriveKind::CdRom},
        {{"tmpfs", "/tmp", "tmpfs"}, true, DriveKind::RamDisk},
        {{"proc", "/proc", "proc"}, false, DriveKind::Unknown},
        {{"overlay", "/", "overlay"}, false, DriveKind::Unknown},
        {{"cgroup2", "/sys/fs/cgroup", "cgroup2"}, false, DriveKind::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m.device + " " + c.m.mountPoint);
        // kind starts as Unknown so the value is defined even for entries that are not drives.
        DriveKind kind = DriveKind::Unknown;
        EXPECT_EQ(pressa::os::ClassifyMount(c.m, &kind, sys), c.drive);
        if (c.drive) {
            EXPECT_EQ(kind, c.kind);
        }
    }
}

TEST(Mounts, MountPointOfAPath) {
    std::vector<MountEntry> mounts{{"a", "/", "ext4"}, {"b", "/home", "ext4"}, {"c", "/home/user/data", "xfs"}};
    // The longest mount point that is a whole-component prefix wins. "/homer" gets only "/"
    // because "/home" is not followed by a slash there. A relative path gets an empty string.
    EXPECT_EQ(pressa::os::MountPointOf(mounts, "/home/user/x"), "/home");
    EXPECT_EQ(pressa::os::MountPointOf(mounts, "/home/user/data/y"), "/home/user/data");
    EXPECT_EQ(pressa::os::MountPointOf(mounts, "/homer"), "/");
    EXPECT_EQ(pressa::os::MountPointOf(mounts, "relative"), "");
}

TEST(FreeSpace, MissingPathsAskTheirNearestExistingFolder) {
    pressa::test::TempDir tmp("pressa-free");
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(tmp.str().c_str(), &vfs), 0);
    // Blocks available to unprivileged users times the fragment size, e.g. 1,000,000 × 4096 =
    // 4,096,000,000 bytes.
    uint64_t expected = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    // None of "not/yet/there" exists, so the answer must come from the nearest existing folder,
    // the temporary folder, on the same file system as the statvfs above.
    uint64_t deep = pressa::os::FreeBytesAvailable((tmp / "not" / "yet" / "there").string());
    // Another writer may change the figure between the two reads; both must be real answers.
    EXPECT_GT(deep, 0u);
    // A 64 MiB tolerance absorbs other writers changing the free space between the two readings.
    EXPECT_NEAR(static_cast<double>(deep), static_cast<double>(expected), 64.0 * 1024 * 1024);
    // Relative and empty paths have no folder to ask and answer 0.
    EXPECT_EQ(pressa::os::FreeBytesAvailable("relative/path"), 0u);
    EXPECT_EQ(pressa::os::FreeBytesAvailable(""), 0u);
}

TEST(OsRelease, PrettyNameElseNameElseUnknown) {
    pressa::test::TempDir tmp("pressa-osrel");
    std::string pretty =
        tmp.write("pretty", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    std::string name = tmp.write("name", "ID=x\nNAME='Some \\\"OS'\n");
    std::string none = tmp.write("none", "ID=x\n");
    std::string missing = (tmp / "missing").string();
    // Files are tried in order and a missing one is skipped. PRETTY_NAME wins over NAME. Inside
    // single quotes the backslash and the quote after it are kept as written. With neither key, or
    // no readable file, the answer is "unknown".
    EXPECT_EQ(pressa::os::OsReleaseName({missing.c_str(), pretty.c_str()}), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(pressa::os::OsReleaseName({name.c_str()}), "Some \\\"OS");
    EXPECT_EQ(pressa::os::OsReleaseName({none.c_str()}), "unknown");
    EXPECT_EQ(pressa::os::OsReleaseName({missing.c_str()}), "unknown");
}

}  // namespace
