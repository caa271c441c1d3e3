#pragma once
// The audio list: one CaAudioItem per listed file, kept in the order added and found by the
// source path (or by the path of its temporary WAV). The interface thread, the loader thread
// and the compression workers all use it: every operation holds the list's lock for its
// whole run and hands out copies.
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/media_info.h"
#include "platform/kit/SString.h"
#include "services/kv_vector.h"

namespace pressa::audio {

// Row states.
enum CaItemState : int32_t {
    kItemPending = 0,
    kItemInProgress = -2,
    kItemCompressed = -1,
    kItemFailed = 1,
};

// Text of the result column while there is no result.
inline constexpr wchar_t kNoResultText[] = L" --";

}  // namespace pressa::audio

struct CaAudioItem {
    MCMediaInfo media;  // the probe's record; media.path is the source path

    SOUI::SStringW path;  // the source's full path: the item's key
    SOUI::SStringW name;  // file name shown in the row
    SOUI::SStringW durationText;
    SOUI::SStringW sizeText;
    SOUI::SStringW resultText = pressa::audio::kNoResultText;
    double progress = 0.0;  // 0..1 of the current compression
    int32_t state = pressa::audio::kItemPending;
    int32_t buttonState = 1;  // 1 start, 0 cancel, -1 compress again
    int32_t errorCode = 0;
    std::wstring errorText;
    std::wstring outputPath;
    int32_t infoLoaded = 0;
    int32_t sourceFormatId = 68;
    SOUI::SStringW sourceExt;        // the source row's extension; empty when no row matched
    int32_t needsPreconversion = 0;  // a special-format reader turns the source into a WAV first
    SOUI::SStringW tempWavPath;      // the reserved temporary WAV; empty when none is needed

    // The item of a file being added. Reserves the temporary WAV when a reader takes the file.
    // The source is not held open: a listed file costs no descriptor.
    static CaAudioItem FromPath(const std::wstring& sourcePath);

    bool IsEmpty() const { return path.empty(); }
};

class CaFileList {
public:
    CaFileList() = default;
    // Frees the items; deletes no file (the owner clears the list first).
    ~CaFileList() = default;
    CaFileList(const CaFileList&) = delete;
    CaFileList& operator=(const CaFileList&) = delete;

    size_t Count() const;
    // -1 when absent.
    int32_t IndexOf(const std::wstring& key) const;
    // Copies; an empty item when the position or key is absent.
    CaAudioItem GetAt(size_t position) const;
    CaAudioItem GetByKey(const std::wstring& key) const;
    // Appends under the item's media path, or replaces the item listed under that key in place.
    void Add(const CaAudioItem& item);
    // Lets `alias` find the item of `key`; nothing when the key is absent or the alias taken.
    void AddAlias(const std::wstring& key, const std::wstring& alias);
    // False when the key is absent.
    bool Update(const std::wstring& key, const CaAudioItem& item);
    // Delete the item's temporary WAV and drop it with all its keys. Always true.
    bool Remove(const std::wstring& key);
    bool RemoveAt(size_t position);
    // Deletes every temporary WAV, then drops everything.
    void Clear();

    // The setters answer the previous value; the value shown for an absent key or position.
    double SetProgress(const std::wstring& key, double fraction);                       // -1.0
    double SetProgressAt(size_t position, double fraction);                             // -1.0
    int32_t SetState(const std::wstring& key, int32_t state);                           // 0
    int32_t MarkInProgressAt(size_t position);                                          // -2
    int32_t SetButtonState(const std::wstring& key, int32_t value);                     // -2
    int32_t SetButtonStateAt(size_t position, int32_t value);                           // -2
    SOUI::SStringW SetResultText(const std::wstring& key, const SOUI::SStringW& text);  // ""
    SOUI::SStringW SetResultTextAt(size_t position, const SOUI::SStringW& text);        // ""
    // Store one field of a listed item under the lock, so that a worker's progress written
    // meanwhile is not lost. False when the key is absent.
    bool SetOutputPath(const std::wstring& key, const std::wstring& outputPath);
    bool SetError(const std::wstring& key, int32_t code, const std::wstring& text);

private:
    // The item at a key or position, or null; with the lock held.
    CaAudioItem* Find(const std::wstring& key);
    CaAudioItem* FindAt(size_t position);
    bool EraseAtLocked(size_t position);
    template <class T, class V>
    static T Exchange(CaAudioItem* item, T CaAudioItem::*field, V value, T absent);

    mutable std::mutex lock_;
    KvVector<std::wstring, CaAudioItem> items_;
};
