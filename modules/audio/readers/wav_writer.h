#pragma once
// The PCM WAV layout every audio reader writes: "RIFF", size, "WAVE", an 18-byte "fmt " block
// (integer PCM, extension size 0), "data", size, then the interleaved samples. The header is
// 46 bytes, the RIFF size the data size plus 38 (plus one pad byte for odd data).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pressa::audio {

inline constexpr size_t kWavHeaderSize = 46;
// The largest data size whose RIFF size still fits the header's 32-bit fields. Larger
// outputs are refused rather than written with sizes that wrap.
inline constexpr uint64_t kMaxWavDataSize = 0xFFFFFFFFull - 38 - 1;

// The header for `dataSize` bytes of samples; bitsPerSample 8 means unsigned samples, larger
// sizes signed little-endian ones. dataSize must not exceed kMaxWavDataSize.
std::array<uint8_t, kWavHeaderSize> BuildWavHeader(int channels, uint32_t sampleRate, int bitsPerSample,
                                                   uint32_t dataSize);

}  // namespace pressa::audio

// Writes 16-bit samples (`samples` holds their bytes) as a WAV file at the UTF-8 path,
// created or replaced. False when the file cannot be created, when any write falls short or
// when the data is too large for the layout; a file that was started is then deleted.
bool WriteWavFile(const char* path, int channels, int sampleRate, std::span<const uint8_t> samples);
