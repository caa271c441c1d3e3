#pragma once
// The module page that keeps its files as rows of mission records and runs them as missions:
// what the GIF, video, Word, Excel, PowerPoint and PDF pages share (a template over the
// record: CPInfoItem for GIF and video, CDocInfoItem for the documents). It loads, lists and removes files, refuses
// list changes while busy, starts and stops its run from btn_convert, records every finished file and its usage event,
// shows the result dialog at the end of a run, refreshes the total progress once a second and lets the program close
// while missions wind down (the stop thread).
//
// A page is constructed once by the page manager with the main window and its part control
// (whose layout holds the page's controls), and lives as long as the main window. The main
// window hands it WM_TIMER and the application messages while it is the current page.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modules/mission/mission_output.h"
#include "modules/mission/page/compress_adapter.h"
#include "modules/mission/page/mission_page_helpers.h"
#include "modules/mission/page/mission_stop_waiter.h"
#include "modules/mission/page/page_message_sink.h"
#include "platform/kit/obj_ref.h"
#include "services/export_result.h"
#include "services/video_file_types.h"
#include "ui/busy_tip.h"
#include "ui/compress_page.h"
#include "ui/file_intake.h"
#include "ui/out_dir_box.h"
#include "ui/page_pickers.h"
#include "ui/total_progress.h"

class CDropTarget;
class STooltip;
class SCtrlHeaderCtrl;
class SMgrTooltip;

// The controls whose names differ between the pages.
struct MissionPageControls {
    const wchar_t* dropArea;    // the list area that takes drops
    const wchar_t* rightPanel;  // the option panel, disabled while the list is empty
    const wchar_t* header;      // the list header
    const wchar_t* list;        // the list view
    const wchar_t* add = L"btn_add";
    const wchar_t* addFolder = L"btn_addFolder";
    const wchar_t* empty = L"btn_empty";
    const wchar_t* convert = L"btn_convert";  // start and stop
};

namespace pressa::mission {

// What the page reads of a row for the total progress: whether the row was started, whether
// its run ended, and what it adds to the sum (100 for a failed one).
struct MissionRowProgress {
    bool started = false;
    bool finished = false;
    int percent = 0;
};

// What the page reads of a finished row (under the record's lock).
struct MissionRowResult {
    FinishState finishState = FinishState::NotFinished;
    int32_t code = 0;
    std::wstring path, error, output;
};

// The page's controls its adapter works on; none is owned.
struct MissionAdapterParts {
    SOUI::SWindow* dropButton;
    SOUI::SWindow* rightPanel;
    SCtrlHeaderCtrl* header;
    STooltip* tooltip;
    SMgrTooltip* tooltipMgr;
};

// Per record type: the list adapter and controller of its pages, and how the page reads a
// row. Specialised next to each record's adapter.
template <class Record>
struct MissionPageTraits;

template <>
struct MissionPageTraits<CPInfoItem> {
    using Adapter = CPCompressAdapter;
    using Controller = CPOutputControler;
    using AdapterArg = CPCompressAdapter::Kind;
    static CPMissionManager& ManagerOf(Controller& controller) { return controller.GetManager(); }
    static Adapter* MakeAdapter(const MissionAdapterParts& parts, Controller& controller, AdapterArg kind);
    static MissionRowProgress ProgressOf(CPInfoItem& item);
    static MissionRowResult ResultOf(CPInfoItem& item);
};

}  // namespace pressa::mission

template <class Record>
class CMissionCompressPartT : public CCompressPage {
public:
    using Traits = pressa::mission::MissionPageTraits<Record>;
    using Adapter = typename Traits::Adapter;
    using Controller = typename Traits::Controller;
    using AdapterArg = typename Traits::AdapterArg;
    using Manager = pressa::mission::CMissionManagerT<Record>;

    ~CMissionCompressPartT() override;

