/*
 * Hosts one web engine view per control. OnCreate makes the view, records it in a view-to-control
 * map and with a shared timeline, hooks the engine's reports with the control as their parameter,
 * and loads the address if one is set. Mouse, wheel and key messages are turned into engine pixels
 * by the ratio of screen scale to control scale, and painting reverses that ratio. Navigate starts
 * a load and, for timed loads, wakes the timeline, whose ticks count towards kLoadTimeoutMs until
 * a finish or failure report stops the count. The engine's reports become EventWkeNotify events
 * and, at a load's end, a posted WM_WEB_LOAD_STATE; a policy rebuilt on each Navigate decides
 * where the view may go.
 */
#include "ui/wke_webkit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/kit/native.h"
#include "platform/kit/winapi.h"
#include "services/app_messages.h"
#include "services/global_setting.h"
#include "services/online_info.h"
#include "ui/dpi.h"
#include "ui/open_url.h"
#include "ui/ui_timer.h"

using pressa::services::GetOnlineInfoSource;

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::CSize;
using SOUI::SStringW;

// Every reader here treats a value of zero or less as 100.
int ScreenDpiScale = 100;

int MeasureScreenDpiScale() { return pressa::ui::ScaleFromDpi(pressa::kit::GetDpiForWindow(nullptr)); }

namespace {

// OnCreate adds each live view with its control, and OnDestroy or the destructor erases it, so
// FromWebView finds only views whose control still holds them.
std::map<wkeWebView, SWkeWebkit*>& ViewMap() {
    static std::map<wkeWebView, SWkeWebkit*> views;
    return views;
}

// The kit's timeline: while any control times a load, every control gets a tick every 10 ms.
// The ticks come from the interface layer's timers, so that tests can run them on a clock.
class Timeline {
public:
    static Timeline& Get() {
        static Timeline timeline;
        return timeline;
    }
    void Add(SWkeWebkit* c) { controls_.push_back(c); }
    // Removing may leave no control counting, so Settle runs now to stop the timer instead of
    // waiting for the next tick.
    void Remove(SWkeWebkit* c) {
        std::erase(controls_, c);
        Settle();
    }
    // A control started timing a load.
    void Wake() {
        // One timer serves every control, so an already running timer is not set again.
        if (running_) return;
        HWND h = Window();
        // running_ becomes true only if a message window exists and SetTimer returned non-zero; on
        // failure the next Wake tries again.
        running_ = h && pressa::ui::Timers().SetTimer(h, kTimerId, SWkeWebkit::kTickMs) != 0;
    }

private:
    static constexpr UINT_PTR kTimerId = 1;

    // Makes the hidden window on first use, and again when the old handle no longer names a
    // window; a new window has no timer yet, so running_ is reset.
    HWND Window() {
        if (!hwnd_ || !::IsWindow(hwnd_)) {
            running_ = false;
            // The window's only work is to turn this timer's WM_TIMER into Tick; every other
            // message returns 0.
            hwnd_ = pressa::kit::CreateMessageWindow([this](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
                if (msg == WM_TIMER && wp == kTimerId) Tick();
                return 0;
            });
        }
        return hwnd_;
    }
    // Walks a copy of controls_ because a control's tick may shrink the list; after all have
    // ticked, Settle stops the timer if none still counts, for example after the last one timed
    // out.
    void Tick() {
        // A tick may destroy controls (a time-out ends a dialog): each is looked up again.
        for (SWkeWebkit* c : std::vector<SWkeWebkit*>(controls_))
            if (std::find(controls_.begin(), controls_.end(), c) != controls_.end()) c->UrlOverTimeCounterRun();
        Settle();
    }
    // No control counting: no ticks.
    void Settle() {
        if (!running_) return;
        // Any control still counting keeps the timer running for all of them.
        for (SWkeWebkit* c : controls_)
            if (c->IsCounting()) return;
        pressa::ui::Timers().KillTimer(hwnd_, kTimerId);
        running_ = false;
    }

