/*
 * Dialog in which the user picks a target video bit rate for one item. The item's source rate,
 * audio rate and duration are copied under its lock when the dialog is built, and the dialog works
 * on those copies. The slider (a share of the source rate from 10% upward), the edit box (kbps)
 * and the "apply" link all set chosen_ in bits per second and refresh the estimated size. Compress
 * writes the mode, the rate and the percentage back to the item under its lock. It is refused
 * while the item is being converted.
 */
#include "modules/video/page/dlg_video_compress_setting.h"

#include <algorithm>
#include <cmath>

#include "modules/mission/page/page_services.h"
#include "platform/kit/controls.h"
#include "platform/kit/edit.h"
#include "services/text.h"
#include "ui/tip_china.h"
#include "ui/window_helpers.h"

using pressa::mission::Tr;
using SOUI::CRect;
using SOUI::SStringW;
using SOUI::SWindow;
using RunState = CPInfoItem::RunState;

namespace {

// Skips spaces and tabs, takes one optional sign, then reads digits up to the first non-digit, so
// "800kbps" gives 800 and "abc" or "" give 0.
int64_t LeadingInt64(const SStringW& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = i < text.size() && text[i] == L'-';
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) ++i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        // Stops adding digits once one more could pass INT64_MAX, so a very long number keeps only
        // its leading digits instead of overflowing.
        if (value > (INT64_MAX - 9) / 10) break;
        value = value * 10 + (text[i] - L'0');
    }
    return negative ? -value : value;
}

}  // namespace

SDlgVideoCompressSetting::SDlgVideoCompressSetting(CPInfoItem* item, int32_t mode, int64_t chosenBitRate,
                                                   int64_t suggestedBitRate)
    : SDlgBase(L"LAYOUT:dlg_video_compress_setting"),
      item_(item),
      suggested_(suggestedBitRate),
      chosen_(chosenBitRate),
      mode_(mode) {
    // The item must outlive the dialog: item_ is used again in OnInitDialog and OnCompress.
    std::lock_guard<std::mutex> guard(item->lock);
    sourceKbps_ = item->videoKbps;
    audioBitRate_ = item->audioBitRate;
    duration_ = item->duration;
}

SDlgVideoCompressSetting::~SDlgVideoCompressSetting() = default;

int64_t SDlgVideoCompressSetting::SuggestedBitRate(const CPInfoItem& item) {
    int64_t kbps;
    int32_t width, height;
    {
        std::lock_guard<std::mutex> guard(const_cast<CPInfoItem&>(item).lock);
        kbps = item.videoKbps;
        width = item.width;
        height = item.height;
    }
    // An unknown source rate gives 0, which OnInitDialog shows as "--".
    if (kbps <= 0) return 0;
    int64_t pixels = int64_t{width} * height;
    int64_t source = kbps * 1000;
    // The result is in bits per second. If the source rate is below the pixel count, it is 70% of
    // the source, truncated to whole kbps: 1234 kbps gives 1,234,000 / 10 * 7 = 863,800, which
    // becomes 863,000. Otherwise it is the pixel count: 5000 kbps at 1280x720 gives 921,600.
    return source < pixels ? source / 10 * 7 / 1000 * 1000 : pixels;
}

SStringW SDlgVideoCompressSetting::EstimatedSizeText(int64_t videoBitRate, int32_t audioBitRate, double duration) {
    // Bits per second times seconds, over 8, gives bytes: (1,400,000 + 128,000) * 60 / 8 =
    // 11,460,000.
    double bytes = static_cast<double>(videoBitRate + audioBitRate) * duration / 8;
    // Written as !(bytes > 0) so that a NaN duration also gives "-- B".
    if (videoBitRate <= 0 || !(bytes > 0)) return L"-- B";
    return FormatFileSize(static_cast<uint64_t>(bytes));
}

