#pragma once
// The audio module's catalogue of formats: which extensions it accepts, which it can write,
// the bit-rate or quality choices of every writable format and the sample rates its encoder
// takes. The rest of the module names formats by id only and looks them up here.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace pressa::audio {

// Keep each file's own format (a row of the table, writable, with no options).
inline constexpr int32_t kAudioFormatKeepSource = 67;
// A format the table does not hold: what every lookup answers when it finds nothing.
inline constexpr int32_t kAudioFormatUnknown = 68;

// Ids of the rows the module treats specially.
enum CaFormatId : int32_t {
    kAudioFormatMp3 = 0,
    kAudioFormatWav = 1,
    kAudioFormatOgg = 2,
    kAudioFormatFlac = 3,
    kAudioFormatM4a = 5,
    kAudioFormatM4r = 6,
    kAudioFormatAac = 14,
    kAudioFormatApe = 15,
};

}  // namespace pressa::audio

// One bit-rate or quality choice of a writable format.
struct CaFormatOption {
    int32_t formatId = pressa::audio::kAudioFormatUnknown;
    std::wstring text;   // "128kbps", "1", ...
    double value = 0.0;  // kbit/s; Vorbis quality for ogg; FLAC level for flac; 0 for wav
};

struct CaFormatInfo {
    int32_t id = pressa::audio::kAudioFormatUnknown;
    std::wstring ext;    // lower case, no dot
    std::wstring label;  // upper case
    int32_t isInput = 0;
    int32_t isOutput = 0;
    std::vector<CaFormatOption> options;  // ascending by value; empty when not writable
    std::vector<int32_t> sampleRates;     // ascending; empty when not writable
};

// The one table, built on first use (safe to call from any thread); never changes afterwards.
const std::vector<CaFormatInfo>& GetAudioFormatTable();
// A copy of the row with that id; the id-68 record when there is none.
CaFormatInfo GetAudioFormatInfo(int32_t id);
// A copy of the row whose extension equals `ext` lower-cased (ASCII); the id-68 record when
// none does. An empty extension finds the keep-source row, which is no input format.
CaFormatInfo GetAudioFormatByExt(const std::wstring& ext);
// The rows accepted as input, in table order.
std::vector<CaFormatInfo> GetInputAudioFormats();
// The extensions of the input rows.
std::set<std::wstring> GetInputAudioExtensions();
// The media engine's encoder of a format id; `fallback` for id 7 (m4b); null for the others.
const char* GetAudioEncoderName(const char* fallback, int32_t id);

namespace pressa::audio {

// Formats whose files may hold content that a special reader turns into a WAV first (SILK
// voice under these extensions, APE); other formats are never given to the readers.
bool IsReaderCandidateFormat(int32_t id);

}  // namespace pressa::audio

// Texts of the page's choices, passed through the translator when first asked for. A key the
// map lacks answers an empty text.
void BuildAudioOptionTexts();
std::wstring GetAudioModeText(int32_t key);      // 0 quick, 1 by size
std::wstring GetAudioSizeStepText(int32_t key);  // 0..8: 10 % .. 90 % of the source
std::wstring GetAudioLevelText(int32_t key);     // 0..2: strength levels
