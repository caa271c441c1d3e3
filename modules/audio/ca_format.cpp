/*
 * Builds the module's format catalogue once from the static RowSpecs list: each spec becomes a
 * CaFormatInfo whose options come from BuildOptions and whose sample rates come from the encoder
 * that GetAudioEncoderName names for its id. Every lookup scans that table in order and hands out
 * a copy, or a default CaFormatInfo (id kAudioFormatUnknown) when nothing matches. A second,
 * separate part keeps the page's translated choice texts in one mutex-guarded set of maps. It is
 * built on the first request from either BuildAudioOptionTexts or a getter.
 */
#include "modules/audio/ca_format.h"

#include <map>
#include <mutex>

#include "engine/codec_params.h"
#include "modules/audio/ca_convert_args.h"
#include "services/global_setting.h"
#include "services/text.h"

using pressa::audio::kAudioFormatKeepSource;
using pressa::services::TranslateText;

namespace {

// One row as written in the source list; `texts` decides how BuildOptions labels each entry of
// `values`.
struct RowSpec {
    int32_t id;
    const wchar_t* ext;
    const wchar_t* label;
    int32_t isInput;
    int32_t isOutput;
    std::vector<double> values;  // option values; texts follow from `texts`
    enum TextKind { kNoOptions, kBitRates, kNumbered, kWavNone } texts;
};

// Shared by the mp3 and mp2 rows; kAacRates is shared by m4a and m4r.
const std::vector<double> kMpegRates = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192, 224, 256, 320};
const std::vector<double> kAacRates = {8, 16, 24, 32, 40, 48, 56, 64, 128, 192, 256, 320};

const std::vector<RowSpec>& RowSpecs() {
    // Table order is what GetInputAudioFormats keeps; lookups go by id or extension, never by
    // position. The keep-source row has an empty extension, so an empty extension finds it.
    static const std::vector<RowSpec> rows = {
        {0, L"mp3", L"MP3", 1, 1, kMpegRates, RowSpec::kBitRates},
        {1, L"wav", L"WAV", 1, 1, {0}, RowSpec::kWavNone},
        {2, L"ogg", L"OGG", 1, 1, {2, 4, 6, 8, 10}, RowSpec::kNumbered},
        {3, L"flac", L"FLAC", 1, 1, {2, 4, 6, 8, 12}, RowSpec::kNumbered},
        {4, L"mp2", L"MP2", 1, 1, kMpegRates, RowSpec::kBitRates},
        {5, L"m4a", L"M4A", 1, 1, kAacRates, RowSpec::kBitRates},
        {6, L"m4r", L"M4R", 1, 1, kAacRates, RowSpec::kBitRates},
        {8,
         L"ac3",
         L"AC3",
         1,
         1,
         {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512},
         RowSpec::kBitRates},
        {9, L"amr", L"AMR", 1, 1, {4.75, 5.15, 5.9, 6.7, 7.4, 7.95, 10.2, 12.2}, RowSpec::kBitRates},
        {10, L"wma", L"WMA", 1, 1, {24, 32, 40, 48, 64, 80, 96, 128, 160, 192, 256, 320}, RowSpec::kBitRates},
        {kAudioFormatKeepSource, L"", L"", 0, 1, {}, RowSpec::kNoOptions},
        {11, L"mka", L"MKA", 1, 0, {}, RowSpec::kNoOptions},
        {7, L"m4b", L"M4B", 1, 0, {}, RowSpec::kNoOptions},
        {12, L"aiff", L"AIFF", 1, 0, {}, RowSpec::kNoOptions},
        {20, L"aifc", L"AIFC", 1, 0, {}, RowSpec::kNoOptions},
        {13, L"caf", L"CAF", 1, 0, {}, RowSpec::kNoOptions},
        {14, L"aac", L"AAC", 1, 0, {}, RowSpec::kNoOptions},
        {15, L"ape", L"APE", 1, 0, {}, RowSpec::kNoOptions},
        {16, L"mmf", L"MMF", 1, 0, {}, RowSpec::kNoOptions},
        {17, L"wv", L"WV", 1, 0, {}, RowSpec::kNoOptions},
        {18, L"au", L"AU", 1, 0, {}, RowSpec::kNoOptions},
        {19, L"voc", L"VOC", 1, 0, {}, RowSpec::kNoOptions},
        {27, L"3gpp", L"3GPP", 1, 0, {}, RowSpec::kNoOptions},
        {22, L"dff", L"DFF", 1, 0, {}, RowSpec::kNoOptions},
        {23, L"dsd", L"DSD", 1, 0, {}, RowSpec::kNoOptions},
        {24, L"dsf", L"DSF", 1, 0, {}, RowSpec::kNoOptions},
        {25, L"dst", L"DST", 1, 0, {}, RowSpec::kNoOptions},
        {26, L"sacd", L"SACD", 1, 0, {}, RowSpec::kNoOptions},
    };
    return rows;
}

