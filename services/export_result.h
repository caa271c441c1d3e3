#pragma once
// The summary of one run of a module: which files failed and why, and how many succeeded,
// failed or were cancelled. Pages clear it when a run starts and read it when it has ended;
// to add a cancelled file or count a success they take `lock` themselves.
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pressa::services {

// The generic failure reason, also the fallback of AddFailure.
inline constexpr wchar_t kReasonCompressFailed[] = L"文件压缩失败";
// The reason under which pages file the files the user cancelled.
inline constexpr wchar_t kReasonUserCancelled[] = L"用户取消";

}  // namespace pressa::services

class CExportResult {
public:
    // Under the lock: no reason, all counts 0.
    void Clear();
    // Under the lock: files the path under `reason` when `code` is -1 and the reason is not
    // empty, else under kReasonCompressFailed; one more failure.
    void AddFailure(std::wstring path, std::wstring reason, int code);

    std::map<std::wstring, std::vector<std::wstring>> reasons;
    int successCount = 0;
    int failureCount = 0;
    int cancelCount = 0;
    std::mutex lock;
};
