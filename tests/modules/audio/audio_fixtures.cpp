/*
 * Builds audio test inputs in memory or on disk. PCM tones, WAV files and MIDI files are assembled
 * byte by byte, with PutLE writing little-endian fields and PutVarLen writing MIDI variable-length
 * ones. SILK and APE files come from running outside helper programs. ParseReaderWav reads back
 * the fixed 46-byte header the readers write, so tests can compare its fields with their inputs.
 * ScopedFileSizeLimit lowers the process's file size limit while it lives, making writes fail as
 * on a full disk.
 */
#include "tests/modules/audio/audio_fixtures.h"

#include <cmath>
#include <cstring>
#include <span>

#include "modules/audio/readers/analysis_silkv3.h"
#include "modules/audio/readers/helper_process.h"
#include "tests/engine/media_fixtures.h"

namespace pressa::test {
namespace {

// Appends the low `bytes` bytes of v, least significant first; a negative sample cast to uint64_t
// keeps its two's-complement low bytes, so signed 16- and 24-bit samples come out right.
void PutLE(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads up to 4 little-endian bytes starting at `at`, building the value from the last byte down;
// the caller must make sure those bytes exist.
uint32_t GetLE(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
}

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// MIDI variable-length quantity: 7 bits per byte, the most significant group first, with the high
// bit set on every byte but the last. For 480 the low group is 0x60 and the next is 3, so the
// bytes 0x83 0x60 are written. Five bytes cover all 32 bits.
void PutVarLen(std::string& out, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while ((v >>= 7) != 0) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n > 0) out.push_back(static_cast<char>(buf[--n]));
}

}  // namespace

std::string MakeSinePcm(int channels, int sampleRate, int bitsPerSample, int frames) {
    std::string pcm;
    const int bytes = bitsPerSample / 8;
    // Half of full scale, for example 16384 at 16 bits, so the rounded sine never reaches the
    // type's limits.
    const double peak = std::ldexp(0.5, bitsPerSample - 1);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Each channel gets its own frequency (330 Hz, 660 Hz, ...), so swapped channels would
            // show in a sample compare.
            const double f = 330.0 * (c + 1);
            auto v = static_cast<int64_t>(std::lround(peak * std::sin(2 * M_PI * f * i / sampleRate)));
            // 8-bit WAV samples are unsigned and centred on 128.
            if (bitsPerSample == 8) v += 128;
            PutLE(pcm, static_cast<uint64_t>(v), bytes);
        }
    }
    return pcm;
}

std::string MakePlainWav(int channels, int sampleRate, int bitsPerSample, const std::string& pcm) {
    std::string w = "RIFF";
    // The RIFF size counts everything after its own field: 4 + 24 for the format chunk, plus 8 +
    // data.
    PutLE(w, 36 + pcm.size(), 4);
    w += "WAVEfmt ";
    PutLE(w, 16, 4);
    PutLE(w, 1, 2);
    PutLE(w, static_cast<uint64_t>(channels), 2);
    PutLE(w, static_cast<uint64_t>(sampleRate), 4);
    const int align = channels * bitsPerSample / 8;
    // Byte rate is the sample rate times the bytes per frame; 44100 Hz stereo 16-bit gives 176400.
    PutLE(w, static_cast<uint64_t>(sampleRate * align), 4);
    PutLE(w, static_cast<uint64_t>(align), 2);
    PutLE(w, static_cast<uint64_t>(bitsPerSample), 2);
    w += "data";
    PutLE(w, pcm.size(), 4);
    return w + pcm;
}

std::string EncodeSilk(const std::string& pcm, int sampleRate) {
    auto argv = pressa::audio::SilkHelperCommand();
    argv.push_back("encode");
    argv.push_back(std::to_string(sampleRate));
    // The mono 16-bit PCM goes to the helper's standard input, and its output is the SILK stream.
    auto run = pressa::audio::RunHelper(argv, Bytes(pcm), 64u << 20);
    // An empty string tells callers the encoder failed.
    if (!run.exitedOk) return {};
    return {run.output.begin(), run.output.end()};
}

std::vector<size_t> SilkPacketSizes(const std::string& silk) {
    std::vector<size_t> sizes;
    // Packets start after the 10-byte long-form header; each is a 2-byte little-endian length
    // followed by that many bytes. A last length is still recorded when its payload runs past the
    // end.
    for (size_t at = 10; at + 2 <= silk.size();) {
        const size_t n = GetLE(silk, at, 2);
        sizes.push_back(n);
        at += 2 + n;
    }
    return sizes;
}

