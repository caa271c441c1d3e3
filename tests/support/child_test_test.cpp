/*
 * Checks ChildTest through pairs of tests: each parent test starts its child-side test in a new
 * process, and that child test skips itself unless RunningAsChildTest holds. Parent and child
 * share a temporary folder whose path goes to the child in CHILD_TEST_FOLDER. One pair kills a
 * child that would otherwise never end; the other has the child mount a small tmpfs and a
 * read-only bind mount in its own namespace and checks that nothing written there reaches the
 * parent's view.
 */
#include "tests/support/child_test.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pressa::test::ChildTest;
using pressa::test::RunningAsChildTest;
using pressa::test::TempDir;

namespace {

std::string Shared() {
    // Empty when the variable is absent, as it is in a process not started by a parent test.
    const char* v = std::getenv("CHILD_TEST_FOLDER");
    return v ? v : "";
}

// Writes until the disk is full, and tells the errno it met.
int FillFolder(const std::string& folder) {
    // On the read-only bind the open itself fails, so EROFS comes back from here.
    int fd = ::open((folder + "/fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return errno;
    std::string block(65536, 'x');
    int err = 0;
    // At most 64 blocks of 64 KiB, 4 MiB in all, well past the 256 KiB tmpfs, so a write meets
    // ENOSPC before the loop ends; a full close error is kept only if no write failed.
    for (int i = 0; i < 64 && err == 0; ++i)
        if (::write(fd, block.data(), block.size()) < 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

TEST(ChildTestChild, WorksUntilKilled) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of ChildTestParent.KillsTheChildMidWork";
    // The file tells the parent the child is running; the pause loop never ends on its own, so
    // only the parent's SIGKILL stops it.
    std::ofstream(Shared() + "/started") << "yes";
    for (;;) ::pause();
}

TEST(ChildTestChild, MountsOnlyForItself) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of ChildTestParent.MountsStayInTheChild";
    const std::string small = Shared() + "/small", ro = Shared() + "/ro";
    // 256 * 1024 is 262144 bytes.
    ASSERT_EQ(pressa::test::MountSmallTmpfs(small, 256 * 1024), 0);
    ASSERT_EQ(pressa::test::MakeFolderReadOnly(ro), 0);
    EXPECT_EQ(FillFolder(small), ENOSPC);
    EXPECT_EQ(FillFolder(ro), EROFS);
}

TEST(ChildTestParent, KillsTheChildMidWork) {
    TempDir dir;
    ChildTest child;
    ASSERT_EQ(child.Start("ChildTestChild.WorksUntilKilled", {"CHILD_TEST_FOLDER=" + dir.str()}), 0);
    // The wait ends once the child has created "started", or after 60 s; only then is it known to
    // be mid-work.
    ASSERT_TRUE(child.WaitUntil([&] { return fs::exists(dir / "started"); }, 60s));
    EXPECT_TRUE(child.Running());
    child.Kill();
    EXPECT_FALSE(child.Running());
}

TEST(ChildTestParent, MountsStayInTheChild) {
    TempDir dir;
    // Mount points must already exist; the parent creates them so that afterwards it can see them
    // empty.
    fs::create_directory(dir / "small");
    fs::create_directory(dir / "ro");
    ChildTest child;
    ASSERT_EQ(child.Start("ChildTestChild.MountsOnlyForItself", {"CHILD_TEST_FOLDER=" + dir.str()},
                          {.ownMountNamespace = true}),
              0);
    // 0 only when the child's own test passed; a child still running after 120 s is killed and
    // gives -1.
    EXPECT_EQ(child.Wait(120s), 0);
    // What the child wrote into its own mounts is gone with them.
    EXPECT_TRUE(fs::is_empty(dir / "small"));
    EXPECT_TRUE(fs::is_empty(dir / "ro"));
}

}  // namespace
