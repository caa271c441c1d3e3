/*
 * The main window, held as a single instance: GetInstance creates it from the setup given earlier
 * to Configure. It hosts the caption and bottom bars, the home tiles, and the module pages through
 * CCompressPartManager. Files arrive as WM_LOAD_FILES with a heap list, from drops on tiles or
 * from queued shell commands. OnLoadFiles runs a modal SDlgLoadingFiles, and a page's
 * WM_IMPORT_FAILURES closes it, shows the failures and switches to that module. Queued commands,
 * filled by WM_COPYDATA and the instance server, run one at a time, each waiting until its files
 * have reached their page. A counted mask popup covers the window on request.
 */
#include "app/dlg_main.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "app/dlg_loading_files.h"
#include "app/dlg_modal.h"
#include "app/handover/copy_data_args.h"
#include "app/handover/instance_server.h"
#include "app/handover/selection_list_file.h"
#include "app/handover/shell_command_dispatch.h"
#include "platform/kit/tab_ctrl.h"
#include "platform/kit/winapi.h"
#include "services/app_messages.h"
#include "services/folder_scan.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"
#include "ui/dlg_error_result.h"
#include "ui/drop_target.h"
#include "ui/modal_stack.h"
#include "ui/result_hold.h"
#include "ui/tip_china.h"
#include "ui/window_helpers.h"

using pressa::services::DataFolderError;
using pressa::services::kProductDisplayName;

using pressa::ui::ModuleId;
using SOUI::CPoint;
using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// Owns the one window; DeleteInstance resets it, and the destructor then destroys the window.
std::unique_ptr<SDlgMain> g_instance;
// Holds the setup from Configure until the first GetInstance moves it into the window and resets
// it.
pressa::app::MainWindowSetup g_setup;

// The tiles in the order their drop targets are registered.
constexpr struct {
    const wchar_t* name;
    const wchar_t* normal;
    const wchar_t* hover;
} kTiles[] = {
    {L"moudle_imagecompress", L"img_moudle_normal", L"img_moudle_hove"},
    {L"moudle_gifcompress", L"gif_moudle_normal", L"gif_moudle_hove"},
    {L"moudle_videocompress", L"video_moudle_normal", L"video_moudle_hove"},
    {L"moudle_audiocompress", L"audio_moudle_normal", L"audio_moudle_hove"},
    {L"moudle_pdfcompress", L"pdf_moudle_normal", L"pdf_moudle_hove"},
    {L"moudle_wordcompress", L"word_moudle_normal", L"word_moudle_hove"},
    {L"moudle_pptcompress", L"ppt_moudle_normal", L"ppt_moudle_hove"},
    {L"moudle_excelcompress", L"excel_moudle_normal", L"excel_moudle_hove"},
};

// The module buttons of the module page, by module id.
constexpr const wchar_t* kModuleButtons[] = {
    nullptr,
    L"btn_imagecomress",
    L"btn_videocompress",
    L"btn_audiocompress",
    L"btn_pdfcompress",
    L"btn_gifcompress",
    L"btn_pptcompress",
    L"btn_wordcompress",
    L"btn_excelcompress",
};

bool IsModuleId(int id) { return pressa::ui::IsModulePage(static_cast<ModuleId>(id)); }

SStringW Tr(const wchar_t* text) { return SOUI::TR(text, L"text"); }

}  // namespace

// ---- the instance -------------------------------------------------------------------------

SDlgMain::SDlgMain(pressa::app::MainWindowSetup setup) : SDlgBaseWnd(L"LAYOUT:XML_MAINWND"), setup_(std::move(setup)) {
    // Each entry of tiles_ takes the names from the row of kTiles with the same index; the window
    // pointers are looked up in OnInitDialog.
    for (size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i].name = kTiles[i].name;
        tiles_[i].normalImage = kTiles[i].normal;
        tiles_[i].hoverImage = kTiles[i].hover;
    }
}

SDlgMain::~SDlgMain() {
    // Destroyed here, while this is still the main window: its WM_DESTROY stops the server
    // and the pages before the tree goes.
    if (m_hWnd) DestroyWindow();
}

