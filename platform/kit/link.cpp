/*
 * Hyperlink text control: keeps the "href" attribute for GetHref and hands every other attribute
 * to SWindow. It paints the background, then its text, underlined while the hover state is set.
 */
#include "platform/kit/link.h"

namespace SOUI {

SLink::SLink() { style_.cursor = L"hand"; }

HRESULT SLink::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    if (nameIn.Lowered() == L"href") {
        href_ = value;
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

void SLink::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    if (text_.empty()) return;
    CRect rc = GetChildrenLayoutRect();
    UINT fmt = GetTextAlign();
    if (state_ & WndState_Hover) {
        FontDesc f = rt->GetFont();
        f.underline = true;
        rt->SetFont(f, rt->GetFontScale());
    }
    DrawText(rt, text_, rc, fmt);
}

}  // namespace SOUI