    std::vector<SWkeWebkit*> controls_;
    HWND hwnd_ = nullptr;
    bool running_ = false;
};

// The kit's colour (0xAABBGGRR) as the engine's (0xAARRGGBB).
unsigned int EngineColor(COLORREF cr) {
    // With no colour set the engine gets opaque white. Example: alpha 0xFF, red 0x12, green 0x34,
    // blue 0x56 give 0xFFFF123456 trimmed to 0xFF123456, alpha on top then red, green, blue.
    if (cr == SOUI::CR_INVALID) return 0xFFFFFFFFu;
    return (static_cast<unsigned int>(SOUI::GetAValue(cr)) << 24) |
           (static_cast<unsigned int>(SOUI::GetRValue(cr)) << 16) |
           (static_cast<unsigned int>(SOUI::GetGValue(cr)) << 8) | SOUI::GetBValue(cr);
}

// Several engine cursor types share one resize cursor name; any type not listed gives the arrow.
SStringW CursorName(int type) {
    switch (type) {
        case WkeCursorInfoCross:
            return L"cross";
        case WkeCursorInfoHand:
            return L"hand";
        case WkeCursorInfoIBeam:
            return L"ibeam";
        case WkeCursorInfoWait:
            return L"wait";
        case WkeCursorInfoHelp:
            return L"help";
        case 6:
        case 13:
        case 15:
        case 19:
            return L"sizewe";
        case 7:
        case 10:
        case 14:
        case 18:
            return L"sizens";
        case 8:
        case 12:
        case 16:
            return L"sizenesw";
        case 9:
        case 11:
        case 17:
            return L"sizenwse";
        case WkeCursorInfoMove:
            return L"sizeall";
        default:
            return L"arrow";
    }
}

}  // namespace

// Registers the notification event so subscribers can attach to it by its ID or its name.
SWkeWebkit::SWkeWebkit() { evtSet_.addEvent(EventWkeNotify::EventID, EventWkeNotify::StaticName()); }

SWkeWebkit::~SWkeWebkit() {
    // Normally gone with WM_DESTROY; a control released without it must not leave its view.
    if (view_) {
        // Erases the map and timeline entries as OnDestroy does, so no lookup or tick reaches a
        // freed control.
        ViewMap().erase(view_);
        wkeDestroyWebView(view_);
        view_ = nullptr;
        Timeline::Get().Remove(this);
    }
}

SWkeWebkit* SWkeWebkit::FromWebView(wkeWebView view) {
    auto it = ViewMap().find(view);
    return it == ViewMap().end() ? nullptr : it->second;
}

// Example: screen 150 and control scale 100 give 1.5 engine pixels per control pixel; a
// non-positive scale on either side counts as 100, so the divisor is never zero.
double SWkeWebkit::Ratio() const {
    int s = GetScale() > 0 ? GetScale() : 100;
    int screen = ScreenDpiScale > 0 ? ScreenDpiScale : 100;
    return static_cast<double>(screen) / s;
}

// Rounds to nearest: 101 control pixels at ratio 1.5 are 151.5, which becomes 152.
int SWkeWebkit::ToEngine(int v) const { return static_cast<int>(std::lround(v * Ratio())); }

// The inverse of ToEngine: content 1500 engine pixels wide at ratio 1.5 is 1000 control pixels;
// with no view the size is empty.
CSize SWkeWebkit::GetContentSize() const {
    if (!view_) return CSize();
    double r = Ratio();
    return CSize(static_cast<int>(std::lround(wkeContentsWidth(view_) / r)),
                 static_cast<int>(std::lround(wkeContentsHeight(view_) / r)));
}

// The parent's size is ignored: the control wants exactly the page's content size.
CSize SWkeWebkit::GetDesiredSize(int, int) { return GetContentSize(); }

// Names are compared lowercased, so "url_changeLoad" matches; unknown names go to the base with
// their own spelling and are not stored in attrs_, while known ones are stored under the
// lowercased name.
HRESULT SWkeWebkit::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn;
    name.MakeLower();
    if (name == L"url") {
        // An unchanged address then returns S_FALSE and neither reloads nor records the value.
        if (loadOnlyWhenChanged_ && value == url_) return S_FALSE;
        url_ = value;
        // Before OnCreate there is no view, so this only stores the address; OnCreate loads it
        // later.
        Navigate();
    } else if (name == L"url_changeload") {
        loadOnlyWhenChanged_ = SOUI::ParseInt(value) != 0;
    } else if (name == L"corner") {
        corner_ = SOUI::ParseInt(value);
        // The base's "round" gets the radius in both directions, e.g. "8" becomes "8,8".
        SOUI::SWindow::SetAttribute(SStringW(L"round"), SStringW().Format(L"%d,%d", corner_, corner_), bLoading);
    } else if (name == L"caption_height") {
        // Kept as a layout size and turned into pixels at the control's scale on each left press.
        captionHeight_ = SOUI::SLayoutSize::fromString(value);
    } else {
        return SOUI::SWindow::SetAttribute(nameIn, value, bLoading);
    }
    attrs_[name] = value;
    return S_OK;
}

