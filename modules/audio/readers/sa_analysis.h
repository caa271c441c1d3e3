#pragma once
// ISAAnalysis: a reader that turns one audio input the media engine cannot take as it is
// (SILK v3, APE, CD-audio track, MIDI) into a PCM WAV file. Paths and texts are UTF-8.
//
// Use: get a reader from a factory (null: use the source unchanged), optionally give it an
// extra path, call Convert with a fresh output path on the working thread (Cancel may come
// from any other thread), then destroy it.
#include <memory>

class ISAAnalysis {
public:
    virtual ~ISAAnalysis() = default;
    // 0, or -1 when the reader cannot use the file.
    virtual int Open(const char* path) = 0;
    // One of the kAnalysisType* codes.
    virtual int GetType() = 0;
    // A second input (the MIDI reader's sound font); the other readers ignore it. Returns 0.
    virtual int SetExtraPath(const char* path) = 0;
    // 0 when the opened file is usable, -1 otherwise.
    virtual int Check() = 0;
    // Writes the WAV file to exactly that path (created or replaced); true on success.
    virtual bool Convert(const char* outPath) = 0;
    // The extension of the file Convert writes: "wav".
    virtual const char* GetOutExt() = 0;
    // The last error text, empty when there is none.
    virtual const char* GetError() = 0;
    // true asks a running Convert to stop at its next check point, false withdraws the
    // request. Always 0.
    virtual int Cancel(bool cancel) = 0;
};

namespace pressa::audio {

inline constexpr int kAnalysisTypeCda = 5;
inline constexpr int kAnalysisTypeApe = 6;
inline constexpr int kAnalysisTypeMidi = 9;
inline constexpr int kAnalysisTypeSilkv3 = 11;

}  // namespace pressa::audio

// The factories hand out readers already opened and past their check, or null.
// By the first bytes of the file (the SILK v3 magic at offset 1).
std::unique_ptr<ISAAnalysis> CreateAnalysisByHeader(const char* path);
// By the extension: mid, ape, cda, silk/slk/aud/amr (any case).
std::unique_ptr<ISAAnalysis> CreateAnalysisByExt(const char* path);
// By header, else by extension; null for a null path.
std::unique_ptr<ISAAnalysis> CreateAnalysis(const char* path);
