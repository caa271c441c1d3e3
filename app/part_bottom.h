#pragma once
// SPartBottom: the handler of the main window's bottom bar. It shows the official-site and
// customer-service buttons, the update button (only while the online inputs name a newer
// version) and the version label, and hosts the advertising page in a web view between them.
//
// The advertising page loads only when the online inputs switch advertising on and name its
// address, and the advertising library is there and serves it; it loads a moment after
// start-up (the web engine is never started by start-up), and the view shows once the page
// has loaded. Otherwise the area stays empty. The library's status texts reach the page
// through a direct call from the adapter; the bar takes no script from any window message.
#include <memory>
#include <string>

#include "app/main_bar_part.h"
#include "online/advertise_ui.h"

class SWkeWebkit;
struct EventWkeNotify;

namespace pressa::app {

struct BottomBarOptions {
    // The advertising library (a file name next to the program, or a path).
    std::string advertisingLibrary = pressa::promo::kPromoLibraryName;
    // How long after the bar's start the advertising page starts loading.
    unsigned int advertisingDelayMs = 2000;
};

}  // namespace pressa::app

class SPartBottom : public pressa::app::IMainBarPart, public IBLLAdvertiseUI {
public:
    // The timer that starts the advertising page, on the main window; apart from the pages'
    // progress timers there.
    static constexpr UINT_PTR kAdTimerId = 0xAD01;

    SPartBottom(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl, pressa::app::BottomBarOptions options = {});
    ~SPartBottom() override;

    // A factory for the main window's set-up.
    static pressa::app::MainBarFactory Factory(pressa::app::BottomBarOptions options = {});

    void OnInitDialog(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Nothing: the bar has no command of its own.
    void OnCommand(UINT code, UINT id, LPARAM lParam) override {}
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override { return 0; }
    // Nothing: no copy-data record is for the bar (see the head of the file).
    void OnCopyData(WPARAM wParam, LPARAM lParam) override {}
    void OnTimer(UINT_PTR id) override;

    // The customer-service page; false when nothing was opened.
    bool OnCustomerService();
    // The manual update check, through the caption (WM_COMMAND 4 to the main window).
    bool OnCheckUpdateButton();

    // IBLLAdvertiseUI
    void SetAdUser(CBLLAdvertiseUI* adapter) override;
    void OnWebCommand(const WebCommandData& command) override;

    // The advertising page's address; empty when the online inputs name none.
    static std::wstring BuildAdPageUrl();

    CBLLAdvertiseUI& GetAdvertising() { return advertising_; }
    SWkeWebkit* GetAdView() const { return adView_; }
    // The address the advertising page loads (or loaded); empty when it has none.
    const std::wstring& GetAdPageUrl() const { return adPageUrl_; }

protected:
    SOUI::SWindow* FindButton(const wchar_t* name) const;
    void LoadAdPage();
    void StartAdPage();
    bool OnWkeNotify(EventWkeNotify* e);

private:
    pressa::app::BottomBarOptions options_;
    SOUI::SWindow* siteButton_ = nullptr;      // "btn_web"
    SOUI::SWindow* customerButton_ = nullptr;  // "btn_customer"
    SOUI::SWindow* updateButton_ = nullptr;    // "btn_update"
    SOUI::SWindow* versionText_ = nullptr;     // "version"
    SWkeWebkit* adView_ = nullptr;             // "ui_ad"
    std::wstring adPageUrl_;
    bool adTimer_ = false;
    CBLLAdvertiseUI advertising_;
};
