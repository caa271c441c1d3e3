#pragma once
// The per-file record of the Word, Excel, PowerPoint and PDF lists. The list owns it (and
// gives it up through Release); the controllers reset it, the mission managers queue and
// report it, the missions write their progress and results into it.
//
// Concurrency: title, fileName, path, sizeText, extension and sourceSize never change after
// construction and are read without the lock. runState and runPhase are atomics. The lock
// guards the three flags and what the interface thread shows while a worker writes it:
// progress, resultCode, errorText, resultSizeText and outputPath.
#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

#include "modules/mission/finish_state.h"

class CDocInfoItem {
public:
    // Where the file's mission is, and how its last run ended.
    enum class RunState : int32_t {
        Idle = 0,
        Running = 1,  // queued or working
        Done = 2,
        Failed = 3,
    };
    // The row's start button passes it to the controller as the operation.
    enum class RunPhase : int32_t {
        NotStarted = 0,
        Started = 1,
        Ended = 2,
    };

    // The Office lists lower-case the extension; the PDF list keeps it as written.
    explicit CDocInfoItem(const std::wstring& path, bool lowerCaseExtension = true);
    CDocInfoItem(const CDocInfoItem&) = delete;
    CDocInfoItem& operator=(const CDocInfoItem&) = delete;

    // The list gives the record up: listed is cleared, and the record is destroyed at once
    // when its free flag is set.
    void Release();
    // Closes the source stream: a file whose run is done holds no descriptor of its source.
    void CloseSource();

    std::wstring title;     // file name without its extension
    std::wstring fileName;  // text after the last '/'
    std::wstring path;
    std::wstring sizeText;   // FormatFileSize of the source size
    std::wstring extension;  // without the dot
    std::wstring resultSizeText = L"--";
    std::wstring outputPath;
    std::atomic<RunState> runState{RunState::Idle};
    std::atomic<RunPhase> runPhase{RunPhase::NotStarted};
    int64_t sourceSize = 0;
    double progress = 0;  // percent
    std::mutex lock;
    int32_t resultCode = 0;
    std::wstring errorText;
    // NotFinished from a start operation until the mission has run.
    pressa::mission::FinishState finishState = pressa::mission::FinishState::NotFinished;
    bool ready = true;
    bool listed = true;
    bool free = true;
    // Held open from listing until the file's run is done; nothing is read from it.
    std::ifstream sourceStream;

private:
    ~CDocInfoItem() = default;
};
