// The WebKitGTK engine lives in a module of its own, loaded when a view first loads a page
// under GTK: start-up and programs that show no web page do not map the web engine at all.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/webview/engine.h"

namespace pressa::webview {
namespace {

constexpr char kModuleName[] = "libpressa-webengine.so";
constexpr char kEntryName[] = "pressa_webengine_create";

using CreateEngine = Engine* (*)(wkeWebView);

std::string ProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
    path.resize(static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

void* OpenModule() {
    const std::string folder = ProgramFolder();
    std::string tried;
    // Beside the program (the build tree), in the installed library folder, then where the
    // build put it (programs of the build tree in other folders, such as the tests).
    for (const std::string& path :
         {folder + kModuleName, folder + "../lib/pressa/" + kModuleName, std::string(PRESSA_WEBENGINE_BUILT)}) {
        // The engine's views may outlive any handle: the module stays for the process.
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) return handle;
        const char* error = dlerror();
        tried += std::string("\n  ") + (error ? error : path.c_str());
    }
    const char* trace = std::getenv("PRESSA_TRACE");
    if (trace && std::string(trace) == "1") std::fprintf(stderr, "web engine not loaded:%s\n", tried.c_str());
    return nullptr;
}

CreateEngine LoadEngine() {
    // A module that failed to load is not tried again.
    static const CreateEngine create = [] {
        void* module = OpenModule();
        return module ? reinterpret_cast<CreateEngine>(dlsym(module, kEntryName)) : nullptr;
    }();
    return create;
}

// Stands for the WebKitGTK engine until the view's first load: views are made with their
// controls, at start-up too, and most never show a page. Until then the real engine would do
// nothing either; it takes the view's size, zoom and background from the view when it starts.
class DeferredEngine : public Engine {
public:
    explicit DeferredEngine(wkeWebView view) : view_(view) {}

    void Load(const std::wstring& url) override {
        if (!real_) {
            const CreateEngine create = LoadEngine();
            real_.reset(create ? create(view_) : nullptr);
        }
        if (real_) {
            real_->Load(url);
            return;
        }
        wkeWebView view = view_;
        Defer(view->serial, [view, url] { view->OnLoadFinished(false, url); });
    }
    void Stop() override {
        if (real_) real_->Stop();
    }
    void Resize(int w, int h) override {
        if (real_) real_->Resize(w, h);
    }
    void RunScript(const std::wstring& script) override {
        if (real_) real_->RunScript(script);
    }
    void SetFocus(bool focus) override {
        if (real_) real_->SetFocus(focus);
    }
    bool Mouse(unsigned int msg, int x, int y, unsigned int flags) override {
        return real_ && real_->Mouse(msg, x, y, flags);
    }
    bool Wheel(int x, int y, int delta, unsigned int flags) override {
        return real_ && real_->Wheel(x, y, delta, flags);
    }
    bool Key(int kind, unsigned int code, unsigned int flags) override {
        return real_ && real_->Key(kind, code, flags);
    }
    void OnBindingsChanged() override {
        if (real_) real_->OnBindingsChanged();
    }
    void SetBackground(bool transparent, unsigned int argb) override {
        if (real_) real_->SetBackground(transparent, argb);
    }
    void SetZoom(double factor) override {
        if (real_) real_->SetZoom(factor);
    }

private:
    wkeWebView view_;
    std::unique_ptr<Engine> real_;
};

}  // namespace

std::unique_ptr<Engine> CreateGtkEngine(wkeWebView view) { return std::make_unique<DeferredEngine>(view); }

}  // namespace pressa::webview
