#pragma once
// A GIF or video controller as its page holds it, with the interface thread played by the
// test: its message sink, the output-folder prompts and one drive in a test folder.
#include <vector>

#include <gtest/gtest.h>

#include "modules/mission/info_item.h"
#include "services/app_messages.h"
#include "tests/modules/mission/mission_test_support.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {

template <class Controller>
struct ControllerHarness {
    // Runs the records as one list and takes each file's message, in order, and the end's.
    void RunList(const std::vector<CPInfoItem*>& list) {
        ASSERT_TRUE(controller.StartList(list));
        for (CPInfoItem* item : list) {
            const SinkMessage m = messages.Next();
            EXPECT_EQ(m.msg, WM_MISSION_FINISHED);
            EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(item));
        }
        messages.ExpectEnd();
    }

    FakeMessageSink sink;
    MissionMessages messages{sink};
    Prompts prompts;
    TempDir drive{"pressa-hostile-drive"};
    Volumes volumes{drive.path()};
    Controller controller{&sink, &prompts, volumes};
};

}  // namespace pressa::test
