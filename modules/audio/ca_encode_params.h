#pragma once
// How a file is encoded: the output format and the bit rate (or quality), sample rate and
// channel count chosen from the source's own audio and the user's mode.
#include <cstdint>

#include "modules/audio/ca_convert_args.h"
#include "modules/audio/ca_format.h"

struct CaAudioItem;

// The arguments' format; for keep-source the source's row; mp3 when that row is not writable.
CaFormatInfo GetOutputFormatInfo(const CaConvertArgs& args, int32_t sourceFormatId);

namespace pressa::audio {

// The source values the choice starts from (the best audio stream and the format by extension).
struct CaSourceAudio {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    double bitRateKbps = 0.0;
    int32_t formatId = kAudioFormatUnknown;
};

}  // namespace pressa::audio

// The outputs are preset by the caller (normally to the source's values); what the mode does
// not choose keeps its preset.
void ChooseAudioEncodeParams(const pressa::audio::CaSourceAudio& source, const CaConvertArgs& args, int32_t* channels,
                             int32_t* sampleRate, double* value, int32_t* formatId);
// The same with the source values of a listed item.
void ChooseAudioEncodeParams(const CaAudioItem& item, const CaConvertArgs& args, int32_t* channels, int32_t* sampleRate,
                             double* value, int32_t* formatId);
