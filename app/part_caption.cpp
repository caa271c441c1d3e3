#include "app/part_caption.h"

#include <cmath>

#include "app/dlg_main.h"
#include "app/online_links.h"
#include "app/program_dialogs.h"
#include "app/update_prompt.h"
#include "online/posted_result.h"
#include "platform/kit/menu.h"
#include "platform/kit/winapi.h"
#include "services/app_messages.h"
#include "services/global_setting.h"
#include "services/online_info.h"
#include "services/startup_pipe.h"
#include "ui/modal_stack.h"
#include "ui/open_url.h"

using pressa::online::UpdateOutcome;
using pressa::services::GetOnlineInfoSource;
using pressa::services::kProductDisplayName;
using pressa::services::OnlineEndpoint;
using SOUI::CPoint;
using SOUI::CRect;

SPartCaption::SPartCaption(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl, pressa::app::CaptionBarOptions options)
    : IMainBarPart(hostWnd, partCtrl), options_(options) {}

// A check under way is stopped, and its outcome dropped, before the caption goes.
SPartCaption::~SPartCaption() = default;

pressa::app::MainBarFactory SPartCaption::Factory(pressa::app::CaptionBarOptions options) {
    return [options](SDlgMain* host, SCtrlPart* part) -> std::unique_ptr<pressa::app::IMainBarPart> {
        return std::make_unique<SPartCaption>(host, part, options);
    };
}

CStartupPipe& SPartCaption::Pipe() const { return options_.pipe ? *options_.pipe : GetStartupPipe(); }

HWND SPartCaption::MainWnd() const { return hostWnd_ ? hostWnd_->m_hWnd : nullptr; }

// ---- start-up -------------------------------------------------------------------------------

void SPartCaption::OnInitDialog(UINT, WPARAM, LPARAM) {
    HWND mainWnd = MainWnd();
    CDlgModalStack::GetInstance().AddOwnerWindow(mainWnd);

    titleText_ = FindWindowByName(L"text_title");
    menuButton_ = FindWindowByName(L"btn_menu");
    if (menuButton_)
        menuButton_->GetEventSet()->subscribeEvent(SOUI::EVT_CMD, [this](SOUI::EventArgs* e) { return ShowMenu(e); });
    if (titleText_) titleText_->SetWindowText(kProductDisplayName);
    if (hostWnd_) hostWnd_->SetWindowText(kProductDisplayName);

    CStartupPipe& pipe = Pipe();
    pipe.SendState("服务信息加载中...");
    pipe.SendProgress(30);
    const bool ready = GetOnlineInfoSource().IsReady();
    pipe.SendState("用户信息加载中...");
    pipe.SendProgress(60);
    if (ready) {
        ::PostMessage(mainWnd, WM_RUN_STARTUP, 0, 0);
        return;
    }
    // Without the online inputs there is nothing more to load and no update to ask for; the
    // window is shown and start-up ends all the same, so that a pending command still runs.
    pipe.SendProgress(100);
    pipe.SendExit();
    if (hostWnd_) hostWnd_->ShowWindow(SW_SHOWNORMAL);
    ::PostMessage(mainWnd, WM_STARTUP_DONE, 0, 0);
}

void SPartCaption::RunStartupSequence() {
    CStartupPipe& pipe = Pipe();
    pipe.SendState("接口信息加载中...");
    pipe.SendProgress(80);
    ::PostMessage(MainWnd(), WM_STARTUP_DONE, 0, 0);
    pipe.SendProgress(100);
    pipe.SendExit();
    if (hostWnd_) hostWnd_->ShowWindow(SW_SHOWNORMAL);
    StartUpdateCheck(false);
}

// ---- messages -------------------------------------------------------------------------------

LRESULT SPartCaption::OnMessage(UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_RUN_STARTUP) {
        RunStartupSequence();
    } else if (msg == pressa::app::kMsgUpdateChecked) {
        // The outcome is the caption's alone: once taken, no other part may see its lParam.
        if (partCtrl_) partCtrl_->SetMsgHandled(TRUE);
        std::unique_ptr<UpdateOutcome> outcome = pressa::online::TakePostedResult<UpdateOutcome>(lParam);
        if (outcome) OnUpdateChecked(std::move(*outcome));
    }
    return 0;
}

void SPartCaption::OnCommand(UINT code, UINT id, LPARAM) {
    if (code != 0) return;
    using pressa::app::CaptionCommand;
    switch (static_cast<CaptionCommand>(id)) {
        case CaptionCommand::Tutorial:
            OpenTutorial();
            break;
        case CaptionCommand::Feedback:
            pressa::app::ShowWebPage(WebPageKind::Feedback, MainWnd());
            break;
        case CaptionCommand::CheckUpdate:
            StartUpdateCheck(true);
            break;
        case CaptionCommand::About:
            pressa::app::ShowWebPage(WebPageKind::About, CDlgModalStack::GetInstance().GetTopWindow());
            break;
        case CaptionCommand::GeneralSettings:  // the main window's
            break;
    }
}

void SPartCaption::OpenTutorial() { pressa::app::OpenTutorialOrTell(); }

// ---- the menu -------------------------------------------------------------------------------

CPoint SPartCaption::MenuPosition(const CRect& button, int scale) const {
    POINT topLeft{button.left, button.top};
    POINT bottomRight{button.right, button.bottom};
    ::ClientToScreen(MainWnd(), &topLeft);
    ::ClientToScreen(MainWnd(), &bottomRight);
    const int gap = static_cast<int>(std::floor(scale * 10 / 100.0 + 0.5));
    return CPoint(topLeft.x, bottomRight.y + gap);
}

bool SPartCaption::ShowMenu(SOUI::EventArgs*) {
    if (!menuButton_) return true;
    const CPoint at = MenuPosition(menuButton_->GetWindowRect(), menuButton_->GetScale());
    SOUI::SMenuEx menu;
    if (menu.LoadMenu(menuResource_))
        menu.TrackPopupMenu(0, at.x, at.y, MainWnd(), partCtrl_ ? partCtrl_->GetScale() : 100);
    return true;
}

// ---- update checks --------------------------------------------------------------------------

void SPartCaption::StartUpdateCheck(bool manual) {
    // Shown from the loop, not from inside the start-up sequence or the menu's handler.
    pressa::online::PostResultTo<UpdateOutcome>(MainWnd(), pressa::app::kMsgUpdateChecked)(
        CheckUpdate(pressa::online::UpdateCheckInputs::FromSource(GetOnlineInfoSource()), manual));
}

void SPartCaption::OnUpdateChecked(UpdateOutcome outcome) {
    if (pressa::app::ShowUpdateOutcome(outcome) != pressa::app::UpdateDecision::PageOpened) return;
    // The update's page is open: the program makes way for the new version. A run under way
    // is not stopped without the close question.
    auto* host = dynamic_cast<SDlgMain*>(hostWnd_);
    closeWithoutAsking_ = !host || !host->AnyPageBusy();
    ::PostMessage(MainWnd(), WM_CLOSE, 0, 0);
}
