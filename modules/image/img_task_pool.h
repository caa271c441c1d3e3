#pragma once
// Analysis of added pictures and the image module's task pool, which runs the conversions
// and owns the image list, the settings of the current run and the readable extensions.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modules/image/file_list.h"
#include "modules/image/img_convert_param.h"
#include "platform/kit/message.h"
#include "services/run_folders.h"
#include "services/task_pool.h"
#include "services/video_file_types.h"

// Size and pixel size of one picture, read without converting it.
class CImgAnalyzeTask {
public:
    virtual ~CImgAnalyzeTask() = default;
    // 0 analysed (state 0), 2 unreadable (state 1) or no path (state left at 3).
    virtual int32_t Run(CImgTaskResult* result);

    // "%lld.%02d%s": whole units and hundredths of the last division, B/KB/MB/GB/...
    static std::wstring FormatSizeText(uint64_t bytes);
};

class CiTaskPool : public CTaskPool {
public:
    CiTaskPool();

    // Half the hardware threads, at least one.
    static int WorkerLimitFor(unsigned hardwareThreads);
    static std::wstring MakeTaskKey(const std::wstring& sourcePath);

    // Analysed (record filled), Unreadable, or Failed for no path. Runs on the caller's thread.
    ImgTaskState AnalyzeFile(const std::wstring& path, HWND owner, CiFileItem& record);
    // Queues one conversion of the record's file with a copy of the settings.
    bool SubmitConvert(const CiFileItem& record, const ImgConvertParam& settings, HWND owner);
    // A key already queued or running keeps its task; the new one is dropped.
    void AddTask(const std::wstring& sourcePath, std::shared_ptr<ITask> task);
    void CancelAllConvert();
    void CancelConvert(const std::wstring& sourcePath);
    bool HasConvert(const std::wstring& sourcePath) const;

    // Whether the extension after the path's last dot, lower-cased, is a readable format.
    bool IsReadable(const std::wstring& path) const;
    // "*.ext;" for every readable extension in key order, lower-cased.
    std::wstring GetAllSupportPattern() const;
    // The types the add-files chooser offers: "All Support" (the pattern above), "JPG", "PNG".
    std::vector<pressa::services::FileTypeFilter> GetPickerFileTypes() const;

    CiFileList* fileList = nullptr;
    ImgConvertParam param;
    // The output folders the conversions made, for removal after a run without success.
    std::shared_ptr<pressa::services::CRunFolders> runFolders = std::make_shared<pressa::services::CRunFolders>();
    std::map<std::wstring, std::wstring> readableExts;

private:
    CiFileList list_;
};
