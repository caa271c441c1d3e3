/*
 * Implements the image element: attributes choose a skin with a frame or a bitmap, and that choice
 * fixes both the desired size and what is drawn over the content rect. The skin wins when both are
 * set. Changes made outside loading ask for relayout and repaint, so a new natural size takes
 * effect.
 */
#include "platform/kit/image_wnd.h"

#include <algorithm>

#include "platform/kit/app.h"

namespace SOUI {

HRESULT SImageWnd::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    if (name == L"skin") {
        attrs_[name] = value;
        skin_ = GETSKIN(value);
        if (!bLoading) {
            RequestRelayout();
            Invalidate();
        }
        return S_OK;
    }
    if (name == L"src") {
        SApplication* app = SApplication::getSingletonPtr();
        // With no application object the image is cleared and the attribute reports E_INVALIDARG.
        image_ = app ? app->LoadImage(value) : nullptr;
        if (!bLoading) {
            RequestRelayout();
            Invalidate();
        }
        return image_ ? S_OK : E_INVALIDARG;
    }
    if (name == L"iconindex") {
        frame_ = ParseInt(value);
        // A frame change keeps the natural size, so only a repaint is asked for.
        if (!bLoading) Invalidate();
        return S_OK;
    }
    if (name == L"keepaspect") {
        // Takes effect at the next paint; nothing is invalidated here.
        keepAspect_ = ParseBool(value);
        return S_OK;
    }
    if (name == L"filterlevel") {
        SStringW v = value.Lowered();
        // Any value not listed falls back to low filtering.
        filter_ = v == L"none"     ? kNone_FilterLevel
                  : v == L"high"   ? kHigh_FilterLevel
                  : v == L"medium" ? kMedium_FilterLevel
                                   : kLow_FilterLevel;
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

bool SImageWnd::SetSkin(ISkinObj* skin, int iFrame) {
    skin_ = skin;
    frame_ = iFrame;
    RequestRelayout();
    Invalidate();
    return true;
}

void SImageWnd::SetImage(IBitmap* bmp, FilterLevel fl) {
    image_ = bmp;
    filter_ = fl;
    RequestRelayout();
    Invalidate();
}

bool SImageWnd::SetIcon(int iFrame) {
    // Rejects a frame outside the skin's states, and rejects any frame when only a bitmap is set.
    if (!skin_ || iFrame < 0 || iFrame >= skin_->GetStates()) return false;
    frame_ = iFrame;
    Invalidate();
    return true;
}

CSize SImageWnd::GetDesiredSize(int nParentWid, int nParentHei) {
    CRect pad = style_.GetPadding(scale_), mg = style_.GetMargin(scale_);
    CSize s;
    if (skin_) s = skin_->GetSkinSize();
    else if (image_) s = image_->Size();
    else return SWindow::GetDesiredSize(nParentWid, nParentHei);
    // The natural size is scaled by percent, then padding and margin are added; a 16×16 skin at
    // scale 150 with 2px padding on each side gives 24+4 = 28, plus margins.
    return CSize(s.cx * scale_ / 100 + pad.left + pad.right + mg.left + mg.right,
                 s.cy * scale_ / 100 + pad.top + pad.bottom + mg.top + mg.bottom);
}

void SImageWnd::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    CRect rc = GetChildrenLayoutRect();
    CSize natural = skin_ ? skin_->GetSkinSize() : image_ ? image_->Size() : CSize();
    // Letterboxing: a 100×50 image in a 60×60 rect gives k = 0.6, so it is drawn 60×30, centred 15
    // pixels down.
    if (keepAspect_ && natural.cx > 0 && natural.cy > 0 && !rc.IsRectEmpty()) {
        double k =
            std::min(static_cast<double>(rc.Width()) / natural.cx, static_cast<double>(rc.Height()) / natural.cy);
        int w = static_cast<int>(natural.cx * k), h = static_cast<int>(natural.cy * k);
        rc = CRect(rc.left + (rc.Width() - w) / 2, rc.top + (rc.Height() - h) / 2, 0, 0);
        rc.right = rc.left + w;
        rc.bottom = rc.top + h;
    }
    if (skin_) skin_->Draw(rt, rc, static_cast<DWORD>(frame_));
    else if (image_)
        rt->DrawBitmap(rc, image_, CRect(0, 0, image_->Width(), image_->Height()), 0xFF, EM_STRETCH, filter_);
}

}  // namespace SOUI
