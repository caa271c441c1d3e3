/*
 * Shows the user two things: crash-catcher messages held in a queue until dialogs can be shown,
 * and each crash-upload outcome in a modal tip. Outcomes cross from the upload's worker to the
 * interface thread through a hidden message window. Deliver gives the upload a callback that posts
 * to that window with kMsgCrashUploaded. The window procedure then takes the posted result back
 * and shows it.
 */
#include "app/crash_notices.h"

#include "online/posted_result.h"
#include "platform/kit/app.h"
#include "ui/tip_china.h"

using pressa::online::CrashUploadOutcome;
using pressa::online::CrashUploadState;

namespace pressa::app {

namespace {

constexpr UINT kMsgCrashUploaded = WM_USER + 1;

void ShowMessage(const std::wstring& text, const std::wstring& title) {
    // The title and the button label are translated; the message text is shown as given.
    SDlgTipChina tip(SOUI::TR(title.c_str(), L"text"), SOUI::TR(L"确认", L"text"), SOUI::SStringW());
    tip.AddText(text);
    tip.DoModalOnTop();
}

}  // namespace

CCrashwardenDll::MessageSink DeferredNotices::Sink() {
    return [this](const std::wstring& text, const std::wstring& title) { pending_.emplace_back(text, title); };
}

void DeferredNotices::ShowAll() {
    // The queue is moved out first, so messages added while a modal tip is open go into a fresh
    // queue for the next ShowAll; clear() makes that moved-from vector surely empty.
    auto pending = std::move(pending_);
    pending_.clear();
    for (const auto& [text, title] : pending) ShowMessage(text, title);
}

void ShowCrashUploadOutcome(const CrashUploadOutcome& outcome) {
    switch (outcome.state) {
        case CrashUploadState::Uploaded:
            ShowMessage(outcome.answer, L"提示");
            break;
        case CrashUploadState::Failed:
            ShowMessage(outcome.errorText, L"错误");
            break;
        case CrashUploadState::NoAddress:
        case CrashUploadState::Insecure:
        case CrashUploadState::Aborted:
            break;
    }
}

CrashUploadNotice::CrashUploadNotice() {
    window_ = pressa::kit::CreateMessageWindow([](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
        // Any other message returns 0 at once.
        if (msg != kMsgCrashUploaded) return 0;
        // An empty result shows nothing.
        if (auto outcome = pressa::online::TakePostedResult<CrashUploadOutcome>(lParam))
            ShowCrashUploadOutcome(*outcome);
        return 0;
    });
}

CrashUploadNotice::~CrashUploadNotice() {
    // Once the window is gone, its posted messages are no longer handled.
    if (window_) ::DestroyWindow(window_);
}

CBLLDumpCatchUpload::Deliver CrashUploadNotice::Deliver() const {
    return pressa::online::PostResultTo<CrashUploadOutcome>(window_, kMsgCrashUploaded);
}

}  // namespace pressa::app
