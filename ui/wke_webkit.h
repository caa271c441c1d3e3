#pragma once
// SWkeWebkit ("wkeWebkit"): the program's web view. One view of the web engine per control,
// drawn off screen and painted into the control, fed the control's mouse and keys. It reports
// its loading to subscribers of EventWkeNotify and to its host window (WM_WEB_LOAD_STATE,
// lParam the control), stops a network load that has not ended after 31 s, lets a band at
// its top drag the host window, and scales the page to the screen's DPI.
//
// Where a view may go: the https sites of the online inputs and the page set by "url"; a
// link the user clicks to any other http or https address opens in the browser, and every
// other navigation is refused. Page functions answer only pages of those sites.
//
// The engine starts with the first page shown: a control without an address costs nothing.
// Interface thread only.
#include "platform/kit/window.h"
#include "platform/webview/wke.h"
#include "ui/web_origin_policy.h"

// The screen's DPI in percent of 96, fixed at start-up (100 until then). Pages are drawn at
// this scale; a control at another scale shows them scaled.
extern int ScreenDpiScale;
// The scale of the screen's resolution, as start-up measures it (integer percent).
int MeasureScreenDpiScale();

// What the control tells its subscribers (EventWkeNotify::nNotifyCode).
enum class WkeNotify : int {
    NewWindow = 0,     // the page asked for a new window; its address stays in this view
    LoadFinished = 1,  // the page loaded
    LoadFailed = 2,
    UrlBegin = 3,  // a request began (sub-resources too)
    UrlEnd = 4,
    Painted = 5,     // the page's picture changed
    UrlChanged = 6,  // the view shows another address
    TimedOut = 7,    // the load time-out stopped the load
};

// WM_WEB_LOAD_STATE's wParam (as a signed number).
enum class WebLoadState : int { Loaded = 0, Failed = -9999, TimedOut = -9998 };

SEVENT_BEGIN(EventWkeNotify, 32071414, L"on_wkenotify")
int nNotifyCode = 0;
SEVENT_END()

class SWkeWebkit : public SOUI::SWindow {
    SOUI_CLASS_NAME(SWkeWebkit, SOUI::SWindow, L"wkeWebkit")
public:
    // A load that has not ended after this long is stopped; the counter ticks every 10 ms.
    static constexpr unsigned int kTickMs = 10;
    static constexpr unsigned int kLoadTimeoutMs = 31000;

    SWkeWebkit();
    ~SWkeWebkit() override;

    // The control of a view; null when no control holds it.
    static SWkeWebkit* FromWebView(wkeWebView view);
    wkeWebView GetWebView() const { return view_; }

    // The page's content size in the control's pixels (the engine's divided by the DPI ratio).
    SOUI::CSize GetContentSize() const;
    SOUI::CSize GetDesiredSize(int nParentWid, int nParentHei) override;

    // "url" (navigates), "url_changeLoad" (a number; non-zero: setting the same url again
    // does not reload), "corner" (radius of the rounded corners), "caption_height" (the band
    // whose left presses drag the host window).
    HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value, BOOL bLoading = FALSE) override;
    const SOUI::SStringW& GetUrl() const { return url_; }

    // The load time-out (on by default) applies to loads that start after the change.
    void EnableTimeout(bool enable) { timeoutEnabled_ = enable; }
    bool IsTimeoutEnabled() const { return timeoutEnabled_; }
    bool IsCounting() const { return counting_; }

    // One tick of the load time-out.
    void UrlOverTimeCounterRun();

    UINT OnGetDlgCode() const override { return SOUI::SC_WANTALLKEYS; }
    SOUI::SStringW GetCursorAt(SOUI::CPoint pt) const override;
    BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult) override;

protected:
    int OnCreate(void*) override;
    void OnDestroy() override;
    void OnPaint(SOUI::IRenderTarget* rt) override;
    void OnSize(UINT nType, SOUI::CSize size) override;
    void OnScaleChanged(int scale) override;

private:
    // Engine pixels per control pixel: the screen's scale over the control's.
    double Ratio() const;
    int ToEngine(int v) const;
    void Navigate();
    void ResizeView();
    void HandleMouse(UINT msg, WPARAM wp, LPARAM lp);
    bool HandleKey(UINT msg, WPARAM wp, LPARAM lp);
    void PlaceImeWindow();
    void StopCounting();
    void Fire(WkeNotify code);
    void PostLoadState(WebLoadState state);

    static void OnLoadingFinish(wkeWebView view, void* param, const wchar_t* url);
    static void OnLoadUrlFail(wkeWebView view, void* param, const wchar_t* url);
    static wkeWebView OnCreateView(wkeWebView view, void* param, wkeNavigationType type, const wchar_t* url);
    static void OnPaintUpdated(wkeWebView view, void* param, int x, int y, int cx, int cy);
    static bool OnLoadUrlBegin(wkeWebView view, void* param, const wchar_t* url);
    static void OnLoadUrlEnd(wkeWebView view, void* param, const wchar_t* url);
    static void OnUrlChanged(wkeWebView view, void* param, const wchar_t* url);
    static bool OnNavigation(wkeWebView view, void* param, wkeNavigationType type, const wchar_t* url);
    static bool OnJsCallFilter(wkeWebView view, void* param, const char* name, const wchar_t* url);

    wkeWebView view_ = nullptr;
    SOUI::SStringW url_;
    bool loadOnlyWhenChanged_ = false;
    int corner_ = 0;
    bool dragging_ = false;
    SOUI::SLayoutSize captionHeight_;
    bool timeoutEnabled_ = true;
    unsigned long long tickCount_ = 0;
    bool counting_ = false;
    bool timedOut_ = false;
    pressa::ui::WebOriginPolicy policy_;
};
