#pragma once
// SCtrlHeaderCtrl ("ctrlheader"): the header of every module page's file list. With
// matchParent="1" its columns share the list's width by their "weight" attribute: columns
// without weight keep their layout width, and the free width (positive or negative) is
// split among the weighted ones, the first weighted column taking the rounding remainder
// (with weightEx="1" it never shrinks below its layout width). Such columns cannot be resized
// by the user. Column dividers come from "dividerSkin" ("dividerRight" adds one after the
// last column). Item widths are in the default layout unit.
#include <vector>

#include "platform/kit/header.h"
#include "ui/header_columns.h"

class SCtrlHeaderCtrl : public SOUI::SHeaderCtrl {
    SOUI_CLASS_NAME(SCtrlHeaderCtrl, SOUI::SHeaderCtrl, L"ctrlheader")
public:
    HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value, BOOL bLoading = FALSE) override;
    // Sets the first column's title (the item argument is not used); false without items.
    bool SetItemText(int iItem, const SOUI::SStringW& text);
    SOUI::SStringW GetCursorAt(SOUI::CPoint pt) const override { return SWindow::GetCursorAt(pt); }

protected:
    BOOL CreateItems(pugi::xml_node itemsNode) override;
    void DrawItem(SOUI::IRenderTarget* rt, const SOUI::CRect& rc, int iItem) override;
    void OnSize(UINT nType, SOUI::CSize size) override;
    void OnScaleChanged(int scale) override;
    void MatchWidths();

    pressa::ui::HeaderColumns columns_;
    std::vector<int> weights_;  // weights of the items made from the layout, while matching
    bool weightEx_ = false;
    bool matching_ = false;
};
