// The per-user named lock and shared memory: what one holder keeps from another, and what
// another local user could plant.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os/os_named_mutex.h"
#include "platform/os/os_shared_memory.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pressa::os::NamedMutex;
using pressa::os::SharedMemory;

// The process id suffix keeps separate test runs from meeting in the shared-memory namespace,
// which is system-wide for shm_open names.
std::string UniqueName(const char* stem) { return std::string(stem) + "-" + std::to_string(getpid()); }

// Makes a subfolder owned by this user with mode 0700. chmod sets that mode explicitly, so the
// result does not depend on the umask create_directories applied.
fs::path PrivateFolder(const pressa::test::TempDir& tmp) {
    fs::path f = tmp / "run";
    fs::create_directories(f);
    chmod(f.c_str(), 0700);
    return f;
}

TEST(NamedMutex, OneHolderAtATimeAndFreeAfterRelease) {
    pressa::test::TempDir tmp("pressa-lock");
    fs::path folder = PrivateFolder(tmp);
    NamedMutex a, b;
    EXPECT_EQ(a.TryAcquire(folder, "MUTEX_Pressa"), NamedMutex::Result::Acquired);
    // b asks for the name while a holds it in this same process, so the lock must exclude holders
    // within one process too, and a refused attempt leaves b holding nothing.
    EXPECT_EQ(b.TryAcquire(folder, "MUTEX_Pressa"), NamedMutex::Result::HeldElsewhere);
    EXPECT_FALSE(b.IsHeld());
    a.Release();
    EXPECT_EQ(b.TryAcquire(folder, "MUTEX_Pressa"), NamedMutex::Result::Acquired);
    // Names are independent locks: a can take "other" while b holds "MUTEX_Pressa".
    EXPECT_EQ(a.TryAcquire(folder, "other"), NamedMutex::Result::Acquired);
}

TEST(NamedMutex, RefusesFoldersAndFilesOthersCouldPlant) {
    pressa::test::TempDir tmp("pressa-lock");
    fs::path open = tmp / "shared";
    fs::create_directories(open);
    // With 0777 any local user may write into the folder, so TryAcquire answers Failed rather than
    // HeldElsewhere.
    chmod(open.c_str(), 0777);
    NamedMutex m;
    EXPECT_EQ(m.TryAcquire(open, "MUTEX_Pressa"), NamedMutex::Result::Failed);

    fs::path folder = PrivateFolder(tmp);
    fs::path target = tmp.write("target", "");
    // A symlink sits at exactly the lock file name FileNameFor gives. Acquiring must fail even
    // though its target is an ordinary empty file.
    fs::create_symlink(target, folder / NamedMutex::FileNameFor("MUTEX_Pressa"));
    EXPECT_EQ(m.TryAcquire(folder, "MUTEX_Pressa"), NamedMutex::Result::Failed);
    EXPECT_EQ(m.TryAcquire(folder, ""), NamedMutex::Result::Failed);
}

TEST(NamedMutex, NamesBecomePlainFileNames) {
    // Slashes become underscores and a leading dot gets an underscore before it, then ".lock" is
    // added. So "../x/y" becomes "_.._x_y.lock", one plain name inside the folder that does not
    // begin with a dot.
    EXPECT_EQ(NamedMutex::FileNameFor("MUTEX_Pressa"), "MUTEX_Pressa.lock");
    EXPECT_EQ(NamedMutex::FileNameFor("../x/y"), "_.._x_y.lock");
    EXPECT_EQ(NamedMutex::FileNameFor(".hidden"), "_.hidden.lock");
}

TEST(SharedMemory, CreatorAndReaderShareTheBlock) {
    const std::string name = UniqueName("PressaTestBlock");
    SharedMemory creator, reader;
    // Before Create nothing exists under the name, so Open fails rather than making a block.
    EXPECT_FALSE(reader.Open(name, 4));
    ASSERT_TRUE(creator.Create(name, 4));
    int32_t port = 43210;
    // The int32 written through the creator's mapping is read back through the reader's own
    // mapping, showing both map the same memory.
    std::memcpy(creator.Data(), &port, 4);
    ASSERT_TRUE(reader.Open(name, 4));
    int32_t seen = 0;
    std::memcpy(&seen, reader.Data(), 4);
    EXPECT_EQ(seen, port);

    struct stat st {};
    // Opens the block by its system name directly to check its mode is exactly 0600 and its owner
    // the effective user.
    int fd = shm_open(SharedMemory::SystemNameFor(name).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    fstat(fd, &st);
    close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());

    creator.Close();  // the creator's block goes away
    SharedMemory late;
    EXPECT_FALSE(late.Open(name, 4));
}

TEST(SharedMemory, ABlockOthersCanOpenIsNotTrusted) {
    const std::string name = UniqueName("PressaTestWide");
    const std::string sys = SharedMemory::SystemNameFor(name);
    int fd = shm_open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // The block belongs to this user but is widened to 0666, so Open refuses it.
    fchmod(fd, 0666);
    ASSERT_EQ(ftruncate(fd, 4), 0);
    close(fd);

    SharedMemory reader;
    EXPECT_FALSE(reader.Open(name, 4));
    // The creator replaces it with a private one of its own.
    SharedMemory creator;
    // After Create replaces the widened block, the same reader's Open succeeds.
    ASSERT_TRUE(creator.Create(name, 4));
    EXPECT_TRUE(reader.Open(name, 4));
}

TEST(SharedMemory, ABlockOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a block owned by another user";
    const std::string name = UniqueName("PressaTestForeign");
    const std::string sys = SharedMemory::SystemNameFor(name);
    int fd = shm_open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4), 0);
    // The block is moved to another owner. Both Create and Open refuse it, so it is unlinked here
    // by hand.
    ASSERT_EQ(fchown(fd, 4242, 4242), 0);
    close(fd);
    SharedMemory creator, reader;
    EXPECT_FALSE(creator.Create(name, 4));
    EXPECT_FALSE(reader.Open(name, 4));
    shm_unlink(sys.c_str());
}

TEST(SharedMemory, SizeAndNameMustBeGiven) {
    SharedMemory m;
    // An empty name and a zero size each fail, and m stays closed.
    EXPECT_FALSE(m.Create("", 4));
    EXPECT_FALSE(m.Create(UniqueName("PressaTestZero"), 0));
    EXPECT_FALSE(m.IsOpen());
}

}  // namespace
