#include "engine/mediainfo_binding.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <mutex>

#include "platform/os/codepage.h"

namespace {

// MediaInfoLib's C interface (wide-character entry points).
enum MediaInfoStream { kStreamGeneral = 0, kStreamVideo = 1, kStreamAudio = 2 };
enum MediaInfoInfo { kInfoName = 0, kInfoText = 1 };

struct MediaInfoApi {
    void* (*New)() = nullptr;
    size_t (*Open)(void*, const wchar_t*) = nullptr;
    const wchar_t* (*Get)(void*, int, size_t, const wchar_t*, int, int) = nullptr;
    void (*Close)(void*) = nullptr;
    void (*Delete)(void*) = nullptr;
};

std::mutex g_loadLock;
std::string g_libraryName = "libmediainfo.so.0";
void* g_library = nullptr;
MediaInfoApi g_api;

// Binds all entry points or none. A failed load is not remembered, so a library installed
// later is found by the next query.
bool LoadApi(MediaInfoApi& api) {
    std::lock_guard<std::mutex> lock(g_loadLock);
    if (!g_library) {
        void* lib = dlopen(g_libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        MediaInfoApi bound;
        bound.New = reinterpret_cast<decltype(bound.New)>(dlsym(lib, "MediaInfo_New"));
        bound.Open = reinterpret_cast<decltype(bound.Open)>(dlsym(lib, "MediaInfo_Open"));
        bound.Get = reinterpret_cast<decltype(bound.Get)>(dlsym(lib, "MediaInfo_Get"));
        bound.Close = reinterpret_cast<decltype(bound.Close)>(dlsym(lib, "MediaInfo_Close"));
        bound.Delete = reinterpret_cast<decltype(bound.Delete)>(dlsym(lib, "MediaInfo_Delete"));
        if (!bound.New || !bound.Open || !bound.Get || !bound.Close || !bound.Delete) {
            dlclose(lib);
            return false;
        }
        g_library = lib;  // never closed: it stays mapped for the life of the process
        g_api = bound;
    }
    api = g_api;
    return true;
}

locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// The library turns the wide path into bytes with the calling thread's character locale;
// in the "C" locale every non-ASCII file name would fail to open. Paths are UTF-8 here.
locale_t Utf8CtypeLocale() {
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return utf8;
}

std::wstring Query(const std::wstring& path, int streamKind, const wchar_t* parameter) {
    MediaInfoApi api;
    if (path.empty() || !LoadApi(api)) return {};
    void* handle = api.New();
    if (!handle) return {};
    std::wstring answer;
    // The library's wide entry point cannot carry a name that is not UTF-8: such a file goes
    // in by the name of a descriptor open on it.
    std::wstring openName = path;
    int fd = -1;
    if (std::any_of(path.begin(), path.end(), pressa::os::IsEscapedNameByte)) {
        fd = ::open(pressa::os::WideToNameBytes(path).c_str(), O_RDONLY | O_CLOEXEC);
        openName = fd < 0 ? std::wstring() : L"/proc/self/fd/" + std::to_wstring(fd);
    }
    locale_t utf8 = Utf8CtypeLocale();
    locale_t previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(0);
    if (!openName.empty()) api.Open(handle, openName.c_str());
    const wchar_t* text = api.Get(handle, streamKind, 0, parameter, kInfoText, kInfoName);
    if (text) answer = text;
    if (utf8) uselocale(previous);
    api.Close(handle);
    api.Delete(handle);
    if (fd >= 0) ::close(fd);
    return answer;
}

// The number at the start of text, as the C run time reads it in the C locale; 0 for none.
double LeadingNumber(const std::wstring& text) { return wcstod_l(text.c_str(), nullptr, CLocale()); }

int64_t LeadingInteger(const std::wstring& text) { return wcstoll_l(text.c_str(), nullptr, 10, CLocale()); }

}  // namespace

namespace pressa::engine {

void SetMediaInfoLibraryName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_loadLock);
    // A library already loaded stays mapped (a query on another thread may still be in it);
    // it is only unbound, so the next query loads by the new name.
    g_library = nullptr;
    g_api = MediaInfoApi{};
    g_libraryName = name;
}

}  // namespace pressa::engine

double ParseDurationText(const std::wstring& text) {
    std::wstring rest = text;
    double h = 0, m = 0;
    size_t colon = rest.find(L':');
    if (colon != std::wstring::npos) {
        h = LeadingNumber(rest.substr(0, colon));
        rest.erase(0, colon + 1);
        colon = rest.find(L':');
        if (colon != std::wstring::npos) {
            m = LeadingNumber(rest.substr(0, colon));
            rest.erase(0, colon + 1);
        }
    }
    double s = LeadingNumber(rest);
    return (h * 60 + m) * 60 + s;
}

double GetDurationByMediaInfo(const std::wstring& path) {
    return ParseDurationText(Query(path, kStreamGeneral, L"Duration/String3"));
}

double GetAudioBitRateByMediaInfo(const std::wstring& path) {
    return static_cast<double>(LeadingInteger(Query(path, kStreamAudio, L"BitRate"))) / 1000.0;
}

int32_t GetVideoBitRateByMediaInfo(const std::wstring& path) {
    return static_cast<int32_t>(LeadingInteger(Query(path, kStreamVideo, L"BitRate"))) / 1000;
}
