/*
 * A check box that draws its box from the background skin or, without one, as a plain square, then
 * its text to the right after a gap. A click or the space key goes through OnClicked, which
 * toggles the check and fires a command; subclasses can override it. Sizing and painting both use
 * BoxSize and GetBoxRect, so the measured box and the drawn box match.
 */
#include "platform/kit/check_box.h"

#include <algorithm>

namespace SOUI {

SCheckBox::SCheckBox() {
    focusable_ = true;
    style_.cursor = L"hand";
}

HRESULT SCheckBox::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    // Names are compared in lower case; unknown ones go to SWindow with their original spelling.
    SStringW name = nameIn.Lowered();
    if (name == L"focusskin") {
        focusSkin_ = GETSKIN(value);
        return S_OK;
    }
    if (name == L"gap") {
        gap_ = SLayoutSize::fromString(value);
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

CSize SCheckBox::BoxSize() const {
    if (bkgndSkin_) {
        CSize s = bkgndSkin_->GetSkinSize();
        return CSize(s.cx * scale_ / 100, s.cy * scale_ / 100);
    }
    // Without a skin the box is 13 px at scale 100; at scale 150 it is 13*150/100 = 19.
    int n = 13 * scale_ / 100;
    return CSize(n, n);
}

CRect SCheckBox::GetBoxRect() const {
    CRect rc = GetChildrenLayoutRect();
    CSize b = BoxSize();
    // The box is centred vertically: a 30-high area and a 13-high box give top = rc.top + 8, since
    // (30-13)/2 is 8 in integer division.
    int top = rc.top + (rc.Height() - b.cy) / 2;
    return CRect(rc.left, top, rc.left + b.cx, top + b.cy);
}

CSize SCheckBox::GetDesiredSize(int nParentWid, int nParentHei) {
    CRect pad = style_.GetPadding(scale_), mg = style_.GetMargin(scale_);
    CSize box = BoxSize();
    CSize text = text_.empty() ? CSize() : MeasureText(text_);
    // The gap counts only when there is text, so a bare box is just the box plus padding and
    // margin.
    int gap = text_.empty() ? 0 : gap_.toPixelSize(scale_);
    return CSize(box.cx + gap + text.cx + pad.left + pad.right + mg.left + mg.right,
                 std::max(box.cy, text.cy) + pad.top + pad.bottom + mg.top + mg.bottom);
}

void SCheckBox::DrawBox(IRenderTarget* rt, const CRect& rc, bool radio) {
    int i = StateIndex();
    if (bkgndSkin_) {
        // An eight-state skin takes the state index, plus 4 when checked; a skin with fewer states
        // uses frame 1 when checked (0 if it has a single frame) and frame 0 when unchecked.
        DWORD st = static_cast<DWORD>(i) + (IsChecked() ? 4 : 0);
        if (bkgndSkin_->GetStates() < 8) st = IsChecked() ? std::min<DWORD>(1, bkgndSkin_->GetStates() - 1) : 0;
        bkgndSkin_->Draw(rt, rc, st);
        return;
    }
    // State index 3, any other nonzero index and 0 each get their own border colour; the mark uses
    // the index-3 colour or the accent.
    COLORREF border = i == 3 ? RGBA(0xBB, 0xBB, 0xBB, 0xFF)
                      : i    ? RGBA(0x01, 0x7F, 0xFF, 0xFF)
                             : RGBA(0x99, 0x99, 0x99, 0xFF);
    COLORREF mark = i == 3 ? RGBA(0xBB, 0xBB, 0xBB, 0xFF) : RGBA(0x01, 0x7F, 0xFF, 0xFF);
    if (radio) {
        rt->FillEllipse(rc, RGBA(255, 255, 255, 255));
        rt->DrawEllipse(rc, border);
        if (IsChecked()) {
            CRect dot = rc;
            dot.DeflateRect(rc.Width() / 4 + 1, rc.Height() / 4 + 1);
            rt->FillEllipse(dot, mark);
        }
    } else {
        rt->FillSolidRect(rc, RGBA(255, 255, 255, 255));
        rt->DrawRectangle(rc, border);
        if (IsChecked()) {
            CRect in = rc;
            // The mark is inset by 3 px scaled: at scale 200 a 26-px box leaves a 14-px square (26
            // - 2*6).
            in.DeflateRect(3 * scale_ / 100 + 0, 3 * scale_ / 100 + 0);
            rt->FillSolidRect(in, mark);
        }
    }
}

void SCheckBox::OnPaint(IRenderTarget* rt) {
    CRect box = GetBoxRect();
    // Only the square form is drawn here; radio is passed as false.
    DrawBox(rt, box, false);
    if (text_.empty()) return;
    CRect rc = GetChildrenLayoutRect();
    rc.left = box.right + gap_.toPixelSize(scale_);
    // Horizontal centring or right alignment is stripped so the text stays next to the box.
    DrawText(rt, text_, rc, (GetTextAlign() & ~(DT_CENTER | DT_RIGHT)) | DT_SINGLELINE | DT_VCENTER);
}

void SCheckBox::OnLButtonUp(UINT, CPoint pt) {
    ReleaseCapture();
    // Only a press that left the pushed state counts; a release outside the window clears that
    // state without toggling.
    if (!(state_ & WndState_PushDown)) return;
    ModifyState(0, WndState_PushDown, TRUE);
    if (rcWindow_.PtInRect(pt)) OnClicked();
}

void SCheckBox::OnKeyDown(UINT nChar, UINT, UINT) {
    if (nChar == VK_SPACE) OnClicked();
    else SetMsgHandled(FALSE);
}

void SCheckBox::OnClicked() {
    SetCheck(!IsChecked());
    FireCommand();
}

}  // namespace SOUI
