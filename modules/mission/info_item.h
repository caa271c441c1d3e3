#pragma once
// The record of one file in the GIF or the video list: the texts its row shows, what the
// media probe found, the per-file video settings and the state of the file's mission.
//
// Lock rule: the texts and the probe facts are written under `lock` once the record exists;
// the three state words are atomic and may be written without it. The record's lock is the
// innermost lock of a module: it is taken while the manager's mutex or a mission's lock is
// held, never the other way round.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "modules/mission/finish_state.h"

struct MCMediaInfo;

class CPInfoItem {
public:
    // Where the file's mission is. The page passes it to CPIControler::Start as the operation.
    enum class RunState : int32_t {
        Idle = 0,
        QueuedOrRunning = 1,
        Finished = 2,
    };
    // What the last run left.
    enum class ResultState : int32_t {
        None = 0,
        Done = 1,
        Failed = 2,
    };

    explicit CPInfoItem(const std::wstring& path);
    CPInfoItem(const CPInfoItem&) = delete;
    CPInfoItem& operator=(const CPInfoItem&) = delete;

    // What probing a file answers; the numbers are the codes a refusal reports.
    enum class LoadResult : int32_t {
        Accepted = 0,
        Refused = 234,  // unreadable, or no video bit rate and not a GIF
        NoPath = -22,   // an empty path
    };
    // Probes the file. Runs on the page's loader thread, once, right after construction.
    virtual LoadResult LoadInfo();
    // Why LoadInfo refused the file, in the user's words: a missing or unreadable file, a GIF
    // canvas beyond the pixels the engine decodes, else "不支持该文件格式".
    std::wstring RefusalText() const;
    // Steps of LoadInfo after the probe: estimates a missing video bit rate from the file size
    // and duration, then accepts or refuses the probed facts. Changes `info`.
    LoadResult LoadFromProbe(MCMediaInfo& info);
    // Waits for a reader holding the lock, then destroys the record.
    void Release();

    // Back to the state before a run: idle, no result, no progress, no output, no error.
    void ResetForRun();

    std::wstring title;     // file name without extension; outputs are named after it
    std::wstring fileName;  // text after the last '/'
    std::wstring sizeText;  // FormatFileSize of the source
    std::wstring path;      // the source file
    std::wstring durationText = L"Loading...";
    std::wstring resolutionText = L"Loading...";
    std::wstring resultSizeText = L"--";
    std::atomic<ResultState> resultState{ResultState::None};
    std::atomic<RunState> runState{RunState::Idle};
    std::atomic<int32_t> progress{0};  // percent
    std::wstring outputPath;           // output of the last successful run
    pressa::mission::FinishState finishState = pressa::mission::FinishState::NotFinished;  // since the last start
    int32_t videoMode = 1;           // video: 0 fast, 1 balanced, 2 quality
    int32_t percent = 70;            // video: share of the source bit rate aimed at
    int64_t targetVideoBitRate = 0;  // video, bit/s
    int32_t audioBitRate = 0;        // video, bit/s
    int32_t frameRateNum = 0;
    int32_t frameRateDen = 0;
    bool hasVideo = false;
    bool hasSubtitles = false;
    bool sourceFormatWritable = false;  // the source's container can be written as output
    int32_t width = 0;
    int32_t height = 0;
    int64_t videoKbps = 0;
    double audioKbps = 0;
    int64_t frameCount = 0;
    int64_t fileSize = 0;
    double duration = 0;
    int32_t errorCode = 0;
    std::wstring errorText;  // empty after a success; the manager judges by it
    std::mutex lock;
    bool infoLoaded = false;  // accepted by LoadInfo; only loaded records run

protected:
    // Only Release destroys a record: the list hands records out by pointer.
    virtual ~CPInfoItem() = default;
};

namespace pressa::mission {

// Whether the video module can write the container of a path. The video file-type table is
// part of the application; it installs its test here at start-up. Until then no source
// format counts as writable.
using VideoOutputFormatTest = bool (*)(const std::wstring& path);
void SetVideoOutputFormatTest(VideoOutputFormatTest test);

}  // namespace pressa::mission
