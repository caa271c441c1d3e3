/*
 * Extends the check box with a group name. Checking a radio clears every checked sibling under the
 * same parent whose group name matches exactly. A click only ever checks: it does nothing on a
 * radio that is already checked, and it fires the command only when the state changed.
 */
#include "platform/kit/radio_box.h"

namespace SOUI {

HRESULT SRadioBox::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    if (nameIn.Lowered() == L"group") {
        group_ = value;
        return S_OK;
    }
    return SCheckBox::SetAttribute(nameIn, value, bLoading);
}

void SRadioBox::SetCheck(BOOL bCheck) {
    if (bCheck && parent_) {
        for (SWindow* sib : parent_->GetChildren()) {
            // Only siblings of the radio class are compared, by exact group name.
            if (sib == this || !sib->IsClass(SRadioBox::GetClassName())) continue;
            auto* r = static_cast<SRadioBox*>(sib);
            // The base SetCheck is called rather than this override, so clearing a sibling does
            // not scan the siblings again.
            if (r->group_ == group_ && r->IsChecked()) r->SWindow::SetCheck(FALSE);
        }
    }
    SWindow::SetCheck(bCheck);
}

SRadioBox* SRadioBox::GetSelectedRadio() const {
    if (IsChecked()) return const_cast<SRadioBox*>(this);
    if (!parent_) return nullptr;
    for (SWindow* sib : parent_->GetChildren())
        if (sib->IsClass(SRadioBox::GetClassName()) && static_cast<SRadioBox*>(sib)->group_ == group_ &&
            sib->IsChecked())
            return static_cast<SRadioBox*>(sib);
    return nullptr;
}

void SRadioBox::OnPaint(IRenderTarget* rt) {
    CRect box = GetBoxRect();
    DrawBox(rt, box, true);
    if (text_.empty()) return;
    CRect rc = GetChildrenLayoutRect();
    rc.left = box.right + gap_.toPixelSize(scale_);
    DrawText(rt, text_, rc, (GetTextAlign() & ~(DT_CENTER | DT_RIGHT)) | DT_SINGLELINE | DT_VCENTER);
}

void SRadioBox::OnClicked() {
    // The user cannot uncheck a radio by clicking it again, and no command fires for that click.
    if (IsChecked()) return;
    SetCheck(TRUE);
    FireCommand();
}

}  // namespace SOUI
