/*
 * Builds the refusal box from translated texts and shows it modally over the modal stack's top
 * window, answering the box's result as an int.
 */
#include "ui/busy_tip.h"

#include "services/text.h"
#include "ui/modal_stack.h"
#include "ui/tip_china.h"

using pressa::services::TranslateText;

namespace pressa::ui {

int ShowBusyTip(BusyTipButtons buttons) {
    auto tr = [](const wchar_t* text) { return TranslateText(L"text", text); };
    // Only Confirm takes "确认"; Ok and OkCancel both take "确定".
    const wchar_t* ok = buttons == BusyTipButtons::Confirm ? L"确认" : L"确定";
    // Only OkCancel passes a translated "取消" as the second button text; the other choices pass an
    // empty one.
    SDlgTipChina box(tr(L"提示"), tr(ok), buttons == BusyTipButtons::OkCancel ? tr(L"取消") : std::wstring());
    box.AddText(tr(L"正在执行转换操作中！")).AddText(tr(L"请在转换完成后再执行此操作。"));
    return static_cast<int>(box.DoModal(CDlgModalStack::GetInstance().GetTopWindow()));
}

}  // namespace pressa::ui
