/*
 * Finds the Node.js SILK helper and decodes SILK v3 files through it. Convert runs ReadHeader,
 * then ReadPackets, then DecodePackets, and finally WriteWavFile as mono at kApiSampleRate. Check
 * runs only the header test. DecodePackets rebuilds the packets as a long-form stream and pipes it
 * to the helper through RunHelper, whose output is capped per packet.
 */
#include "modules/audio/readers/analysis_silkv3.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "modules/audio/readers/helper_process.h"
#include "modules/audio/readers/sa_file.h"
#include "modules/audio/readers/wav_writer.h"
#include "services/debug_str.h"
#include "services/paths.h"
#include "services/text.h"

namespace pressa::audio {

std::vector<std::string> SilkHelperCommandFor(const std::string& program, const std::string& buildTree) {
    namespace fs = std::filesystem;
    std::string script, package;
    const fs::path self = fs::path(program).lexically_normal();
    std::error_code ec;
    const fs::path tree = fs::weakly_canonical(fs::path(buildTree), ec);
    // lexically_relative gives an empty path when there is no relation and a path starting with
    // ".." when the program lies outside the tree. For example, /b/tree/bin/x against /b/tree
    // gives "bin/x", which is inside; /usr/bin/x gives "../../usr/bin/x", which is outside. When
    // weakly_canonical fails, the raw buildTree is used.
    const fs::path inside = buildTree.empty() ? fs::path() : self.lexically_relative(ec ? fs::path(buildTree) : tree);
    // With an empty program both script and package stay empty unless the environment sets them.
    if (!program.empty() && !inside.empty() && *inside.begin() != "..") {
        script = PRESSA_SILK_HELPER_SCRIPT;
        package = PRESSA_SILK_PACKAGE_DIR;
    } else if (!program.empty()) {
        // An installed program uses only its own copies, in <prefix>/share/pressa/silk, never a
        // build tree that may have gone or changed.
        const fs::path installed = (self.parent_path() / ".." / "share" / "pressa" / "silk").lexically_normal();
        // For example, /usr/bin/pressa gives /usr/share/pressa/silk/silk_helper.mjs.
        script = (installed / "silk_helper.mjs").string();
        package = installed.string();
    }
    // Only a non-empty variable counts; each variable replaces the value chosen above.
    if (const char* over = std::getenv("PRESSA_SILK_HELPER"); over && *over) script = over;
    if (const char* over = std::getenv("PRESSA_SILK_DIR"); over && *over) package = over;
    return {"node", script, package};
}

std::vector<std::string> SilkHelperCommand() {
    std::wstring self;
    // When the program's own path cannot be found, an empty program is passed and only the
    // environment can supply the paths.
    return SilkHelperCommandFor(GetModuleFilePath(self) ? PathToOs(self) : std::string(), PRESSA_BUILD_TREE);
}

}  // namespace pressa::audio

namespace {

constexpr char kLongMagic[] = "\x02#!SILK_V3";
// sizeof counts the terminating NUL, so 1 is subtracted to leave the 10 magic bytes.
constexpr size_t kLongMagicSize = sizeof kLongMagic - 1;

}  // namespace

int CAnalysisSilkv3::Open(const char* path) {
    path_ = path ? path : "";
    return 0;
}

bool CAnalysisSilkv3::ReadHeader(CSAFile& file) {
    uint8_t first = 0;
    if (file.Read(&first, 1, 1) != 1) return false;
    char magic[9] = {};
    // The first byte selects the form: 0x02 demands "#!SILK_V3", and any other byte is accepted
    // before "!SILK_V3".
    if (first == 0x02) return file.Read(magic, 1, 9) == 9 && std::memcmp(magic, "#!SILK_V3", 9) == 0;
    return file.Read(magic, 1, 8) == 8 && std::memcmp(magic, "!SILK_V3", 8) == 0;
}

std::vector<std::vector<uint8_t>> CAnalysisSilkv3::ReadPackets(CSAFile& file) {
    std::vector<std::vector<uint8_t>> packets;
    for (;;) {
        uint8_t word[2];
        if (file.Read(word, 1, 2) != 2) break;
        // The length is a little-endian signed 16-bit word. For example, 0x3C 0x00 gives 60, while
        // 0xFF 0xFF gives -1 and ends the list.
        const auto length = static_cast<int16_t>(word[0] | (word[1] << 8));
        // A negative length lies outside the container: the stream ends there.
        if (length < 0) break;
        std::vector<uint8_t> packet(static_cast<size_t>(length));
        // A zero-length packet is kept as an empty entry.
        if (length > 0 && file.Read(packet.data(), 1, packet.size()) != packet.size()) break;
        packets.push_back(std::move(packet));
    }
    return packets;
}

bool CAnalysisSilkv3::DecodePackets(const std::vector<std::vector<uint8_t>>& packets, std::vector<uint8_t>& pcm) {
    pcm.clear();
    // No packets is a success with empty pcm, which produces a WAV holding only a header.
    if (packets.empty()) return true;
    // Whatever form the source header had, the helper always receives the long form. Each length
    // fits in two bytes because it was read as a non-negative int16.
    std::vector<uint8_t> stream(kLongMagic, kLongMagic + kLongMagicSize);
    for (const auto& p : packets) {
        stream.push_back(static_cast<uint8_t>(p.size()));
        stream.push_back(static_cast<uint8_t>(p.size() >> 8));
        stream.insert(stream.end(), p.begin(), p.end());
    }
    // 16000 / 50 × 2 = 640 bytes per frame.
    constexpr size_t kFrameBytes = kApiSampleRate / 50 * 2;  // 20 ms of 16-bit samples
    // For example, 100 packets give 100 × 5 × 640 = 320,000 bytes, or 10 s.
    const size_t ceiling = packets.size() * kMaxFramesPerPacket * kFrameBytes;
    auto argv = pressa::audio::SilkHelperCommand();
    argv.push_back("decode");
    argv.push_back(std::to_string(kApiSampleRate));
    auto run = pressa::audio::RunHelper(argv, stream, ceiling);
    // A truncated run is still accepted, with its output cut at the ceiling.
    if (!run.started || (!run.exitedOk && !run.truncated)) {
        CDebugStr::Trace(
            0, L"SILK helper failed: " + Utf8ToWString(run.started ? run.diagnostics : "node could not be started"));
        return false;
    }
    pcm = std::move(run.output);
    // Drops an odd trailing byte so pcm holds whole 16-bit samples.
    pcm.resize(pcm.size() & ~size_t{1});
    return true;
}

int CAnalysisSilkv3::Check() {
    CSAFile file;
    if (file.Open(path_.c_str(), CSAFile::kRead) != 0) return -1;
    return ReadHeader(file) ? 0 : -1;
}

bool CAnalysisSilkv3::Convert(const char* outPath) {
    CSAFile file;
    if (file.Open(path_.c_str(), CSAFile::kRead) != 0 || !ReadHeader(file)) {
        error_ = "源文件异常";
        return false;
    }
    const auto packets = ReadPackets(file);
    // Once the packets are in memory the source file is not needed.
    file.Close();
    std::vector<uint8_t> pcm;
    if (!DecodePackets(packets, pcm)) return false;
    return WriteWavFile(outPath, 1, kApiSampleRate, pcm);
}
