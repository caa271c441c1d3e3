#pragma once
// CAnalysisCda: a CD-audio track file (a 44-byte "RIFF"/"CDDA" stub naming a track) to a
// 44100 Hz stereo 16-bit WAV of that track, read raw from the CD drive.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "modules/audio/readers/cd_device.h"
#include "modules/audio/readers/sa_analysis.h"
#include "modules/audio/readers/sa_file.h"

class CCdDrive {
public:
    // Sectors per raw read.
    static constexpr uint32_t kSectorsPerRead = 20;
    // The longest track taken: 100 minutes of 75 sectors a second.
    static constexpr uint32_t kMaxTrackSectors = 100 * 60 * 75;

    explicit CCdDrive(pressa::audio::CdDeviceOpener opener) : opener_(std::move(opener)) {}

    // Opens the drive for the track file and reads its table of contents.
    bool OpenCdDrive(const std::string& trackFilePath);
    bool ReadToc();
    // Reads the whole track in batches of kSectorsPerRead sectors. `begin` learns the
    // track's sector count before the first read, `sink` takes each batch; either may stop
    // the read by answering false (no text is set then). Reads of all readers of the process
    // are serialised.
    bool ReadCdTrack(int track, const std::function<bool(uint32_t sectors)>& begin,
                     const std::function<bool(const uint8_t* bytes, size_t size)>& sink);

    const std::string& Error() const { return error_; }
    void SetRunning(bool running) { running_.store(running); }

private:
    pressa::audio::CdDeviceOpener opener_;
    std::unique_ptr<pressa::audio::ICdDevice> device_;
    pressa::audio::CdToc toc_;
    std::string error_;
    std::atomic<bool> running_{true};
};

class CCdaTrackFile {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kBytesPerSample = 2;

    explicit CCdaTrackFile(pressa::audio::CdDeviceOpener opener) : drive_(std::move(opener)) {}

    bool OpenFile(const char* path) { return file_.Open(path, CSAFile::kRead) == 0; }
    // Reads the 44 header bytes; false only when the track file is not open.
    bool ReadHeader();
    bool CheckHeader();
    bool Convert(const std::string& outPath);
    bool WriteWavHeader(uint64_t dataSize, CSAFile& out);

    const std::string& Error() const { return error_; }
    int TrackNumber() const { return track_; }
    void SetRunning(bool running) {
        running_.store(running);
        drive_.SetRunning(running);
    }

private:
    CSAFile file_;
    std::string error_;
    char riff_[4] = {}, cdda_[4] = {}, fmt_[4] = {};
    uint16_t version_ = 0;
    uint16_t track_ = 0;
    uint32_t serial_ = 0;
    uint32_t firstSector_ = 0;
    uint32_t sectorCount_ = 0;
    uint8_t startMsf_[3] = {};
    uint8_t lengthMsf_[3] = {};
    CCdDrive drive_;
    std::atomic<bool> running_{true};
};

class CAnalysisCda : public ISAAnalysis {
public:
    explicit CAnalysisCda(pressa::audio::CdDeviceOpener opener = pressa::audio::OpenSystemCdDevice)
        : track_(std::move(opener)) {}

    int Open(const char* path) override;
    int GetType() override { return pressa::audio::kAnalysisTypeCda; }
    int SetExtraPath(const char*) override { return 0; }
    int Check() override { return track_.CheckHeader() ? 0 : -1; }
    // A failed or cancelled conversion leaves no file.
    bool Convert(const char* outPath) override;
    const char* GetOutExt() override { return "wav"; }
    const char* GetError() override { return error_.c_str(); }
    int Cancel(bool cancel) override;

private:
    CCdaTrackFile track_;
    std::string error_;
};