SDlgMain* SDlgMain::GetInstance(std::vector<std::wstring> args) {
    // When the window already exists, a list of at least two arguments is queued on it; a shorter
    // list is ignored.
    if (g_instance) {
        if (args.size() >= 2) g_instance->pending_.StoreStartArguments(std::move(args));
        return g_instance.get();
    }
    auto window = std::make_unique<SDlgMain>(std::move(g_setup));
    g_setup = {};
    // If creation fails, null is returned and no instance is kept.
    if (!window->Create(nullptr, 0, 0, 0, 0)) return nullptr;
    g_instance = std::move(window);
    SDlgMain* self = g_instance.get();
    // Initialisation runs synchronously; if it destroyed the window, the instance is dropped and
    // null is returned.
    self->SendMessage(WM_INITDIALOG, 0, 0);
    if (!self->m_hWnd) {
        g_instance.reset();
        return nullptr;
    }
    self->CenterWindow(::GetDesktopWindow());
    // With arguments the window starts minimised, and the arguments wait in pending_ until
    // WM_STARTUP_DONE marks the start as done.
    const bool keep = args.size() >= 2;
    if (keep) self->pending_.StoreStartArguments(std::move(args));
    self->ShowWindow(keep ? SW_MINIMIZE : SW_SHOWNORMAL);
    self->titleProgress_.Bind(self->m_hWnd);
    self->titleProgress_.ClearProgress();
    return self;
}

SDlgMain* SDlgMain::PeekInstance() { return g_instance.get(); }

void SDlgMain::Configure(pressa::app::MainWindowSetup setup) { g_setup = std::move(setup); }

void SDlgMain::DeleteInstance() { g_instance.reset(); }

// ---- messages ------------------------------------------------------------------------------

bool SDlgMain::ProcessOwnMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    switch (uMsg) {
        case WM_INITDIALOG:
            OnInitDialog();
            return false;  // the base sees it too (scale, tooltips)
        case WM_DESTROY:
            OnDestroy();
            return false;
        case WM_SIZE:
            OnSize(wParam);
            return false;
        case WM_MOVING:
        case WM_SIZING:
            // lParam is the proposed window rectangle, and the mask follows it; the base still
            // sees the message.
            KeepMaskOnWindow(reinterpret_cast<const RECT*>(lParam));
            lResult = TRUE;
            return false;
        case WM_CLOSE:
            OnClose();
            lResult = 0;
            return true;
        case WM_COMMAND:
            // A command with a high word of 0 (a menu command) opens the general settings, owned
            // by the topmost modal window.
            if (HIWORD(wParam) == 0 && LOWORD(wParam) == kCmdGeneralSettings && setup_.generalSettings)
                setup_.generalSettings(this, CDlgModalStack::GetInstance().GetTopWindow());
            break;  // every command also goes to the parts
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // Data that is not forwarded arguments goes on to the base; accepted data runs the
            // queue at once and returns 1.
            if (!data || !pressa::app::TakeForwardedArguments(*data, pending_)) break;
            ProcessPendingVerb();
            lResult = 1;
            return true;
        }
        case WM_SHOW_MASK:
            OnShowMask();
            lResult = 0;
            return true;
        case WM_HIDE_MASK:
            OnHideMask();
            lResult = 0;
            return true;
        case WM_STARTUP_DONE:
            // The pages are built once the home page is drawn, before the first switch asks.
            pageBuild_.Schedule([this] {
                if (pageManager_) pageManager_->BuildAll();
            });
            // Commands queued before this point run through the posted message.
            pending_.MarkStarted();
            PostMessage(WM_RUN_PENDING_COMMAND, 0, 0);
            lResult = 0;
            return true;
        case WM_RUN_PENDING_COMMAND:
            ProcessPendingVerb();
            lResult = 0;
            return true;
        case WM_OUTDIR_CHANGED:
            if (ICompressPart* page = pageManager_ ? pageManager_->GetCurrentPage() : nullptr)
                page->OnSettingChanged(wParam != 0);
            lResult = 0;
            return true;
        case WM_FILE_ADDED:
            if (ICompressPart* page = pageManager_ ? pageManager_->GetCurrentPage() : nullptr) page->RefreshListState();
            lResult = 0;
            return true;
        case WM_LOAD_FILES:
            // wParam is a heap list whose ownership OnLoadFiles takes.
            lResult = OnLoadFiles(reinterpret_cast<pressa::ui::LoadFilesList*>(wParam), static_cast<int>(lParam));
            // Pending commands wait for a load to end.
            if (pending_.IsStarted() && pending_.HasQueued()) PostMessage(WM_RUN_PENDING_COMMAND, 0, 0);
            return true;
        case WM_IMPORT_FAILURES:
            lResult = OnLoadFinished(reinterpret_cast<const ImportFailureMap*>(wParam), static_cast<int>(lParam));
            return true;
    }
    return SDlgBaseWnd::ProcessOwnMessage(hWnd, uMsg, wParam, lParam, lResult);
}

