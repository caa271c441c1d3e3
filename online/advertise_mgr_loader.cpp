/*
 * Opens the advertising library and resolves its four exported entry points, keeping either the
 * module handle with all of them or nothing at all. Load always begins with Unload, so a second
 * call releases and closes the first module before the next one is opened. The destructor also
 * goes through Unload.
 */
#include "online/advertise_mgr_loader.h"

#include <dlfcn.h>

#include "services/debug_str.h"
#include "services/program_library.h"
#include "services/text.h"

namespace {

void TraceNoAdvertising(const std::string& why) { CDebugStr::Trace(0, L"no advertising: " + Utf8ToWString(why)); }

}  // namespace

CBLLAdvertiseMgrLoader::CBLLAdvertiseMgrLoader(std::string library) : library_(std::move(library)) {}

CBLLAdvertiseMgrLoader::~CBLLAdvertiseMgrLoader() { Unload(); }

void CBLLAdvertiseMgrLoader::Clear() {
    getBLLAdvertiseMgrDLL = nullptr;
    getBLLAdvertiseMgrDLL2 = nullptr;
    releaseBLLAdvertiseMgrDLL = nullptr;
    releaseBLLAdvertiseMgrDLL2 = nullptr;
}

CBLLAdvertiseMgrLoader::LoadResult CBLLAdvertiseMgrLoader::Load() {
    Unload();
    module_ = pressa::services::OpenProgramLibrary(library_);
    if (!module_) {
        const char* error = dlerror();
        // When the loader gives a reason, dlerror's text is traced; otherwise the library name is.
        TraceNoAdvertising(error ? error : library_);
        return LoadResult::NoLibrary;
    }
    using pressa::promo::GetManagerFunction;
    using pressa::promo::ReleaseManagerFunction;
    getBLLAdvertiseMgrDLL = reinterpret_cast<GetManagerFunction>(dlsym(module_, pressa::promo::kGetManagerExport));
    getBLLAdvertiseMgrDLL2 = reinterpret_cast<GetManagerFunction>(dlsym(module_, pressa::promo::kGetManager2Export));
    releaseBLLAdvertiseMgrDLL =
        reinterpret_cast<ReleaseManagerFunction>(dlsym(module_, pressa::promo::kReleaseManagerExport));
    releaseBLLAdvertiseMgrDLL2 =
        reinterpret_cast<ReleaseManagerFunction>(dlsym(module_, pressa::promo::kReleaseManager2Export));
    // A single missing export is enough to refuse the library. The pointers are cleared and the
    // module is closed, so IsLoaded reports false.
    if (!getBLLAdvertiseMgrDLL || !getBLLAdvertiseMgrDLL2 || !releaseBLLAdvertiseMgrDLL ||
        !releaseBLLAdvertiseMgrDLL2) {
        TraceNoAdvertising(library_ + " lacks a function");
        Clear();
        dlclose(module_);
        module_ = nullptr;
        return LoadResult::NoFunction;
    }
    return LoadResult::Loaded;
}

void CBLLAdvertiseMgrLoader::Unload() {
    if (!module_) return;
    // The release function lives inside the library, so it is called before dlclose. The pointers
    // are cleared before the close, so none of them points into unmapped code.
    if (releaseBLLAdvertiseMgrDLL) releaseBLLAdvertiseMgrDLL();
    Clear();
    dlclose(module_);
    module_ = nullptr;
}
