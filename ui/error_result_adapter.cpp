/*
 * Feeds the failure-list view from a vector of rows, each either a title or a path. Row heights
 * come from template attributes, with defaults of 34 and 26 dp, and are converted to pixels at the
 * item's scale. getView builds each row panel once from the matching template child and wires its
 * size and hover handlers. On every later call it refreshes the icon, tooltip and fitted text.
 * FitText finds the row again through the panel's item index, so the text follows whichever row a
 * reused panel shows.
 */
#include "ui/error_result_adapter.h"

#include "platform/kit/item_panel.h"
#include "platform/kit/strconv.h"
#include "services/text.h"
#include "ui/window_helpers.h"

using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// A present attribute is parsed as a kit layout size with its own unit; a missing one becomes
// `def` in dp.
SOUI::SLayoutSize HeightAttr(pugi::xml_node node, const char* name, float def) {
    pugi::xml_attribute a = node.attribute(name);
    return a ? SOUI::SLayoutSize::fromString(SOUI::S_CA2W(a.value())) : SOUI::SLayoutSize(def, SOUI::SLayoutSize::dp);
}

}  // namespace

void LVAdapterErrorResultData::InitByTemplate(pugi::xml_node xmlTemplate) {
    titleHeight_ = HeightAttr(xmlTemplate, "titleHeight", 34.f);
    textHeight_ = HeightAttr(xmlTemplate, "textHeight", 26.f);
}

int LVAdapterErrorResultData::getItemViewType(int position, DWORD) {
    // Out-of-range positions answer 0, which is the Title kind.
    if (position < 0 || position >= getCount()) return 0;
    return static_cast<int>(rows_[static_cast<size_t>(position)].kind);
}

SIZE LVAdapterErrorResultData::getViewDesiredSize(int position, SWindow* pItem, int, int) {
    // Without an item the height is converted at scale 100.
    int scale = pItem ? pItem->GetScale() : 100;
    bool title = getItemViewType(position, 0) == static_cast<int>(RowKind::Title);
    return SIZE{0, (title ? titleHeight_ : textHeight_).toPixelSize(scale)};
}

void LVAdapterErrorResultData::getView(int position, SWindow* pItem, pugi::xml_node xmlTemplate) {
    if (position < 0 || position >= getCount()) return;
    const Row& row = rows_[static_cast<size_t>(position)];
    bool title = row.kind == RowKind::Title;
    // Panels are reused, so children and subscriptions are created only once per panel.
    if (pItem->GetChildrenCount() == 0) {
        pItem->InitFromXml(xmlTemplate.child(title ? "itemtitle" : "itemtext"));
        SWindow* text = pItem->FindChildByName(title ? L"text_header" : L"edit_txt");
        if (!text) return;
        // The text is fitted again whenever its width changes (a new panel is filled before
        // it is placed).
        text->GetEventSet()->subscribeEvent(SOUI::EVT_SWND_SIZE, [this](SOUI::EventArgs* e) {
            FitText(e->sender);
            return false;
        });
        if (!title)
            text->GetEventSet()->subscribeEvent(SOUI::EVT_SWND_STATECHANGED, [](SOUI::EventArgs* e) {
                auto* evt = static_cast<SOUI::EventSwndStateChanged*>(e);
                // Only a state exactly equal to WndState_Hover gets the hover class; any other
                // state, including hover combined with other bits, gets the normal one.
                e->sender->SetAttribute(L"class", evt->dwNewState == SOUI::WndState_Hover
                                                      ? L"dlg_error_list_itemedit2"
                                                      : L"dlg_error_list_itemedit1");
                return false;
            });
    }
    // Chosen on every call, so a SetExportIcons change also reaches reused panels.
    if (title)
        if (SWindow* img = pItem->FindChildByName(L"img_header"))
            img->SetAttribute(L"class", exportIcons_ ? L"dlg_error_list_itemtitle_img_export"
                                                     : L"dlg_error_list_itemtitle_img_import");
    if (SWindow* text = pItem->FindChildByName(title ? L"text_header" : L"edit_txt")) {
        text->SetToolTipText(PathForDisplay(row.text));
        FitText(text);
    }
}

void LVAdapterErrorResultData::FitText(SWindow* textWnd) {
    SOUI::SItemPanel* panel = SOUI::SItemPanel::FromWindow(textWnd);
    if (!panel) return;
    // The row is read from the panel's current index instead of being captured, because the panel
    // may now show another row.
    int position = static_cast<int>(panel->GetItemIndex());
    if (position < 0 || position >= getCount()) return;
    // Rows name files: a name that is not UTF-8 shows lossily.
    const std::wstring full = PathForDisplay(rows_[static_cast<size_t>(position)].text);
    // Before the first layout the element has no width: it shows the whole text until then.
    SStringW shown = textWnd->GetChildrenLayoutRect().Width() > 0 ? EllipsizeWindowText(full, textWnd) : SStringW(full);
    // Text is set only when it differs, so repeated size events with an unchanged width do not
    // rewrite it.
    if (shown != textWnd->GetWindowText(TRUE)) textWnd->SetWindowText(shown);
}
