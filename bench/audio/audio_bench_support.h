#pragma once
// What the audio benchmarks share: the corpus of WAV files, the module's progress sink as the
// business layer is for the task manager, and folder helpers.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/converter.h"
#include "modules/audio/ca_task_manager.h"
#include "tests/engine/media_fixtures.h"

namespace bench {

inline double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// `count` WAV files of `seconds` of stereo pink noise at 44100 Hz in `dir` (one made by
// ffmpeg, the others copies of it): music-like content, so that the encoder has real work.
// Empty when ffmpeg failed.
inline std::vector<std::filesystem::path> MakeWavCorpus(const std::filesystem::path& dir, int count, int seconds) {
    std::filesystem::create_directories(dir);
    const std::filesystem::path first = dir / "track00.wav";
    if (!pressa::test::RunFfmpeg(
            {"-f", "lavfi", "-i",
             "anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=" + std::to_string(seconds), "-ac", "2",
             "-c:a", "pcm_s16le", first.string()})) {
        std::fprintf(stderr, "ffmpeg could not make the source\n");
        return {};
    }
    std::vector<std::filesystem::path> files = {first};
    for (int i = 1; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "track%02d.wav", i);
        std::filesystem::copy_file(first, dir / name);
        files.push_back(dir / name);
    }
    return files;
}

// The module's progress sink, as the business layer sets it: every report updates the list.
class ListProgress : public IProgressHandler {
public:
    explicit ListProgress(CaTaskManager& m) : manager_(m) {}
    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return true; }
    bool OnConvertProgress(const std::wstring& name, int64_t done, int64_t total) override {
        manager_.SetItemProgress(name, total ? static_cast<double>(done) / static_cast<double>(total) : 0.0);
        return true;
    }
    void OnMergeFile(int32_t, int32_t, MCConverter*) override {}

private:
    CaTaskManager& manager_;
};

inline uintmax_t BytesIn(const std::filesystem::path& dir) {
    uintmax_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) total += e.file_size();
    return total;
}

inline void ClearFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
}

}  // namespace bench
