#pragma once
// The option record of one engine run and its picture and sound processing settings.
// Plain value types: copying gives an independent record, argument sets included.
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/media_info.h"
#include "platform/audiofx/ae_arg.h"

struct MCTimeRange {
    int64_t start = 0;  // µs
    int64_t end = 0;    // µs
};

// One audio effect with its own argument set.
struct MCEffectItem {
    QAE::AEEffectType type = QAE::AE_EFFECT_FORMAT;
    QAE::IAEArg* arg = nullptr;  // owned

    MCEffectItem() = default;
    // Takes ownership of arg.
    MCEffectItem(QAE::AEEffectType t, QAE::IAEArg* a) : type(t), arg(a) {}
    MCEffectItem(const MCEffectItem& other);
    MCEffectItem(MCEffectItem&& other) noexcept;
    MCEffectItem& operator=(const MCEffectItem& other);
    MCEffectItem& operator=(MCEffectItem&& other) noexcept;
    ~MCEffectItem();
};

// A caller's own filter graph for the video filter chain.
struct MCCustomFilter {
    std::map<std::string, int32_t> labelUsage;
    std::string text;
    std::vector<std::string> inputLabels;
    std::vector<std::string> outputLabels;
};

struct MCFilterParam {
    double speed = 1.0;
    double contrast = 1.0;
    double brightness = 0.0;
    double saturation = 1.0;
    double colorBalance[3] = {0.0, 0.0, 0.0};
    std::string mixFile;
    std::string subtitleFile;
    int64_t mixStart = 0;
    int64_t mixEnd = std::numeric_limits<int64_t>::max();
    double volume = 1.0;
    double mixVolume = 1.0;
    int32_t rotation = 0;
    uint8_t watermarkEnabled = 0;
    int32_t watermarkPosition = 0;
    int32_t watermarkWidth = 0;
    int32_t watermarkHeight = 0;
    std::string watermarkFile;
    int32_t cropWidth = -1;
    int32_t cropHeight = -1;
    int32_t cropX = -1;
    int32_t cropY = -1;
    uint8_t padToAspect = 1;
    uint8_t reverse = 0;
    uint8_t gifPal8Select = 1;
    std::string gifPaletteFile;
    MCCustomFilter customFilter;
    std::vector<MCEffectItem> extraEffects;
};

namespace pressa::engine {

// Media type indexes as FFmpeg numbers them: 0 video, 1 audio, 2 data, 3 subtitle, 4 attachment.
constexpr int kMCMediaTypeCount = 5;

}  // namespace pressa::engine

struct MCConvertParam {
    std::string outputFormat;
    uint8_t useHwEncoder = 1;
    uint8_t keepVideo = 1;
    uint8_t keepAudio = 1;
    uint8_t keepSubtitle = 1;
    uint8_t burnSubtitles = 0;
    uint8_t allowStreamCopy = 1;
    int64_t videoBitRate = 0;
    int32_t videoQuality = 2;
    int32_t width = -1;
    int32_t height = -1;
    int32_t flacCompressionLevel = -1;
    int32_t vorbisQuality = 0;
    double audioBitRateKbps = -1.0;
    int32_t sampleRate = -1;
    int32_t channels = -1;
    double frameRateFactor = 1.0;
    std::vector<int64_t> mergeGaps;
    std::vector<MCTimeRange> timeRanges;
    MCMediaTags metadata;
    MCFilterParam filter;
    int32_t progressStep = 1;
    uint8_t failOnCopyWriteError = 1;
    uint8_t fixTimestamps = 1;
    int32_t encoderCodecId[pressa::engine::kMCMediaTypeCount] = {0, 0, 0, 0, 0};
    int32_t streamIndex[pressa::engine::kMCMediaTypeCount] = {-1, -1, -1, -1, -1};
    std::map<std::string, std::string> videoEncoderOptions;
    std::map<std::string, std::string> audioEncoderOptions;
    int32_t frameRateNum = 0;
    int32_t frameRateDen = 1;
    uint8_t fillAudioGaps = 0;
};

namespace pressa::engine {

// The run's audio effects: the extra effects, then speed (unless an extra effect already is
// one), volume and background mix as the filter settings ask.
std::vector<MCEffectItem> BuildAudioEffectList(const MCFilterParam& filter);

}  // namespace pressa::engine