// "128kbps"; the AMR modes carry two decimals, written out so that no locale changes them.
std::wstring BitRateText(double kbps) {
    // Exact double keys work because they are the same literals as the amr row's values. For
    // example, 5.9 finds "5.90kbps", while 128 misses and falls through to "128kbps". A fractional
    // rate missing from this map would lose its fraction in the integer cast.
    static const std::map<double, const wchar_t*> amrTexts = {
        {4.75, L"4.75kbps"}, {5.15, L"5.15kbps"}, {5.9, L"5.90kbps"},   {6.7, L"6.70kbps"},
        {7.4, L"7.40kbps"},  {7.95, L"7.95kbps"}, {10.2, L"10.20kbps"}, {12.2, L"12.20kbps"},
    };
    auto it = amrTexts.find(kbps);
    if (it != amrTexts.end()) return it->second;
    return std::to_wstring(static_cast<int>(kbps)) + L"kbps";
}

// Labels each option of a row: bit-rate rows get "<n>kbps", numbered rows their 1-based position,
// so ogg's {2,4,6,8,10} read "1".."5" while `value` keeps the quality. The wav row's single 0 gets
// a fixed text. No-option rows have no values, so the loop adds nothing.
std::vector<CaFormatOption> BuildOptions(const RowSpec& spec) {
    std::vector<CaFormatOption> options;
    for (size_t i = 0; i < spec.values.size(); ++i) {
        CaFormatOption o;
        o.formatId = spec.id;
        o.value = spec.values[i];
        switch (spec.texts) {
            case RowSpec::kBitRates:
                o.text = BitRateText(o.value);
                break;
            case RowSpec::kNumbered:
                o.text = std::to_wstring(i + 1);
                break;
            case RowSpec::kWavNone:
                o.text = L"无可设置选项";
                break;
            case RowSpec::kNoOptions:
                break;
        }
        options.push_back(std::move(o));
    }
    return options;
}

CaFormatInfo UnknownFormat() { return CaFormatInfo{}; }

}  // namespace

const std::vector<CaFormatInfo>& GetAudioFormatTable() {
    // A function-local static initialised by a lambda is built exactly once even when several
    // threads call first, which is what lets any thread use the table.
    static const std::vector<CaFormatInfo> table = [] {
        std::vector<CaFormatInfo> rows;
        for (const RowSpec& spec : RowSpecs()) {
            CaFormatInfo row;
            row.id = spec.id;
            row.ext = spec.ext;
            row.label = spec.label;
            row.isInput = spec.isInput;
            row.isOutput = spec.isOutput;
            row.options = BuildOptions(spec);
            // The fallback is null, so id 7 and every id without an encoder (the input-only rows
            // and keep-source) leave sampleRates empty.
            if (const char* encoder = GetAudioEncoderName(nullptr, spec.id))
                row.sampleRates = GetAudioSampleRates(encoder);
            rows.push_back(std::move(row));
        }
        return rows;
    }();
    return table;
}

// The first row with the id wins; the result is a copy, so callers may change it freely.
CaFormatInfo GetAudioFormatInfo(int32_t id) {
    for (const CaFormatInfo& row : GetAudioFormatTable())
        if (row.id == id) return row;
    return UnknownFormat();
}