void SWkeWebkit::Navigate() {
    if (!view_) return;
    if (timeoutEnabled_ && !url_.empty() && url_.Left(8).Lowered() != L"file:///") {
        counting_ = true;
        timedOut_ = false;
        // Every timed load counts from zero, even if a previous load was still counting.
        tickCount_ = 0;
        Timeline::Get().Wake();
    } else {
        // The load this one replaces is no longer timed.
        StopCounting();
    }
    // The sites the view may show are read when a page is asked for: the inputs may change.
    policy_ = pressa::ui::WebOriginPolicy(pressa::ui::WebOriginPolicy::OnlineInputAddresses(GetOnlineInfoSource()));
    // The address about to load is made the policy's own page before the engine is asked for it.
    policy_.SetOwnPage(std::wstring(url_));
    wkeLoadURLW(view_, url_.c_str());
}

int SWkeWebkit::OnCreate(void*) {
    view_ = wkeCreateWebView();
    // Without a view the kit is told creation failed, and every later view_ check skips its work.
    if (!view_) return -1;
    wkeSetTransparent(view_, true);
    // The map entry and every callback below carry this control, which the static callbacks cast
    // back from param.
    ViewMap()[view_] = this;
    // Joined before the first Navigate so that Wake finds this control to tick.
    Timeline::Get().Add(this);
    wkeSetNavigationToNewWindowEnable(view_, false);
    wkeOnLoadUrlFail(view_, &SWkeWebkit::OnLoadUrlFail, this);
    wkeOnLoadingFinish(view_, &SWkeWebkit::OnLoadingFinish, this);
    wkeOnCreateView(view_, &SWkeWebkit::OnCreateView, this);
    wkeOnPaintUpdated(view_, &SWkeWebkit::OnPaintUpdated, this);
    wkeOnLoadUrlBegin(view_, &SWkeWebkit::OnLoadUrlBegin, this);
    wkeOnLoadUrlEnd(view_, &SWkeWebkit::OnLoadUrlEnd, this);
    wkeOnURLChanged(view_, &SWkeWebkit::OnUrlChanged, this);
    wkeOnNavigation(view_, &SWkeWebkit::OnNavigation, this);
    wkeOnJsCallFilter(view_, &SWkeWebkit::OnJsCallFilter, this);
    try {
        // Cookies and local storage share one file in the data folder; GetDataFolder's
        // DataFolderError is caught below.
        std::wstring jar = std::wstring(GetDataFolder()) + L"cookie.dat";
        wkeSetCookieJarFullPath(view_, jar.c_str());
        wkeSetLocalStorageFullPath(view_, jar.c_str());
    } catch (const pressa::services::DataFolderError&) {
        // No data folder: the view keeps nothing.
    }
    wkeViewSettings settings;
    // The engine draws behind the page in the control's background colour.
    settings.bgColor = EngineColor(GetStyle().GetBkColor(0));
    wkeSetViewSettings(view_, &settings);
    // Pages are drawn at the screen's scale, e.g. 150 gives zoom 1.5; ToEngine sizes the view in
    // those pixels.
    wkeSetZoomFactor(view_, static_cast<float>(ScreenDpiScale > 0 ? ScreenDpiScale : 100) / 100.f);
    ResizeView();
    // No address, no page: the engine starts with the first one.
    if (!url_.empty()) Navigate();
    // Focusable so the control receives key and focus messages.
    SOUI::SWindow::SetAttribute(SStringW(L"focusable"), SStringW(L"1"), TRUE);
    return 0;
}

