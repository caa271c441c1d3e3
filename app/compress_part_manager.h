#pragma once
// The page manager of the main window: it builds each of the eight module pages once, when it
// is first asked for or when BuildAll runs (after the home page is shown), keeps which one
// is current (none while the home page shows) and makes every switch between them. Only the
// current page's part control is in the main window's part list, after the caption and bottom
// parts, with the page as its handler. Interface thread only.
#include <map>
#include <memory>
#include <string>

#include "app/module_pages.h"

class CCompressPartManager {
public:
    // Keeps the factories; no page is built yet. A module without factory or part control gets
    // no page.
    CCompressPartManager(SDlgBaseWnd* host, const pressa::app::PageFactoryTable& pages);
    // Unhooks the current page and deletes the pages (they stop their own work).
    ~CCompressPartManager();
    CCompressPartManager(const CCompressPartManager&) = delete;
    CCompressPartManager& operator=(const CCompressPartManager&) = delete;

    // Makes `id` current (0: the home page). The current page is asked first whether it may be
    // left for that module, even when it is the target itself; false when it refuses, or when
    // the target module has no page, and nothing has changed then. The page that becomes
    // current is hooked in and receives WM_INITDIALOG (0, 0) before this returns.
    bool SwitchTo(int id);
    // Makes `id` current again without asking the current page: the way back when a page that
    // was just made current could not start.
    void RestoreTo(int id);

    // The module's title ("首页" for 0 and any unknown id), untranslated.
    static std::wstring GetModuleTitle(int id);
    // The part control name of a module ("part_image" ...), null for an unknown id.
    static const wchar_t* GetPartName(int id);

    ICompressPart* GetCurrentPage() const { return current_; }
    // 0 while the home page shows.
    int GetCurrentModuleId() const { return currentId_; }
    // The page of a module, built now if it was not yet; null when the module has none.
    ICompressPart* GetPage(int id) const;
    // Some page converts or is still stopping, current or not.
    bool AnyPageBusy() const;
    // Builds every page not built yet, in the order video, audio, image, GIF, PDF, Word,
    // PowerPoint, Excel, so that the first switch to each finds it ready.
    void BuildAll();

private:
    void Unhook();
    void Hook(int id);

    SDlgBaseWnd* host_;
    pressa::app::PageFactoryTable factories_;
    // A module's entry is there once its page was built (null: it has none).
    mutable std::map<int, std::unique_ptr<ICompressPart>> pages_;
    ICompressPart* current_ = nullptr;
    int currentId_ = 0;
};
