/*
 * The bottom bar's handler: once the dialog is initialised it finds its buttons, wires them and
 * sets the version label. It shows the update button only when a silent update check finds a new
 * version. It then prepares the advertising page: LoadAdPage hides the view, builds the address,
 * asks the advertising library whether it serves it, and arms a one-shot timer. OnTimer passes
 * that timer to StartAdPage, which sets the view's address, and OnWkeNotify shows the view on load
 * or hides it on failure. The adTimer_ flag tells StartAdPage and the destructor whether the timer
 * is still armed.
 */
#include "app/part_bottom.h"

#include "app/dlg_main.h"
#include "app/online_links.h"
#include "online/official_site.h"
#include "online/update_check.h"
#include "platform/kit/winapi.h"
#include "services/global_setting.h"
#include "services/json.h"
#include "services/online_info.h"
#include "services/online_info_file.h"
#include "ui/dlg_base_wnd.h"
#include "ui/host_base.h"
#include "ui/ui_timer.h"
#include "ui/wke_webkit.h"

using pressa::services::GetOnlineInfoSource;
using pressa::services::kProductDisplayName;
using pressa::services::OnlineEndpoint;
using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// Page path handed to BuildPageUrl together with the query text and the advertising endpoint.
constexpr wchar_t kAdPagePath[] = L"Index/Ad/newClientAd?";
// Same value as CaptionCommand::CheckUpdate; posted as wParam 4, so the notification code (high
// word) is 0 and the id (low word) is 4, the only form the caption's OnCommand acts on.
constexpr UINT kCmdCheckUpdate = 4;

SStringW Tr(const wchar_t* text) { return SOUI::TR(text, L"text"); }

}  // namespace

SPartBottom::SPartBottom(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl, pressa::app::BottomBarOptions options)
    : IMainBarPart(hostWnd, partCtrl), options_(std::move(options)), advertising_(options_.advertisingLibrary) {}

SPartBottom::~SPartBottom() {
    // The timer exists only when it was armed and is still pending; without a window handle none
    // was ever set.
    if (adTimer_ && hostWnd_ && hostWnd_->m_hWnd) pressa::ui::Timers().KillTimer(hostWnd_->m_hWnd, kAdTimerId);
}

pressa::app::MainBarFactory SPartBottom::Factory(pressa::app::BottomBarOptions options) {
    // Options are captured by value, so every part the factory makes gets its own copy.
    return [options](SDlgMain* host, SCtrlPart* part) -> std::unique_ptr<pressa::app::IMainBarPart> {
        return std::make_unique<SPartBottom>(host, part, options);
    };
}

std::wstring SPartBottom::BuildAdPageUrl() {
    IOnlineInfoSource& source = GetOnlineInfoSource();
    // An empty address means no page, and LoadAdPage then arms no timer.
    if (!source.IsAdvertisingOn()) return {};
    CjJsonCpp query;
    query.texts[L"theme"] = pressa::ui::ThemeName();
    query.texts[L"dev"] = L"soui";
    // The query travels as JSON text holding the theme name and the dev key.
    return source.BuildPageUrl(query.ToWString(), kAdPagePath, source.GetEndpoint(OnlineEndpoint::Advertising));
}

SWindow* SPartBottom::FindButton(const wchar_t* name) const { return FindWindowByName(name); }

void SPartBottom::OnInitDialog(UINT, WPARAM, LPARAM) {
    // Runs before the buttons are looked up, so the ad view is hidden and attached first.
    LoadAdPage();

    siteButton_ = FindButton(L"btn_web");
    customerButton_ = FindButton(L"btn_customer");
    updateButton_ = FindButton(L"btn_update");
    versionText_ = FindWindowByName(L"version");
    if (siteButton_)
        siteButton_->GetEventSet()->subscribeEvent(SOUI::EVT_CMD, [](SOUI::EventArgs*) {
            pressa::app::OpenOfficialSiteOrTell();
            // True marks the click as handled.
            return true;
        });
    if (customerButton_)
        customerButton_->GetEventSet()->subscribeEvent(SOUI::EVT_CMD, [this](SOUI::EventArgs*) {
            OnCustomerService();
            return true;
        });
    if (updateButton_)
        updateButton_->GetEventSet()->subscribeEvent(SOUI::EVT_CMD,
                                                     [this](SOUI::EventArgs*) { return OnCheckUpdateButton(); });

    if (versionText_) versionText_->SetWindowText(Tr(L"版本号：v") + pressa::services::COnlineInfoFile::kVersionInfo);
    // The button offers an update exactly when the update check would: an update source, and
    // a newer version named by the inputs.
    const auto inputs = pressa::online::UpdateCheckInputs::FromSource(GetOnlineInfoSource());
    if (updateButton_)
        updateButton_->SetVisible(CheckUpdate(inputs, false).state == pressa::online::UpdateState::NewVersion, TRUE);
}