CaFormatInfo GetAudioFormatByExt(const std::wstring& ext) {
    // Only the argument is lower-cased; the table's extensions are already lower case, so "MP3"
    // finds the id-0 row.
    const std::wstring lower = ToLowerCopy(ext);
    for (const CaFormatInfo& row : GetAudioFormatTable())
        if (row.ext == lower) return row;
    return UnknownFormat();
}

std::vector<CaFormatInfo> GetInputAudioFormats() {
    std::vector<CaFormatInfo> rows;
    for (const CaFormatInfo& row : GetAudioFormatTable())
        if (row.isInput == 1) rows.push_back(row);
    return rows;
}

std::set<std::wstring> GetInputAudioExtensions() {
    std::set<std::wstring> exts;
    for (const CaFormatInfo& row : GetAudioFormatTable())
        if (row.isInput == 1) exts.insert(row.ext);
    return exts;
}

// Only id 7 uses `fallback`; every id outside 0..10 answers null.
const char* GetAudioEncoderName(const char* fallback, int32_t id) {
    switch (id) {
        case 0:
            return "libmp3lame";
        case 1:
            return "pcm_s16le";
        case 2:
            return "libvorbis";
        case 3:
            return "flac";
        case 4:
            return "mp2";
        case 5:
        case 6:
            return "aac";
        case 7:
            return fallback;
        case 8:
            return "ac3";
        case 9:
            return "libopencore_amrnb";
        case 10:
            return "wmav2";
        default:
            return nullptr;
    }
}

namespace pressa::audio {

// Ids 0, 1, 3, 5 and 15 through the named constants; every other format goes straight to the
// engine.
bool IsReaderCandidateFormat(int32_t id) {
    return id == kAudioFormatMp3 || id == kAudioFormatWav || id == kAudioFormatFlac || id == kAudioFormatM4a ||
           id == kAudioFormatApe;
}

}  // namespace pressa::audio

// ---- option texts ---------------------------------------------------------------------------

namespace {

// `built` and the three maps are read and written only while `lock` is held.
struct OptionTexts {
    std::mutex lock;
    bool built = false;
    std::map<int32_t, std::wstring> modes, sizeSteps, levels;
};

OptionTexts& Texts() {
    static OptionTexts texts;
    return texts;
}

// Caller must hold t.lock. Runs its body once; later calls return at once because `built` stays
// true.
void BuildLocked(OptionTexts& t) {
    if (t.built) return;
    auto tr = [](const wchar_t* text) { return TranslateText(L"text", text); };
    t.modes = {{0, tr(L"快速压缩")}, {1, tr(L"按大小压缩")}};
    t.sizeSteps.clear();
    // One entry per step of the setting's range, labelled with (k+1)*10 percent: k=0 gives 10 %,
    // k=8 gives 90 %. "%%" prints a literal percent sign, and the formatted text is what the
    // translator receives.
    const pressa::services::SettingRange steps = CaFileArgConvert::RangeOf(&CaConvertArgs::typeCompressSize);
    for (int32_t k = steps.min; k <= steps.max; ++k) {
        std::wstring text = FormatWString(L"原大小%d%%", (k + 1) * 10);
        t.sizeSteps[k] = tr(text.c_str());
    }
    t.levels = {{0, tr(L"保证音质")}, {1, tr(L"普通压缩")}, {2, tr(L"极限压缩")}};
    t.built = true;
}

// operator[] inserts an empty text for a missing key, so an unknown key answers "" and leaves that
// entry in the map.
std::wstring Lookup(std::map<int32_t, std::wstring> OptionTexts::*map, int32_t key) {
    OptionTexts& t = Texts();
    std::lock_guard<std::mutex> guard(t.lock);
    BuildLocked(t);
    return (t.*map)[key];
}

}  // namespace

// Builds the texts ahead of the first lookup; safe to repeat.
void BuildAudioOptionTexts() {
    OptionTexts& t = Texts();
    std::lock_guard<std::mutex> guard(t.lock);
    BuildLocked(t);
}

std::wstring GetAudioModeText(int32_t key) { return Lookup(&OptionTexts::modes, key); }
std::wstring GetAudioSizeStepText(int32_t key) { return Lookup(&OptionTexts::sizeSteps, key); }
std::wstring GetAudioLevelText(int32_t key) { return Lookup(&OptionTexts::levels, key); }
