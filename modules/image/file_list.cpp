/*
 * Implements the image list and its records. OpenSource builds a record from a path and reserves
 * an intermediate PNG name for camera RAW sources; CloseSource undoes that. Every public
 * CiFileList method takes mutex_ and then works through the private Find or At, which do not lock
 * and so must run only under it. Reads return copies, while setters change the stored record in
 * place and mostly answer its previous value.
 */
#include "modules/image/file_list.h"

#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::image::GetImageModuleFolder;

namespace {

// An exact match against lower-case names; OpenSource lower-cases the extension first, so "NEF"
// also counts.
bool IsCameraRawExtension(const std::wstring& ext) {
    for (const wchar_t* raw : {L"arw", L"crw", L"cr2", L"pef", L"mrw", L"orf", L"nef"})
        if (ext == raw) return true;
    return false;
}

}  // namespace

namespace pressa::image {

std::wstring GetImageModuleFolder() { return GetDataFolder() + L"module-image/"; }

}  // namespace pressa::image

std::wstring GetImageIniPath() { return GetImageModuleFolder() + L"config_img.ini"; }

CiFileItem CiFileItem::OpenSource(const std::wstring& path) {
    CiFileItem item;
    item.sourcePath = path;
    item.displayName = GetNameNoExt(path) + L"." + GetExtNoDot(path);
    item.ext = ToLowerCopy(GetExtNoDot(path));
    if (IsCameraRawExtension(item.ext)) {
        const std::wstring folder = GetImageModuleFolder();
        // Reserving a name needs its folder.
        CreateFolderPath(folder);
        // The intermediate name is placed in the image module folder rather than next to the
        // source.
        item.intermediatePath = MakeUniqueOutputPath(folder + GetNameNoExt(path) + L".png");
    }
    // A source that cannot be opened still yields a record, only without a sourceFile; the deleter
    // is attached only to a real handle, so fclose never receives null.
    if (FILE* f = std::fopen(PathToOs(path).c_str(), "r"))
        item.sourceFile = std::shared_ptr<FILE>(f, [](FILE* p) { std::fclose(p); });
    return item;
}

void CiFileItem::CloseSource() {
    if (!intermediatePath.empty()) DeleteFileSilently(intermediatePath);
    sourceFile.reset();
}

// Unlocked: callers already hold mutex_.
CiFileItem* CiFileList::Find(const std::wstring& path) {
    const uint64_t i = items_.IndexOf(path);
    return i == items_.npos ? nullptr : &items_.At(static_cast<size_t>(i));
}

// Bounds-checked, so an index at or past the count gives null; unlocked like Find.
CiFileItem* CiFileList::At(size_t index) { return index < items_.Count() ? &items_.At(index) : nullptr; }

size_t CiFileList::Count() {
    std::lock_guard lock(mutex_);
    return items_.Count();
}

int64_t CiFileList::IndexOf(const std::wstring& path) {
    std::lock_guard lock(mutex_);
    const uint64_t i = items_.IndexOf(path);
    // npos becomes -1, which gives callers a signed "not listed".
    return i == items_.npos ? -1 : static_cast<int64_t>(i);
}

void CiFileList::Add(CiFileItem item) {
    std::lock_guard lock(mutex_);
    // The key is copied before the record is moved into the list, because the move may leave
    // sourcePath empty.
    const std::wstring key = item.sourcePath;
    items_.Add(key, std::move(item));
}

CiFileItem CiFileList::GetAt(size_t index) {
    std::lock_guard lock(mutex_);
    CiFileItem* item = At(index);
    // An index past the end yields a default record with an empty path and state -2.
    return item ? *item : CiFileItem{};
}

CiFileItem CiFileList::GetByPath(const std::wstring& path) {
    std::lock_guard lock(mutex_);
    CiFileItem* item = Find(path);
    return item ? *item : CiFileItem{};
}

bool CiFileList::RemoveAt(size_t index) {
    std::lock_guard lock(mutex_);
    CiFileItem* item = At(index);
    if (!item) return false;
    // The intermediate file is deleted while the record is still reachable, before erasing drops
    // it.
    item->CloseSource();
    items_.EraseAt(index);
    return true;
}

void CiFileList::Clear() {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < items_.Count(); ++i) items_.At(i).CloseSource();
    items_.Clear();
}

void CiFileList::SetState(const std::wstring& path, int32_t state) {
    std::lock_guard lock(mutex_);
    if (CiFileItem* item = Find(path)) item->state = state;
}

void CiFileList::MarkWaitingAt(size_t index) {
    std::lock_guard lock(mutex_);
    if (CiFileItem* item = At(index)) item->state = -1;
}

int32_t CiFileList::ResetProgress(const std::wstring& path) {
    std::lock_guard lock(mutex_);
    CiFileItem* item = Find(path);
    // Answers the value before the reset, or 0 for a path not listed, which reads the same as a
    // counter already at 0. The counter is shared by every copy of the record, so a task holding a
    // copy sees the reset.
    return item ? item->progress->exchange(0) : 0;
}

int32_t CiFileList::ResetProgressAt(size_t index) {
    std::lock_guard lock(mutex_);
    CiFileItem* item = At(index);
    return item ? item->progress->exchange(0) : 0;
}

std::optional<RowButtonMode> CiFileList::SetRowButton(const std::wstring& path, RowButtonMode mode) {
    std::lock_guard lock(mutex_);
    CiFileItem* item = Find(path);
    if (!item) return std::nullopt;
    return std::exchange(item->rowButton, mode);
}

std::optional<RowButtonMode> CiFileList::SetRowButtonAt(size_t index, RowButtonMode mode) {
    std::lock_guard lock(mutex_);
    CiFileItem* item = At(index);
    if (!item) return std::nullopt;
    return std::exchange(item->rowButton, mode);
}

void CiFileList::SetError(const std::wstring& path, int32_t code, const std::wstring& text) {
    std::lock_guard lock(mutex_);
    if (CiFileItem* item = Find(path)) {
        item->errorCode = code;
        item->errorText = text;
    }
}

int64_t CiFileList::SetOutputSize(const std::wstring& path, int64_t size) {
    std::lock_guard lock(mutex_);
    CiFileItem* item = Find(path);
    if (!item) return -1;
    // The text is built from the same size. The answer is the previous size, or -1 when the path
    // is not listed.
    item->outputSizeText = FormatFileSize(static_cast<uint64_t>(size));
    return std::exchange(item->outputSize, size);
}

int64_t CiFileList::ClearOutputSizeAt(size_t index) {
    std::lock_guard lock(mutex_);
    CiFileItem* item = At(index);
    if (!item) return -1;
    // Sets the size to 0 and its text to the formatted zero size, answering the previous size or
    // -1.
    item->outputSizeText = FormatFileSize(0);
    return std::exchange(item->outputSize, 0);
}

void CiFileList::SetOutputPath(const std::wstring& path, const std::wstring& outputPath) {
    std::lock_guard lock(mutex_);
    if (CiFileItem* item = Find(path)) item->outputPath = outputPath;
}
