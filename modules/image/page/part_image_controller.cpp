/*
 * Runs the image page inside the main window. The constructor sets up the conversion library,
 * hooks the page into the CiBllMain singleton and points the list adapter at its list.
 * OnInitDialog finds the controls, registers the drop target, starts the progress timer and
 * subscribes the buttons, all of it once. Clicks, row buttons, close and switch questions go to
 * the business layer, which calls back through the page hooks to refresh the list, the header and
 * the total line. Files enter through TakePath on the loader thread, while conversion results and
 * the idle notice arrive as host-window messages in OnMessage.
 */
#include "modules/image/page/part_image_controller.h"

#include <algorithm>

#include "modules/image/page/ci_bll_main.h"
#include "modules/image/page/page_text.h"
#include "platform/imaging/img_convert.h"
#include "services/app_messages.h"
#include "services/paths.h"
#include "services/text.h"
#include "ui/drop_target.h"
#include "ui/file_intake.h"
#include "ui/help_tip.h"
#include "ui/out_dir_box.h"
#include "ui/tooltip.h"
#include "ui/ui_timer.h"
#include "ui/window_helpers.h"

using pressa::image::Tr;
using SOUI::SStringW;
using SOUI::SWindow;

namespace {

constexpr wchar_t kLayout[] = L"layout:part_image_compress";

// Failure reasons of the loader beyond those every page shares.
constexpr wchar_t kReasonUnreadable[] = L"解析失败";
constexpr wchar_t kReasonNoInfo[] = L"获取信息失败";

// Pairs a help button's name with its tooltip text; SetHelpTips looks up each button and attaches
// the text.
struct HelpTip {
    const wchar_t* button;
    const wchar_t* text;
};
constexpr HelpTip kHelpTips[] = {
    {L"btn_helpVal", L"范围：1－100，压缩强度越高，导出的文件越小，图片清晰度也会越低"},
    {L"btn_helpRatio", L"范围：1－100，输入值后会按当前宽高进行比例换算，并进行压缩"},
    {L"btn_title_help_pixel", L"仅jpg、png、bmp能保持原格式压缩！其他格式将转换成jpg格式进行压缩。"},
    {L"btn_helpSize", L"图片格式为JPG格式时效果最佳"},
};

// A function-local static, so the opener can be installed before any page exists and is shared by
// every instance; OnHelpLink calls it only while it holds a target.
std::function<void()>& HelpLinkOpener() {
    static std::function<void()> opener;
    return opener;
}

CiBllMain& Bll() { return CiBllMain::GetInstance(); }

// A tooltip window of the page: a hidden top-most pop-up tool window that never takes the
// activation.
STooltip* MakeTooltip(HWND* hwnd) {
    auto* tip = new STooltip;
    *hwnd = tip->Create(nullptr, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, 0, 0, 0, 0);
    // A failed Create leaves the object unused, so it is deleted and the caller receives a null
    // tooltip and a null handle.
    if (!*hwnd) {
        delete tip;
        return nullptr;
    }
    ::SendMessage(*hwnd, WM_INITDIALOG, 0, 0);
    tip->ShowWindow(SW_HIDE);
    return tip;
}

// Goes through the handle, not the STooltip pointer: once the window has destroyed itself, its
// handle no longer resolves to a host and nothing is touched again.
void DestroyTooltip(HWND hwnd) {
    if (SOUI::SHostWnd* host = SOUI::SHostWnd::FromHwnd(hwnd)) host->DestroyWindow();
}

}  // namespace

void SPartMoudleImageController::SetHelpLinkOpener(std::function<void()> opener) {
    HelpLinkOpener() = std::move(opener);
}

SPartMoudleImageController::SPartMoudleImageController(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl)
    : SPartMoudleImageUi(hostWnd, partCtrl, CiBllMain::GetInstance()) {
    // A part control without children has no layout loaded yet, so the page layout is set as its
    // source; a part that already has content is left as it is.
    if (partCtrl_ && partCtrl_->GetChildrenCount() == 0) partCtrl_->SetAttribute(SStringW(L"src"), SStringW(kLayout));

    // The conversion library's temporary files live in the module's cache folder.
    const std::wstring cache = pressa::image::GetImageModuleFolder() + L"cache";
    CreateFolderPath(cache);
    std::wstring program;
    GetModuleFilePath(program);
    OnInitMagick(PathToOs(program).c_str(), PathToOs(cache).c_str(), 0);
    // Any temporary files the library left in the cache folder are removed once it has been
    // initialised with that folder.
    DeleteMagickTempFiles(cache);

    // Stored in an atomic because TakePath reads it on the loader thread; the pool gets the same
    // window as the target of the messages its workers post.
    const HWND host = pressa::ui::MainWindowOf(*this);
    hostHwnd_ = host;
    // From here on the singleton calls back into this page; the destructor clears the link only
    // while it still points here.
    Bll().SetPage(this);
    Bll().GetPool().SetOwnerWindow(host);

    rowTooltip_ = MakeTooltip(&rowTooltipHwnd_);
    // The adapter reads the business layer's list directly and reports each row button to this
    // page.
    adapter_->fileList = &Bll().GetList();
    adapter_->listener = this;
    adapter_->rowTooltip = rowTooltip_;
    adapter_->tooltipManager = hostWnd_ ? hostWnd_->GetTooltipMgr() : nullptr;
    FindControls();
}

