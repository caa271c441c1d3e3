/*
 * Keeps the audio files of a run in one keyed store guarded by lock_. FromPath builds an item from
 * a path, and each public method locks before reading, copying or changing items. Find, FindAt,
 * EraseAtLocked and Exchange take no lock and are called here only from methods that hold it.
 * Items whose format needs a reader get a reserved temporary path in the cache folder, and that
 * file is deleted whenever the item is erased or the list is cleared. The Set methods answer the
 * field's previous value, or a fixed value when the key or position is missing.
 */
#include "modules/audio/ca_file_list.h"

#include "modules/audio/ca_folders.h"
#include "modules/audio/ca_format.h"
#include "modules/audio/readers/sa_analysis.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::audio::GetAudioCacheDir;
using pressa::audio::IsReaderCandidateFormat;
using pressa::audio::kItemInProgress;

namespace {

// Items without a reserved temporary path are left alone.
void DeleteTempWav(const CaAudioItem& item) {
    if (!item.tempWavPath.empty()) DeleteFileSilently(item.tempWavPath);
}

}  // namespace

CaAudioItem CaAudioItem::FromPath(const std::wstring& sourcePath) {
    CaAudioItem item;
    item.path = sourcePath;
    item.media.path = sourcePath;

    const std::wstring ext = GetExtNoDot(sourcePath);
    const CaFormatInfo row = GetAudioFormatByExt(ext);
    // Only reader-candidate formats are checked: the header is tried first, and the extension only
    // when the header finds no reader.
    if (IsReaderCandidateFormat(row.id)) {
        const std::string utf8 = PathToOs(sourcePath);
        std::unique_ptr<ISAAnalysis> reader = CreateAnalysisByHeader(utf8.c_str());
        if (!reader) reader = CreateAnalysisByExt(utf8.c_str());
        if (reader) {
            const std::wstring outExt = Utf8ToWString(reader->GetOutExt());
            // The temporary name is a serial in the cache folder with the reader's own output
            // extension, made unique before it is kept on the item.
            const std::wstring candidate = GetAudioCacheDir() + NextSerialText() + L"." + outExt;
            item.needsPreconversion = 1;
            item.tempWavPath = MakeUniqueFilePath(candidate);
        }
    }
    // A row with no extension leaves the item's source format and extension at their defaults.
    if (!row.ext.empty()) {
        item.sourceFormatId = row.id;
        item.sourceExt = row.ext;
    }
    // The name keeps the extension as written in the path.
    item.name = GetNameNoExt(sourcePath) + L"." + ext;
    return item;
}

// ---- list -----------------------------------------------------------------------------------

CaAudioItem* CaFileList::Find(const std::wstring& key) {
    // Takes no lock; every caller here already holds lock_.
    const uint64_t i = items_.IndexOf(key);
    return i == items_.npos ? nullptr : &items_.Get(key);
}

CaAudioItem* CaFileList::FindAt(size_t position) { return position < items_.Count() ? &items_.At(position) : nullptr; }

size_t CaFileList::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return items_.Count();
}

int32_t CaFileList::IndexOf(const std::wstring& key) const {
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t i = items_.IndexOf(key);
    return i == items_.npos ? -1 : static_cast<int32_t>(i);
}

CaAudioItem CaFileList::GetAt(size_t position) const {
    std::lock_guard<std::mutex> guard(lock_);
    // Answers a copy rather than a pointer into the store; a missing position gives a default
    // item.
    return position < items_.Count() ? items_.At(position) : CaAudioItem{};
}

CaAudioItem CaFileList::GetByKey(const std::wstring& key) const {
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t i = items_.IndexOf(key);
    return i == items_.npos ? CaAudioItem{} : items_.At(static_cast<size_t>(i));
}

void CaFileList::Add(const CaAudioItem& item) {
    std::lock_guard<std::mutex> guard(lock_);
    // Items are keyed by their media path, which FromPath sets to the source path.
    items_.Add(item.media.path, item);
}

void CaFileList::AddAlias(const std::wstring& key, const std::wstring& alias) {
    std::lock_guard<std::mutex> guard(lock_);
    items_.AddAlias(key, alias);
}