void SWkeWebkit::OnDestroy() {
    if (view_) {
        // The map and timeline entries go before the view is destroyed, so no lookup or tick
        // reaches it.
        ViewMap().erase(view_);
        Timeline::Get().Remove(this);
        wkeSetHandle(view_, nullptr);
        wkeDestroyWebView(view_);
        view_ = nullptr;
    }
    // Cleared even without a view, so the timeline never counts this control as busy.
    counting_ = false;
    SOUI::SWindow::OnDestroy();
}

void SWkeWebkit::ResizeView() {
    if (!view_) return;
    CRect rc = GetWindowRect();
    wkeResize(view_, ToEngine(rc.Width()), ToEngine(rc.Height()));
}

void SWkeWebkit::OnSize(UINT nType, CSize size) {
    SOUI::SWindow::OnSize(nType, size);
    // Uses the new size from the message, converted like ResizeView's rectangle.
    if (view_) wkeResize(view_, ToEngine(size.cx), ToEngine(size.cy));
}

void SWkeWebkit::OnScaleChanged(int scale) {
    SOUI::SWindow::OnScaleChanged(scale);
    // A new scale changes Ratio, so the view is resized in engine pixels.
    ResizeView();
}

void SWkeWebkit::OnPaint(SOUI::IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    SOUI::IBitmap* picture = view_ ? wkeGetViewDC(view_) : nullptr;
    if (!picture) return;
    CRect dst = GetWindowRect();
    double r = Ratio();
    // The picture's part that covers the control, drawn at the control's scale: pixel for
    // pixel when the scales agree, smoothed otherwise.
    int srcW = std::min(picture->Width(), ToEngine(dst.Width()));
    int srcH = std::min(picture->Height(), ToEngine(dst.Height()));
    // An empty control or picture draws nothing beyond the background.
    if (srcW <= 0 || srcH <= 0) return;
    // Example: a 200 by 100 control at ratio 1.5 takes a 300 by 150 part (if the picture is that
    // big) and draws it into 200 by 100, smoothed; at ratio 1 sizes match and pixels are copied
    // unfiltered.
    CRect to(dst.left, dst.top, dst.left + static_cast<int>(std::lround(srcW / r)),
             dst.top + static_cast<int>(std::lround(srcH / r)));
    bool exact = to.Width() == srcW && to.Height() == srcH;
    rt->DrawBitmap(to, picture, CRect(0, 0, srcW, srcH), 0xFF, SOUI::EM_STRETCH,
                   exact ? SOUI::kNone_FilterLevel : SOUI::kHigh_FilterLevel);
}

// Without a view the cursor type is 0, which CursorName maps like any other type.
SStringW SWkeWebkit::GetCursorAt(CPoint) const { return CursorName(view_ ? wkeGetCursorInfoType(view_) : 0); }

void SWkeWebkit::HandleMouse(UINT msg, WPARAM wp, LPARAM lp) {
    CRect rc = GetWindowRect();
    // Message coordinates are made relative to the control's rectangle and then converted to
    // engine pixels.
    int x = ToEngine(GET_X_LPARAM(lp) - rc.left), y = ToEngine(GET_Y_LPARAM(lp) - rc.top);
    unsigned int flags = static_cast<unsigned int>(wp & 0x1F);
    // A left press whose converted y lies within the caption band starts a window drag instead of
    // the usual press handling, so no capture is taken.
    if (msg == WM_LBUTTONDOWN && y <= captionHeight_.toPixelSize(GetScale())) {
        // The band drags the window; the page still sees the press first.
        wkeFireMouseEvent(view_, msg, x, y, flags);
        dragging_ = true;
        ::SendMessage(GetHostHwnd(), WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
        SetFocus();
        dragging_ = false;
        return;
    }
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            SetFocus();
            SetCapture();
            break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            // A button-up during the drag belongs to the move; no capture was taken for its press.
            if (dragging_) return;
            ReleaseCapture();
            break;
    }
    wkeFireMouseEvent(view_, msg, x, y, flags);
    // The page may want another cursor at the new place.
    if (msg == WM_MOUSEMOVE && GetContainer()) GetContainer()->OnUpdateCursor();
}

