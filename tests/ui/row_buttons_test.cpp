// The buttons on list rows: a row panel is drawn again and again, for other rows too; a click
// names the row its button was last drawn for, and reaches its handler once.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kit/window.h"
#include "ui/row_buttons.h"

namespace {

SOUI::SAutoRefPtr<SOUI::SWindow> NewButton() {
    SOUI::SAutoRefPtr<SOUI::SWindow> button;
    button.Attach(new SOUI::SWindow);
    return button;
}

TEST(RowButtons, AClickNamesTheRowItsButtonWasLastDrawnForOnce) {
    SOUI::SAutoRefPtr<SOUI::SWindow> start = NewButton(), remove = NewButton();
    pressa::ui::CRowButtons buttons;
    std::vector<int> started, removed;
    const auto onStart = [&](int row) {
        started.push_back(row);
        return true;
    };
    const auto onRemove = [&](int row) {
        removed.push_back(row);
        return false;
    };
    // One row panel drawn for rows 0, 3 and 7 in turn.
    for (int row : {0, 3, 3, 7}) {
        buttons.Bind(start, row, onStart);
        buttons.Bind(remove, row, onRemove);
    }
    EXPECT_TRUE(start->FireCommand());
    EXPECT_EQ(started, std::vector<int>{7});
    EXPECT_TRUE(removed.empty());
    EXPECT_FALSE(remove->FireCommand()) << "the handler's answer is the click's";
    EXPECT_EQ(removed, std::vector<int>{7});

    // A button bound again keeps its first handler; only its row changes.
    buttons.Bind(start, 2, [](int) {
        ADD_FAILURE() << "a button is subscribed once";
        return false;
    });
    start->FireCommand();
    EXPECT_EQ(started, (std::vector<int>{7, 2}));

    // A row without the button.
    buttons.Bind(nullptr, 1, onStart);
    EXPECT_EQ(started.size(), 2u);
}

}  // namespace