BOOL SDlgVideoCompressSetting::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                                    LRESULT& lResult, DWORD dwMsgMapID) {
    // OnInitDialog runs only after the base has handled the message. The previous handled flag is
    // then restored, and a result of 1 is returned.
    if (uMsg == WM_INITDIALOG) {
        BOOL oldHandled = IsMsgHandled();
        SDlgBase::_ProcessWindowMessage(hWnd, WM_INITDIALOG, wParam, lParam, lResult, dwMsgMapID);
        OnInitDialog();
        SetMsgHandled(oldHandled);
        lResult = 1;
        return TRUE;
    }
    if (uMsg == WM_DPICHANGED) {
        BOOL ret = SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
        // After the base has rescaled, the window grows if the new scale needs more room.
        FitToContent();
        return ret;
    }
    return SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void SDlgVideoCompressSetting::OnInitDialog() {
    FitToContent();
    SWindow* slider = FindChildByName(L"video_slider");
    // slider_ and edit_ stay null when the named control is missing or of another class, and every
    // later use checks for that.
    slider_ =
        slider && slider->IsClass(SOUI::SSliderBar::GetClassName()) ? static_cast<SOUI::SSliderBar*>(slider) : nullptr;
    SWindow* edit = FindChildByName(L"edit_bitrate");
    edit_ = edit && edit->IsClass(SOUI::SEdit::GetClassName()) ? static_cast<SOUI::SEdit*>(edit) : nullptr;
    const bool knownRate = sourceKbps_ > 0;
    if (SWindow* suggest = FindChildByName(L"suggest_bitrate"))
        suggest->SetWindowText(knownRate ? FormatWString(L"%d", static_cast<int>(suggested_ / 1000)) : L"--");
    if (SWindow* apply = FindChildByName(L"link_apply")) apply->EnableWindow(knownRate ? TRUE : FALSE, TRUE);
    int32_t percent;
    {
        std::lock_guard<std::mutex> guard(item_->lock);
        percent = item_->percent;
    }
    if (slider_) {
        // Slider value 0 stands for 10%, so the stored percentage is shifted down by 10.
        slider_->SetValue(percent - 10);
        // Without the source's rate a share of it means nothing.
        slider_->EnableWindow(knownRate ? TRUE : FALSE, TRUE);
    }
    SetBitrateTextQuietly(chosen_ / 1000);
    ShowEstimatedSize();
    const wchar_t* radio = mode_ == 0 ? L"rdoVideoQuick" : mode_ == 2 ? L"rdoVideoQuality" : L"rdoVideoBlance";
    if (SWindow* w = FindChildByName(radio)) w->SetCheck(TRUE);
    DisableEditContextMenu(GetRoot());
    UpdateTooltip();
    // Set last, so OnBitrateNotify ignores edit notifications that arrive during setup.
    initialised_ = true;
}

void SDlgVideoCompressSetting::FitToContent() {
    SWindow* root = GetRoot();
    if (!root) return;
    int scale = GetScale();
    CRect pad = root->GetStyle().GetPadding(scale);
    CRect margin = root->GetStyle().GetMargin(scale);
    // The design size is scaled by the percent scale and rounded, then padding and margins are
    // added: a design width of 400 at scale 150 gives 600 before padding.
    int width = static_cast<int>(std::floor(kDesignWidth * scale / 100.0 + 0.5)) + pad.left + pad.right + margin.left +
                margin.right;
    int height = static_cast<int>(std::floor(kDesignHeight * scale / 100.0 + 0.5)) + pad.top + pad.bottom + margin.top +
                 margin.bottom;
    CRect rc = GetWindowRect();
    // The window only grows and never shrinks below a size the user chose.
    if (rc.Width() >= width && rc.Height() >= height) return;
    MoveWindow(rc.left, rc.top, std::max<int>(rc.Width(), width), std::max<int>(rc.Height(), height), TRUE);
}

void SDlgVideoCompressSetting::ShowEstimatedSize() {
    if (SWindow* size = FindChildByName(L"txt_estimatedsize"))
        size->SetWindowText(EstimatedSizeText(chosen_, audioBitRate_, duration_));
}

void SDlgVideoCompressSetting::UpdateTooltip() {
    int v = slider_ ? slider_->GetValue() : 0;
    if (SWindow* image = FindChildByName(L"video_slider_tooltip_img"))
        image->SetAttribute(L"pos", FormatWString(L"%d,0", std::max(0, v * kSliderTipTravel / kSliderMax)).c_str());
    if (SWindow* text = FindChildByName(L"video_slider_tooltip_text"))
        text->SetWindowText(FormatWString(L"%d%%", v + 10));
}

void SDlgVideoCompressSetting::SetBitrateTextQuietly(int64_t kbps) {
    if (!edit_) return;
    SOUI::SEventSet* events = edit_->GetEventSet();
    bool muted = events->isMuted();
    // Muting keeps the edit's change notification from running OnBitrateNotify, which would move
    // the slider again. Afterwards the previous mute state is restored rather than cleared.
    events->setMutedState(true);
    edit_->SetWindowText(FormatWString(L"%lld", static_cast<long long>(kbps)));
    events->setMutedState(muted);
}

void SDlgVideoCompressSetting::OnSliderPos(int pos) {
    if (sourceKbps_ <= 0) return;
    // A position past kSliderMax counts as 100%.
    int64_t p = pos > kSliderMax ? 100 : pos + 10;
    // Integer percent of the source rate in kbps, truncated: position 60 (70%) at 1234 kbps gives
    // 863 kbps, stored as 863,000.
    chosen_ = p * sourceKbps_ / 100 * 1000;
    ShowEstimatedSize();
    // The slider already shows this rate: the edit follows it without moving it again.
    SetBitrateTextQuietly(chosen_ / 1000);
    UpdateTooltip();
}

void SDlgVideoCompressSetting::OnBitrateNotify(DWORD code) {
    if (!initialised_ || !edit_ || (code != SOUI::EN_CHANGE && code != SOUI::EN_KILLFOCUS)) return;
    int64_t value = LeadingInt64(edit_->GetWindowText());
    // On leaving the box, a rate above the source is capped at the source rate. The unmuted
    // SetWindowText re-enters here through EN_CHANGE.
    if (value > 0 && code == SOUI::EN_KILLFOCUS && sourceKbps_ > 0 && value > sourceKbps_) {
        // Its change notification does the rest.
        edit_->SetWindowText(FormatWString(L"%lld", static_cast<long long>(sourceKbps_)));
        return;
    }
    if (value > 0) {
        chosen_ = value * 1000;
        ShowEstimatedSize();
        // The slider follows as percent minus 10, clamped: 1500 kbps of a 3000 kbps source gives
        // 50 - 10 = 40.
        if (slider_ && sourceKbps_ > 0)
            slider_->SetValue(
                static_cast<int>(std::clamp<int64_t>(chosen_ * 100 / (sourceKbps_ * 1000) - 10, 0, kSliderMax)));
    } else if (SWindow* size = FindChildByName(L"txt_estimatedsize")) {
        // chosen_ keeps its last valid value; only the shown size is cleared.
        size->SetWindowText(L"-- B");
    }
    UpdateTooltip();
}

void SDlgVideoCompressSetting::OnApply() {
    if (sourceKbps_ <= 0) return;
    chosen_ = suggested_;
    ShowEstimatedSize();
    // The edit's change notification then sets chosen_ from the whole kbps again. A suggestion of
    // 921,600 therefore ends as 921,000.
    if (edit_) edit_->SetWindowText(FormatWString(L"%lld", static_cast<long long>(chosen_ / 1000)));
}

void SDlgVideoCompressSetting::OnCompress() {
    HWND owner = GetOwnerWnd() ? GetOwnerWnd() : m_hWnd;
    RunState run = item_->runState.load();
    // Any state other than Idle or Finished means a conversion is running, so the dialog closes
    // without changing the item.
    if (run != RunState::Idle && run != RunState::Finished) {
        SDlgTipChina box(Tr(L"提示"), Tr(L"确认"), L"");
        box.AddText(Tr(L"正在执行转换操作中！")).AddText(Tr(L"请在转换完成后再执行此操作。"));
        box.DoModal(owner);
        EndDialog(kResultClose);
        return;
    }
    // The edit text is checked again because chosen_ keeps its old value when the text is not a
    // positive number.
    if (!edit_ || LeadingInt64(edit_->GetWindowText()) <= 0) {
        SDlgTipChina box(Tr(L"错误"), Tr(L"确认"), L"");
        box.AddText(Tr(L"比特率参数异常，请重新输入！"));
        box.DoModal(owner);
        if (edit_) edit_->SetFocus();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(item_->lock);
        item_->videoMode = mode_;
        item_->targetVideoBitRate = chosen_;
        // Without a slider, this subtracts and adds 10, so the stored percentage is unchanged.
        item_->percent = (slider_ ? slider_->GetValue() : item_->percent - 10) + 10;
    }
    EndDialog(kResultCompress);
}

BOOL SDlgVideoCompressSetting::_HandleEvent(SOUI::EventArgs* pEvt) {
    const SStringW& name = pEvt->nameFrom;
    switch (pEvt->GetID()) {
        case SOUI::EVT_CMD:
            if (name == L"btn_close") {
                EndDialog(kResultClose);
            } else if (name == L"btn_compress") {
                OnCompress();
            } else if (name == L"link_apply") {
                OnApply();
            } else if (name == L"rdoVideoQuick" || name == L"rdoVideoBlance" || name == L"rdoVideoQuality") {
                mode_ = name == L"rdoVideoQuick" ? 0 : name == L"rdoVideoQuality" ? 2 : 1;
            } else {
                // Commands from other controls go on to the base handler.
                break;
            }
            pEvt->handled++;
            return TRUE;
        case SOUI::EventSliderPos::EventID:
            if (name == L"video_slider") OnSliderPos(static_cast<SOUI::EventSliderPos*>(pEvt)->nPos);
            return TRUE;
        case SOUI::EventRENotify::EventID:
            if (name == L"edit_bitrate") OnBitrateNotify(static_cast<SOUI::EventRENotify*>(pEvt)->iNotify);
            return TRUE;
    }
    return SDlgBase::_HandleEvent(pEvt);
}