void SDlgMain::OnInitDialog() {
    // The bars: caption first, then bottom.
    captionPart_ = FindChildByName2<SCtrlPart>(L"part_caption");
    bottomPart_ = FindChildByName2<SCtrlPart>(L"part_bottom");
    // Both bars are listed before any page is hooked, so the part of the current page comes after
    // them.
    if (captionPart_) AddPartWnd(captionPart_);
    if (bottomPart_) AddPartWnd(bottomPart_);
    // A bar without a handler still gets its layout from AttachBar.
    if (setup_.caption && captionPart_) captionHandler_ = setup_.caption(this, captionPart_);
    if (setup_.bottom && bottomPart_) bottomHandler_ = setup_.bottom(this, bottomPart_);
    AttachBar(captionPart_, captionHandler_.get(), L"LAYOUT:part_main_caption_own");
    AttachBar(bottomPart_, bottomHandler_.get(), L"LAYOUTGLOBAL:part_main_bottom");
    if (captionPart_) {
        btnClose_ = captionPart_->FindChildByName(L"btn_close");
        btnMin_ = captionPart_->FindChildByName(L"btn_min");
        btnMax_ = captionPart_->FindChildByName(L"btn_max");
        btnRestore_ = captionPart_->FindChildByName(L"btn_restore");
    }
    // Dialogs opened while the window lives are owned by it.
    CDlgModalStack::GetInstance().AddOwnerWindow(m_hWnd);
    SetWindowText(kProductDisplayName);

    // No page is built here; they are built after start-up or at the first switch.
    pageManager_ = std::make_unique<CCompressPartManager>(this, setup_.pages);
    tabHome_ = FindChildByName2<SOUI::STabCtrl>(L"tab_home");
    tabModule_ = FindChildByName2<SOUI::STabCtrl>(L"tab_moudle");
    btnBack_ = FindChildByName(L"btn_back");
    // Slot 0 of moduleButtons_ stays unused, so a module id indexes the array directly.
    for (int id = 1; id <= 8; ++id) moduleButtons_[id] = FindChildByName(kModuleButtons[id]);

    // The mask: hidden, owned by this window, over its rectangle.
    mask_ = std::make_unique<SDlgMoDal>();
    // The mask is created hidden and sized to this window.
    if (mask_->Create(m_hWnd, WS_POPUP | WS_BORDER | WS_SYSMENU, 0, 0, 0, 0, 0))
        mask_->MoveWindow(GetWindowRect(), TRUE);

    DisableEditContextMenu(GetRoot());
    if (bottomPart_) {
        // "version" shares the update button's class and has its skin cleared.
        const std::pair<const wchar_t*, const wchar_t*> restyle[] = {{L"btn_web", L"own_md_btn_weburl"},
                                                                     {L"btn_customer", L"own_md_btn_customer"},
                                                                     {L"btn_update", L"own_md_btn_update"},
                                                                     {L"version", L"own_md_btn_update"}};
        for (const auto& [name, cls] : restyle)
            if (SWindow* w = bottomPart_->FindChildByName(name)) {
                w->SetAttribute(L"class", cls);
                if (SStringW(name) == L"version") w->SetAttribute(L"skin", L"");
            }
    }

    for (Tile& tile : tiles_) {
        tile.tile = FindChildByName(tile.name);
        tile.normal = FindChildByName(tile.normalImage);
        tile.hover = FindChildByName(tile.hoverImage);
    }
    // Set only after the tiles are found, so a WM_SIZE during creation does nothing before this
    // point.
    layoutReady_ = true;
    FitHomeTiles();

    dropTarget_.Attach(new CDropTarget(this));
    // Each tile's subtree is registered with the one drop target, in kTiles order.
    for (Tile& tile : tiles_)
        if (tile.tile) RegisterDropTargetTree(tile.tile, dropTarget_);

    if (setup_.channel) {
        // If Start fails, the window works on without a server.
        server_ = std::make_unique<pressa::app::InstanceServer>(pending_, m_hWnd,
                                                                pressa::app::InstanceServer::Options{*setup_.channel});
        if (!server_->Start()) server_.reset();
    }

    // The caption's start-up sequence ends start-up; without a caption it ends now.
    if (!captionHandler_) PostMessage(WM_STARTUP_DONE, 0, 0);
}

