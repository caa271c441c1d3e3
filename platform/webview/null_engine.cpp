/*
 * Stands in for a real engine by replaying each load as a scripted run of the view's callbacks,
 * looked up in a table of pages shared by all views, and by recording scripts and input for tests
 * to read back. Every step runs from the loop through Defer on the view's serial. A generation
 * counter, bumped by Load and Stop, makes queued closures from a superseded load do nothing. Play
 * makes the begin, URL-changed and end reports, then either completes at once or leaves the load
 * pending until FinishNullLoad calls Finish. Complete records the content size and marks the
 * engine loaded, after which resize, zoom and background changes repaint.
 */
#include "platform/webview/null_engine.h"

#include <sys/stat.h>

#include <map>

#include "platform/kit/strconv.h"
#include "platform/webview/engine.h"

namespace pressa::webview {
namespace {

// A function-local static, so the table exists on first use. Keys are exact URL strings, so a
// different case or a trailing slash is a different entry.
std::map<std::wstring, NullPage>& Pages() {
    static std::map<std::wstring, NullPage> p;
    return p;
}

bool FileUrlExists(const std::wstring& url) {
    if (::wcsncasecmp(url.c_str(), L"file://", 7) != 0) return false;
    std::string path = SOUI::S_CW2A(url.substr(7));
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class NullEngine : public Engine {
public:
    explicit NullEngine(wkeWebView view) : view_(view) {}

    void Load(const std::wstring& url) override {
        // Queued Play or Finish closures of an earlier load now fail their generation check.
        // Clearing pending_ makes FinishNullLoad return false until this load is pending again.
        ++generation_;
        pending_ = false;
        url_ = url;
        int gen = generation_;
        // Play runs from the loop, so the load's callbacks arrive after wkeLoadURLW has returned.
        Defer(view_->serial, [this, gen] {
            if (gen == generation_) Play();
        });
    }
    void Stop() override {
        // Cancels the current load's queued steps but still reports a failed finish. The URL is
        // captured now, so a later Load cannot change which address is reported.
        ++generation_;
        pending_ = false;
        std::wstring url = url_;
        Defer(view_->serial, [this, url] { view_->OnLoadFinished(false, url); });
    }
    void Resize(int, int) override { Repaint(); }
    void RunScript(const std::wstring& script) override { scripts_.push_back(script); }
    void SetFocus(bool focus) override { input_.push_back(focus ? "focus" : "blur"); }
    // Records the event as text and reports it handled. Messages other than the three named are
    // recorded as "mouse"; for example, WM_LBUTTONDOWN at (10,20) gives "down 10,20".
    bool Mouse(unsigned int msg, int x, int y, unsigned int) override {
        const char* kind = msg == WM_MOUSEMOVE     ? "move"
                           : msg == WM_LBUTTONDOWN ? "down"
                           : msg == WM_LBUTTONUP   ? "up"
                                                   : "mouse";
        input_.push_back(std::string(kind) + " " + std::to_string(x) + "," + std::to_string(y));
        return true;
    }
    bool Wheel(int x, int y, int delta, unsigned int) override {
        input_.push_back("wheel " + std::to_string(delta) + " at " + std::to_string(x) + "," + std::to_string(y));
        return true;
    }
    // Kind 0 maps to "key", 1 to "keyup" and any other value to "char", matching the 0, 1 and 2
    // passed by the wkeFire*Event functions.
    bool Key(int kind, unsigned int code, unsigned int) override {
        input_.push_back(std::string(kind == 0 ? "key " : kind == 1 ? "keyup " : "char ") + std::to_string(code));
        return true;
    }
    void OnBindingsChanged() override {}
    void SetBackground(bool, unsigned int) override { Repaint(); }
    void SetZoom(double) override { Repaint(); }

    // Only a load left pending by Play can be finished, and only once, because pending_ is cleared
    // here. The completion is dropped if Load or Stop bumps the generation before it runs.
    bool Finish(bool success) {
        if (!pending_) return false;
        pending_ = false;
        int gen = generation_;
        Defer(view_->serial, [this, gen, success] {
            if (gen == generation_) Complete(success);
        });
        return true;
    }

    std::vector<std::wstring> scripts_;
    std::vector<std::string> input_;

private:
    // A URL with no scripted page gets a default NullPage whose loads flag comes from the file
    // check. It therefore finishes at once, with zero content size and no resources.
    void Play() {
        auto it = Pages().find(url_);
        NullPage page;
        if (it != Pages().end()) page = it->second;
        else page.loads = FileUrlExists(url_);
        page_ = page;
        std::wstring url = url_;
        int gen = generation_;
        // Any callback may destroy the view or start another load, so current() is checked after
        // every report. This stops Play before it touches a dead view or a newer load's state.
        auto current = [&] { return view_->Alive() && gen == generation_; };
        if (!view_->OnLoadBegin(url) || !current()) return;
        // A failing page gets begin and then a failed finish, with no URL change and no end
        // reports.
        if (!page.loads) {
            view_->OnLoadFinished(false, url);
            return;
        }
        for (const auto& r : page.resources)
            if (!view_->OnLoadBegin(r) || !current()) return;
        if (!view_->OnUrlChanged(url) || !current()) return;
        for (const auto& r : page.resources)
            if (!view_->OnLoadEnd(r) || !current()) return;
        if (!view_->OnLoadEnd(url) || !current()) return;
        // pending_ is set only after every report has gone through, so FinishNullLoad finds
        // nothing to finish while Play is still running.
        if (!page.finishes) {
            pending_ = true;
            return;
        }
        Complete(true);
    }
    // Content size and loaded_ change only on success; a failed finish leaves the previous page's
    // size in place.
    void Complete(bool success) {
        std::wstring url = url_;
        if (success) {
            view_->contentsW = page_.contentWidth;
            view_->contentsH = page_.contentHeight;
            loaded_ = true;
        }
        // No repaint happens if the finish callbacks destroyed the view.
        if (!view_->OnLoadFinished(success, url)) return;
        if (success) Repaint();
    }
    void Repaint() {
        // Nothing is painted before the first successful load. After that, each resize, zoom or
        // background change queues a fresh bitmap.
        if (!loaded_) return;
        Defer(view_->serial, [this] {
            SOUI::SAutoRefPtr<SOUI::IBitmap> bmp;
            // The bitmap is at least 1x1, so a zero-sized view still gets one. A transparent view
            // receives it uncleared.
            bmp.Attach(SOUI::IBitmap::Create(std::max(1, view_->width), std::max(1, view_->height)));
            if (!view_->transparent) {
                SOUI::IRenderTarget rt(bmp);
                unsigned int c = view_->bgColor;  // 0xAARRGGBB
                // Splits 0xAARRGGBB into RGBA arguments; for example, 0xFF336699 gives red 0x33,
                // green 0x66, blue 0x99 and alpha 0xFF.
                rt.Clear(SOUI::RGBA(static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c),
                                    static_cast<BYTE>(c >> 24)));
            }
            view_->OnPaint(bmp);
        });
    }

    wkeWebView view_;
    int generation_ = 0;
    bool pending_ = false;
    bool loaded_ = false;
    std::wstring url_;
    NullPage page_;
};

// dynamic_cast yields null when the view runs a different engine, such as the GTK one. The helpers
// below then do nothing or return empty.
NullEngine* NullOf(wkeWebView view) { return view ? dynamic_cast<NullEngine*>(view->engine.get()) : nullptr; }

}  // namespace

std::unique_ptr<Engine> CreateNullEngine(wkeWebView view) { return std::make_unique<NullEngine>(view); }

void SetNullPage(const std::wstring& url, const NullPage& page) { Pages()[url] = page; }
void ClearNullPages() { Pages().clear(); }

bool FinishNullLoad(wkeWebView view, bool success) {
    NullEngine* e = NullOf(view);
    return e && e->Finish(success);
}

std::vector<std::wstring> NullScriptsRun(wkeWebView view) {
    NullEngine* e = NullOf(view);
    return e ? e->scripts_ : std::vector<std::wstring>();
}

bool NullCallFunction(wkeWebView view, const std::string& name, const std::vector<JsArgValue>& args) {
    // The call goes straight to the view's page-call path, with the view's current URL as the
    // caller. The engine check only confirms that this is a null-engine view.
    return NullOf(view) && view->OnPageCall(name, args, view->url);
}

bool NullCallFunctionFrom(wkeWebView view, const std::wstring& callerUrl, const std::string& name,
                          const std::vector<JsArgValue>& args) {
    return NullOf(view) && view->OnPageCall(name, args, callerUrl);
}

void NullRequestNewWindow(wkeWebView view, const std::wstring& url, wkeNavigationType type) {
    if (!NullOf(view)) return;
    // The request runs from the loop like a real engine's. Only OnNewWindow's return value decides
    // whether the URL loads.
    Defer(view->serial, [view, url, type] {
        bool alive = true;
        if (view->OnNewWindow(type, url, &alive)) view->StartLoad(url);
    });
}

void NullNavigate(wkeWebView view, const std::wstring& url, wkeNavigationType type) {
    if (!NullOf(view)) return;
    Defer(view->serial, [view, url, type] {
        bool alive = true;
        if (view->AllowNavigation(type, url, &alive)) view->StartLoad(url);
    });
}

std::vector<std::string> NullInput(wkeWebView view) {
    NullEngine* e = NullOf(view);
    return e ? e->input_ : std::vector<std::string>();
}

}  // namespace pressa::webview
