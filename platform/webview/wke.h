#pragma once
// The web view: one page per view, rendered off screen, driven with input events, reporting
// its loading through callbacks, and calling back into the program through named page
// functions. Under the GTK host the engine is WebKitGTK; when headless, a null engine that
// plays loads as tests script them (platform/webview/null_engine.h).
//
// Only http, https and file URLs load; any other scheme is refused (the view reports a failed
// load), and so is every request for a new window: the view offers the URL to its create-view
// callback, and loads it itself when the callback answers with the same view. A view's
// navigation callback may refuse any navigation besides (see wkeOnNavigation), and its
// page-call filter any call of a page function.
//
// Interface thread only. Callbacks arrive on the interface thread from its loop, never from
// inside the call that started the load (but for the navigation callback, which
// wkeLoadURLW asks before anything starts); a callback may destroy its view.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/kit/message.h"
#include "platform/kit/render.h"

struct wkeWebViewImpl;
using wkeWebView = wkeWebViewImpl*;
struct jsExecStateImpl;
using jsExecState = jsExecStateImpl*;
// A value of the page: an argument of a page function, or undefined.
using jsValue = std::int64_t;

struct wkeRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Key flags of wkeFire* (mouse flags are the MK_* bits of the window messages).
enum wkeKeyFlags : unsigned int { WKE_EXTENDED = 0x0100, WKE_REPEAT = 0x4000 };

// Cursor the page wants (wkeGetCursorInfoType).
enum wkeCursorInfoType : int {
    WkeCursorInfoPointer = 0,
    WkeCursorInfoCross = 1,
    WkeCursorInfoHand = 2,
    WkeCursorInfoIBeam = 3,
    WkeCursorInfoWait = 4,
    WkeCursorInfoHelp = 5,
    WkeCursorInfoEastWestResize = 15,
    WkeCursorInfoNorthSouthResize = 14,
    WkeCursorInfoMove = 29,
};

// What started a navigation. A link counts as clicked only when the user clicked it (a script
// that follows a link is OTHER).
enum wkeNavigationType : int {
    WKE_NAVIGATION_TYPE_LINKCLICK = 0,
    WKE_NAVIGATION_TYPE_FORMSUBMIT = 1,
    WKE_NAVIGATION_TYPE_BACKFORWARD = 2,
    WKE_NAVIGATION_TYPE_RELOAD = 3,
    WKE_NAVIGATION_TYPE_FORMRESUBMIT = 4,
    WKE_NAVIGATION_TYPE_OTHER = 5,
};

struct wkeViewSettings {
    int size = sizeof(wkeViewSettings);
    unsigned int bgColor = 0xFFFFFFFF;  // 0xAARRGGBB
};

using wkeLoadingFinishCallback = void (*)(wkeWebView webView, void* param, const wchar_t* url);
using wkeLoadUrlFailCallback = void (*)(wkeWebView webView, void* param, const wchar_t* url);
// Answers the view that takes the navigation (the same view: it stays here; null: nowhere).
using wkeCreateViewCallback = wkeWebView (*)(wkeWebView webView, void* param, wkeNavigationType type,
                                             const wchar_t* url);
using wkePaintUpdatedCallback = void (*)(wkeWebView webView, void* param, int x, int y, int cx, int cy);
// Answers true to cancel the request (the kit's control never does).
using wkeLoadUrlBeginCallback = bool (*)(wkeWebView webView, void* param, const wchar_t* url);
using wkeLoadUrlEndCallback = void (*)(wkeWebView webView, void* param, const wchar_t* url);
using wkeURLChangedCallback = void (*)(wkeWebView webView, void* param, const wchar_t* url);
// Asked before the view goes anywhere: the program's own loads, links, form posts, redirects,
// frames and the new windows kept in this view. Answers false to refuse (a refused load of the
// program's reports a failed load; a refused navigation of the page just does not happen).
using wkeNavigationCallback = bool (*)(wkeWebView webView, void* param, wkeNavigationType type, const wchar_t* url);
// Asked before a bound page function runs for a page of this view, with the function's name
// and the address of the page that calls it. Answers false to drop the call.
using wkeJsCallFilterCallback = bool (*)(wkeWebView webView, void* param, const char* name, const wchar_t* url);
// A page function: answers the value the page gets (the views answer jsUndefined to the page
// in any case: calls from the page are not waited for).
using jsNativeFunction = jsValue (*)(jsExecState es, void* param);

// ---- the engine ----
// Starts the engine (idempotent); false when no engine can run.
bool wkeInitialize();
void wkeShutdown();
bool wkeIsInitialized();

// ---- views ----
wkeWebView wkeCreateWebView();
void wkeDestroyWebView(wkeWebView webView);
void wkeSetHandle(wkeWebView webView, HWND hWnd);
HWND wkeGetHandle(wkeWebView webView);
void wkeSetUserKeyValue(wkeWebView webView, const char* key, void* value);
void* wkeGetUserKeyValue(wkeWebView webView, const char* key);
void wkeSetTransparent(wkeWebView webView, bool transparent);
void wkeSetNavigationToNewWindowEnable(wkeWebView webView, bool enable);
// Where cookies and local storage live (a file; its folder holds the engine's data). Set
// before the first load; without it nothing is stored. The file is created for its owner
// alone (mode 0600), and an existing one is made so: cookies are the user's secrets.
void wkeSetCookieJarFullPath(wkeWebView webView, const wchar_t* path);
void wkeSetLocalStorageFullPath(wkeWebView webView, const wchar_t* path);
void wkeSetViewSettings(wkeWebView webView, const wkeViewSettings* settings);

