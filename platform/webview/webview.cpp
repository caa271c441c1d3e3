/*
 * Implements the wke view API over a pluggable Engine. Each created view gets a serial registered
 * in a process-wide table, and a GTK engine when the application runs a GTK host or the null
 * engine otherwise. Engines report load progress through the view's On* methods, which call the
 * user's callbacks and return whether the view still exists, so the engine stops once a callback
 * destroys it. Defer queues closures on a hidden message window so they run from the loop, and
 * skips those tied to a destroyed view. Page functions are bound by name in one global table; a
 * page call hands the handler a jsExecStateImpl whose arguments are addressed by 1-based jsValue
 * handles.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cwctype>
#include <map>

#include "platform/kit/app.h"
#include "platform/kit/host.h"
#include "platform/kit/strconv.h"
#include "platform/webview/engine.h"

namespace pressa::webview {
namespace {

// Serials come from a counter that only grows, so a closure holding a destroyed view's serial
// cannot match a newer view.
std::map<std::uint64_t, wkeWebView>& Views() {
    static std::map<std::uint64_t, wkeWebView> v;
    return v;
}
std::uint64_t g_nextSerial = 0;
bool g_initialized = false;

// Bindings are global across views. Binding a name affects every view, and rebinding it replaces
// both the function and its param.
std::map<std::string, Binding>& MutableBindings() {
    static std::map<std::string, Binding> b;
    return b;
}

// A window of the message core that runs deferred closures.
HWND DeferWindow() {
    // The window is recreated when the previous one no longer exists, so Defer keeps a target to
    // post to.
    static HWND h = nullptr;
    if (!h || !::IsWindow(h))
        h = pressa::kit::CreateMessageWindow([](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
            if (msg == WM_USER) {
                // Ownership of the closure posted by Defer passes to this unique_ptr, which
                // deletes it after it runs.
                std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lp));
                (*fn)();
            }
            return 0;
        });
    return h;
}

bool UsesGtk() {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    // InitGtkHost is called only for a GTK host. If it fails, wkeCreateWebView falls back to the
    // null engine.
    return app && app->GetHostKind() == SOUI::HostKind::Gtk && pressa::kit::InitGtkHost();
}

}  // namespace

const std::map<std::string, Binding>& Bindings() { return MutableBindings(); }

bool IsLoadableUrl(const std::wstring& url) {
    auto starts = [&](const wchar_t* p) { return ::wcsncasecmp(url.c_str(), p, std::wcslen(p)) == 0; };
    return (starts(L"http://") && url.size() > 7) || (starts(L"https://") && url.size() > 8) ||
           (starts(L"file://") && url.size() > 7);
}

void Defer(std::uint64_t serial, std::function<void()> fn) {
    // Serial 0 means the closure is not tied to a view and runs unconditionally. Otherwise it is
    // skipped if that view was destroyed before the message is handled.
    auto* heap = new std::function<void()>([serial, fn = std::move(fn)] {
        if (serial && !Views().count(serial)) return;
        fn();
    });
    pressa::kit::PostMessageOwned(DeferWindow(), WM_USER, 0, reinterpret_cast<LPARAM>(heap),
                                  [](UINT, WPARAM, LPARAM lp) { delete reinterpret_cast<std::function<void()>*>(lp); });
}

}  // namespace pressa::webview

using pressa::webview::JsArgValue;

// ---- the view's reports ---------------------------------------------------------------------

bool wkeWebViewImpl::Alive() const { return pressa::webview::Views().count(serial) != 0; }

// Every report returns Alive() after its callback, because the callback may destroy this view. A
// false return tells the engine to stop using the pointer.
bool wkeWebViewImpl::OnLoadBegin(const std::wstring& u) {
    if (onBegin) onBegin(this, onBeginParam, u.c_str());
    return Alive();
}

bool wkeWebViewImpl::OnLoadEnd(const std::wstring& u) {
    if (onEnd) onEnd(this, onEndParam, u.c_str());
    return Alive();
}

bool wkeWebViewImpl::OnUrlChanged(const std::wstring& u) {
    // url is updated before the callback, so wkeGetURLW called inside it already returns the new
    // address.
    url = u;
    if (onUrlChanged) onUrlChanged(this, onUrlChangedParam, u.c_str());
    return Alive();
}

// loading and succeeded are set before any callback, so wkeIsLoading and wkeIsLoadingSucceeded
// called inside one see the outcome. On failure the fail callback comes first, and finish is
// skipped if it destroyed the view.
bool wkeWebViewImpl::OnLoadFinished(bool success, const std::wstring& u) {
    loading = false;
    succeeded = success;
    if (!success && onFail) {
        onFail(this, onFailParam, u.c_str());
        if (!Alive()) return false;
    }
    if (onFinish) onFinish(this, onFinishParam, u.c_str());
    return Alive();
}

bool wkeWebViewImpl::OnPaint(SOUI::IBitmap* bmp) {
    // The bitmap becomes the picture returned by wkeGetViewDC. The callback is told that the whole
    // view rectangle changed.
    picture = bmp;
    if (onPaint) onPaint(this, onPaintParam, 0, 0, width, height);
    return Alive();
}

// aliveOut stays true when no callback runs. Non-loadable URLs are refused before the navigation
// callback is consulted, and with no callback every loadable URL is allowed.
bool wkeWebViewImpl::AllowNavigation(wkeNavigationType type, const std::wstring& u, bool* aliveOut) {
    *aliveOut = true;
    if (!pressa::webview::IsLoadableUrl(u)) return false;
    if (!onNavigation) return true;
    bool allowed = onNavigation(this, onNavigationParam, type, u.c_str());
    *aliveOut = Alive();
    return *aliveOut && allowed;
}

// The create-view callback must return this view for the URL to load here. Any other result, null
// included, drops the request, and an accepted one still passes through the navigation check.
bool wkeWebViewImpl::OnNewWindow(wkeNavigationType type, const std::wstring& u, bool* aliveOut) {
    wkeWebView target = nullptr;
    if (onCreateView) target = onCreateView(this, onCreateViewParam, type, u.c_str());
    *aliveOut = Alive();
    // No window is ever made: the URL stays in this view when the callback says so.
    if (!*aliveOut || target != this) return false;
    return AllowNavigation(type, u, aliveOut);
}

void wkeWebViewImpl::StartLoad(const std::wstring& u) {
    // Bumping loadSerial turns a queued refusal from wkeLoadURLW stale, so it does not mark this
    // load as failed.
    ++loadSerial;
    loading = true;
    succeeded = false;
    engine->Load(u);
}

// Built on the stack for a single page call. temps keeps the strings returned by jsToTempStringW
// alive for the handler.
struct jsExecStateImpl {
    wkeWebView view = nullptr;
    std::vector<JsArgValue> args;
    std::vector<std::wstring> temps;
};

bool wkeWebViewImpl::OnPageCall(const std::string& name, const std::vector<JsArgValue>& args,
                                const std::wstring& callerUrl) {
    auto it = pressa::webview::Bindings().find(name);
    if (it == pressa::webview::Bindings().end()) return false;
    // The filter sees the function name and the caller's address and may veto the call. The call
    // is also dropped if the filter destroyed the view.
    if (onJsCallFilter && (!onJsCallFilter(this, onJsCallFilterParam, name.c_str(), callerUrl.c_str()) || !Alive()))
        return false;
    it = pressa::webview::Bindings().find(name);  // the filter may have bound names
    if (it == pressa::webview::Bindings().end()) return false;
    jsExecStateImpl es;
    es.view = this;
    es.args = args;
    // true means the bound function ran; whatever it returns is not passed on.
    it->second.fn(&es, it->second.param);
    return true;
}

// ---- engine -------------------------------------------------------------------------------

bool wkeInitialize() {
    pressa::webview::g_initialized = true;
    return true;
}

void wkeShutdown() { pressa::webview::g_initialized = false; }
bool wkeIsInitialized() { return pressa::webview::g_initialized; }

// ---- views --------------------------------------------------------------------------------

wkeWebView wkeCreateWebView() {
    auto* v = new wkeWebViewImpl;
    // The view is registered before its engine is built, so Alive() is already true meanwhile. If
    // no engine results, the registration is undone and the view freed.
    v->serial = ++pressa::webview::g_nextSerial;
    pressa::webview::Views()[v->serial] = v;
    v->engine = pressa::webview::UsesGtk() ? pressa::webview::CreateGtkEngine(v) : pressa::webview::CreateNullEngine(v);
    if (!v->engine) {
        pressa::webview::Views().erase(v->serial);
        delete v;
        return nullptr;
    }
    return v;
}

void wkeDestroyWebView(wkeWebView v) {
    // Only registered views are destroyed. Erasing the serial first makes queued Defer closures
    // for it skip, and makes Alive() false for anything run while the engine is torn down.
    if (!v || !pressa::webview::Views().count(v->serial)) return;
    pressa::webview::Views().erase(v->serial);
    v->engine.reset();
    delete v;
}

void wkeSetHandle(wkeWebView v, HWND h) {
    if (v) v->handle = h;
}
HWND wkeGetHandle(wkeWebView v) { return v ? v->handle : nullptr; }

void wkeSetUserKeyValue(wkeWebView v, const char* key, void* value) {
    if (v && key) v->userValues[key] = value;
}

void* wkeGetUserKeyValue(wkeWebView v, const char* key) {
    if (!v || !key) return nullptr;
    auto it = v->userValues.find(key);
    return it == v->userValues.end() ? nullptr : it->second;
}

void wkeSetTransparent(wkeWebView v, bool transparent) {
    if (!v) return;
    v->transparent = transparent;
    v->engine->SetBackground(v->transparent, v->bgColor);
}

void wkeSetNavigationToNewWindowEnable(wkeWebView v, bool enable) {
    if (v) v->newWindowEnabled = enable;
}

namespace {

// The cookie file belongs to its user alone: created so, and an existing one made so. The
// engine's database keeps the mode of the file it finds.
void MakePrivateFile(const std::wstring& path) {
    std::string p = SOUI::S_CW2A(path);
    // O_NOFOLLOW refuses a symlink at the path and O_NONBLOCK keeps open from waiting on a FIFO.
    // Without O_TRUNC the contents are kept, and 0600 applies only to a new file. An existing
    // regular file with other bits is narrowed, so 0644 becomes 0600.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
    ::close(fd);
}

}  // namespace

void wkeSetCookieJarFullPath(wkeWebView v, const wchar_t* path) {
    if (!v) return;
    // A null path clears the setting, and an empty path creates no file.
    v->cookiePath = path ? path : L"";
    if (!v->cookiePath.empty()) MakePrivateFile(v->cookiePath);
}

void wkeSetLocalStorageFullPath(wkeWebView v, const wchar_t* path) {
    if (v) v->storagePath = path ? path : L"";
}

void wkeSetViewSettings(wkeWebView v, const wkeViewSettings* s) {
    if (!v || !s) return;
    v->bgColor = s->bgColor;
    v->engine->SetBackground(v->transparent, v->bgColor);
}

void wkeLoadURLW(wkeWebView v, const wchar_t* urlIn) {
    if (!v) return;
    std::wstring url = urlIn ? urlIn : L"";
    bool alive = true;
    // Program loads pass the same navigation check as page navigations, with type OTHER. If the
    // callback destroys the view, the call ends with nothing more reported.
    bool allowed = v->AllowNavigation(WKE_NAVIGATION_TYPE_OTHER, url, &alive);
    if (!alive) return;
    if (!allowed) {
        // Refused: reported as a failed load, from the loop like any other, unless another
        // load has started by then.
        std::uint64_t serial = ++v->loadSerial;
        v->loading = true;
        v->succeeded = false;
        pressa::webview::Defer(v->serial, [v, url, serial] {
            if (serial == v->loadSerial) v->OnLoadFinished(false, url);
        });
        return;
    }
    v->StartLoad(url);
}

void wkeStopLoading(wkeWebView v) {
    // The engine's Stop is called only while a load is marked in progress.
    if (v && v->loading) v->engine->Stop();
}

bool wkeIsLoading(wkeWebView v) { return v && v->loading; }
bool wkeIsLoadingSucceeded(wkeWebView v) { return v && v->succeeded; }
const wchar_t* wkeGetURLW(wkeWebView v) { return v ? v->url.c_str() : L""; }

void wkeResize(wkeWebView v, int w, int h) {
    if (!v) return;
    // Negative sizes clamp to 0. An unchanged size makes no engine call, so nothing is repainted.
    w = std::max(0, w), h = std::max(0, h);
    if (w == v->width && h == v->height) return;
    v->width = w;
    v->height = h;
    v->engine->Resize(w, h);
}

void wkeSetZoomFactor(wkeWebView v, float factor) {
    // Factors outside the open range (0.05, 20) are ignored, as is NaN (whose comparisons fail)
    // and a factor equal to the current one.
    if (!v || !(factor > 0.05f && factor < 20.f) || factor == v->zoom) return;
    v->zoom = factor;
    v->engine->SetZoom(factor);
}

float wkeGetZoomFactor(wkeWebView v) { return v ? static_cast<float>(v->zoom) : 1.f; }

int wkeGetWidth(wkeWebView v) { return v ? v->width : 0; }
int wkeGetHeight(wkeWebView v) { return v ? v->height : 0; }
int wkeContentsWidth(wkeWebView v) { return v ? v->contentsW : 0; }
int wkeContentsHeight(wkeWebView v) { return v ? v->contentsH : 0; }
SOUI::IBitmap* wkeGetViewDC(wkeWebView v) { return v ? v->picture.get() : nullptr; }

void wkeSetFocus(wkeWebView v) {
    // Repeated focus calls are filtered out, so the engine sees only changes; wkeKillFocus does
    // the same for blur.
    if (!v || v->focused) return;
    v->focused = true;
    v->engine->SetFocus(true);
}

void wkeKillFocus(wkeWebView v) {
    if (!v || !v->focused) return;
    v->focused = false;
    v->engine->SetFocus(false);
}

bool wkeIsFocused(wkeWebView v) { return v && v->focused; }

bool wkeFireMouseEvent(wkeWebView v, unsigned int message, int x, int y, unsigned int flags) {
    if (!v) return false;
    // The caret follows the last mouse position as a 1x16 box. A mouse-leave keeps the previous
    // caret.
    if (message != WM_MOUSELEAVE) v->caret = wkeRect{x, y, 1, 16};
    return v->engine->Mouse(message, x, y, flags);
}

bool wkeFireMouseWheelEvent(wkeWebView v, int x, int y, int delta, unsigned int flags) {
    return v && v->engine->Wheel(x, y, delta, flags);
}

bool wkeFireKeyDownEvent(wkeWebView v, unsigned int vk, unsigned int flags, bool) {
    return v && v->engine->Key(0, vk, flags);
}
bool wkeFireKeyUpEvent(wkeWebView v, unsigned int vk, unsigned int flags, bool) {
    return v && v->engine->Key(1, vk, flags);
}
bool wkeFireKeyPressEvent(wkeWebView v, unsigned int ch, unsigned int flags, bool) {
    return v && v->engine->Key(2, ch, flags);
}

wkeRect wkeGetCaret(wkeWebView v) { return v ? v->caret : wkeRect(); }
int wkeGetCursorInfoType(wkeWebView v) { return v ? v->cursor : WkeCursorInfoPointer; }

void wkeOnLoadingFinish(wkeWebView v, wkeLoadingFinishCallback cb, void* p) {
    if (v) v->onFinish = cb, v->onFinishParam = p;
}
void wkeOnLoadUrlFail(wkeWebView v, wkeLoadUrlFailCallback cb, void* p) {
    if (v) v->onFail = cb, v->onFailParam = p;
}
void wkeOnCreateView(wkeWebView v, wkeCreateViewCallback cb, void* p) {
    if (v) v->onCreateView = cb, v->onCreateViewParam = p;
}
void wkeOnPaintUpdated(wkeWebView v, wkePaintUpdatedCallback cb, void* p) {
    if (v) v->onPaint = cb, v->onPaintParam = p;
}
void wkeOnLoadUrlBegin(wkeWebView v, wkeLoadUrlBeginCallback cb, void* p) {
    if (v) v->onBegin = cb, v->onBeginParam = p;
}
void wkeOnLoadUrlEnd(wkeWebView v, wkeLoadUrlEndCallback cb, void* p) {
    if (v) v->onEnd = cb, v->onEndParam = p;
}
void wkeOnURLChanged(wkeWebView v, wkeURLChangedCallback cb, void* p) {
    if (v) v->onUrlChanged = cb, v->onUrlChangedParam = p;
}
void wkeOnNavigation(wkeWebView v, wkeNavigationCallback cb, void* p) {
    if (v) v->onNavigation = cb, v->onNavigationParam = p;
}
void wkeOnJsCallFilter(wkeWebView v, wkeJsCallFilterCallback cb, void* p) {
    if (v) v->onJsCallFilter = cb, v->onJsCallFilterParam = p;
}

jsValue wkeRunJSW(wkeWebView v, const wchar_t* script) {
    if (v && script) v->engine->RunScript(script);
    return jsUndefined();
}

// ---- page functions -----------------------------------------------------------------------

void wkeJsBindFunction(const char* name, jsNativeFunction fn, void* param, unsigned int argCount) {
    if (!name || !*name || !fn) return;
    pressa::webview::MutableBindings()[name] = pressa::webview::Binding{fn, param, argCount};
    // The loop iterates over a copy of the view table, so an engine reacting to the change can
    // create or destroy views without breaking the iteration.
    for (auto& [serial, v] : std::map<std::uint64_t, wkeWebView>(pressa::webview::Views()))
        v->engine->OnBindingsChanged();
}

void jsBindFunction(const char* name, jsNativeFunction fn, unsigned int argCount) {
    wkeJsBindFunction(name, fn, nullptr, argCount);
}

int jsArgCount(jsExecState es) { return es ? static_cast<int>(es->args.size()) : 0; }

jsValue jsArg(jsExecState es, int index) {
    if (!es || index < 0 || index >= static_cast<int>(es->args.size())) return jsUndefined();
    // An argument's jsValue is its 1-based index, leaving 0 for undefined; for example, index 2
    // becomes jsValue 3.
    return index + 1;
}

namespace {

const JsArgValue* ValueOf(jsExecState es, jsValue v) {
    // Maps a 1-based handle back to its argument. Zero, negative values and handles past the end
    // give null.
    if (!es || v <= 0 || v > static_cast<jsValue>(es->args.size())) return nullptr;
    return &es->args[static_cast<size_t>(v - 1)];
}

std::wstring NumberText(double d) {
    if (std::isnan(d)) return L"NaN";
    // Whole numbers below 1e15 in magnitude print without a fraction, so 3.0 gives "3". Other
    // values, infinities included, use 17 significant digits, so 0.1 gives "0.10000000000000001".
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        SOUI::SStringW s;
        s.Format(L"%lld", static_cast<long long>(d));
        return s;
    }
    SOUI::SStringW s;
    s.Format(L"%.17g", d);
    return s;
}

}  // namespace

const wchar_t* jsToTempStringW(jsExecState es, jsValue v) {
    const JsArgValue* a = ValueOf(es, v);
    // Every call with a state adds a new temp, which is empty for undefined or an unhandled
    // variant. Only a null state returns a shared empty literal.
    if (!es) return L"";
    std::wstring text;
    if (a) {
        if (auto* s = std::get_if<std::wstring>(a)) text = *s;
        else if (auto* d = std::get_if<double>(a)) text = NumberText(*d);
        else if (auto* b = std::get_if<bool>(a)) text = *b ? L"true" : L"false";
    }
    es->temps.push_back(text);
    return es->temps.back().c_str();
}

const wchar_t* jsToStringW(jsExecState es, jsValue v) { return jsToTempStringW(es, v); }

int jsToInt(jsExecState es, jsValue v) {
    const JsArgValue* a = ValueOf(es, v);
    if (!a) return 0;
    // Fractions truncate toward zero, so 3.9 gives 3 and -3.9 gives -3. Non-finite values give 0.
    if (auto* d = std::get_if<double>(a)) return std::isfinite(*d) ? static_cast<int>(static_cast<long long>(*d)) : 0;
    if (auto* b = std::get_if<bool>(a)) return *b ? 1 : 0;
    if (auto* s = std::get_if<std::wstring>(a)) {
        wchar_t* end = nullptr;
        // Strings parse their leading number: "12px" gives 12, and "abc" gives 0 because nothing
        // is consumed.
        double d = std::wcstod(s->c_str(), &end);
        return end != s->c_str() && std::isfinite(d) ? static_cast<int>(static_cast<long long>(d)) : 0;
    }
    return 0;
}

// Returns false for every value, whatever it holds.
bool jsIsString(jsValue) { return false; }

wkeWebView jsGetWebView(jsExecState es) { return es ? es->view : nullptr; }
// 0 is the undefined handle; it never names an argument, because argument handles start at 1.
jsValue jsUndefined() { return 0; }
