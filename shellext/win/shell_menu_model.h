#pragma once
// The menu model both handlers hold: the entry for a selection, its caption and picture, and
// the menu bitmaps made from the library's icon.
#include <windows.h>

#include <uxtheme.h>

#include <map>
#include <string>
#include <vector>

#include "shellext/menu_kinds.h"

namespace pressa::shellext::win {

// The icon group that both libraries carry.
inline constexpr UINT kIconResourceId = 201;

}  // namespace pressa::shellext::win

struct MenuEntry {
    std::wstring caption;
    HBITMAP bitmap = nullptr;   // borrowed from the model's cache
    std::wstring iconLocation;  // empty in mode 0
    CompressKind kind = pressa::shellext::kKindNone;
};

namespace pressa::shellext::win {

// Full path of the extension library, set by the first ShellMenuModel::Init of the process;
// empty before that or when it could not be read.
const std::wstring& ModulePath();

}  // namespace pressa::shellext::win

class ShellMenuModel {
public:
    ShellMenuModel() = default;
    ~ShellMenuModel() { ReleaseBitmaps(); }
    ShellMenuModel(const ShellMenuModel&) = delete;
    ShellMenuModel& operator=(const ShellMenuModel&) = delete;

    void Init(HINSTANCE module);

    // Empties entries and appends the one entry of the selection's category, if any;
    // returns how many entries it produced (0 or 1).
    int BuildEntries(const std::vector<std::wstring>& paths, int mode, std::vector<MenuEntry>& entries);

    static std::wstring GetCaption(CompressKind kind, int mode);
    static std::wstring GetIconLocation();
    static std::wstring GetProductTitle();

    // The menu bitmap of an icon resource, made on first request and cached; nullptr when it
    // cannot be made (and then tried again on the next request).
    HBITMAP GetMenuBitmap(HINSTANCE module, UINT resourceId);
    void ReleaseBitmaps();

private:
    std::map<UINT, HBITMAP> bitmaps_;
    HINSTANCE module_ = nullptr;
};

// An icon resource at the given size (0 stands for the small-icon metric).
HICON LoadSmallIcon(HINSTANCE module, UINT resourceId, int width, int height);
// A premultiplied 32-bit bottom-up DIB section holding the icon, for a menu item.
HBITMAP IconToMenuBitmap(HICON icon, int width, int height);
// Gives a paint buffer without alpha the alpha of the icon's mask.
HRESULT ApplyMaskAlpha(HPAINTBUFFER buffer, HDC dc, HICON icon, SIZE size);
