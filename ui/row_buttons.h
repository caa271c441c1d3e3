#pragma once
// The buttons on the rows of a file list (start, open folder, remove). A list draws its rows
// again and again and reuses a row's controls for other rows: each button keeps the row it
// stands in and is subscribed to its click handler once. Interface thread only.
#include <functional>
#include <set>

#include "platform/kit/types.h"

namespace SOUI {
class SWindow;
}  // namespace SOUI

namespace pressa::ui {

class CRowButtons {
public:
    // Gets the row the button stood in when it was clicked (-1 when the click names no button)
    // and answers whether the click was handled.
    using ClickHandler = std::function<bool(int row)>;

    // Marks `button` as standing in `row`; the first time the button is bound, its clicks go to
    // `onClick`. A missing button does nothing.
    void Bind(SOUI::SWindow* button, int row, const ClickHandler& onClick);

private:
    std::set<SOUI::SWND> subscribed_;
};

}  // namespace pressa::ui
