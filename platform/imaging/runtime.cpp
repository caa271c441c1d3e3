#include "platform/imaging/runtime.h"

#include <malloc.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include <vips/vips.h>

#include "platform/imaging/img_convert.h"
#include "platform/imaging/magick_bridge.h"

namespace pressa::imaging {
namespace {

std::once_flag g_once;
std::mutex g_settingsLock;
std::string g_programPath;
std::string g_cacheFolder;
std::atomic<uint64_t> g_pixelLimit{100'000'000ULL};
int g_threadsPerConverter = 1;
std::string g_tempFolder;

// libvips reports decoder complaints (a damaged chunk, a short read) as GLib warnings;
// the failure itself reaches the caller as the converter's last error. Show them only
// when tracing is on.
void OnLibraryLog(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
    const char* trace = g_getenv("PRESSA_TRACE");
    if (trace && std::string(trace) == "1") g_printerr("%s: %s\n", domain ? domain : "", message);
}

int ComputeThreadsPerConverter() {
    // The image pool runs half the hardware threads as workers; give each converter the
    // share of the machine that leaves, so workers x library threads ~ hardware threads.
    unsigned hw = std::thread::hardware_concurrency();
    if (hw < 2) return 1;
    unsigned workers = hw / 2;
    return static_cast<int>(hw / workers);
}

}  // namespace

void SetStartSettings(const char* programPath, const char* cacheFolder) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_programPath = programPath ? programPath : "";
    g_cacheFolder = cacheFolder ? cacheFolder : "";
}

void EnsureInitialised() {
    std::call_once(g_once, [] {
        std::string programPath;
        {
            std::lock_guard<std::mutex> lock(g_settingsLock);
            programPath = g_programPath;
            g_tempFolder = g_cacheFolder;
        }
        if (vips_init(programPath.empty() ? "pressa" : programPath.c_str()) != 0) vips_error_clear();
        g_log_set_handler("VIPS",
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO |
                                                      G_LOG_LEVEL_DEBUG),
                          OnLibraryLog, nullptr);
        // Conversions never repeat an operation on the same input: the operation cache
        // would only hold memory and open files.
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
        vips_cache_set_max_files(0);
        // Picture-sized buffers differ from picture to picture and are often freed on
        // another thread than the one that took them. glibc's sliding threshold would put
        // them into the threads' heaps after the first large free, where they stay resident
        // between conversions; a fixed threshold hands every large one back when freed.
        mallopt(M_MMAP_THRESHOLD, 4 << 20);
        g_threadsPerConverter = ComputeThreadsPerConverter();
        if (!g_getenv("VIPS_CONCURRENCY")) vips_concurrency_set(g_threadsPerConverter);
        InitMagick(g_tempFolder);
    });
}

std::string TemporaryFolder() { return g_tempFolder; }

void SetPixelLimit(uint64_t pixels) { g_pixelLimit.store(pixels ? pixels : 1); }
uint64_t GetPixelLimit() { return g_pixelLimit.load(); }
int LibraryThreadsPerConverter() {
    EnsureInitialised();
    return g_threadsPerConverter;
}

}  // namespace pressa::imaging
