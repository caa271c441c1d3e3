#pragma once
// The image list: one record per added picture, keyed by its source path, guarded by the
// list's own mutex. Every read hands out a copy; only the progress counter is shared.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "services/kv_vector.h"

// What a row's own button does when clicked.
enum class RowButtonMode : int32_t { Start = 1, Cancel = 0, RunAgain = -1 };

class CiFileItem {
public:
    CiFileItem() = default;

    // A record for a source the Office module recompresses: names and extension filled, the
    // file opened for reading; camera RAW sources also get a reserved intermediate PNG path
    // in the image module folder.
    static CiFileItem OpenSource(const std::wstring& path);
    // Deletes the intermediate file, if any, and closes the source.
    void CloseSource();

    std::wstring sourcePath;
    std::wstring displayName;
    std::wstring intermediatePath;
    std::wstring sizeText;
    int64_t width = 0;
    int64_t height = 0;
    std::wstring dimText;
    std::shared_ptr<std::atomic<int32_t>> progress = std::make_shared<std::atomic<int32_t>>(0);
    int32_t state = -2;  // -2 not in a run, -1 waiting or converting, 0 failed, 1 converted
    RowButtonMode rowButton = RowButtonMode::Start;
    int64_t outputSize = 0;
    std::wstring outputSizeText;
    int32_t errorCode = 0;
    std::wstring errorText;
    std::wstring outputPath;
    std::shared_ptr<FILE> sourceFile;  // closed when the last copy lets go, or by CloseSource
    std::wstring ext;
};

class CiFileList {
public:
    size_t Count();
    int64_t IndexOf(const std::wstring& path);
    // Appends a new path; a listed path gets the given record in its place.
    void Add(CiFileItem item);
    CiFileItem GetAt(size_t index);
    CiFileItem GetByPath(const std::wstring& path);
    // False (nothing removed) for an index at or past the count.
    bool RemoveAt(size_t index);
    void Clear();
    void SetState(const std::wstring& path, int32_t state);
    void MarkWaitingAt(size_t index);
    int32_t ResetProgress(const std::wstring& path);
    int32_t ResetProgressAt(size_t index);
    // The row's previous mode; none for a row not listed.
    std::optional<RowButtonMode> SetRowButton(const std::wstring& path, RowButtonMode mode);
    std::optional<RowButtonMode> SetRowButtonAt(size_t index, RowButtonMode mode);
    void SetError(const std::wstring& path, int32_t code, const std::wstring& text);
    int64_t SetOutputSize(const std::wstring& path, int64_t size);
    int64_t ClearOutputSizeAt(size_t index);
    void SetOutputPath(const std::wstring& path, const std::wstring& outputPath);

private:
    CiFileItem* Find(const std::wstring& path);
    CiFileItem* At(size_t index);

    std::mutex mutex_;
    KvVector<std::wstring, CiFileItem> items_;
};

// The image settings file: the data folder, "module-image/config_img.ini".
std::wstring GetImageIniPath();
namespace pressa::image {

// The image module folder inside the data folder, with a trailing '/'.
std::wstring GetImageModuleFolder();

}  // namespace pressa::image
