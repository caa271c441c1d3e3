#pragma once
// CAnalysisSilkv3: SILK v3 voice files (length-prefixed SILK packets after a "#!SILK_V3"
// magic) to 16000 Hz mono 16-bit WAV. The codec runs in the SILK helper (Node.js); the
// container is read and checked here.
#include <cstdint>
#include <string>
#include <vector>

#include "modules/audio/readers/sa_analysis.h"

class CSAFile;

class CAnalysisSilkv3 : public ISAAnalysis {
public:
    static constexpr int kApiSampleRate = 16000;
    // A SILK packet holds at most five 20 ms frames.
    static constexpr int kMaxFramesPerPacket = 5;

    int Open(const char* path) override;
    int GetType() override { return pressa::audio::kAnalysisTypeSilkv3; }
    int SetExtraPath(const char*) override { return 0; }
    int Check() override;
    bool Convert(const char* outPath) override;
    const char* GetOutExt() override { return "wav"; }
    const char* GetError() override { return error_.c_str(); }
    // A conversion always runs to its end.
    int Cancel(bool) override { return 0; }

    // Reads the magic from the start of the file: 0x02 then "#!SILK_V3" (long form), or any
    // other byte then "!SILK_V3" (short form). True leaves the file at the first packet.
    static bool ReadHeader(CSAFile& file);
    // Reads the packets that follow the header, in order. The list ends at the end of the
    // file, at a negative length word, or at a packet cut short (which is dropped).
    static std::vector<std::vector<uint8_t>> ReadPackets(CSAFile& file);
    // Decodes the packets through the SILK helper to 16-bit samples at kApiSampleRate. The
    // decoder's output is taken up to kMaxFramesPerPacket frames for every packet and no
    // further, whatever a damaged stream makes it produce. False when the helper cannot be
    // run or reports a failure.
    static bool DecodePackets(const std::vector<std::vector<uint8_t>>& packets, std::vector<uint8_t>& pcm);

private:
    std::string path_;
    std::string error_;
};

namespace pressa::audio {

// The argument vector that runs the SILK helper ("node", the helper script, the codec
// package folder) for the program file `program`: this build's copies when the program lies
// in the build tree `buildTree`, else the installed copies of its own prefix
// (<prefix>/share/pressa/silk beside <prefix>/bin). PRESSA_SILK_HELPER and PRESSA_SILK_DIR
// override either.
std::vector<std::string> SilkHelperCommandFor(const std::string& program, const std::string& buildTree);
// The same for the running program.
std::vector<std::string> SilkHelperCommand();

}  // namespace pressa::audio