void SPartBottom::LoadAdPage() {
    // With no part control there is no view, but the adapter is still attached below with null.
    adView_ = partCtrl_ ? partCtrl_->FindChildByName2<SWkeWebkit>(L"ui_ad") : nullptr;
    if (adView_) {
        adView_->GetEventSet()->subscribeEvent(EventWkeNotify::EventID, [this](SOUI::EventArgs* e) {
            OnWkeNotify(static_cast<EventWkeNotify*>(e));
            return false;  // left to other subscribers
        });
        // Stays hidden until OnWkeNotify sees LoadFinished.
        adView_->SetVisible(FALSE, TRUE);
    }
    // The page only when the inputs name one and the library serves it.
    const std::wstring url = BuildAdPageUrl();
    IBLLAdvertiseMgr* manager = advertising_.GetManager();
    if (adView_ && !url.empty() && manager && manager->HasAdvertising(url.c_str())) {
        adPageUrl_ = url;
        // Not during start-up: the web engine starts with the page.
        if (hostWnd_ && hostWnd_->m_hWnd)
            adTimer_ = pressa::ui::Timers().SetTimer(hostWnd_->m_hWnd, kAdTimerId, options_.advertisingDelayMs) != 0;
    }
    // Attached in every case, with whatever view and window exist, so the adapter always has this
    // part as its UI.
    advertising_.Attach(adView_, hostWnd_ ? hostWnd_->m_hWnd : nullptr, this);
    advertising_.BindJs();
}

void SPartBottom::OnTimer(UINT_PTR id) {
    // Only the ad timer is the bar's; every other id goes to the base.
    if (id != kAdTimerId) {
        IMainBarPart::OnTimer(id);
        return;
    }
    StartAdPage();
}

void SPartBottom::StartAdPage() {
    // The timer is killed first so it fires once, and the cleared flag stops the destructor from
    // killing it again.
    if (adTimer_ && hostWnd_ && hostWnd_->m_hWnd) pressa::ui::Timers().KillTimer(hostWnd_->m_hWnd, kAdTimerId);
    adTimer_ = false;
    // A view that already has an address is left alone, so a second call never reloads the page.
    if (adView_ && !adPageUrl_.empty() && adView_->GetUrl().empty()) adView_->SetAttribute(L"url", adPageUrl_.c_str());
}

bool SPartBottom::OnWkeNotify(EventWkeNotify* e) {
    if (!adView_ || !e) return false;
    // Other notify codes leave the visibility as it is.
    if (e->nNotifyCode == static_cast<int>(WkeNotify::LoadFinished)) adView_->SetVisible(TRUE, TRUE);
    else if (e->nNotifyCode == static_cast<int>(WkeNotify::LoadFailed)) adView_->SetVisible(FALSE, TRUE);
    return false;
}

bool SPartBottom::OnCustomerService() { return pressa::app::OpenCustomerServiceOrTell(); }

bool SPartBottom::OnCheckUpdateButton() {
    // Posted rather than sent, so the caption runs the check from the message loop; without a
    // window nothing is posted but the click still counts as handled.
    if (hostWnd_ && hostWnd_->m_hWnd) ::PostMessage(hostWnd_->m_hWnd, WM_COMMAND, kCmdCheckUpdate, 0);
    return true;
}

void SPartBottom::SetAdUser(CBLLAdvertiseUI* adapter) {
    IBLLAdvertiseMgr* manager = adapter ? adapter->GetManager() : nullptr;
    if (manager) manager->SetUser(GetOnlineInfoSource().GetUserId().c_str());
}

void SPartBottom::OnWebCommand(const WebCommandData& command) {
    // Any other command, or a view without a web view, is ignored.
    if (command.command != kWebCommandAdvertisingStatus || !adView_ || !adView_->GetWebView()) return;
    wkeRunJSW(adView_->GetWebView(), command.script.c_str());
}