// Only the repeat and extended bits of lParam's high word reach the engine; WM_CHAR and any other
// message go as a key press, and the result says whether the engine handled it.
bool SWkeWebkit::HandleKey(UINT msg, WPARAM wp, LPARAM lp) {
    unsigned int high = HIWORD(static_cast<std::uintptr_t>(lp));
    unsigned int flags = 0;
    if (high & WKE_REPEAT) flags |= WKE_REPEAT;
    if (high & WKE_EXTENDED) flags |= WKE_EXTENDED;
    unsigned int code = static_cast<unsigned int>(wp);
    switch (msg) {
        case WM_KEYDOWN:
            return wkeFireKeyDownEvent(view_, code, flags, false);
        case WM_KEYUP:
            return wkeFireKeyUpEvent(view_, code, flags, false);
        default:
            return wkeFireKeyPressEvent(view_, code, flags, false);
    }
}

// Turns the engine's caret into control pixels, at least 1 wide and high. Example: caret x 300 at
// ratio 1.5 in a control whose left is 10 gives left 210.
void SWkeWebkit::PlaceImeWindow() {
    if (!view_ || !GetContainer()) return;
    wkeRect caret = wkeGetCaret(view_);
    double r = Ratio();
    CRect rc = GetWindowRect();
    int left = rc.left + static_cast<int>(std::lround(caret.x / r));
    int top = rc.top + static_cast<int>(std::lround(caret.y / r));
    GetContainer()->OnUpdateImeCaret(CRect(left, top, left + std::max(1, static_cast<int>(std::lround(caret.w / r))),
                                           top + std::max(1, static_cast<int>(std::lround(caret.h / r)))));
}

BOOL SWkeWebkit::ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult) {
    // The whole button range from WM_MOUSEMOVE to WM_MBUTTONDBLCLK goes to HandleMouse and counts
    // as handled; the wheel and mouse-leave are dealt with below.
    if (view_ && msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) {
        HandleMouse(msg, wp, lp);
        lResult = 0;
        return TRUE;
    }
    if (view_) {
        switch (msg) {
            case WM_MOUSELEAVE:
                // The base sees the leave first, then the engine is told.
                SOUI::SWindow::ProcessSwndMessage(msg, wp, lp, lResult);
                if (view_) wkeFireMouseEvent(view_, WM_MOUSELEAVE, 0, 0, 0);
                return TRUE;
            case WM_MOUSEWHEEL: {
                CRect rc = GetWindowRect();
                wkeFireMouseWheelEvent(view_, ToEngine(GET_X_LPARAM(lp) - rc.left), ToEngine(GET_Y_LPARAM(lp) - rc.top),
                                       static_cast<short>(HIWORD(wp)), static_cast<unsigned int>(wp & 0x1F));
                lResult = 1;
                return TRUE;
            }
            case WM_KEYDOWN:
            case WM_KEYUP:
            case WM_CHAR:
                if (HandleKey(msg, wp, lp)) {
                    lResult = 0;
                    return TRUE;
                }
                break;  // the engine left it: the kit's handling
            case WM_SETFOCUS: {
                // The base handles focus first; the engine then takes focus and the input method
                // is placed at its caret.
                BOOL handled = SOUI::SWindow::ProcessSwndMessage(msg, wp, lp, lResult);
                if (view_) wkeSetFocus(view_);
                PlaceImeWindow();
                return handled;
            }
            case WM_KILLFOCUS:
                wkeKillFocus(view_);
                return SOUI::SWindow::ProcessSwndMessage(msg, wp, lp, lResult);
            case SOUI::UM_IME_PREEDIT:
                // The input method's windows go where the page's caret is.
                PlaceImeWindow();
                lResult = 0;
                return TRUE;
        }
    }
    return SOUI::SWindow::ProcessSwndMessage(msg, wp, lp, lResult);
}

void SWkeWebkit::UrlOverTimeCounterRun() {
    // Does nothing unless a timed load of this view is counting.
    if (!view_ || !timeoutEnabled_ || !counting_ || url_.empty()) return;
    ++tickCount_;
    // With 10 ms ticks and 31000 ms the load stops at the 3100th tick.
    if (tickCount_ * kTickMs < kLoadTimeoutMs) return;
    // Set before stopping so the finish or failure report of the stopped load is swallowed instead
    // of reported.
    timedOut_ = true;
    StopCounting();
    wkeStopLoading(view_);
    PostLoadState(WebLoadState::TimedOut);
    Fire(WkeNotify::TimedOut);
}

// Leaves the timeline alone; the next tick's Settle stops the timer if no control counts.
void SWkeWebkit::StopCounting() {
    tickCount_ = 0;
    counting_ = false;
}

