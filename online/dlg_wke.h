#pragma once
// SDlgWke: the modal dialog that shows one of the program's web pages (the about page, the
// feedback page) in a web view. While the page loads it shows a small loading panel; once
// loaded it takes the page's own size; when the page fails (or does not answer within the
// view's time-out) it shows an error panel with "刷新" and "联系客服". The page talks back
// through page functions: "jsCopyTextData", "jsCommonTipDlg", and per page "jsAboutDlgNotify"
// or "fb_close" and "fb_OpenUrl".
//
// The addresses come from the online inputs; without them the page fails at once and the
// error panel shows.
//
// DoModal answers 2 when the dialog was closed (its close buttons, Escape, WM_CLOSE) and 8
// when the page ended it.
#include <string>

#include "platform/kit/host.h"
#include "ui/dlg_base.h"
#include "ui/wke_webkit.h"

// The pages the dialog shows (its kind).
enum class WebPageKind : int { About = 5, Feedback = 10 };

class SDlgWke : public SDlgBase {
public:
    static constexpr int kResultClosed = 2;
    static constexpr int kResultPageEnded = 8;
    // Sizes of the panels at 100 %.
    static constexpr int kLoadingPanelSize = 140;
    static constexpr int kErrorWindowSize = 160;
    static constexpr UINT kFadeInMs = 80;

    SDlgWke();
    ~SDlgWke() override;

    // Which page to show; set before DoModal.
    void SetKind(int kind) { kind_ = kind; }
    int GetKind() const { return kind_; }

    // The page's size at 100 % (400 x 400 for a kind without one).
    static SOUI::CSize DesignSize(int kind);

    // The pages' query texts: JSON objects of the user id, the theme, "dev":"soui" and, for
    // feedback, the session id ("isNothing" when there is none).
    static std::wstring BuildAboutPageQuery(const std::wstring& userId, const std::wstring& theme);
    static std::wstring BuildFeedbackPageQuery(const std::wstring& userId, const std::wstring& theme,
                                               const std::wstring& sessionId);
    // The page addresses from the online inputs; empty when they name no base.
    static std::wstring BuildAboutPageUrl();
    static std::wstring BuildFeedbackPageUrl();

    // What the dialog shows now.
    bool IsLoadingShown() const { return loadingShown_; }
    bool IsErrorShown() const;
    bool IsLoaded() const { return loadState_ == WebLoadState::Loaded; }
    const SOUI::SStringW& GetUrl() const { return url_; }
    SWkeWebkit* GetView() const { return view_; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override;

    void ShowLoadingPanel(bool show);
    void ShowErrorPanel(bool show);
    void CollapseCaption();
    void ApplyCornerStyle(int corner);
    // Binds the page functions of the kind and (re)loads its page.
    void BindJsFunctions(int kind);
    // "刷新": the page again, at its design size, without the loading panel or a time-out.
    void Refresh();

protected:
    void OnInitDialog(HWND hWnd, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD dwMsgMapID);
    // A load state from the view (fromView) or the dialog's own request to lay out again.
    void OnPageLoaded(int state, bool fromView);

private:
    int Scaled(int n) const;
    SOUI::CRect Padding() const;
    void ResizeKeepingPosition(int cx, int cy);
    void StartFadeIn();
    void OnFadeTick();
    void OnSpinTick();

    static jsValue OnJsCopyTextData(jsExecState es, void* param);
    static jsValue OnJsCommonTipDlg(jsExecState es, void* param);
    static jsValue OnJsAboutDlgNotify(jsExecState es, void* param);
    static jsValue OnJsOpenUrl(jsExecState es, void* param);
    static jsValue OnJsFeedbackClose(jsExecState es, void* param);
    // The dialog that shows the calling page, or null.
    static SDlgWke* DialogOf(jsExecState es);

    SOUI::SWindow* errorPanel_ = nullptr;
    SOUI::SWindow* rootPanel_ = nullptr;
    SOUI::SWindow* caption_ = nullptr;
    SOUI::SWindow* loadingPanel_ = nullptr;
    SOUI::SWindow* titleName_ = nullptr;
    SWkeWebkit* view_ = nullptr;
    SOUI::SStringW url_;
    int kind_ = 0;
    // The last load's outcome; Failed until a page has loaded.
    WebLoadState loadState_ = WebLoadState::Failed;
    // A load is under way (no outcome yet).
    bool loading_ = false;
    bool loadingShown_ = false;
    bool initialised_ = false;
    int fadeStep_ = 0;
    int spinFrame_ = 0;
};
