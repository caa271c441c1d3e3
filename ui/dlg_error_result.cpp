/*
 * Shows the failure-list dialog. The constructor turns the mode number into a Mode once and
 * creates the list adapter. At WM_INITDIALOG, OnInitDialog fills the caption, message and confirm
 * button, and gives the adapter the rows BuildRows makes from the failure map. The mode decides
 * the button's class, padding and default text, and whether the rows carry export icons. In
 * _HandleEvent, two buttons end the dialog; the other two open feedback, through an opener shared
 * by the whole process, or customer service, and leave it open.
 */
#include "ui/dlg_error_result.h"

#include "platform/kit/listview.h"
#include "services/global_setting.h"
#include "services/online_info.h"

using pressa::services::GetOnlineInfoSource;
using pressa::services::kProductDisplayName;
using pressa::services::OnlineEndpoint;

using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// A function-local static, so one opener set through SetFeedbackOpener serves every dialog; it
// stays empty until then.
std::function<void(HWND)>& FeedbackOpener() {
    static std::function<void(HWND)> opener;
    return opener;
}

// Any value other than 0 or 1, such as 2 or -1, becomes ExportWithFolder.
SDlgErrorResult::Mode ModeOf(int mode) {
    if (mode == 0) return SDlgErrorResult::Mode::Import;
    if (mode == 1) return SDlgErrorResult::Mode::Export;
    return SDlgErrorResult::Mode::ExportWithFolder;
}

}  // namespace

SDlgErrorResult::SDlgErrorResult(int mode, std::wstring message, FailureMap failures, std::wstring buttonText,
                                 std::wstring captionText)
    : SDlgBase(L"LAYOUTGLOBAL:XML_DLG_ERROR_RESULT"),
      message_(std::move(message)),
      buttonText_(std::move(buttonText)),
      failures_(std::move(failures)),
      mode_(ModeOf(mode)),
      captionText_(std::move(captionText)) {
    // Attach takes over the new adapter's initial reference, so adapter_ exists and GetRows works
    // before the window is built.
    adapter_.Attach(new LVAdapterErrorResultData);
}

SDlgErrorResult::~SDlgErrorResult() = default;

void SDlgErrorResult::SetFeedbackOpener(std::function<void(HWND owner)> opener) {
    FeedbackOpener() = std::move(opener);
}

std::vector<LVAdapterErrorResultData::Row> SDlgErrorResult::BuildRows(const FailureMap& failures) {
    std::vector<LVAdapterErrorResultData::Row> rows;
    // std::map visits reasons in key order, and n restarts per reason: {"A": {x, y}, "B": {z}}
    // gives title A, "1. x", "2. y", title B, "1. z". A reason with no paths gives its title
    // alone.
    for (const auto& [reason, paths] : failures) {
        rows.push_back({LVAdapterErrorResultData::RowKind::Title, reason});
        int n = 0;
        for (const std::wstring& path : paths)
            rows.push_back({LVAdapterErrorResultData::RowKind::Path, SStringW().Format(L"%d. %ls", ++n, path.c_str())});
    }
    return rows;
}

BOOL SDlgErrorResult::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                           DWORD dwMsgMapID) {
    // OnInitDialog runs before the base's own WM_INITDIALOG handling. The handled flag is restored
    // after the base dispatch, and the message is always answered 1.
    if (uMsg == WM_INITDIALOG) {
        BOOL oldHandled = IsMsgHandled();
        OnInitDialog();
        SDlgBase::_ProcessWindowMessage(hWnd, WM_INITDIALOG, wParam, lParam, lResult, dwMsgMapID);
        SetMsgHandled(oldHandled);
        lResult = 1;
        return TRUE;
    }
    return SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void SDlgErrorResult::OnInitDialog() {
    bool import = mode_ == Mode::Import;
    SWindow* btnOk = FindChildByName(L"btn_ok");
    if (btnOk) {
        btnOk->SetAttribute(L"class", import ? L"dlg_error_bottom_btnok_import" : L"dlg_error_bottom_btnok_export");
        btnOk->SetAttribute(L"padding", mode_ == Mode::ExportWithFolder ? L"16,8,16,8" : L"24,8,24,8");
    }
    // The default is written back into buttonText_, so it is filled only while the caller gave
    // none.
    if (buttonText_.empty()) buttonText_ = mode_ == Mode::ExportWithFolder ? L"前往导出文件夹" : L"确定";
    // The caption shows its text alone, from the left edge.
    if (SWindow* logo = FindChildByName(L"imgLogo")) logo->SetVisible(FALSE);
    SWindow* caption = FindChildByName(L"caption_text");
    if (caption) {
        caption->SetAttribute(L"pos", L"[20,|0");
        caption->SetWindowText(captionText_);
    }
    SetWindowText(captionText_);
    if (SWindow* text = FindChildByName(L"text_message")) text->SetWindowText(message_);
    if (btnOk) btnOk->SetWindowText(buttonText_);
    // The bottom bar is laid out again because the button's class, padding and text changed above.
    if (SWindow* bottom = FindChildByName(L"window_bottom")) {
        bottom->UpdateLayout();
        bottom->Invalidate();
    }
    // Rows are rebuilt from failures_ each time; every mode except Import shows export icons.
    adapter_->SetRows(BuildRows(failures_));
    adapter_->SetExportIcons(!import);
    // Without the list the adapter still holds the rows, but nothing shows them.
    if (auto* list = FindChildByName2<SOUI::SListView>(L"lv_filter")) {
        list->SetAdapter(adapter_);
        adapter_->notifyDataSetChanged();
    }
}

BOOL SDlgErrorResult::_HandleEvent(SOUI::EventArgs* pEvt) {
    if (pEvt->GetID() == SOUI::EVT_CMD) {
        const SStringW& name = pEvt->nameFrom;
        // btn_ok ends with kResultOk and btn_outset_close with kResultClose.
        if (name == L"btn_outset_close" || name == L"btn_ok") {
            pEvt->handled++;
            EndDialog(name == L"btn_ok" ? kResultOk : kResultClose);
            return TRUE;
        }
        if (name == L"btn_cancel") {
            pEvt->handled++;
            // The opener gets this dialog's window as owner; the dialog stays open.
            if (auto& open = FeedbackOpener()) open(m_hWnd);
            return TRUE;
        }
        if (name == L"btn_customer") {
            pEvt->handled++;
            // Customer service opens on the Service endpoint, and the dialog stays open.
            IOnlineInfoSource& source = GetOnlineInfoSource();
            source.OpenCustomerService(kProductDisplayName, L"pc_button", 0,
                                       source.GetEndpoint(OnlineEndpoint::Service));
            return TRUE;
        }
    }
    return SDlgBase::_HandleEvent(pEvt);
}
