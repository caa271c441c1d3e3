#pragma once
// SPartCaption: the handler of the main window's caption. It shows the product's name and the
// menu button, and drives the second half of start-up: it reports progress to the start-up
// status pipe, shows the main window, ends start-up (WM_STARTUP_DONE, after which the main
// window runs a pending command) and checks for updates without a word unless there is one.
// Its menu opens the general settings (the main window's), the tutorial in the browser, the
// manual update check, and the feedback and about pages.
//
// An update check decides at once from the online inputs; its outcome is posted to the main
// window as kMsgUpdateChecked, which the main window offers to its parts and the caption
// takes.
#include <memory>
#include <string>

#include "app/main_bar_part.h"
#include "online/update_check.h"

class CStartupPipe;

namespace pressa::app {

// The outcome of an update check (lParam: the outcome, owned by the message; see
// online/posted_result.h).
inline constexpr UINT kMsgUpdateChecked = WM_USER + 142;

// The menu's command ids (WM_COMMAND, notification code 0).
enum class CaptionCommand : UINT {
    Tutorial = 1,
    Feedback = 3,
    CheckUpdate = 4,
    About = 6,
    GeneralSettings = 14,
};

struct CaptionBarOptions {
    // Where start-up reports its progress; null: the program's pipe (GetStartupPipe).
    CStartupPipe* pipe = nullptr;
};

}  // namespace pressa::app

class SPartCaption : public pressa::app::IMainBarPart {
public:
    // The menu resource of the menu button.
    static constexpr const wchar_t* kMenuResource = L"SMENUEX:menu";

    SPartCaption(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl, pressa::app::CaptionBarOptions options = {});
    ~SPartCaption() override;

    // A factory for the main window's set-up.
    static pressa::app::MainBarFactory Factory(pressa::app::CaptionBarOptions options = {});

    void OnInitDialog(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(UINT code, UINT id, LPARAM lParam) override;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Nothing: no copy-data record is for the caption.
    void OnCopyData(WPARAM wParam, LPARAM lParam) override {}
    bool CloseWithoutAsking() const override { return closeWithoutAsking_; }

    // Shows the menu below the menu button; true (the click is handled).
    bool ShowMenu(SOUI::EventArgs* e);
    // The second half of start-up (WM_RUN_STARTUP).
    void RunStartupSequence();

    // Where the menu opens for a button whose window rectangle in the main window's client
    // area is `button`, at a scale in percent: its left edge, 10 pixels (scaled) below it,
    // in screen coordinates.
    SOUI::CPoint MenuPosition(const SOUI::CRect& button, int scale) const;

private:
    CStartupPipe& Pipe() const;
    HWND MainWnd() const;
    void StartUpdateCheck(bool manual);
    void OnUpdateChecked(pressa::online::UpdateOutcome outcome);
    void OpenTutorial();

    pressa::app::CaptionBarOptions options_;
    SOUI::SWindow* titleText_ = nullptr;   // "text_title"
    SOUI::SWindow* menuButton_ = nullptr;  // "btn_menu"
    SOUI::SStringW menuResource_ = kMenuResource;
    bool closeWithoutAsking_ = false;
};