SPartMoudleImageController::~SPartMoudleImageController() {
    // Unhooks only itself, so a page that registered with the business layer later is not cleared.
    if (Bll().GetPage() == this) Bll().SetPage(nullptr);
    const HWND host = hostHwnd_.load();
    // The timer, the part handler and the list adapter are unhooked only while the host window
    // lives; the adapter pointers and the tooltip windows are released either way.
    if (::IsWindow(host)) {
        pressa::ui::Timers().KillTimer(host, kProgressTimer);
        // The part outlives the page only in tests; it must not call a page that is gone.
        if (partCtrl_ && partCtrl_->GetHandler() == this) partCtrl_->SetHandler(nullptr);
        if (listView_) listView_->SetAdapter(nullptr);
    }
    adapter_->listener = nullptr;
    adapter_->rowTooltip = nullptr;
    DestroyTooltip(helpTooltipHwnd_);
    DestroyTooltip(rowTooltipHwnd_);
}

// ---- initialisation -----------------------------------------------------------------------

void SPartMoudleImageController::ShowListState() {
    const bool empty = !HasRows();
    if (dropButton_) dropButton_->SetVisible(empty ? TRUE : FALSE, TRUE);
    SetPanelEnabled(!empty);
}

void SPartMoudleImageController::OnInitDialog(UINT, WPARAM, LPARAM) {
    // The part may have been given its layout again after the page was built.
    if (!initialised_) FindControls();
    ShowListState();
    pressa::ui::ClearTotalProgress(TotalProgressView());
    CiCompressArgs& work = Bll().GetSettings().workArgs;
    pressa::ui::ShowOutDirChoice(*this, work.outputType);
    UpdateOutDirText();
    // A repeated call only refreshes what depends on the rows and settings; control setup, the
    // drop target, the timer and the subscriptions below run once, behind initialised_.
    if (initialised_) {
        UpdateHeaderTitle();
        NotifyListChanged();
        return;
    }

    hostHwnd_ = pressa::ui::MainWindowOf(*this);
    InitControls();
    if (SWindow* dropArea = Find(L"win_image_dropall")) {
        SOUI::SAutoRefPtr<CDropTarget> target;
        // Attach adopts the reference that new created without adding another one, so the
        // registration is left holding the only lasting reference.
        target.Attach(new CDropTarget(this));
        RegisterDropTargetTree(dropArea, target);
    }
    UpdateHeaderTitle();
    FillOptionPanel(work);
    pressa::ui::Timers().SetTimer(hostHwnd_, kProgressTimer, kProgressPeriodMs);
    SubscribeOptionEvents();
    SubscribeButtons();
    SetHelpTips();
    EnableStepButtons();
    initialised_ = true;
}

void SPartMoudleImageController::KeepToolbarWhole() {
    SWindow* clear = Find(L"btn_img_delete");
    SWindow* toolbar = clear ? clear->GetParent() : nullptr;
    if (!toolbar) return;
    auto fit = [this, toolbar] {
        // The tutorial hint gives way when the buttons would not fit beside it (a narrow window).
        int needed = 0, count = 0;
        for (SWindow* child : toolbar->GetChildren()) {
            needed += child->GetDesiredSize(-1, -1).cx;
            ++count;
        }
        // The row's gaps and the hint's own margin (layout units).
        needed += ((count - 1) * 10 + 8) * toolbar->GetScale() / 100;
        // The hints show only when the toolbar's width reaches that total; comparing with
        // IsVisible first skips hints already in the right state.
        const BOOL show = toolbar->GetWindowRect().Width() >= needed ? TRUE : FALSE;
        for (const wchar_t* name : {L"txt_helper", L"lnk_helper", L"lnk_helper_img"})
            if (SWindow* w = Find(name); w && w->IsVisible(FALSE) != show) w->SetVisible(show, TRUE);
    };
    // Checked again on every resize of the toolbar, and once straight away for its current size.
    toolbar->subscribeEvent(SOUI::EVT_SWND_SIZE, [fit](SOUI::EventArgs*) {
        fit();
        return false;
    });
    fit();
}

