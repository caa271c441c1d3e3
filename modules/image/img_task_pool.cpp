/*
 * Analyses single pictures on the caller's thread and runs the image module's conversion pool.
 * AnalyzeFile copies a CImgAnalyzeTask result into a list record. SubmitConvert builds a
 * CConvertTask from a record and the settings, then queues it under "convert|" plus the source
 * path. The cancel and lookup methods rebuild that same key, so one source path has at most one
 * queued or running conversion. The readable-extension map is loaded once in the constructor and
 * drives both the readability check and the chooser's patterns.
 */
#include "modules/image/img_task_pool.h"

#include <thread>

#include "modules/image/image_options.h"
#include "modules/image/img_convert_task.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::image::GetImageModuleFolder;

int32_t CImgAnalyzeTask::Run(CImgTaskResult* result) {
    // A missing record or an empty path answers 2 and leaves the state as it was.
    if (!result || result->inputPath.empty()) return 2;
    const std::string path = PathToOs(result->inputPath);
    IImgConvert* conv = CrceateImgConvert();
    ImgInfo info;
    conv->Ping(&info, path.c_str(), 0, 0);
    int32_t code;
    // The converter reports through info.failed, and it is released on both branches once the
    // outcome has been copied out.
    if (info.failed) {
        code = 2;
        result->state = ImgTaskState::Unreadable;
    } else {
        result->sizeText = FormatSizeText(info.fileSize);
        result->width = info.width;
        result->height = info.height;
        result->dimText = FormatWString(L"%d*%d", static_cast<int>(info.width), static_cast<int>(info.height));
        code = 0;
        result->state = ImgTaskState::Analysed;
    }
    ReleaseImgConvert(conv);
    return code;
}

// Example: 1536 bytes divides once (remainder 512, v 1, unit KB), and 512 / 10.24 gives 50, so the
// text is "1.50KB". 1000 bytes never divides and gives "1000.00B". Only the remainder of the last
// division feeds the hundredths.
std::wstring CImgAnalyzeTask::FormatSizeText(uint64_t bytes) {
    static const wchar_t* units[] = {L"B", L"KB", L"MB", L"GB", L"TB", L"PB", L"EB"};
    uint64_t v = bytes, remainder = 0;
    size_t unit = 0;
    while (v >= 1024) {
        remainder = v % 1024;
        v /= 1024;
        ++unit;
    }
    const int fraction = static_cast<int>(double(remainder) / 10.24);
    return FormatWString(L"%lld.%02d%ls", static_cast<long long>(v), fraction, units[unit]);
}

// Example: 8 threads give 4 workers and 3 give 1. Both 1 and 0 also give 1, and 0 is what
// hardware_concurrency answers when the count is unknown.
int CiTaskPool::WorkerLimitFor(unsigned hardwareThreads) {
    return hardwareThreads < 2 ? 1 : static_cast<int>(hardwareThreads / 2);
}

CiTaskPool::CiTaskPool() {
    SetWorkerLimit(WorkerLimitFor(std::thread::hardware_concurrency()));
    const std::wstring moduleFolder = GetImageModuleFolder();
    CreateFolderPath(moduleFolder);
    readableExts = CiImageOptions::GetInstance().GetReadableMap();
    fileList = &list_;
}

std::wstring CiTaskPool::MakeTaskKey(const std::wstring& sourcePath) { return L"convert|" + sourcePath; }

ImgTaskState CiTaskPool::AnalyzeFile(const std::wstring& path, HWND owner, CiFileItem& record) {
    SetOwnerWindow(owner);
    CImgTaskResult result;
    result.inputPath = path;
    CImgAnalyzeTask task;
    if (task.Run(&result) == 0) {
        // The record is written only for an analysed file. Its display name is the text after the
        // last forward slash, or the whole path when there is none.
        record.sourcePath = path;
        const size_t slash = path.rfind(L'/');
        record.displayName = slash == std::wstring::npos ? path : path.substr(slash + 1);
        record.ext = GetExtNoDot(path);
        record.sizeText = result.sizeText;
        record.width = result.width;
        record.height = result.height;
        record.dimText = result.dimText;
    }
    return result.state;
}

bool CiTaskPool::SubmitConvert(const CiFileItem& record, const ImgConvertParam& settings, HWND owner) {
    SetOwnerWindow(owner);
    // Each task gets its own copy of the settings and shares the record's progress counter, so the
    // row can show what the worker updates.
    auto task = std::make_shared<CConvertTask>();
    task->inputPath = record.sourcePath;
    task->param.CopyFrom(settings);
    task->progress = record.progress;
    task->ownerWindow = owner;
    task->runFolders = runFolders;
    // If the same file's key is already queued or running, this task is dropped, yet true is still
    // answered.
    AddTask(record.sourcePath, task);
    return true;
}

void CiTaskPool::AddTask(const std::wstring& sourcePath, std::shared_ptr<ITask> task) {
    CTaskPool::AddTask(MakeTaskKey(sourcePath), std::move(task));
}

void CiTaskPool::CancelAllConvert() {
    // Any task name containing the "convert|" prefix of MakeTaskKey is cancelled.
    for (const auto& name : GetTaskNames())
        if (name.find(L"convert|") != std::wstring::npos) CancelTask(name);
}

void CiTaskPool::CancelConvert(const std::wstring& sourcePath) { CancelTask(MakeTaskKey(sourcePath)); }

bool CiTaskPool::HasConvert(const std::wstring& sourcePath) const { return HasTask(MakeTaskKey(sourcePath)); }

bool CiTaskPool::IsReadable(const std::wstring& path) const {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring ext = path.substr(dot + 1);
    // Lower-cased so that "photo.JPG" finds the key "jpg". A path without a dot is never readable.
    for (auto& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    return readableExts.count(ext) != 0;
}

std::wstring CiTaskPool::GetAllSupportPattern() const {
    std::wstring pattern;
    for (const auto& [ext, value] : readableExts) pattern += L"*." + ext + L";";
    for (auto& c : pattern) c = static_cast<wchar_t>(std::towlower(c));
    return pattern;
}

std::vector<pressa::services::FileTypeFilter> CiTaskPool::GetPickerFileTypes() const {
    return {{L"All Support", GetAllSupportPattern()},
            {L"JPG", L"*.jpg;*.jpeg"},
            {L"PNG", L"*.png;*.png8;*.png24;*.png32;*.png48;*.png64"}};
}
