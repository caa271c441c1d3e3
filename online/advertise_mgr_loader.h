#pragma once
// Loads the advertising library by name and fetches its four exported functions. A library
// that is missing or incomplete only means no advertising: the program goes on, and the
// reason is traced (PRESSA_TRACE=1).
#include <string>

#include "platform/promo/promo_box.h"

class CBLLAdvertiseMgrLoader {
public:
    enum class LoadResult { Loaded, NoLibrary, NoFunction };

    // `library`: a file name (looked for next to the program first, then by the loader's
    // rules) or a path.
    explicit CBLLAdvertiseMgrLoader(std::string library = pressa::promo::kPromoLibraryName);
    // Unload.
    virtual ~CBLLAdvertiseMgrLoader();
    CBLLAdvertiseMgrLoader(const CBLLAdvertiseMgrLoader&) = delete;
    CBLLAdvertiseMgrLoader& operator=(const CBLLAdvertiseMgrLoader&) = delete;

    // Unloads what was loaded, then loads the library and looks up the four functions; all
    // four are required. On failure nothing stays loaded.
    LoadResult Load();
    // Releases the first manager and unloads the library; nothing when none is loaded.
    void Unload();
    bool IsLoaded() const { return module_ != nullptr; }

    pressa::promo::GetManagerFunction getBLLAdvertiseMgrDLL = nullptr;
    pressa::promo::GetManagerFunction getBLLAdvertiseMgrDLL2 = nullptr;
    pressa::promo::ReleaseManagerFunction releaseBLLAdvertiseMgrDLL = nullptr;
    pressa::promo::ReleaseManagerFunction releaseBLLAdvertiseMgrDLL2 = nullptr;

private:
    void Clear();

    std::string library_;
    void* module_ = nullptr;
};