void SDlgMain::AttachBar(SCtrlPart* part, pressa::app::IMainBarPart* handler, const wchar_t* src) {
    // The order is layout source, then handler, then WM_INITDIALOG, so the handler is in place for
    // the initialisation.
    if (!part) return;
    part->SetAttribute(L"src", src);
    part->SetHandler(handler);
    part->SSendMessage(WM_INITDIALOG, 0, 0);
}

void SDlgMain::OnDestroy() {
    // The listening thread first: nothing reaches the window any more.
    server_.reset();
    if (mask_ && mask_->m_hWnd) mask_->DestroyWindow();
    // The handler is cleared, so no drop callback reaches a window being destroyed.
    if (dropTarget_) dropTarget_->SetHandler(nullptr);
    // The pages stop their own work when they go; only then the temporary files they used.
    pageBuild_.Cancel();
    // The scheduled BuildAll is cancelled before the manager goes.
    pageManager_.reset();
    for (SCtrlPart* part : {captionPart_, bottomPart_})
        if (part) part->SetHandler(nullptr);
    titleProgress_.ClearProgress();
    DeleteTemporaryFolders();
}

void SDlgMain::DeleteTemporaryFolders() {
    try {
        // GetDataFolder throws DataFolderError when there is no data folder.
        const std::wstring data = GetDataFolder();
        DeleteFileSilently(data + L"temp");
        DeleteFileSilently(data + L"tempOffice");
    } catch (const DataFolderError&) {
        // No data folder: nothing was stored there.
    }
}

void SDlgMain::FitHomeTiles() {
    // The home page's tile grid: four tiles in a row with gaps between them, and a margin either
    // side of the row (layout units).
    constexpr int kTileWidth = 248, kTileHeight = 188, kMinTileWidth = 160, kGap = 24, kMargin = 24;
    const int scale = std::max(1, GetScale());
    // The client width is turned into layout units (scale as a percentage), less two margins and
    // three gaps; e.g. 1200 px at 100 gives 1080, which is 270 per tile and is clamped to 248; 800
    // px gives 680, which is 170; 600 px gives 120, which is raised to 160.
    const int room = GetClientRect().Width() * 100 / scale - 2 * kMargin - 3 * kGap;
    const int width = std::clamp(room / 4, kMinTileWidth, kTileWidth);
    // An unchanged width skips resizing every tile.
    if (width == tileWidth_) return;
    tileWidth_ = width;
    const SStringW size = ::FormatWString(L"%d,%d", width, kTileHeight);
    for (Tile& tile : tiles_)
        if (tile.tile) tile.tile->SetAttribute(L"size", size);
}

void SDlgMain::OnSize(WPARAM type) {
    if (!layoutReady_) return;
    // A minimised window is skipped, so its small client area does not shrink the tiles.
    if (type != SIZE_MINIMIZED) FitHomeTiles();
    // Other size types leave the maximise and restore buttons as they are.
    if (!btnMax_ || !btnRestore_) return;
    if (type == SIZE_MAXIMIZED) {
        btnRestore_->SetVisible(TRUE, TRUE);
        btnMax_->SetVisible(FALSE, TRUE);
    } else if (type == SIZE_RESTORED) {
        btnMax_->SetVisible(TRUE, TRUE);
        btnRestore_->SetVisible(FALSE, TRUE);
    }
}

// ---- mask ----------------------------------------------------------------------------------

void SDlgMain::KeepMaskOnWindow(const RECT* rc) {
    if (!rc || !mask_ || !mask_->m_hWnd) return;
    mask_->MoveWindow(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, TRUE);
}

void SDlgMain::OnShowMask() {
    // Shows are counted: show, show, hide keeps the mask up, and the second hide takes it down.
    if (++maskCount_ == 1 && mask_ && mask_->m_hWnd) {
        mask_->MoveWindow(GetWindowRect(), TRUE);
        mask_->ShowWindow(SW_SHOWNORMAL);
    }
}

