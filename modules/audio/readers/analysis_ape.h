#pragma once
// CAnalysisApe: APE (Monkey's Audio) files back to PCM WAV with the source's sample rate,
// channel count and bit depth, decoded by FFmpeg's APE demuxer and decoder.
#include <atomic>
#include <string>

#include "modules/audio/readers/sa_analysis.h"

class CAnalysisApe : public ISAAnalysis {
public:
    int Open(const char* path) override;
    int GetType() override { return pressa::audio::kAnalysisTypeApe; }
    int SetExtraPath(const char*) override { return 0; }
    // The file is first examined by the decoder in Convert.
    int Check() override { return 0; }
    // True only when every sample the APE header announces was decoded and written; any
    // other outcome (not APE, damaged, cut short, cancelled, write error) deletes the output.
    bool Convert(const char* outPath) override;
    const char* GetOutExt() override { return "wav"; }
    const char* GetError() override { return ""; }
    // Checked before every APE frame.
    int Cancel(bool cancel) override;

private:
    std::string path_;
    std::atomic<bool> running_{true};
};