void SPartMoudleImageController::SubscribeButtons() {
    // The guard keeps each button from getting a second handler, which would run its action twice
    // per click.
    if (buttonsSubscribed_) return;
    buttonsSubscribed_ = true;
    KeepToolbarWhole();
    // Buttons missing from the layout are skipped; each handler returns true so the command counts
    // as handled.
    auto onClick = [this](const wchar_t* name, std::function<void()> action) {
        if (SWindow* w = Find(name))
            w->subscribeEvent(SOUI::EVT_CMD, [action](SOUI::EventArgs*) {
                action();
                return true;
            });
    };
    // The add-files button and the drop-area button share this action; the header count is
    // refreshed after the business layer has added.
    auto add = [this] {
        Bll().AddFiles();
        UpdateHeaderTitle();
    };
    onClick(L"btn_img_addfile", add);
    onClick(L"btnDropfile", add);
    onClick(L"btn_img_addfolder", [this] {
        Bll().AddFolder();
        UpdateHeaderTitle();
    });
    onClick(L"btn_img_delete", [this] {
        Bll().ClearAll();
        UpdateHeaderTitle();
    });
    onClick(L"btn_opendir", [this] { Bll().OpenOutputDir(GetHostHwnd()); });
    onClick(L"btn_img_convert", [this] {
        if (convertButton_) convertButton_->KillFocus();
        Bll().StartOrStop();
    });
    onClick(L"lnk_helper", [this] { OnHelpLink(); });
    onClick(L"lnk_helper_img", [this] { OnHelpLink(); });
}

void SPartMoudleImageController::SetHelpTips() {
    // The help tooltip window is made once and reused for every help button that is found.
    if (!helpTooltip_) helpTooltip_ = MakeTooltip(&helpTooltipHwnd_);
    for (const auto& tip : kHelpTips) pressa::ui::SetHelpTip(hostWnd_, Find(tip.button), helpTooltip_, tip.text);
}

void SPartMoudleImageController::OnHelpLink() {
    if (HelpLinkOpener()) HelpLinkOpener()();
}

// ---- the page contract --------------------------------------------------------------------

LRESULT SPartMoudleImageController::OnMessage(UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
        case WM_REFRESH_PROGRESS:
            UpdateProgress();
            break;
        case WM_IMG_CONVERT_RESULT: {
            // wParam owns the result: it is deleted right after the business layer has read it, as
            // OnConvertResult expects.
            auto* result = reinterpret_cast<CImgTaskResult*>(wParam);
            Bll().OnConvertResult(result, adapter_);
            delete result;
            // A row has finished: the total line follows at once.
            UpdateProgress();
            break;
        }
        case WM_BROWSE_OUTDIR:
            OnBrowseOutDir();
            break;
        case WM_TASKPOOL_IDLE:
            // The main window is shown and raised before the run's end is handled, so the result
            // box that OnAllDone shows appears above it.
            if (hostWnd_ && ::IsWindow(hostWnd_->m_hWnd)) {
                hostWnd_->ShowWindow(SW_SHOW);
                hostWnd_->BringToTop();
            }
            Bll().OnAllDone();
            break;
        default:
            break;
    }
    return 0;
}

// Sent rather than posted, so the refresh has run through OnMessage before this returns.
void SPartMoudleImageController::OnProgressTick() { ::SendMessage(GetHostHwnd(), WM_REFRESH_PROGRESS, 0, 0); }

bool SPartMoudleImageController::OnActivate(int, LPARAM) {
    ShowListState();
    return true;
}

// True lets the window close now; false means conversions are being stopped, and AllowClose marks
// when the close may finish.
bool SPartMoudleImageController::CanClose() { return Bll().Stop(); }

bool SPartMoudleImageController::IsBusy() const { return Bll().GetPool().IsBusy(true); }

bool SPartMoudleImageController::ConfirmSwitch(const std::wstring& targetTitle) { return Bll().CanSwitch(targetTitle); }

// Rows added by the loader take no part in a run: the total line stays as it is.
void SPartMoudleImageController::RefreshListState() {
    ShowListState();
    UpdateHeaderTitle();
}

// ---- intake -------------------------------------------------------------------------------

bool SPartMoudleImageController::HasRows() const { return Bll().GetList().Count() > 0; }