void SDlgMain::OnHideMask() {
    // A hide without a show leaves the count at 0, so that the next show shows the mask.
    if (maskCount_ == 0) return;
    if (--maskCount_ == 0 && mask_ && mask_->m_hWnd) mask_->ShowWindow(SW_HIDE);
}

// ---- events --------------------------------------------------------------------------------

BOOL SDlgMain::_HandleEvent(SOUI::EventArgs* pEvt) {
    SWindow* sender = pEvt->sender;
    switch (pEvt->GetID()) {
        case SOUI::EVT_CMD:
            // Commands without a sender go on to the base unhandled.
            if (!sender) break;
            if (sender == btnClose_) {
                OnClose();
            } else if (sender == btnMin_) {
                SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
            } else if (sender == btnMax_) {
                SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            } else if (sender == btnRestore_) {
                SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            } else if (sender == btnBack_) {
                OnBackToHome();
            } else if (FindTile(sender) ||
                       std::find(moduleButtons_.begin() + 1, moduleButtons_.end(), sender) != moduleButtons_.end()) {
                OnModuleCommand(sender);
            } else {
                // Unknown senders reach the base without being marked handled.
                break;
            }
            pEvt->handled++;
            return TRUE;
        case SOUI::EVT_MOUSE_HOVER:
        case SOUI::EVT_MOUSE_LEAVE:
            // Hover and leave on a tile swap its normal and hover images.
            if (Tile* tile = FindTile(sender)) {
                ShowTileState(*tile, pEvt->GetID() == SOUI::EVT_MOUSE_HOVER);
                return TRUE;
            }
            break;
    }
    return SDlgBaseWnd::_HandleEvent(pEvt);
}

SDlgMain::Tile* SDlgMain::FindTile(SWindow* w) {
    if (!w) return nullptr;
    for (Tile& tile : tiles_)
        if (tile.tile == w) return &tile;
    return nullptr;
}

void SDlgMain::ShowTileState(Tile& tile, bool hover) {
    if (tile.normal) tile.normal->SetVisible(!hover, TRUE);
    if (tile.hover) tile.hover->SetVisible(hover, TRUE);
}

void SDlgMain::OnModuleCommand(SWindow* sender) { SwitchModule(static_cast<int>(sender->GetUserData()), 0); }

void SDlgMain::OnBackToHome() {
    // The current page may refuse to be left; then nothing changes.
    if (!pageManager_ || !pageManager_->SwitchTo(0)) return;
    SetModuleButtonChecked(currentModule_, false);
    if (tabHome_) tabHome_->SetCurSel(0);
}

// Null for 0 and for ids that are not modules.
SWindow* SDlgMain::ModuleButton(int id) const { return IsModuleId(id) ? moduleButtons_[id] : nullptr; }

void SDlgMain::SetModuleButtonChecked(int id, bool checked) {
    SWindow* button = ModuleButton(id);
    if (!button) return;
    button->SetCheck(checked);
    // The checked button's text takes the accent colour (its skin draws the marker).
    button->SetAttribute(L"class", checked ? L"cls_module_btn_checked" : L"cls_module_btn");
}

void SDlgMain::SwitchModule(int id, LPARAM arg) {
    SWindow* button = ModuleButton(id);
    // A checked button means that module is already current, so nothing happens.
    if (!IsModuleId(id) || (button && button->IsChecked()) || !pageManager_) return;
    // Kept for RestoreTo, in case the new page fails to start.
    const int previous = pageManager_->GetCurrentModuleId();
    if (!pageManager_->SwitchTo(id)) return;
    ICompressPart* page = pageManager_->GetCurrentPage();
    if (page && page->OnActivate(id, arg)) {
        SetModuleButtonChecked(currentModule_, false);
        SetModuleButtonChecked(id, true);
        currentModule_ = id;
        if (tabHome_) tabHome_->SetCurSel(1);
        // The module tabs follow the ids: module 1 is tab 0.
        if (tabModule_) tabModule_->SetCurSel(id - 1);
        return;
    }
    // The page could not start: the previous page is current again, as the tabs still show.
    pageManager_->RestoreTo(previous);
    ShowTip(L"提示", L"初始化模块失败", L"确定");
}

