#pragma once
#include "platform/kit/check_box.h"

namespace SOUI {

// A radio ("radio"): checking one unchecks the others of its group among its siblings.
class SRadioBox : public SCheckBox {
    SOUI_CLASS_NAME(SRadioBox, SCheckBox, L"radio")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    void SetCheck(BOOL bCheck) override;
    const SStringW& GetGroup() const { return group_; }
    // The checked radio of this radio's group, or null.
    SRadioBox* GetSelectedRadio() const;

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnClicked() override;
    SStringW group_;
};

}  // namespace SOUI
