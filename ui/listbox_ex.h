#pragma once
// SListBoxEx ("listboxEx"): the kit's list box with an image per item of one kind (icon,
// check box or radio button), padding inside each item, a gap between items, clipping to the
// style's round corners, the hovered item's text as tooltip and a desired size from its
// content (the combo box sizes its drop-down by it).
//
// Attributes besides the kit's list box: "imageType" ("icon", "check" or "radio", exactly
// so), "checkSkin", "radioSkin", "itemPadding" (four sizes: left, top, right, bottom) and
// "interval" (the gap between two items).
//
// With hot tracking on (as in a drop-down) an item is picked when the button is released
// over it, also when it is already the selection; otherwise a press selects.
#include "platform/kit/listbox.h"

// The width and height a text takes in a window's font (alignment aside); 0 by 0 for an
// empty text.
SOUI::CSize MeasureWindowText(SOUI::SWindow* window, const SOUI::SStringW& text);

class SListBoxEx : public SOUI::SListBox {
    SOUI_CLASS_NAME(SListBoxEx, SOUI::SListBox, L"listboxEx")
public:
    enum class ImageType { Icon = 0, Check = 1, Radio = 2 };

    HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value, BOOL bLoading = FALSE) override;
    SOUI::CSize GetDesiredSize(int nParentWid, int nParentHei) override;
    bool OnUpdateToolTip(SOUI::CPoint pt, SOUI::SwndToolTipInfo& info) const override;
    void RedrawItem(int nIndex) override;

    ImageType GetImageType() const { return imageType_; }
    // The skin of the image kind (icon skin, check skin or radio skin); null for none.
    SOUI::ISkinObj* GetImageSkin() const;
    // Pixels between two items.
    int GetGap() const { return gap_.toPixelSize(scale_); }
    // Height of all items with their gaps, margins and padding.
    int GetContentHeight() const;
    // The item at a point of the host (not in a gap), -1 for none; and an item's rectangle
    // before its padding.
    int ItemFromPoint(SOUI::CPoint pt) const;
    SOUI::CRect GetItemBox(int nIndex) const;

protected:
    void OnPaint(SOUI::IRenderTarget* rt) override;
    void DrawItem(SOUI::IRenderTarget* rt, SOUI::CRect& rc, int nIndex) override;
    void OnLButtonDown(UINT nFlags, SOUI::CPoint pt) override;
    void OnLButtonUp(UINT nFlags, SOUI::CPoint pt) override;
    void OnMouseMove(UINT nFlags, SOUI::CPoint pt) override;

private:
    SOUI::CRect ItemsArea() const;

    ImageType imageType_ = ImageType::Icon;
    SOUI::SAutoRefPtr<SOUI::ISkinObj> checkSkin_, radioSkin_;
    SOUI::SLayoutSize itemPadding_[4];
    SOUI::SLayoutSize gap_;
};
