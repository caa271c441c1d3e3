#pragma once
// What the program's two header controls share: their columns as the layout gives them
// (recorded when the columns follow the header's width, "matchParent", which also locks them
// against resizing by the user) and column dividers drawn from a skin (left of every column
// but the first, and with "dividerRight" after the last).
#include <vector>

#include "platform/kit/header.h"

namespace pressa::ui {

class HeaderColumns {
public:
    // Takes "matchparent", "dividerskin" and "dividerright" (names in lower case); answers
    // whether the name was one of them.
    bool SetAttribute(const SOUI::SStringW& lowerName, const SOUI::SStringW& value);
    // Inserts the layout's <item> elements into the header with their widths in `unit`
    // ("width", default 50). While matching, records the widths and, when `weights` is
    // given, the "weight" attributes (default 0), and locks the widths.
    void CreateItems(SOUI::SHeaderCtrl* header, pugi::xml_node itemsNode, SOUI::SLayoutSize::Unit unit,
                     std::vector<int>* weights);
    // Draws the dividers of an item at display position `order` of `count`, in skin state
    // `state`, and answers the rectangle that is left for the item itself.
    SOUI::CRect Draw(SOUI::IRenderTarget* rt, const SOUI::CRect& rc, int order, int count, DWORD state) const;

    bool MatchParent() const { return matchParent_ == 1; }
    // The layout widths of the items made from the layout while matching.
    const std::vector<int>& Widths() const { return widths_; }

private:
    int matchParent_ = 0;
    bool dividerRight_ = false;
    SOUI::SAutoRefPtr<SOUI::ISkinObj> skin_;
    std::vector<int> widths_;
};

}  // namespace pressa::ui