// Runs on the loader thread, so the host window is read from the atomic. Files the pool cannot
// read and paths already listed are refused before any analysis, and only a fully analysed record
// is appended.
pressa::ui::IntakeResult SPartMoudleImageController::TakePath(const std::wstring& path) {
    using pressa::ui::IntakeAnswer;
    CiTaskPool& pool = Bll().GetPool();
    CiFileList& list = Bll().GetList();
    if (!pool.IsReadable(path)) return {IntakeAnswer::Unsupported, pressa::ui::kReasonUnsupported};
    if (list.IndexOf(path) >= 0) return {IntakeAnswer::Duplicate, pressa::ui::kReasonDuplicate};
    CiFileItem record;
    switch (pool.AnalyzeFile(path, hostHwnd_.load(), record)) {
        case ImgTaskState::Analysed:
            list.Add(record);
            return {IntakeAnswer::Taken, {}};
        case ImgTaskState::Unreadable:
            // The page base names the cause of a file that is gone or may not be read.
            return {IntakeAnswer::Unreadable, kReasonUnreadable};
        case ImgTaskState::Failed:
            return {IntakeAnswer::NoInfo, kReasonNoInfo};
        // Any other analysis state is reported as unsupported.
        default:
            return {IntakeAnswer::Unsupported, pressa::ui::kReasonUnsupported};
    }
}

// ---- rows ---------------------------------------------------------------------------------

void SPartMoudleImageController::OnItemOpenDir(int row) { Bll().LocateOutput(row); }

bool SPartMoudleImageController::OnItemRemove(int row) {
    const bool removed = Bll().RemoveFile(row);
    if (removed) UpdateHeaderTitle();
    return removed;
}

RowButtonMode SPartMoudleImageController::OnItemStart(int row, const std::wstring& sourcePath, RowButtonMode mode) {
    return Bll().StartOne(row, sourcePath, mode);
}

// ---- what the business layer changes ------------------------------------------------------

// The business layer changed the rows (a run started or stopped, rows removed or the list
// emptied): the list view re-reads them and the header and the total line follow.
void SPartMoudleImageController::NotifyListChanged() {
    // An emptied list keeps no selection for the files added next.
    if (adapter_->getCount() == 0) adapter_->NotifyRowsCleared();
    RefreshCounters();
}

void SPartMoudleImageController::RefreshCounters() {
    UpdateHeaderTitle();
    UpdateProgress();
}

void SPartMoudleImageController::SetConvertButtonText(const SStringW& text) {
    if (convertButton_) convertButton_->SetWindowText(text);
}

void SPartMoudleImageController::RowRemoved(int row) {
    adapter_->NotifyRowsRemoved(row, 1);
    RefreshCounters();
    // Example: removing row 4 of 5 leaves 4 rows, so min(4, 3) scrolls to row 3, the new last one;
    // removing the only row gives -1 and nothing is scrolled.
    const int shown = std::min(row, adapter_->getCount() - 1);
    if (listView_ && shown >= 0) listView_->EnsureVisible(shown);
}

void SPartMoudleImageController::ShowEmptyList() {
    if (dropButton_) dropButton_->SetVisible(TRUE, TRUE);
    SetPanelEnabled(false);
}

// ---- progress -----------------------------------------------------------------------------

pressa::ui::TotalProgressView SPartMoudleImageController::TotalProgressView() const {
    return {totalProgress_, totalStatus_, hostHwnd_.load()};
}

void SPartMoudleImageController::UpdateProgress() {
    CiFileList& list = Bll().GetList();
    pressa::ui::RunCounts counts;
    const size_t count = list.Count();
    for (size_t i = 0; i < count; ++i) {
        // Each row is copied out, while its progress stays a shared atomic that workers keep
        // updating during the loop.
        const CiFileItem item = list.GetAt(i);
        // A state -2 row is left out entirely; any state but -1 counts as done; state 0 adds 100
        // and every other state adds the row's live progress. Example: states 0, -1 and 1 with
        // progress 40 and 60 give total 3, done 2, sum 200.
        if (item.state == -2) continue;
        ++counts.total;
        if (item.state != -1) ++counts.done;
        counts.sum += item.state == 0 ? 100 : item.progress->load();
    }
    // The total line shows the mean of the summed row progress.
    pressa::ui::ShowTotalProgress(TotalProgressView(),
                                  pressa::ui::MakeTotalProgress(counts, pressa::ui::AllDoneReads::Mean), loading != 0);
    // Every row is redrawn as well, so the per-row progress stays in step with the total line.
    adapter_->notifyDataSetChanged();
}
