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

class CDocInfoItem {
public:
    // The Office lists lower-case the extension; the PDF list keeps it as written.
    explicit CDocInfoItem(const std::wstring& path, bool lowerCaseExtension = true);
    CDocInfoItem(const CDocInfoItem&) = delete;
    CDocInfoItem& operator=(const CDocInfoItem&) = delete;

    // The list gives the record up: listed is cleared, and the record is destroyed at once
    // when its free flag is set.
    void Release();

    std::wstring title;      // file name without its extension
    std::wstring fileName;   // text after the last '/'
    std::wstring path;
    std::wstring sizeText;   // FormatFileSize of the source size
    std::wstring extension;  // without the dot
    std::wstring resultSizeText = L"--";
    std::wstring outputPath;
    std::atomic<int32_t> runState{0};  // 0 idle, 1 running, 2 done, 3 failed
    std::atomic<int32_t> runPhase{0};  // 0 not started, 1 started, 2 ended
    int64_t sourceSize = 0;
    double progress = 0;  // percent
    std::mutex lock;
    int32_t resultCode = 0;
    std::wstring errorText;
    // 3 from a start operation until the mission has run; then 0 done, 1 failed, 2 cancelled.
    int32_t finishState = 3;
    bool ready = true;
    bool listed = true;
    bool free = true;
    // Held open while the file is listed; nothing is read from it.
    std::ifstream sourceStream;

private:
    ~CDocInfoItem() = default;
};
