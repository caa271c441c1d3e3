/*
 * Holds the state that a header takes from its layout and uses it in two later steps: SetAttribute
 * stores the match flag, the divider skin and the right-divider flag, CreateItems reads the match
 * flag to decide whether to record layout widths, and Draw paints dividers from the skin. The
 * attributes must therefore be set before CreateItems runs, or no widths are recorded. Widths_ is
 * only ever appended to.
 */
#include "ui/header_columns.h"

#include <algorithm>

#include "platform/kit/strconv.h"
#include "ui/control_attr.h"

namespace pressa::ui {

bool HeaderColumns::SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value) {
    // Only a value that parses to exactly 1 counts as matching (see MatchParent); "2" or "true"
    // leave it off.
    if (name == L"matchparent") matchParent_ = ParseAttrInt(value);
    else if (name == L"dividerskin") skin_ = SOUI::GETSKIN(value);
    else if (name == L"dividerright") dividerRight_ = ParseAttrBool(value);
    else return false;
    return true;
}

void HeaderColumns::CreateItems(SOUI::SHeaderCtrl* header, pugi::xml_node itemsNode, SOUI::SLayoutSize::Unit unit,
                                std::vector<int>* weights) {
    // The choice is made once, so every item of this call is either recorded or not.
    bool record = MatchParent();
    for (pugi::xml_node it = itemsNode.child("item"); it; it = it.next_sibling("item")) {
        int width = ParseAttrInt(SOUI::S_CA2W(it.attribute("width").as_string("50")));
        header->InsertItem(-1, SOUI::SHeaderCtrl::ItemTextOf(it), SOUI::SLayoutSize(static_cast<float>(width), unit),
                           static_cast<SOUI::SHDSORTFLAG>(it.attribute("sortFlag").as_uint(0)),
                           static_cast<LPARAM>(it.attribute("userData").as_ullong(0)));
        // Items are inserted in every case; only the recording is skipped.
        if (!record) continue;
        widths_.push_back(width);
        // Weights stay index-aligned with widths_, one entry per recorded item.
        if (weights) weights->push_back(ParseAttrInt(SOUI::S_CA2W(it.attribute("weight").as_string("0"))));
    }
    if (record) header->SetFixWidth(TRUE);
}

SOUI::CRect HeaderColumns::Draw(SOUI::IRenderTarget* rt, const SOUI::CRect& rcItem, int order, int count,
                                DWORD state) const {
    SOUI::CRect rc = rcItem;
    if (!skin_ || rc.Width() <= 0) return rc;
    // The state is clamped to the skin's last state: a two-state skin asked for state 2 draws
    // state 1. A skin that reports 0 states is treated as having 1, so it draws state 0.
    DWORD st = skin_->IgnoreState() ? 0 : std::min<DWORD>(state, std::max(1, skin_->GetStates()) - 1);
    // The left divider is one pixel wide and goes on every item after the first in display order.
    // The item keeps the rest of the rectangle.
    if (order > 0) {
        skin_->Draw(rt, SOUI::CRect(rc.left, rc.top, rc.left + 1, rc.bottom), st);
        rc.left += 1;
    }
    // The width is checked again because the left divider may already have taken all of a
    // one-pixel item.
    if (dividerRight_ && order == count - 1 && rc.Width() > 0) {
        skin_->Draw(rt, SOUI::CRect(rc.right - 1, rc.top, rc.right, rc.bottom), st);
        rc.right -= 1;
    }
    return rc;
}

}  // namespace pressa::ui
