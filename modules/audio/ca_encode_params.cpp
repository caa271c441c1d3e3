/*
 * Picks one file's encode settings. ModeFactor turns the user's mode into a factor from 0 to 1,
 * and GetOutputFormatInfo settles the output format row. ChooseAudioEncodeParams then uses the
 * factor to pick an option value from that row and a sample rate and channel count from the
 * encoder's lists. Quick mode scales an index found from the source; by-size mode takes the
 * largest value whose share of the source stays within the factor.
 */
#include "modules/audio/ca_encode_params.h"

#include <algorithm>
#include <vector>

#include "engine/codec_params.h"
#include "modules/audio/ca_file_list.h"

using pressa::audio::CaSourceAudio;
using pressa::audio::kAudioFormatFlac;
using pressa::audio::kAudioFormatKeepSource;
using pressa::audio::kAudioFormatMp3;
using pressa::audio::kAudioFormatOgg;
using pressa::audio::kAudioFormatWav;

namespace {

// How far down the option or rate list the mode goes: 0 the lowest, 1 the source's own.
double ModeFactor(const CaConvertArgs& args) {
    // Quick mode maps level 0 to 0.6, level 1 to 0.3 and level 2 to 0.0; any other stored level
    // falls to the neutral 1.0.
    if (args.type == 0) {
        switch (args.typeCompressLevel) {
            case 0:
                return 0.6;
            case 1:
                return 0.3;
            case 2:
                return 0.0;
            default:
                return 1.0;
        }
    }
    // By size, a step inside the settings row's range maps to (step + 1) / 10, so step 4 gives
    // 0.5. A step outside that range, or any other type, gives 1.0.
    const pressa::services::SettingRange steps = CaFileArgConvert::RangeOf(&CaConvertArgs::typeCompressSize);
    if (args.type == 1 && args.typeCompressSize >= steps.min && args.typeCompressSize <= steps.max)
        return (args.typeCompressSize + 1) / 10.0;
    return 1.0;
}

// Index of the first entry at least `target`, the last index when none is; 0 for an empty list.
template <class T, class U>
size_t FirstAtLeast(const std::vector<T>& list, U target) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] >= target) return i;
    return list.empty() ? 0 : list.size() - 1;
}

// Truncates m * f, so m 4 and f 0.6 give 2.
size_t ScaledIndex(size_t m, double f) { return static_cast<size_t>(std::max(0.0, static_cast<double>(m) * f)); }

bool IsWavOggFlac(int32_t id) { return id == kAudioFormatWav || id == kAudioFormatOgg || id == kAudioFormatFlac; }

}  // namespace

CaFormatInfo GetOutputFormatInfo(const CaConvertArgs& args, int32_t sourceFormatId) {
    CaFormatInfo row = args.format;
    if (row.id == kAudioFormatKeepSource) row = GetAudioFormatInfo(sourceFormatId);
    if (row.isOutput == 0 || row.id == kAudioFormatKeepSource) row = GetAudioFormatInfo(kAudioFormatMp3);
    return row;
}

void ChooseAudioEncodeParams(const CaSourceAudio& source, const CaConvertArgs& args, int32_t* channels,
                             int32_t* sampleRate, double* value, int32_t* formatId) {
    const double f = ModeFactor(args);
    const CaFormatInfo row = GetOutputFormatInfo(args, source.formatId);
    *formatId = row.id;

    // Formats with an id above 10 look up rates and channel counts with a null encoder name.
    const char* encoder = row.id > 10 ? nullptr : GetAudioEncoderName(nullptr, row.id);
    const std::vector<int32_t> rates = GetAudioSampleRates(encoder);
    const std::vector<int32_t> counts = GetAudioChannelCounts(encoder);
    std::vector<double> values;
    for (const CaFormatOption& o : row.options) values.push_back(o.value);

    if (args.type == 0) {
        if (!IsWavOggFlac(row.id)) {
            // Example: options {64, 96, 128, 192, 256, 320} and a 256 kbps source give index 4.
            // Level 1 (0.3) truncates 1.2 to 1, which picks 96; level 0 (0.6) truncates 2.4 to 2,
            // which picks 128.
            if (!values.empty()) *value = values[ScaledIndex(FirstAtLeast(values, source.bitRateKbps), f)];
            return;
        }
        // Ogg takes the first option and Flac the last, whatever the level.
        if (row.id == kAudioFormatOgg) *value = values.front();
        if (row.id == kAudioFormatFlac) *value = values.back();
        // Level 0 keeps the preset rate except for wav. Example: rates {8000, 16000, 22050, 44100}
        // and a 44100 Hz source give index 3. Level 1 truncates 0.9 to 0, so the output becomes
        // mono at the lowest rate.
        if ((args.typeCompressLevel != 0 || row.id == kAudioFormatWav) && !rates.empty()) {
            const size_t i = ScaledIndex(FirstAtLeast(rates, source.sampleRate), f);
            *sampleRate = rates[i];
            if (args.typeCompressLevel == 2 || i == 0) {
                *channels = 1;
                *sampleRate = rates.front();
            }
        }
        return;
    }

    if (args.type == 1) {
        if (!IsWavOggFlac(row.id)) {
            if (values.empty()) return;
            *value = values.front();
            for (size_t i = values.size(); i-- > 0;) {
                const double v = values[i];
                // Walks from the last option down and keeps the first one that is at most the
                // source rate and whose share stays within f. A 320 kbps source at step 4 (0.5)
                // skips 320, 256 and 192 and takes 128; when none fits, the first option stays.
                if (v <= source.bitRateKbps && v / source.bitRateKbps <= f) {
                    *value = v;
                    break;
                }
            }
            return;
        }
        if (row.id == kAudioFormatOgg) *value = static_cast<int>(values.front());
        if (row.id == kAudioFormatFlac) *value = static_cast<int>(values.back());
        // Step 8 keeps the preset rate and channels except for wav; otherwise the search starts
        // from the first rate and count.
        if ((args.typeCompressSize != 8 || row.id == kAudioFormatWav) && !rates.empty() && !counts.empty()) {
            *sampleRate = rates.front();
            *channels = counts.front();
            const double whole = static_cast<double>(static_cast<int64_t>(source.sampleRate) * source.channels);
            double best = 0.0;
            for (int32_t c : counts) {
                if (c > source.channels) continue;
                for (int32_t r : rates) {
                    if (r > source.sampleRate) continue;
                    // u is the share of the source's samples per second, e.g. 22050 Hz stereo of a
                    // 44100 Hz stereo source is 0.5. On equal shares the combination found first
                    // stays.
                    const double u = static_cast<double>(static_cast<int64_t>(r) * c) / whole;
                    if (u <= f && u > best) {
                        *sampleRate = r;
                        *channels = c;
                        best = u;
                    }
                }
            }
        }
    }
}

void ChooseAudioEncodeParams(const CaAudioItem& item, const CaConvertArgs& args, int32_t* channels, int32_t* sampleRate,
                             double* value, int32_t* formatId) {
    CaSourceAudio source;
    source.sampleRate = item.media.audio.sampleRate;
    source.channels = item.media.audio.channels;
    source.bitRateKbps = item.media.audio.bitRateKbps;
    source.formatId = item.sourceFormatId;
    ChooseAudioEncodeParams(source, args, channels, sampleRate, value, formatId);
}