    // ---- the page in the main window ----
    void OnInitDialog(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Starts the progress timer.
    bool OnActivate(int moduleId, LPARAM arg) override;
    // Acts on WM_MISSION_FINISHED, WM_STOP_FINISHED and WM_BROWSE_OUTDIR; answers 0.
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    Manager& GetManager() { return Traits::ManagerOf(*controller_); }

    // ---- the list ----
    // Drop area, panel, header and the page's own controls after the loader added files.
    void RefreshListState() override;
    Adapter* GetAdapter() const { return adapter_; }
    STooltip* GetTooltipWindow() const { return tooltip_; }

    // ---- a run, closing and switching: refused while busy, missions stopped on close ----
    bool IsRunning() const { return running_; }
    CExportResult& GetRunSummary() { return summary_; }
    bool CanClose() override;
    bool IsClosePending() const { return closePending_; }
    bool IsBusy() const override;
    bool ConfirmSwitch(const std::wstring& targetTitle) override;

protected:
    CMissionCompressPartT(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl, pressa::ui::ModuleId moduleId,
                          MissionPageControls controls);

    // The construction steps that need the page's controller (it is built after this base):
    // the run summary, the controls, the tooltip window, the adapter and the drop target.
    void Build(Controller& controller, AdapterArg arg);
    // Before the page's controller goes: the stop thread is joined, the manager's messages go
    // nowhere any more and every mission is told to stop. The page's destructor calls it
    // first.
    void Shutdown();

    void UpdateOutDirText() override { pressa::ui::UpdateOutDirText(*this, OutDir().outdir); }
    // The total progress, and the rows the list view has not heard of yet.
    void OnProgressTick() override;

    // ---- intake, on the loader thread ----
    pressa::ui::IntakeResult TakePath(const std::wstring& path) override;
    bool HasRows() const override { return adapter_ && adapter_->getCount() > 0; }
    // Refused with the busy tip while the page's run is active.
    bool AcceptsDrop() override { return CheckIdle(true); }

    // ---- what the pages do differently ----
    virtual pressa::ui::OutDirFields OutDir() = 0;
    virtual void SaveSettings() = 0;
    // Loader thread: whether the page takes the path; otherwise the reason it is filed under.
    virtual bool AcceptsPath(const std::wstring& path, std::wstring& reason) = 0;
    // Loader thread: fills a new record before its row appears.
    virtual void PrepareRow(Record* item) {}
    // The picker's file types.
    virtual std::vector<pressa::services::FileTypeFilter> FileTypes() = 0;
    // First OnInitDialog, after the shared subscriptions: the page's own handlers and option
    // controls.
    virtual void OnFirstInit() = 0;
    // Every OnInitDialog, first: the page looks up its own controls.
    virtual void OnEveryInit() {}
    // Whether showing the page again refreshes the output folder's text (the PDF page's does
    // not: only a change of the general settings does there).
    virtual bool RefreshesOutDirOnRevisit() const { return true; }
    // RefreshListState, after the shared part.
    virtual void RefreshPageControls() {}
    // "function_module", "export_format" and "material_phonology" of a finished file.
    virtual std::map<std::wstring, std::wstring> UsageValues(Record* item) = 0;

    // The busy rule: refused (with the busy tip) while the page's run is active, or, unless
    // the worker is ignored, while the manager still runs a mission started from a row.
    bool CheckIdle(bool ignoreWorker);

    // ---- shared handlers ----
    bool AddFiles(SOUI::EventArgs* e);
    bool AddFolder(SOUI::EventArgs* e);
    bool OnRemoveAll(SOUI::EventArgs* e);
    bool OnBtnConvert(SOUI::EventArgs* e);
    bool OnOpenOutDirClick(SOUI::EventArgs* e);
    bool OnOutDirSel(SOUI::EventArgs* e);

    void OnMissionFinished(Record* item);
    void OnQueueEnded();
    void OnStopFinished();
    void ShowRunResult();
    // The first row, in list order, whose run left an output that still exists.
    std::wstring FirstExistingOutput();
    void PostLoadFiles(std::vector<std::wstring> paths) {
        pressa::ui::PostLoadFiles(pressa::ui::MainWindowOf(*this), std::move(paths), moduleId_);
    }
    // The total line worked out from the rows; called whenever rows are added, removed, started
    // or finished, and by the progress timer.
    void ShowTotalProgress();
    pressa::ui::TotalProgressView TotalProgressView();

    SOUI::SWindow* Find(const wchar_t* name) const { return FindChildByName(name); }

    const MissionPageControls controls_;
    pressa::mission::CPageMessageSink sink_;
    Controller* controller_ = nullptr;  // the page's own, built after this base
    CExportResult summary_;

    SOUI::SWindow* dropButton_ = nullptr;
    SOUI::SWindow* rightPanel_ = nullptr;
    SCtrlHeaderCtrl* header_ = nullptr;
    SOUI::SWindow* progressBar_ = nullptr;
    SOUI::SWindow* statusText_ = nullptr;
    STooltip* tooltip_ = nullptr;  // deletes itself with its window
    Adapter* adapter_ = nullptr;   // one reference held here, one by the list view
    SOUI::SAutoRefPtr<CDropTarget> dropTarget_;

    bool running_ = false;
    bool closePending_ = false;
    int notifiedRows_ = -1;  // the row count the list view last heard of
    std::unique_ptr<pressa::mission::CMissionStopWaiter> stopWaiter_;
};

// The GIF and video pages' base.
using CMissionCompressPart = CMissionCompressPartT<CPInfoItem>;
extern template class CMissionCompressPartT<CPInfoItem>;
