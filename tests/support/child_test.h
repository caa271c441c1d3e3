#pragma once
// Runs one test of this test program again in a child process: a test that must be killed
// mid-work, or that needs a mount namespace of its own (a small tmpfs for a full disk, a
// read-only bind mount), runs there while its parent watches.
//
//     TEST(Kill, Image) {
//         ChildTest child;
//         ASSERT_EQ(child.Start("KillChild.Image", {"PRESSA_CHILD_DATA_DIR=" + data}), 0);
//         ASSERT_TRUE(child.WaitUntil([&] { return TempFileHasGrown(out); }, 120s));
//         child.Kill();
//     }
//     TEST(KillChild, Image) {
//         if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of Kill.Image";
//         ...
//     }
//
// The child is this program under its own test main, which gives it a data folder of its
// own: hand a data folder over in another variable and set PRESSA_DATA_DIR from it there.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/child_process.h"

namespace pressa::test {

struct ChildTestOptions {
    // The child runs in a mount namespace of its own (through unshare(1)), so that what it
    // mounts is seen by it alone.
    bool ownMountNamespace = false;
};

class ChildTest {
public:
    // Starts this program running only the test `testName` ("Suite.Name"), with `settings`
    // ("NAME=value") in its environment. 0, or the errno of the start.
    int Start(const std::string& testName, const std::vector<std::string>& settings,
              const ChildTestOptions& options = {});
    // Checks `condition` every few milliseconds until it holds, the child has ended or the
    // limit has passed; answers the condition's last value.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
    // SIGKILL, and the child reaped.
    void Kill();
    // Waits up to `limit` for the end; its exit code (128 + signal), or -1 when it is still
    // running (it is killed then).
    int Wait(std::chrono::milliseconds limit);
    bool Running();

private:
    pressa::os::ChildProcess child_;
};

// True in a process started by ChildTest.
bool RunningAsChildTest();

// In a child with its own mount namespace: a tmpfs of `bytes` mounted on the folder.
// 0 or the errno.
int MountSmallTmpfs(const std::string& folder, unsigned long long bytes);
// In a child with its own mount namespace: the folder bound onto itself and made read-only.
// 0 or the errno.
int MakeFolderReadOnly(const std::string& folder);

}  // namespace pressa::test
