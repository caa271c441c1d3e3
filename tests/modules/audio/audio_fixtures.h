#pragma once
// Inputs for the audio reader tests, made at test time: PCM signals, WAV files, SILK files
// from the SILK helper's encoder, APE files from the Java APE encoder, small MIDI files.
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pressa::test {

// Interleaved little-endian PCM of a sine per channel (unsigned for 8 bits).
std::string MakeSinePcm(int channels, int sampleRate, int bitsPerSample, int frames);

// A canonical PCM WAV file (16-byte format block) around `pcm`.
std::string MakePlainWav(int channels, int sampleRate, int bitsPerSample, const std::string& pcm);

// A SILK v3 file in the long form (0x02 "#!SILK_V3"), encoded from mono 16-bit PCM.
std::string EncodeSilk(const std::string& pcm, int sampleRate);
// The packet lengths of a SILK file in the long form.
std::vector<size_t> SilkPacketSizes(const std::string& silk);

// Compresses a WAV file to APE; false when the encoder fails.
bool EncodeApe(const std::filesystem::path& wav, const std::filesystem::path& ape);
// dir/name.ape holding `seconds` of stereo pink noise at 44100 Hz (made by ffmpeg, then the
// APE encoder; the WAV goes again). Empty when either failed.
std::filesystem::path MakeNoiseApe(const std::filesystem::path& dir, const std::string& name, double seconds);

struct MidiNote {
    int channel;
    int key;
    int ticks;  // duration at 480 ticks per quarter note, 120 beats a minute
};
// A format-0 MIDI file playing the notes one after another (program 0 on every channel).
std::string MakeMidi(const std::vector<MidiNote>& notes);

// The fields of a 46-byte reader WAV header.
struct WavInfo {
    bool valid = false;
    uint32_t riffSize = 0;
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataSize = 0;
    std::string data;
};
WavInfo ParseReaderWav(const std::string& bytes);

// While it lives, files of this process cannot grow beyond `bytes`: a disk that fills up.
// Writes past the limit fail (SIGXFSZ is ignored meanwhile).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
};

}  // namespace pressa::test
