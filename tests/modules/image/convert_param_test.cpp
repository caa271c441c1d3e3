// Conversion settings, results and the staged progress monitor.
#include <gtest/gtest.h>

#include "modules/image/img_convert_param.h"
#include "services/global_setting.h"

using pressa::services::kProductDisplayName;

namespace {

// The plain defaults differ from what ToConvertParam fills in: quality is 100 here, not 35, and
// the folder is the desktop without a trailing "/". A fresh CImgTaskResult reads as Failed, so a
// result that is never filled in counts as a failure.
TEST(ImgConvertParam, Defaults) {
    ImgConvertParam p;
    EXPECT_EQ(p.formatName, L"JPG");
    EXPECT_EQ(p.formatId, 32);
    EXPECT_EQ(p.width, -1);
    EXPECT_EQ(p.height, -1);
    EXPECT_EQ(p.scalePercent, 100);
    EXPECT_EQ(p.quality, 100);
    EXPECT_EQ(p.targetSize, 0);
    EXPECT_EQ(p.outputFolder, GetDesktopFolder());
    EXPECT_EQ(p.outputMode, 2);
    EXPECT_TRUE(p.productSubFolder);
    EXPECT_TRUE(p.postLoadStep);
    CImgTaskResult r;
    EXPECT_EQ(r.state, ImgTaskState::Failed);
    EXPECT_FALSE(r.cancelled);
}

// GetOutputDir adds the product name only when productSubFolder is set, with exactly one "/"
// whether or not the folder ends in one. Without the flag the folder comes back unchanged,
// trailing slash included.
TEST(ImgConvertParam, OutputDir) {
    const std::wstring product = kProductDisplayName;
    struct Case {
        const wchar_t* folder;
        bool sub;
        std::wstring expect;
    };
    const Case cases[] = {
        {L"/d/out", true, L"/d/out/" + product},
        {L"/d/out/", true, L"/d/out/" + product},
        {L"/d/out/", false, L"/d/out/"},
        {L"/d/out", false, L"/d/out"},
    };
    for (const auto& tc : cases) {
        ImgConvertParam p;
        p.outputFolder = tc.folder;
        p.productSubFolder = tc.sub;
        EXPECT_EQ(p.GetOutputDir(), tc.expect) << tc.folder;
    }
    ImgConvertParam copy;
    ImgConvertParam src;
    src.quality = 7;
    src.targetSize = 5'000'000'000LL;
    // The copy must carry the 64-bit target size whole; 5,000,000,000 does not fit 32 bits.
    copy.CopyFrom(src);
    EXPECT_EQ(copy.quality, 7);
    EXPECT_EQ(copy.targetSize, 5'000'000'000LL);
}

// Owns the counter and cancel flag shared with a CCMNProgress of id 2. base and scale place a
// stage within 0 to 100, and with filterOn only tags starting with tagPrefix move the counter.
struct Monitor {
    std::shared_ptr<std::atomic<int32_t>> counter = std::make_shared<std::atomic<int32_t>>(0);
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    CCMNProgress m{counter, cancel, 2};
    Monitor(int base, int scale, const char* prefix) {
        m.base = base;
        m.scale = scale;
        m.tagPrefix = prefix;
        m.filterOn = true;
    }
};

TEST(CCMNProgress, ReportsMoveTheCounterForwardOnly) {
    struct Step {
        const char* tag;
        int done, total;
        int expect;
    };
    struct Case {
        const char* name;
        int base, scale;
        const char* prefix;
        std::vector<Step> steps;
    };
    // The counter becomes base + done × scale / total, for example 20 + 5 × 20 / 10 = 30. A later
    // 4/10 would give 28, so the counter stays at 30. 85 + 15 gives 100, and 0 + 20 / 3 gives
    // 6.67, truncated to 6. Other tags, the four-letter "Load" and a total of 0 or less leave the
    // counter alone.
    const Case cases[] = {
        {"half of a stage", 20, 20, "Resiz", {{"Resize/Image", 5, 10, 30}, {"Resize/Image", 4, 10, 30}}},
        {"end of the stage", 85, 15, "Save/", {{"Save/Image", 10, 10, 100}}},
        {"other stage's tag", 20, 20, "Resiz", {{"Load/Image", 10, 10, 0}}},
        {"short tag", 0, 20, "Load/", {{"Load", 1, 1, 0}}},
        {"no total", 40, 25, "Dithe", {{"Dither/Image", 3, 0, 0}, {"Dither/Image", 3, -4, 0}}},
        {"truncates", 0, 20, "Load/", {{"Load/Image", 1, 3, 6}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Monitor mon(tc.base, tc.scale, tc.prefix);
        for (const auto& s : tc.steps) {
            // Report returns true in every row, including the rows it ignores.
            EXPECT_TRUE(mon.m.Report(s.tag, s.done, s.total));
            EXPECT_EQ(mon.counter->load(), s.expect) << s.tag << " " << s.done << "/" << s.total;
        }
    }
}

TEST(CCMNProgress, CancelAndMissingCounter) {
    Monitor mon(0, 20, "Load/");
    // A counter already at 100 is not lowered by the 20 this report works out.
    mon.counter->store(100);  // the interface thread's cancel
    mon.m.Report("Load/Image", 10, 10);
    EXPECT_EQ(mon.counter->load(), 100);
    // IsCancelled reads only the cancel flag, not the counter.
    EXPECT_FALSE(mon.m.IsCancelled());
    mon.cancel->store(true);
    EXPECT_TRUE(mon.m.IsCancelled());
    EXPECT_EQ(mon.m.GetId(), 2);

    // With no counter, Report still succeeds, and GetId returns whatever id was passed, even -1.
    CCMNProgress unwatched(nullptr, std::make_shared<std::atomic<bool>>(false), -1);
    EXPECT_TRUE(unwatched.Report("Load/Image", 1, 1));
    EXPECT_EQ(unwatched.GetId(), -1);
}

}  // namespace
