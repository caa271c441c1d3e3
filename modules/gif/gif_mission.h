#pragma once
// One GIF animation resized and colour-reduced through gifsicle into the output folder. An
// output that is not smaller than its source is replaced by a copy of the source.
#include <cstdint>
#include <string>
#include <vector>

#include "modules/mission/mission_output.h"

class CGGifOutParam;

namespace pressa::gif {

// Error codes a GIF mission leaves in its record besides gifsicle's own results.
inline constexpr int32_t kGifErrorCancelled = pressa::mission::kMissionErrorCancelled;
inline constexpr int32_t kGifErrorOutputPath = pressa::mission::kMissionErrorOutputPath;
inline constexpr int32_t kGifErrorNoOutput = -5;  // gifsicle reported success but wrote no whole GIF
// A failed copy of the source leaves minus the system's error number.

// `size` × `pixratio` / 100, truncated, at least 1.
int32_t GifScaledSize(int32_t size, int32_t pixratio);
// The "--colors" count for a level (0 to 3) and the source's colour-table exponent (the table
// holds 2^(bits+1) entries); 0 when no colour option is passed.
int32_t GifColourCount(int32_t level, int32_t paletteBits);
// Whether gifsicle may unoptimise the source first ("-U"): only when its frames, unpacked at
// 4 bytes a pixel, stay below 1 GiB.
bool GifMayUnoptimize(int32_t width, int32_t height, int64_t frameCount);

struct GifArguments {
    int32_t outWidth = 1;
    int32_t outHeight = 1;
    int32_t colours = 0;  // 0: keep the colour table
    bool unoptimize = false;
    std::string input;  // absolute paths
    std::string output;
};
// gifsicle's command line, program name first.
std::vector<std::string> BuildGifsicleArguments(const GifArguments& a);

}  // namespace pressa::gif

class CGGifCompressMission : public pressa::mission::CPOutputMission {
public:
    // Copies what it needs of the settings: later changes do not reach a queued mission.
    CGGifCompressMission(CPInfoItem* item, const CGGifOutParam& param);
    ~CGGifCompressMission() override = default;

    // 0 on success (also when the source was copied), -1 when cancelled, gifsicle's result or
    // another error code when it failed, -22 when no output folder or name could be made.
    int32_t Run() override;

    static int OnGifsicleProgress(void* context, uint64_t done, uint64_t total);

private:
    int32_t Settle(int result);
    int32_t FailSettled(int32_t code);
    // Fails with the text of minus `code` as an errno of the output.
    int32_t FailWithErrno(int32_t code);
    // ENOENT when the output folder is gone, ENOSPC when its volume is full, else 0.
    int OutputTrouble() const;

    int32_t width_;
    int32_t height_;
    int32_t level_;
    std::wstring outdir_;
    int32_t outputType_;
    bool damaged_ = false;  // gifsicle could read the source only in part
};
