#include "modules/audio/ca_folders.h"

#include <atomic>

#include "services/global_setting.h"
#include "services/paths.h"

namespace {
std::atomic<int> g_serial{0};
}

namespace pressa::audio {

SOUI::SStringW GetAudioModuleDir() { return GetDataFolder() + L"module-audio/"; }

SOUI::SStringW GetAudioCacheDir() { return GetAudioModuleDir() + L"cache/"; }

}  // namespace pressa::audio

SOUI::SStringW NextSerialText() { return std::to_wstring(g_serial.fetch_add(1) + 1); }

SOUI::SStringW MakeUniqueFilePath(const std::wstring& path) {
    // Exclusive creation makes the test and the reservation one step, also across processes.
    return MakeUniqueOutputPath(path);
}