bool EncodeApe(const std::filesystem::path& wav, const std::filesystem::path& ape) {
    auto run = pressa::audio::RunHelper({"java", "-jar", "/usr/share/java/jmac.jar", "c2", wav.string(), ape.string()},
                                        {}, 1 << 20);
    // Success needs a clean exit and a non-empty file, because a zero-length output would
    // otherwise pass.
    return run.exitedOk && std::filesystem::exists(ape) && std::filesystem::file_size(ape) > 0;
}

std::filesystem::path MakeNoiseApe(const std::filesystem::path& dir, const std::string& name, double seconds) {
    const std::filesystem::path wav = dir / (name + ".wav"), ape = dir / (name + ".ape");
    const bool made =
        RunFfmpeg({"-f", "lavfi", "-i",
                   "anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=" + std::to_string(seconds), "-ac",
                   "2", wav.string()}) &&
        EncodeApe(wav, ape);
    std::error_code ec;
    // The intermediate WAV is removed whether or not encoding worked; the error_code keeps a
    // missing WAV from throwing.
    std::filesystem::remove(wav, ec);
    return made ? ape : std::filesystem::path();
}

std::string MakeMidi(const std::vector<MidiNote>& notes) {
    std::string track;
    PutVarLen(track, 0);
    track += std::string("\xFF\x51\x03\x07\xA1\x20", 6);  // 500000 us a quarter note
    // Program change to 0 on all 16 channels, at delta 0.
    for (int channel = 0; channel < 16; ++channel) {
        PutVarLen(track, 0);
        track.push_back(static_cast<char>(0xC0 | channel));
        track.push_back(0);
    }
    // Each note starts at delta 0 after the previous note's end, so the notes play one after
    // another. Its note-off follows `ticks` later, with on-velocity 100.
    for (const auto& n : notes) {
        PutVarLen(track, 0);
        track.push_back(static_cast<char>(0x90 | n.channel));
        track.push_back(static_cast<char>(n.key));
        track.push_back(100);
        PutVarLen(track, static_cast<uint32_t>(n.ticks));
        track.push_back(static_cast<char>(0x80 | n.channel));
        track.push_back(static_cast<char>(n.key));
        track.push_back(0);
    }
    PutVarLen(track, 0);
    track += std::string("\xFF\x2F\x00", 3);

    std::string file = "MThd";
    PutLE(file, 0x06000000, 4);                          // big-endian 6
    file += std::string("\x00\x00\x00\x01\x01\xE0", 6);  // format 0, one track, 480 ticks
    file += "MTrk";
    const auto size = static_cast<uint32_t>(track.size());
    // The MIDI track length is big-endian, written by hand from the top byte down.
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<char>((size >> shift) & 0xFF));
    return file + track;
}

WavInfo ParseReaderWav(const std::string& b) {
    WavInfo w;
    // Only the reader's own layout is accepted: an 18-byte format chunk followed directly by
    // "data" at offset 38. Anything shorter or different returns with valid false.
    if (b.size() < 46 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0 || GetLE(b, 16, 4) != 18 ||
        b.compare(38, 4, "data") != 0) {
        return w;
    }
    w.riffSize = GetLE(b, 4, 4);
    w.format = static_cast<uint16_t>(GetLE(b, 20, 2));
    w.channels = static_cast<uint16_t>(GetLE(b, 22, 2));
    w.sampleRate = GetLE(b, 24, 4);
    w.byteRate = GetLE(b, 28, 4);
    w.blockAlign = static_cast<uint16_t>(GetLE(b, 32, 2));
    w.bitsPerSample = static_cast<uint16_t>(GetLE(b, 34, 2));
    w.dataSize = GetLE(b, 42, 4);
    w.data = b.substr(46);
    // The 2 extra format bytes must be zero, and the data must hold at least dataSize bytes; a
    // trailing pad byte may make it longer.
    w.valid = GetLE(b, 36, 2) == 0 && w.data.size() >= w.dataSize;
    return w;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes) {
    // The old limit and SIGXFSZ handler are kept so the destructor can put both back.
    getrlimit(RLIMIT_FSIZE, &old_);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_;
    // Only the soft limit is lowered; the hard limit stays, so restoring the old soft limit is
    // allowed.
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    // The limit goes back before the handler, so the small limit never applies while the old
    // handler is active.
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
}

}  // namespace pressa::test