bool CaFileList::Update(const std::wstring& key, const CaAudioItem& item) {
    std::lock_guard<std::mutex> guard(lock_);
    CaAudioItem* stored = Find(key);
    if (!stored) return false;
    *stored = item;
    return true;
}

bool CaFileList::EraseAtLocked(size_t position) {
    // An out-of-range position, like a missing key in Remove, still counts as success.
    if (position >= items_.Count()) return true;
    // The temporary file is deleted before the entry goes, while the item can still be read.
    DeleteTempWav(items_.At(position));
    items_.EraseAt(position);
    return true;
}

bool CaFileList::Remove(const std::wstring& key) {
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t i = items_.IndexOf(key);
    if (i == items_.npos) return true;
    return EraseAtLocked(static_cast<size_t>(i));
}

bool CaFileList::RemoveAt(size_t position) {
    std::lock_guard<std::mutex> guard(lock_);
    return EraseAtLocked(position);
}

void CaFileList::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    // Every reserved temporary file is deleted before the entries are dropped.
    for (const CaAudioItem& item : items_.Values()) DeleteTempWav(item);
    items_.Clear();
}

// The field's previous value after storing the new one; `absent` when there is no item.
template <class T, class V>
T CaFileList::Exchange(CaAudioItem* item, T CaAudioItem::*field, V value, T absent) {
    // T(value) converts the argument to the field's type, e.g. kItemInProgress to int32_t.
    if (!item) return absent;
    return std::exchange(item->*field, T(value));
}

double CaFileList::SetProgress(const std::wstring& key, double fraction) {
    std::lock_guard<std::mutex> guard(lock_);
    // A missing key answers -1.0.
    return Exchange(Find(key), &CaAudioItem::progress, fraction, -1.0);
}

double CaFileList::SetProgressAt(size_t position, double fraction) {
    std::lock_guard<std::mutex> guard(lock_);
    return Exchange(FindAt(position), &CaAudioItem::progress, fraction, -1.0);
}

int32_t CaFileList::SetState(const std::wstring& key, int32_t state) {
    std::lock_guard<std::mutex> guard(lock_);
    return Exchange(Find(key), &CaAudioItem::state, state, 0);
}

int32_t CaFileList::MarkInProgressAt(size_t position) {
    std::lock_guard<std::mutex> guard(lock_);
    // The answer for a missing position is kItemInProgress itself, so it reads the same as an item
    // already in progress.
    return Exchange(FindAt(position), &CaAudioItem::state, kItemInProgress, static_cast<int32_t>(kItemInProgress));
}

int32_t CaFileList::SetButtonState(const std::wstring& key, int32_t value) {
    std::lock_guard<std::mutex> guard(lock_);
    // A missing item answers -2 for the button state.
    return Exchange(Find(key), &CaAudioItem::buttonState, value, -2);
}

int32_t CaFileList::SetButtonStateAt(size_t position, int32_t value) {
    std::lock_guard<std::mutex> guard(lock_);
    return Exchange(FindAt(position), &CaAudioItem::buttonState, value, -2);
}

SOUI::SStringW CaFileList::SetResultText(const std::wstring& key, const SOUI::SStringW& text) {
    std::lock_guard<std::mutex> guard(lock_);
    // A missing item answers an empty string.
    return Exchange(Find(key), &CaAudioItem::resultText, text, SOUI::SStringW());
}

SOUI::SStringW CaFileList::SetResultTextAt(size_t position, const SOUI::SStringW& text) {
    std::lock_guard<std::mutex> guard(lock_);
    return Exchange(FindAt(position), &CaAudioItem::resultText, text, SOUI::SStringW());
}

bool CaFileList::SetOutputPath(const std::wstring& key, const std::wstring& outputPath) {
    std::lock_guard<std::mutex> guard(lock_);
    CaAudioItem* item = Find(key);
    // Unlike the setters above, this and SetError answer only whether the key was found.
    if (!item) return false;
    item->outputPath = outputPath;
    return true;
}

bool CaFileList::SetError(const std::wstring& key, int32_t code, const std::wstring& text) {
    std::lock_guard<std::mutex> guard(lock_);
    CaAudioItem* item = Find(key);
    if (!item) return false;
    item->errorCode = code;
    item->errorText = text;
    return true;
}
