#pragma once
// What travels with one image conversion: its settings, its result and the progress monitor
// that turns the conversion library's stage reports into one percentage per file.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/imaging/img_convert.h"
#include "platform/kit/SString.h"

// Settings of one conversion, copied by value (a run keeps one, every task its own).
class ImgConvertParam {
public:
    ImgConvertParam();
    virtual ~ImgConvertParam() = default;
    ImgConvertParam(const ImgConvertParam&) = default;
    ImgConvertParam& operator=(const ImgConvertParam&) = default;

    void CopyFrom(const ImgConvertParam& other) { *this = other; }
    // outputFolder, plus the product sub-folder when productSubFolder is set. Creates nothing.
    SOUI::SStringW GetOutputDir() const;

    SOUI::SStringW formatName = L"JPG";  // format table name, also the output extension
    int32_t formatId = 32;
    int32_t width = -1;  // -1: not set
    int32_t height = -1;
    int32_t scalePercent = 100;  // used when width or height is not set
    int32_t quality = 100;
    int64_t targetSize = 0;       // bytes; 0: none
    SOUI::SStringW outputFolder;  // default: the desktop folder
    int32_t outputMode = 2;       // 2: into outputFolder; otherwise next to the source
    bool productSubFolder = true;
    bool postLoadStep = true;  // apply the EXIF orientation after reading
};

// Outcome of one analysis or conversion. A result sent as WM_IMG_CONVERT_RESULT is
// allocated by the sending task and deleted by the receiver.
// Where a picture's task ended.
enum class ImgTaskState : int32_t {
    Analysed = 0,    // read, its record filled
    Unreadable = 1,  // not a picture the converter reads
    Converted = 2,
    Failed = 3,  // the conversion failed, or nothing ran (no path)
};

class CImgTaskResult {
public:
    CImgTaskResult() = default;
    virtual ~CImgTaskResult() = default;

    SOUI::SStringW inputPath;
    SOUI::SStringW outputPath;
    bool cancelled = false;
    ImgTaskState state = ImgTaskState::Failed;
    int64_t width = 0;
    int64_t height = 0;
    SOUI::SStringW sizeText;
    SOUI::SStringW dimText;
    SOUI::SStringW errorText;
    // Why a conversion failed, as the conversion library tells it.
    pressa::imaging::ImgFailureInfo failure;
};

// One stage's monitor: reports of the stage move the shared counter from base to
// base + scale; the counter never falls.
class CCMNProgress : public IMonitorProgress {
public:
    CCMNProgress(std::shared_ptr<std::atomic<int32_t>> progress, std::shared_ptr<std::atomic<bool>> cancelFlag,
                 int32_t stageId);

    bool Report(const char* tag, int32_t done, int32_t total) override;
    int32_t GetId() override { return stageId; }
    bool IsCancelled() override { return cancelFlag && cancelFlag->load(); }

    std::atomic<int32_t> base{0};
    std::atomic<int32_t> scale{100};
    std::shared_ptr<std::atomic<int32_t>> progress;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    int32_t stageId = -1;
    std::string tagPrefix;  // the five characters a report's tag must begin with
    std::atomic<bool> filterOn{false};
};