void SWkeWebkit::Fire(WkeNotify code) {
    EventWkeNotify evt(this);
    evt.nNotifyCode = static_cast<int>(code);
    FireEvent(evt);
}

// Posted, so the host handles it later; wParam holds the state as a signed number, e.g. Failed is
// -9999, and lParam is the control.
void SWkeWebkit::PostLoadState(WebLoadState state) {
    ::PostMessage(GetHostHwnd(), WM_WEB_LOAD_STATE, static_cast<WPARAM>(static_cast<std::intptr_t>(state)),
                  reinterpret_cast<LPARAM>(this));
}

// ---- the engine's reports ---------------------------------------------------------------------

void SWkeWebkit::OnLoadingFinish(wkeWebView view, void* param, const wchar_t*) {
    auto* self = static_cast<SWkeWebkit*>(param);
    // timedOut_ is set only by the time-out, which has already reported this load.
    if (self->timedOut_) {
        // The stopped load's last word.
        self->timedOut_ = false;
        return;
    }
    self->StopCounting();
    // A finished but unsuccessful load stops the count and reports nothing here.
    if (!wkeIsLoadingSucceeded(view)) return;
    self->PostLoadState(WebLoadState::Loaded);
    self->Fire(WkeNotify::LoadFinished);
}

void SWkeWebkit::OnLoadUrlFail(wkeWebView, void* param, const wchar_t*) {
    auto* self = static_cast<SWkeWebkit*>(param);
    // Same rule as OnLoadingFinish: a failure caused by the time-out's stop is not reported twice.
    if (self->timedOut_) {
        self->timedOut_ = false;
        return;
    }
    self->StopCounting();
    self->PostLoadState(WebLoadState::Failed);
    self->Fire(WkeNotify::LoadFailed);
}

wkeWebView SWkeWebkit::OnCreateView(wkeWebView view, void* param, wkeNavigationType, const wchar_t*) {
    static_cast<SWkeWebkit*>(param)->Fire(WkeNotify::NewWindow);
    // Returns this same view, so the new window's page loads here.
    return view;
}

void SWkeWebkit::OnPaintUpdated(wkeWebView, void* param, int, int, int, int) {
    auto* self = static_cast<SWkeWebkit*>(param);
    // Invalidates the whole control whatever rectangle changed.
    self->Invalidate();
    self->Fire(WkeNotify::Painted);
}

bool SWkeWebkit::OnLoadUrlBegin(wkeWebView, void* param, const wchar_t*) {
    // Fires for every request, sub-resources too.
    static_cast<SWkeWebkit*>(param)->Fire(WkeNotify::UrlBegin);
    return false;
}

void SWkeWebkit::OnLoadUrlEnd(wkeWebView, void* param, const wchar_t*) {
    static_cast<SWkeWebkit*>(param)->Fire(WkeNotify::UrlEnd);
}

void SWkeWebkit::OnUrlChanged(wkeWebView, void* param, const wchar_t*) {
    static_cast<SWkeWebkit*>(param)->Fire(WkeNotify::UrlChanged);
}

bool SWkeWebkit::OnNavigation(wkeWebView, void* param, wkeNavigationType type, const wchar_t* url) {
    auto* self = static_cast<SWkeWebkit*>(param);
    // A null address is judged as empty; only a user's link click may be opened in the browser.
    std::wstring target = url ? url : L"";
    switch (self->policy_.Decide(target, type == WKE_NAVIGATION_TYPE_LINKCLICK)) {
        case pressa::ui::NavigationVerdict::Allow:
            // True lets the view go on; every other verdict keeps it here.
            return true;
        case pressa::ui::NavigationVerdict::OpenInBrowser:
            pressa::ui::OpenUrlInBrowser(target);
            return false;
        case pressa::ui::NavigationVerdict::Refuse:
            return false;
    }
    // Any verdict outside the three is refused.
    return false;
}

bool SWkeWebkit::OnJsCallFilter(wkeWebView, void* param, const char*, const wchar_t* url) {
    // Page function calls are answered only for addresses the current policy trusts; a null
    // address is judged as empty.
    return static_cast<SWkeWebkit*>(param)->policy_.IsTrusted(url ? url : L"");
}