void wkeLoadURLW(wkeWebView webView, const wchar_t* url);
void wkeStopLoading(wkeWebView webView);
bool wkeIsLoading(wkeWebView webView);
// Whether the last finished load succeeded.
bool wkeIsLoadingSucceeded(wkeWebView webView);
const wchar_t* wkeGetURLW(wkeWebView webView);

void wkeResize(wkeWebView webView, int w, int h);
// How many view pixels a page pixel takes (1 by default): pages are drawn larger on a screen
// of more dots per inch. Content sizes are in view pixels.
void wkeSetZoomFactor(wkeWebView webView, float factor);
float wkeGetZoomFactor(wkeWebView webView);
int wkeGetWidth(wkeWebView webView);
int wkeGetHeight(wkeWebView webView);
// Size of the page's content (known once a load has finished).
int wkeContentsWidth(wkeWebView webView);
int wkeContentsHeight(wkeWebView webView);
// The view's picture (premultiplied ARGB at the view's size), null before the first paint.
// It stays valid until the next paint-updated callback; hold a reference to keep it.
SOUI::IBitmap* wkeGetViewDC(wkeWebView webView);

void wkeSetFocus(wkeWebView webView);
void wkeKillFocus(wkeWebView webView);
bool wkeIsFocused(wkeWebView webView);
// message: WM_MOUSEMOVE .. WM_MBUTTONDBLCLK or WM_MOUSELEAVE; x, y in view pixels.
bool wkeFireMouseEvent(wkeWebView webView, unsigned int message, int x, int y, unsigned int flags);
bool wkeFireMouseWheelEvent(wkeWebView webView, int x, int y, int delta, unsigned int flags);
bool wkeFireKeyDownEvent(wkeWebView webView, unsigned int virtualKeyCode, unsigned int flags, bool systemKey);
bool wkeFireKeyUpEvent(wkeWebView webView, unsigned int virtualKeyCode, unsigned int flags, bool systemKey);
bool wkeFireKeyPressEvent(wkeWebView webView, unsigned int charCode, unsigned int flags, bool systemKey);
// Where the page's text caret is (view pixels); the pointer's last place when unknown.
wkeRect wkeGetCaret(wkeWebView webView);
int wkeGetCursorInfoType(wkeWebView webView);

void wkeOnLoadingFinish(wkeWebView webView, wkeLoadingFinishCallback callback, void* param);
void wkeOnLoadUrlFail(wkeWebView webView, wkeLoadUrlFailCallback callback, void* param);
void wkeOnCreateView(wkeWebView webView, wkeCreateViewCallback callback, void* param);
void wkeOnPaintUpdated(wkeWebView webView, wkePaintUpdatedCallback callback, void* param);
void wkeOnLoadUrlBegin(wkeWebView webView, wkeLoadUrlBeginCallback callback, void* param);
void wkeOnLoadUrlEnd(wkeWebView webView, wkeLoadUrlEndCallback callback, void* param);
void wkeOnURLChanged(wkeWebView webView, wkeURLChangedCallback callback, void* param);
void wkeOnNavigation(wkeWebView webView, wkeNavigationCallback callback, void* param);
void wkeOnJsCallFilter(wkeWebView webView, wkeJsCallFilterCallback callback, void* param);

// Runs a script in the page (not waited for); answers jsUndefined.
jsValue wkeRunJSW(wkeWebView webView, const wchar_t* script);

// ---- page functions ----
// Binds a global function of every page (present and future) by name; the argument count
// is informative: the callback sees the arguments the page passed. Binding a name again
// replaces it.
void jsBindFunction(const char* name, jsNativeFunction fn, unsigned int argCount);
void wkeJsBindFunction(const char* name, jsNativeFunction fn, void* param, unsigned int argCount);
int jsArgCount(jsExecState es);
// The argument at index; undefined past the last.
jsValue jsArg(jsExecState es, int index);
// Text of a value (numbers as JavaScript writes them, true/false, "" for undefined and
// null); valid until the page function returns.
const wchar_t* jsToTempStringW(jsExecState es, jsValue v);
const wchar_t* jsToStringW(jsExecState es, jsValue v);
// A whole number (text is read as a number; 0 when it is none).
int jsToInt(jsExecState es, jsValue v);
bool jsIsString(jsValue v);
wkeWebView jsGetWebView(jsExecState es);
jsValue jsUndefined();

namespace pressa::webview {

// What a page passes to a page function.
using JsArgValue = std::variant<std::monostate, bool, double, std::wstring>;

// Whether a URL may load in a view: http, https and file URLs.
bool IsLoadableUrl(const std::wstring& url);

}  // namespace pressa::webview
