#include "engine/av_devices.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

extern "C" {
#include <libavdevice/version.h>
}

#include "engine/engine_text.h"
#include "services/debug_str.h"

namespace pressa::engine {
namespace {

// Trace type of FFmpeg's lines.
constexpr int kFfmpegTraceType = 5;

}  // namespace

void RegisterAvDevices() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string name = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
        // The library stays for the process: FFmpeg keeps the devices it registered.
        void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        using Register = void (*)();
        auto registerAll = library ? reinterpret_cast<Register>(dlsym(library, "avdevice_register_all")) : nullptr;
        if (registerAll) registerAll();
        else CDebugStr::Trace(kFfmpegTraceType, EngineUtf8ToWide("devices not registered: " + name + " did not load"));
    });
}

}  // namespace pressa::engine
