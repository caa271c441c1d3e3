/*
 * Builds the single menu entry for a selection and makes the bitmap shown beside it. Init records
 * the library handle and, once per process, the library's file path. BuildEntries then takes
 * either a cached bitmap (context-menu mode) or an icon location string, together with the
 * category chosen from the paths. A bitmap is made by loading the small icon and drawing it
 * through a buffered paint into a 32-bit DIB section; when the drawing has no alpha, the icon's
 * mask provides it. The model owns the cached bitmaps and deletes them in Init and on destruction.
 */
#include "shellext/win/shell_menu_model.h"

#include <commctrl.h>

#include "shellext/win/com_base.h"

using pressa::shellext::FormatIconLocation;
using pressa::shellext::kKindNone;
using pressa::shellext::kModeContextMenu;
using pressa::shellext::kProductTitle;
using pressa::shellext::SelectCategory;
using pressa::shellext::win::kIconResourceId;
using pressa::shellext::win::ModulePath;

namespace {

// Shared by every model in the process, and written only through the one-time initialisation.
std::wstring g_modulePath;
INIT_ONCE g_modulePathOnce = INIT_ONCE_STATIC_INIT;

// The callback always returns TRUE, so the one-time step counts as done whatever the path read
// gave.
BOOL CALLBACK ReadModulePath(INIT_ONCE*, void* module, void**) {
    g_modulePath = GetModuleFilePath(static_cast<HMODULE>(module));
    return TRUE;
}

void InitBitmapInfo(BITMAPINFO& info, int width, int height) {
    ZeroMemory(&info, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // positive: rows bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
}

// Only the visible width of each row is scanned, since rowWidth, the stride in pixels, may exceed
// size.cx. Any nonzero alpha means the drawing already carries transparency.
bool HasAlpha(const RGBQUAD* bits, SIZE size, int rowWidth) {
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            if (bits[y * rowWidth + x].rgbReserved != 0) return true;
    return false;
}

}  // namespace

namespace pressa::shellext::win {

const std::wstring& ModulePath() { return g_modulePath; }

}  // namespace pressa::shellext::win

void ShellMenuModel::Init(HINSTANCE module) {
    // Bitmaps made from an earlier module are deleted before the handle changes, because the cache
    // is keyed by resource id alone.
    ReleaseBitmaps();
    module_ = module;
    // Only the first Init in the process reads the path; later calls with other handles leave it
    // unchanged.
    InitOnceExecuteOnce(&g_modulePathOnce, ReadModulePath, module, nullptr);
}

int ShellMenuModel::BuildEntries(const std::vector<std::wstring>& paths, int mode, std::vector<MenuEntry>& entries) {
    entries.clear();
    HBITMAP bitmap = nullptr;
    std::wstring iconLocation;
    // The picture is resolved before the category check, so a bitmap can be created and cached
    // even when no entry results.
    if (mode == kModeContextMenu) bitmap = GetMenuBitmap(module_, kIconResourceId);
    else iconLocation = GetIconLocation();
    const CompressKind kind = SelectCategory(paths);
    if (kind == kKindNone) return 0;
    entries.push_back({GetCaption(kind, mode), bitmap, iconLocation, kind});
    return 1;
}

std::wstring ShellMenuModel::GetCaption(CompressKind kind, int mode) {
    return pressa::shellext::GetCaption(kind, mode);
}

std::wstring ShellMenuModel::GetIconLocation() { return FormatIconLocation(ModulePath()); }

std::wstring ShellMenuModel::GetProductTitle() { return kProductTitle; }

HBITMAP ShellMenuModel::GetMenuBitmap(HINSTANCE module, UINT resourceId) {
    // A cached bitmap is returned as it is; callers borrow it and must not delete it.
    if (const auto it = bitmaps_.find(resourceId); it != bitmaps_.end()) return it->second;
    const int width = GetSystemMetrics(SM_CXSMICON);
    const int height = GetSystemMetrics(SM_CYSMICON);
    HBITMAP bitmap = nullptr;
    if (HICON icon = LoadSmallIcon(module, resourceId, width, height)) {
        bitmap = IconToMenuBitmap(icon, width, height);
        DestroyIcon(icon);
    }
    // Failures are not cached, so the next request tries again.
    if (bitmap) bitmaps_[resourceId] = bitmap;
    return bitmap;
}

void ShellMenuModel::ReleaseBitmaps() {
    for (auto& [id, bitmap] : bitmaps_) DeleteObject(bitmap);
    bitmaps_.clear();
}

HICON LoadSmallIcon(HINSTANCE module, UINT resourceId, int width, int height) {
    if (width == 0) width = GetSystemMetrics(SM_CXSMICON);
    if (height == 0) height = GetSystemMetrics(SM_CYSMICON);
    HICON icon = nullptr;
    // LoadIconWithScaleDown is tried first. If it fails or returns no icon, LoadImageW loads the
    // icon at the requested size.
    if (FAILED(LoadIconWithScaleDown(module, MAKEINTRESOURCEW(resourceId), width, height, &icon)) || !icon)
        icon = static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(resourceId), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
    return icon;
}

HBITMAP IconToMenuBitmap(HICON icon, int width, int height) {
    if (!icon) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    BITMAPINFO info;
    InitBitmapInfo(info, width, height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        HGDIOBJ previous = SelectObject(dc, bitmap);
        RECT rect = {0, 0, width, height};
        // Source-over blending with constant alpha 255 keeps the drawn icon's per-pixel alpha.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        BP_PAINTPARAMS params = {};
        params.cbSize = sizeof params;
        // BPPF_ERASE clears the buffer, so pixels the icon leaves untouched start fully
        // transparent.
        params.dwFlags = BPPF_ERASE;
        params.pBlendFunction = &blend;
        HDC paintDc = nullptr;
        if (HPAINTBUFFER buffer = BeginBufferedPaint(dc, &rect, BPBF_DIB, &params, &paintDc)) {
            if (DrawIconEx(paintDc, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL))
                ApplyMaskAlpha(buffer, paintDc, icon, SIZE{width, height});
            // Passing TRUE copies the buffer into the DIB section selected in dc.
            EndBufferedPaint(buffer, TRUE);
        }
        // The old object is selected back before the DC is deleted, which leaves the bitmap free
        // for the caller.
        SelectObject(dc, previous);
    }
    DeleteDC(dc);
    return bitmap;
}

HRESULT ApplyMaskAlpha(HPAINTBUFFER buffer, HDC dc, HICON icon, SIZE size) {
    RGBQUAD* bits = nullptr;
    int rowWidth = 0;
    HRESULT hr = GetBufferedPaintBits(buffer, &bits, &rowWidth);
    if (FAILED(hr)) return hr;
    // If any pixel already has alpha, the icon has its own transparency and nothing changes.
    if (HasAlpha(bits, size, rowWidth)) return S_OK;
    ICONINFO iconInfo;
    if (!GetIconInfo(icon, &iconInfo)) return HRESULT_FROM_WIN32(GetLastError());
    if (iconInfo.hbmMask) {
        BITMAPINFO info;
        InitBitmapInfo(info, size.cx, size.cy);
        HANDLE heap = GetProcessHeap();
        // Four bytes per pixel: a 16x16 mask needs 16 * 16 * 4 = 1024 bytes.
        auto* mask = static_cast<DWORD*>(HeapAlloc(heap, 0, static_cast<SIZE_T>(size.cx) * size.cy * 4));
        if (!mask) {
            hr = E_OUTOFMEMORY;
        } else {
            // Each pixel where the mask is set becomes fully transparent black, and each other
            // pixel gets alpha 255. Anything other than a full read of size.cy rows gives
            // E_UNEXPECTED.
            if (GetDIBits(dc, iconInfo.hbmMask, 0, size.cy, mask, &info, DIB_RGB_COLORS) == size.cy) {
                const DWORD* maskPixel = mask;
                for (int y = 0; y < size.cy; ++y) {
                    RGBQUAD* pixel = bits + static_cast<ptrdiff_t>(y) * rowWidth;
                    for (int x = 0; x < size.cx; ++x, ++pixel, ++maskPixel) {
                        if (*maskPixel) *pixel = RGBQUAD{0, 0, 0, 0};
                        else pixel->rgbReserved = 255;
                    }
                }
                hr = S_OK;
            } else {
                hr = E_UNEXPECTED;
            }
            HeapFree(heap, 0, mask);
        }
    }
    // GetIconInfo creates copies of the icon's bitmaps, so each one that exists is deleted here.
    if (iconInfo.hbmColor) DeleteObject(iconInfo.hbmColor);
    if (iconInfo.hbmMask) DeleteObject(iconInfo.hbmMask);
    return hr;
}
