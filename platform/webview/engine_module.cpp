// The WebKitGTK engine lives in a module of its own, loaded when the first view is made under
// GTK: start-up and programs that show no web page do not map the web engine at all.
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

}  // namespace

std::unique_ptr<Engine> CreateGtkEngine(wkeWebView view) {
    const CreateEngine create = LoadEngine();
    return std::unique_ptr<Engine>(create ? create(view) : nullptr);
}

}  // namespace pressa::webview
