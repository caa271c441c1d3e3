#include "modules/image/img_convert_param.h"

#include <cstring>

#include "services/global_setting.h"

using pressa::services::kProductDisplayName;

ImgConvertParam::ImgConvertParam() : outputFolder(GetDesktopFolder()) {}

SOUI::SStringW ImgConvertParam::GetOutputDir() const {
    if (!productSubFolder) return outputFolder;
    SOUI::SStringW dir = outputFolder;
    if (dir.empty() || dir.back() != L'/') dir += L'/';
    dir += kProductDisplayName;
    return dir;
}

CCMNProgress::CCMNProgress(std::shared_ptr<std::atomic<int32_t>> progressCounter,
                           std::shared_ptr<std::atomic<bool>> cancel, int32_t id)
    : progress(std::move(progressCounter)), cancelFlag(std::move(cancel)), stageId(id) {}

bool CCMNProgress::Report(const char* tag, int32_t done, int32_t total) {
    if (!progress) return true;
    if (filterOn.load()) {
        // A shorter tag differs at its terminating zero.
        if (!tag || std::strncmp(tag, tagPrefix.c_str(), 5) != 0) return true;
    }
    // A stage without a total has no fraction to report (and must not divide by it).
    if (total <= 0) return true;
    const int32_t value = base.load() + static_cast<int32_t>(double(done) / double(total) * double(scale.load()));
    int32_t current = progress->load();
    // The interface thread may store 100 at any time (a cancel): never overwrite a larger value.
    while (value > current && !progress->compare_exchange_weak(current, value)) {}
    return true;
}
