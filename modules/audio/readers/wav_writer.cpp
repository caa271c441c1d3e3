/*
 * Writes 16-bit PCM WAV files: BuildWavHeader lays out RIFF, an 18-byte fmt chunk and the data
 * chunk header, and WriteWavFile writes that header, the samples and a pad byte for odd sizes. Any
 * failed write or close removes the file.
 */
#include "modules/audio/readers/wav_writer.h"

#include <unistd.h>

#include <cstring>

#include "modules/audio/readers/sa_file.h"

using pressa::audio::BuildWavHeader;
using pressa::audio::kMaxWavDataSize;

namespace {

// Little-endian; only the low 16 bits of v are stored.
void PutU16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* at, uint32_t v) {
    PutU16(at, v & 0xFFFF);
    PutU16(at + 2, v >> 16);
}

}  // namespace

namespace pressa::audio {

std::array<uint8_t, kWavHeaderSize> BuildWavHeader(int channels, uint32_t sampleRate, int bitsPerSample,
                                                   uint32_t dataSize) {
    std::array<uint8_t, kWavHeaderSize> h{};
    // For example, stereo 16-bit gives 4 and mono gives 2, so 44100 Hz stereo has a byte rate of
    // 176,400.
    const uint32_t blockAlign = static_cast<uint32_t>(channels) * static_cast<uint32_t>(bitsPerSample / 8);
    std::memcpy(&h[0], "RIFF", 4);
    // 38 is "WAVE" (4) plus the fmt chunk (8 + 18) plus the data chunk header (8). For example,
    // 1001 data bytes give 1001 + 38 + 1 = 1040.
    PutU32(&h[4], dataSize + 38 + (dataSize & 1));
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    // 18 includes the two-byte extension size, written as 0 at offset 36.
    PutU32(&h[16], 18);
    PutU16(&h[20], 1);  // integer PCM
    PutU16(&h[22], static_cast<uint32_t>(channels));
    PutU32(&h[24], sampleRate);
    PutU32(&h[28], sampleRate * blockAlign);
    PutU16(&h[32], blockAlign);
    PutU16(&h[34], static_cast<uint32_t>(bitsPerSample));
    PutU16(&h[36], 0);
    std::memcpy(&h[38], "data", 4);
    PutU32(&h[42], dataSize);
    return h;
}

}  // namespace pressa::audio

bool WriteWavFile(const char* path, int channels, int sampleRate, std::span<const uint8_t> samples) {
    // The cap keeps the size within the header's 32-bit fields.
    if (samples.size() > kMaxWavDataSize) return false;
    CSAFile out;
    if (out.Open(path, CSAFile::kWrite) != 0) return false;
    const auto size = static_cast<uint32_t>(samples.size());
    const auto header = BuildWavHeader(channels, static_cast<uint32_t>(sampleRate), 16, size);
    bool ok = out.Write(header.data(), header.size()) == header.size();
    if (ok && size > 0) ok = out.Write(samples.data(), size) == size;
    // An odd data chunk gets one zero byte so the chunk ends on an even offset, matching the pad
    // counted in the RIFF size.
    if (ok && (size & 1)) {
        const uint8_t pad = 0;
        ok = out.Write(&pad, 1) == 1;
    }
    // Close is checked too, since buffered data may fail only when it is flushed.
    ok = out.Close() && ok;
    if (!ok) unlink(path);
    return ok;
}
