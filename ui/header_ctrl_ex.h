#pragma once
// SHeaderCtrlEx ("header2"): a header whose columns, with matchParent="1", share the header's
// width in proportion to their layout widths (the first column with a width takes the
// rounding remainder) and cannot be resized by the user. Column dividers come from
// "dividerSkin" ("dividerRight" adds one after the last column). Item widths are pixels.
#include <vector>

#include "platform/kit/header.h"
#include "ui/header_columns.h"

class SHeaderCtrlEx : public SOUI::SHeaderCtrl {
    SOUI_CLASS_NAME(SHeaderCtrlEx, SOUI::SHeaderCtrl, L"header2")
public:
    HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value, BOOL bLoading = FALSE) override;
    SOUI::SStringW GetCursorAt(SOUI::CPoint pt) const override { return SWindow::GetCursorAt(pt); }

protected:
    BOOL CreateItems(pugi::xml_node itemsNode) override;
    void DrawItem(SOUI::IRenderTarget* rt, const SOUI::CRect& rc, int iItem) override;
    void OnSize(UINT nType, SOUI::CSize size) override;
    void MatchWidths();

    pressa::ui::HeaderColumns columns_;
    bool matching_ = false;
};