void SDlgMain::OnClose() {
    // Work under way is never ended without the question, whoever asked for the close.
    const bool quiet = captionHandler_ && captionHandler_->CloseWithoutAsking() && !AnyPageBusy();
    if (!closeConfirmed_ && !quiet) {
        SDlgTipChina question(Tr(L"提示"), Tr(L"确定"), Tr(L"取消"));
        question.AddText(Tr(L"是否关闭客户端?"));
        // A run that ends while the question is open shows its result after a "no" only.
        CResultHold& results = CResultHold::GetInstance();
        // Results that finish while the question is open are held until the answer is known.
        results.Begin();
        const bool closing = question.DoModalOnTop() == SDlgTipChina::kResultOk;
        results.End(closing ? CResultHold::Answer::ProgramCloses : CResultHold::Answer::ProgramStays);
        if (!closing) return;
    }
    // The temporary folders go when the window is destroyed, after the pages have stopped.
    closeConfirmed_ = true;
    ICompressPart* page = pageManager_ ? pageManager_->GetCurrentPage() : nullptr;
    // If the page neither is ready nor agrees to close, the window stays; since closeConfirmed_ is
    // set, the next close does not ask again.
    if (!page || page->readyToClose || page->CanClose()) DestroyWindow();
}

void SDlgMain::ShowTip(const wchar_t* title, const wchar_t* text, const wchar_t* ok, const wchar_t* no) {
    // An empty `no` label passes an empty string as the second button.
    SDlgTipChina tip(Tr(title), Tr(ok), *no ? Tr(no) : SStringW());
    tip.AddText(Tr(text));
    tip.DoModalOnTop();
}

// ---- file intake ---------------------------------------------------------------------------

LRESULT SDlgMain::OnLoadFiles(pressa::ui::LoadFilesList* raw, int moduleId) {
    // The command's load has arrived, so ProcessPendingVerb may run again.
    commandLoadPosted_ = false;
    // The list is freed on every return path.
    std::unique_ptr<pressa::ui::LoadFilesList> list(raw);
    // A list that arrives while a load runs is dropped and returns 1.
    if (loadingDlg_ && loadingDlg_->IsRunning()) return 1;
    if (!list || list->empty()) {
        ShowTip(L"错误", L"没有可识别的文件格式!", L"确认");
        return 1;
    }
    // With no page for the module, 0 is returned and no dialog is shown.
    ICompressPart* page = IsModuleId(moduleId) && pageManager_ ? pageManager_->GetPage(moduleId) : nullptr;
    if (!page) return 0;
    auto dialog = std::make_unique<SDlgLoadingFiles>(std::move(*list), moduleId, page, &titleProgress_);
    // loadingDlg_ points at this dialog during its modal loop and is restored afterwards, so
    // WM_IMPORT_FAILURES can close it.
    SDlgLoadingFiles* outer = std::exchange(loadingDlg_, dialog.get());
    dialog->DoModalOnTop();
    loadingDlg_ = outer;
    return 0;
}

LRESULT SDlgMain::OnLoadFinished(const ImportFailureMap* failures, int moduleId) {
    // WM_CLOSE goes through the dialog's Stop, which joins its loader.
    if (loadingDlg_ && loadingDlg_->IsRunning() && loadingDlg_->m_hWnd)
        ::SendMessage(loadingDlg_->m_hWnd, WM_CLOSE, 0, 0);
    // The map is a page's own; its loader has ended. Any other address is not read.
    ImportFailureMap copy;
    // Pages are built here if they were not built yet.
    for (int id = 1; id <= 8 && pageManager_; ++id)
        if (ICompressPart* page = pageManager_->GetPage(id); page && &page->failures == failures && !page->loading)
            copy = *failures;
    if (!copy.empty()) {
        size_t count = 0;
        // Sums the paths over all reasons; e.g. two reasons with 3 and 1 paths give 4.
        for (const auto& [reason, paths] : copy) count += paths.size();
        wchar_t message[128];
        // The format is translated before %d is filled in.
        std::swprintf(message, std::size(message), Tr(L"%d 个文件导入失败，请检查失败原因").c_str(),
                      static_cast<int>(count));
        SDlgErrorResult dialog(static_cast<int>(SDlgErrorResult::Mode::Import), message, std::move(copy), L"",
                               Tr(L"提示"));
        dialog.DoModalOnTop();
    }
    // After a load, the window moves to that module if it is not already current.
    if (IsModuleId(moduleId) && pageManager_ && moduleId != pageManager_->GetCurrentModuleId())
        SwitchModule(moduleId, 0);
    return 0;
}

