#pragma once
// The compressor's file categories as the Explorer extensions see them: keyword, caption and
// extension list of each kind, and the rule that gives a selection its one menu entry.
// Plain C++ so that the same source serves both extension libraries and the native tests.
#include <cstdint>
#include <string>
#include <vector>

using CompressKind = std::int32_t;

namespace pressa::shellext {

enum : CompressKind {
    kKindNone = 0,  // a separator in a MenuEntry
    kKindWord = 1,
    kKindExcel = 2,
    kKindPowerPoint = 3,
    kKindGif = 4,
    kKindPdf = 5,
    kKindVideo = 6,
    kKindImage = 7,
    kKindAudio = 8,
};
inline constexpr CompressKind kFirstKind = kKindWord;
inline constexpr CompressKind kLastKind = kKindAudio;

// Mode of the classic context-menu handler; every other value is the Explorer command handler.
inline constexpr int kModeContextMenu = 0;
inline constexpr int kModeExplorerCommand = 1;

// The product display name; also the title of the Explorer command root.
extern const wchar_t kProductTitle[];
// Appended to captions in the classic context menu.
extern const wchar_t kContextMenuSuffix[];

// The lower-case extensions (no dot) of a kind; empty for anything but kinds 1 to 8.
const std::vector<std::wstring>& ExtensionList(CompressKind kind);

// Command-line keyword of a kind, or nullptr for anything but kinds 1 to 8.
const wchar_t* GetKeyword(CompressKind kind);

}  // namespace pressa::shellext

// The text after the extension's dot, found the way the shell finds it: the last '.' of the
// last component, where only '\' ends a component and a blank ends an extension. Lower-cased
// character by character when lower is true; empty when there is none.
std::wstring GetLowerExtension(const std::wstring& path, bool lower);

namespace pressa::shellext {

// First kind, in number order, whose list holds the path's extension; kKindNone otherwise.
CompressKind CategoryOfPath(const std::wstring& path);

// The one kind that every path of the selection falls into; kKindNone when the selection is
// empty or mixed, or when any path has no kind.
CompressKind SelectCategory(const std::vector<std::wstring>& paths);

// Caption of a kind; in mode 0 a non-empty caption gets the suffix.
std::wstring GetCaption(CompressKind kind, int mode);

// The icon location the Explorer command hands out: the library path followed by ", 0".
std::wstring FormatIconLocation(const std::wstring& modulePath);

}  // namespace pressa::shellext
