// The launcher progress on a private session bus: what docks and task managers are told while
// runs go on, and that it is taken off once every run has ended.
#include "services/taskbar_progress.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/fake_file_manager.h"
#include "tests/support/launcher_signals.h"

namespace {

using pressa::test::FakeFileManagerBus;
using pressa::test::LauncherSignals;
using pressa::test::LauncherUpdate;

// Two progress objects share one launcher entry, which stays shown while either of them has shown
// progress.
TEST(TaskbarProgress, TellsTheLauncherUntilEveryRunHasEnded) {
    FakeFileManagerBus bus(FakeFileManagerBus::FileManager::None);
    ASSERT_TRUE(bus.ok());
    LauncherSignals signals;
    ASSERT_TRUE(signals.ok());

    CTaskbarProgress images;
    CTaskbarProgress videos;
    images.SetWindow(reinterpret_cast<HWND>(0x10));
    // Setting a window alone sends nothing and shows nothing.
    EXPECT_FALSE(CTaskbarProgress::AnyShown());

    struct Step {
        const char* name;
        std::function<long()> act;
        bool anyShown;
        // The count is cumulative, so WaitFor(updates) returns every signal received since the
        // start.
        size_t updates;  // signals sent so far
    } steps[] = {
        {"one run", [&] { return images.SetProgress(25, 100); }, true, 1},
        {"another run", [&] { return videos.SetProgress(1, 2); }, true, 2},
        {"past the end", [&] { return videos.SetProgress(5, 2); }, true, 3},
        {"nothing to do", [&] { return images.SetProgress(0, 0); }, true, 4},
        {"one ends",
         [&] {
             // While videos still shows progress, clearing images sends no signal.
             images.ClearProgress();
             return 0L;
         },
         true, 4},
        {"ended twice",
         [&] {
             // A second clear of the same object changes nothing.
             images.ClearProgress();
             return 0L;
         },
         true, 4},
        {"the last ends",
         [&] {
             // Only the clear that leaves no object shown sends the hiding signal, the fifth one.
             videos.ClearProgress();
             return 0L;
         },
         false, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.act(), 0);
        EXPECT_EQ(CTaskbarProgress::AnyShown(), s.anyShown);
        EXPECT_EQ(signals.WaitFor(s.updates).size(), s.updates);
    }
    const std::vector<LauncherUpdate> updates = signals.WaitFor(5);
    ASSERT_EQ(updates.size(), 5u);
    const struct {
        double progress;
        int visible;
    } expected[] = {{0.25, 1}, {0.5, 1}, {1.0, 1}, {0.0, 1}, {0.0, 0}};
    for (size_t i = 0; i < updates.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(updates[i].appUri, "application://pressa.desktop");
        EXPECT_DOUBLE_EQ(updates[i].progress, expected[i].progress);
        EXPECT_EQ(updates[i].visible, expected[i].visible);
    }
    EXPECT_EQ(images.GetWindow(), reinterpret_cast<HWND>(0x10));
}

}  // namespace
