/*
 * Maps the eight module ids to part-control names and titles, builds each page once through the
 * factory table and the host's named child control, and keeps at most one page hooked into the
 * host. SwitchTo and RestoreTo both go through Unhook and then Hook, so the old part leaves the
 * host's part list before the new one joins. pages_ owns every built page, and the destructor
 * unhooks first and then frees the pages in the reverse of kBuildOrder.
 */
#include "app/compress_part_manager.h"

#include "ui/dlg_base_wnd.h"
#include "ui/modal_stack.h"

using pressa::ui::ModuleId;

namespace {

// One row per module; `id` is also cast to ModuleId as the key into the factory table.
struct ModuleRow {
    int id;
    const wchar_t* partName;
    const wchar_t* title;
};

constexpr ModuleRow kModules[] = {
    {1, L"part_image", L"图片压缩"}, {2, L"part_video", L"视频压缩"},  {3, L"part_audio", L"音频压缩"},
    {4, L"part_pdf", L"PDF压缩"},    {5, L"part_gif", L"GIF压缩"},     {6, L"part_ppt", L"PPT压缩"},
    {7, L"part_word", L"Word压缩"},  {8, L"part_excel", L"Excel压缩"},
};

// The order the pages are built in.
constexpr int kBuildOrder[] = {2, 3, 1, 5, 4, 7, 6, 8};

// A linear search of the eight rows; it returns null for 0 and for any id outside the table, which
// is how GetPage, GetModuleTitle and GetPartName reject unknown ids.
const ModuleRow* FindModule(int id) {
    for (const ModuleRow& row : kModules)
        if (row.id == id) return &row;
    return nullptr;
}

}  // namespace

CCompressPartManager::CCompressPartManager(SDlgBaseWnd* host, const pressa::app::PageFactoryTable& pages)
    : host_(host), factories_(pages) {}

CCompressPartManager::~CCompressPartManager() {
    // Unhooking comes first, so the host no longer lists a part whose handler is about to be
    // deleted.
    Unhook();
    // In the reverse order of building all.
    for (auto it = std::rbegin(kBuildOrder); it != std::rend(kBuildOrder); ++it) {
        // Only the pages are reset here; their map entries stay until pages_ itself is destroyed.
        auto page = pages_.find(*it);
        if (page != pages_.end()) page->second.reset();
    }
}

void CCompressPartManager::BuildAll() {
    // GetPage builds only missing pages, so ids that are already built, or that already failed and
    // hold null, are not built again.
    for (int id : kBuildOrder) GetPage(id);
}

bool CCompressPartManager::SwitchTo(int id) {
    // Id 0, the home page, needs no page; an unknown module or one without a page returns false
    // here.
    if (id != 0 && !GetPage(id)) return false;
    // A switch served inside a dialog's loop (a hand-over from another instance): the dialogs
    // belong to the page being left and close before it goes.
    if (id != currentId_) CDlgModalStack::GetInstance().CloseAll();
    if (current_ && !current_->ConfirmSwitch(GetModuleTitle(id))) return false;
    Unhook();
    // For id 0 nothing is hooked, so current_ stays null and currentId_ stays 0.
    if (id != 0) Hook(id);
    return true;
}

void CCompressPartManager::RestoreTo(int id) {
    Unhook();
    // The page is not asked here; if the module yields no page, the window is left with no page
    // current, as on the home page.
    if (id != 0 && GetPage(id)) Hook(id);
}

void CCompressPartManager::Unhook() {
    if (current_) {
        SCtrlPart* part = current_->GetPartCtrl();
        if (host_) host_->RemovePartWnd(part);
        // The handler is cleared only when it is still this page, so a handler set by other code
        // stays.
        if (part && part->GetHandler() == current_) part->SetHandler(nullptr);
    }
    current_ = nullptr;
    currentId_ = 0;
}

// Precondition: GetPage(id) is non-null, and both callers check this. The part joins the host list
// and gets its handler before WM_INITDIALOG, so the page handles its own initialisation.
void CCompressPartManager::Hook(int id) {
    ICompressPart* page = GetPage(id);
    SCtrlPart* part = page->GetPartCtrl();
    current_ = page;
    currentId_ = id;
    if (host_) host_->AddPartWnd(part);
    part->SetHandler(page);
    part->SSendMessage(WM_INITDIALOG, 0, 0);
}

std::wstring CCompressPartManager::GetModuleTitle(int id) {
    const ModuleRow* row = FindModule(id);
    // 0 and unknown ids fall back to the home-page title.
    return row ? row->title : L"首页";
}

const wchar_t* CCompressPartManager::GetPartName(int id) {
    const ModuleRow* row = FindModule(id);
    return row ? row->partName : nullptr;
}

ICompressPart* CCompressPartManager::GetPage(int id) const {
    // Unknown ids never get a map entry.
    if (!FindModule(id)) return nullptr;
    auto built = pages_.find(id);
    if (built != pages_.end()) return built->second.get();
    // Marked first: a page asking for itself while it is built finds none.
    std::unique_ptr<ICompressPart>& page = pages_[id];
    auto factory = factories_.find(static_cast<ModuleId>(id));
    // Without a host or a child of that name, no page is built and the entry stays null for good.
    SCtrlPart* part = host_ ? host_->FindChildByName2<SCtrlPart>(GetPartName(id)) : nullptr;
    if (factory != factories_.end() && factory->second && part) page = factory->second(host_, part);
    return page.get();
}

bool CCompressPartManager::AnyPageBusy() const {
    // Modules whose entry is null are skipped.
    for (const auto& [id, page] : pages_)
        if (page && page->IsBusy()) return true;
    return false;
}
