#pragma once
// What a view's engine does, and how it reports back to its view. Private to the web view.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/obj_ref.h"
#include "platform/webview/wke.h"

namespace pressa::webview {

struct Binding {
    jsNativeFunction fn = nullptr;
    void* param = nullptr;
    unsigned int argCount = 0;
};
// Page functions bound by name, for every view.
const std::map<std::string, Binding>& Bindings();

class Engine {
public:
    virtual ~Engine() = default;
    virtual void Load(const std::wstring& url) = 0;
    virtual void Stop() = 0;
    virtual void Resize(int w, int h) = 0;
    virtual void RunScript(const std::wstring& script) = 0;
    virtual void SetFocus(bool focus) = 0;
    virtual bool Mouse(unsigned int msg, int x, int y, unsigned int flags) = 0;
    virtual bool Wheel(int x, int y, int delta, unsigned int flags) = 0;
    // kind: 0 key down, 1 key up, 2 character.
    virtual bool Key(int kind, unsigned int code, unsigned int flags) = 0;
    // A page function was bound: pages get it too.
    virtual void OnBindingsChanged() = 0;
    virtual void SetBackground(bool transparent, unsigned int argb) = 0;
    virtual void SetZoom(double factor) = 0;
};

std::unique_ptr<Engine> CreateNullEngine(wkeWebView view);
std::unique_ptr<Engine> CreateGtkEngine(wkeWebView view);

// Runs a closure from the interface thread's loop later; it is dropped when the view with
// that serial is gone by then (serial 0: no view to outlive).
void Defer(std::uint64_t viewSerial, std::function<void()> fn);

}  // namespace pressa::webview

// The view behind a wkeWebView handle. Engines report through the On* functions; each
// answers false when the view was destroyed by the callback it ran.
struct wkeWebViewImpl {
    std::uint64_t serial = 0;
    std::unique_ptr<pressa::webview::Engine> engine;
    HWND handle = nullptr;
    std::map<std::string, void*> userValues;
    bool transparent = false;
    bool newWindowEnabled = true;
    std::wstring cookiePath, storagePath;
    unsigned int bgColor = 0xFFFFFFFF;
    std::wstring url;
    bool loading = false;
    bool succeeded = false;
    int width = 0, height = 0;
    double zoom = 1.0;
    // Counts the program's loads, so that the refusal of one is not reported after the next.
    std::uint64_t loadSerial = 0;
    int contentsW = 0, contentsH = 0;
    bool focused = false;
    int cursor = WkeCursorInfoPointer;
    wkeRect caret;
    SOUI::SAutoRefPtr<SOUI::IBitmap> picture;

    wkeLoadingFinishCallback onFinish = nullptr;
    void* onFinishParam = nullptr;
    wkeLoadUrlFailCallback onFail = nullptr;
    void* onFailParam = nullptr;
    wkeCreateViewCallback onCreateView = nullptr;
    void* onCreateViewParam = nullptr;
    wkePaintUpdatedCallback onPaint = nullptr;
    void* onPaintParam = nullptr;
    wkeLoadUrlBeginCallback onBegin = nullptr;
    void* onBeginParam = nullptr;
    wkeLoadUrlEndCallback onEnd = nullptr;
    void* onEndParam = nullptr;
    wkeURLChangedCallback onUrlChanged = nullptr;
    void* onUrlChangedParam = nullptr;
    wkeNavigationCallback onNavigation = nullptr;
    void* onNavigationParam = nullptr;
    wkeJsCallFilterCallback onJsCallFilter = nullptr;
    void* onJsCallFilterParam = nullptr;

    bool Alive() const;
    bool OnLoadBegin(const std::wstring& u);
    bool OnLoadEnd(const std::wstring& u);
    bool OnUrlChanged(const std::wstring& u);
    // The main load ended: a failure reports the fail callback first.
    bool OnLoadFinished(bool success, const std::wstring& u);
    bool OnPaint(SOUI::IBitmap* bmp);
    // Whether the view may go to the URL: a URL that may load, and the navigation callback
    // agrees. *aliveOut: the view outlived the callback.
    bool AllowNavigation(wkeNavigationType type, const std::wstring& u, bool* aliveOut);
    // A request for a new window: answers whether to load the URL in this view (the
    // create-view callback keeps it here and the navigation is allowed).
    bool OnNewWindow(wkeNavigationType type, const std::wstring& u, bool* aliveOut);
    // The page at `callerUrl` called a bound function: answers whether one ran.
    bool OnPageCall(const std::string& name, const std::vector<pressa::webview::JsArgValue>& args,
                    const std::wstring& callerUrl);
    // Hands a load to the engine (the checks are done).
    void StartLoad(const std::wstring& u);
};
