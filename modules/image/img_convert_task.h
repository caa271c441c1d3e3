#pragma once
// One image conversion through the conversion library, with progress in five weighted
// stages and a cancel flag; and the pool task that converts into a temporary file of the
// output folder on a worker, gives the finished file its free name and sends the outcome to
// the interface thread as WM_IMG_CONVERT_RESULT.
#include <atomic>
#include <cstdint>
#include <memory>

#include "modules/image/img_convert_param.h"
#include "platform/kit/message.h"
#include "services/run_folders.h"
#include "services/task_pool.h"

class CImgConvertTask {
public:
    CImgConvertTask() = default;
    virtual ~CImgConvertTask() = default;
    CImgConvertTask(const CImgConvertTask&) = delete;
    CImgConvertTask& operator=(const CImgConvertTask&) = delete;

    // Converts result->inputPath into result->outputPath; the outcome is in the record
    // (state 2 or 3, cancelled, errorText). False only without a record. A failed or
    // cancelled conversion leaves no file at the output path.
    virtual bool Run(CImgTaskResult* result);
    // Sets the cancel flag and the progress to 100.
    virtual bool Cancel();

    HWND ownerWindow = nullptr;
    ImgConvertParam param;
    std::shared_ptr<std::atomic<int32_t>> progress;  // the file's counter; empty: nobody watches
    std::atomic<bool> started{false};
    std::shared_ptr<std::atomic<bool>> cancelFlag = std::make_shared<std::atomic<bool>>(false);
};

class CConvertTask : public CImgConvertTask, public ITask {
public:
    CConvertTask() = default;
    using CImgConvertTask::Run;

    // On a pool worker: converts into a temporary file of the output folder, which takes its
    // free name (p.jpg, else p_0.jpg, p_1.jpg, ...) only when it is complete; sends the
    // result. A task whose cancel came first does nothing: its cancel has already sent the
    // one result.
    bool Run() override;
    // On the cancelling thread: stops a running conversion at its next step; a task that
    // has not started reports itself cancelled instead and will never run.
    bool Cancel() override;

    // Fills outputPath with the wanted path (nothing is reserved: the free name is chosen
    // when the finished file is renamed) and creates its folder. 0, or the errno of the
    // folder's creation.
    int MakeOutputPath();

    // The text of a failed conversion's result, by its cause; the library's own text goes to
    // the trace.
    static std::wstring FailureTextOf(const CImgTaskResult& result);

    SOUI::SStringW inputPath;
    SOUI::SStringW outputPath;  // the wanted path, then the final one (empty when it failed)
    // The output folders of the run, so that a run without success removes the ones it made;
    // null: folders are made and kept.
    std::shared_ptr<pressa::services::CRunFolders> runFolders;

private:
    // Exactly one of Run and Cancel wins the queued phase, so one result is sent per task.
    enum Phase : int { kQueued, kRunning, kCancelledBeforeRun };
    std::atomic<int> phase_{kQueued};

    void SendResult(CImgTaskResult* result);
    // The conversion of Run, into the result.
    void Convert(CImgTaskResult* result);
};