// ---- drops on the home page ------------------------------------------------------------------

SWindow* SDlgMain::HitTest(CPoint screenPoint) const {
    // The screen point is turned into client coordinates before the root's hit test.
    POINT pt{screenPoint.x, screenPoint.y};
    ::ScreenToClient(m_hWnd, &pt);
    SWindow* root = GetRoot();
    return root ? SWindow::GetWindowFromSwnd(root->SwndFromPoint(CPoint(pt.x, pt.y), false)) : nullptr;
}

void SDlgMain::OnDrop(const std::vector<std::wstring>* paths) {
    // Null paths mean the dropped names could not be used.
    if (!paths) {
        OnDragLeave();
        ShowTip(L"提示", L"您选择的文件名或文件路径异常，请调整文件名或路径后再试", L"确认");
        return;
    }
    SWindow* target = HitTest(point);
    const int id = target ? static_cast<int>(target->GetUserData()) : 0;
    // Only tiles with a module id as user data accept files.
    if (!IsModuleId(id) || !FindTile(target)) return;
    std::vector<std::wstring> files;
    // Folders are expanded into the files under them.
    for (const std::wstring& path : *paths) CollectFilesRecursive(path.c_str(), files);
    pressa::ui::PostLoadFiles(m_hWnd, std::move(files), static_cast<ModuleId>(id));
    OnDragLeave();
}

void SDlgMain::OnDragEnter() {
    SWindow* target = HitTest(point);
    if (!target) return;
    SOUI::EventSwndMouseHover hover(target);
    target->FireEvent(hover);
    // Kept as a handle and looked up again on leave.
    hoveredTile_ = target->GetSwnd();
}

void SDlgMain::OnDragLeave() {
    // The exchange clears the handle, so a second leave does nothing.
    SWindow* hovered = SWindow::GetWindowFromSwnd(std::exchange(hoveredTile_, 0));
    if (!hovered) return;
    SOUI::EventSwndMouseLeave leave(hovered);
    hovered->FireEvent(leave);
}

// ---- the shell-keyword dispatch --------------------------------------------------------------

void SDlgMain::ProcessPendingVerb() {
    // Files cannot go to a page while a load runs, nor before the last command's load has
    // begun: the queue waits, and the load's end runs it again.
    if (commandLoadPosted_ || (loadingDlg_ && loadingDlg_->IsRunning())) return;
    // The dispatcher acts through this window's ShowAndActivate, CurrentModule,
    // ConfirmLeaveCurrentPage, LoadFiles and ReportListFailures.
    const auto outcome = pressa::app::RunPendingShellCommand(pending_, *this);
    // The next command runs after this one's files have gone to their page.
    if (pressa::app::MoreToRun(outcome, pending_)) PostMessage(WM_RUN_PENDING_COMMAND, 0, 0);
}

void SDlgMain::ShowAndActivate() {
    ShowWindow(SW_SHOWNORMAL);
    SetActiveWindow();
    BringToTop();
}

ModuleId SDlgMain::CurrentModule() const {
    return static_cast<ModuleId>(pageManager_ ? pageManager_->GetCurrentModuleId() : 0);
}

bool SDlgMain::ConfirmLeaveCurrentPage(ModuleId target) {
    // Only asked: the page is left, and unhooked, by the switch after the load.
    ICompressPart* page = pageManager_ ? pageManager_->GetCurrentPage() : nullptr;
    // With no current page, leaving needs no consent.
    return !page || page->ConfirmSwitch(CCompressPartManager::GetModuleTitle(static_cast<int>(target)));
}

void SDlgMain::LoadFiles(std::vector<std::wstring> paths, ModuleId target) {
    // Set before the post, so later commands wait until OnLoadFiles clears it.
    commandLoadPosted_ = true;
    pressa::ui::PostLoadFiles(m_hWnd, std::move(paths), target);
}

void SDlgMain::ReportListFailures(const pressa::app::SelectionListContent& content) {
    // The list's failures are shown in the import-error dialog.
    SDlgErrorResult dialog(static_cast<int>(SDlgErrorResult::Mode::Import), content.FailureMessage(),
                           content.FailureMap(), L"", Tr(L"提示"));
    dialog.DoModalOnTop();
}
