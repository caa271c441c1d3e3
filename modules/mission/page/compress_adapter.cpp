/*
 * Turns CPInfoItem records into rows of the compress list. Each row's cells are looked up by name
 * and filled from a snapshot of the record taken under its lock. Each row is then styled by one of
 * four looks chosen from its run and result states. Row buttons reach the controller, which starts
 * or cancels the file according to its current run state. The settings button opens a dialog first
 * and starts the file only when the dialog agrees.
 */
#include "modules/mission/page/compress_adapter.h"

#include <algorithm>

#include "modules/mission/page/mission_page_helpers.h"
#include "modules/mission/page/page_services.h"
#include "modules/mission/page/row_attrs.h"
#include "platform/kit/controls.h"
#include "platform/kit/item_panel.h"
#include "services/text.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/modal_stack.h"
#include "ui/tooltip.h"

namespace mission = pressa::mission;
using SOUI::SWindow;
using ResultState = CPInfoItem::ResultState;
using RunState = CPInfoItem::RunState;

namespace {

// Looks by result state (0 none, 1 done, 2 failed) and by run state (0 idle, 1 queued or
// running, 2 finished).
const wchar_t* const kStatusIcon[] = {L"", L"list_icon_success", L"list_icon_fail"};
// Indexed by result state, so none and done share one bar skin and only failure differs.
const wchar_t* const kProgressSkin[] = {L"list_progress_bar_pos1", L"list_progress_bar_pos1",
                                        L"list_progress_bar_pos2"};
// Indexed by run state: idle offers start, queued or running offers cancel, and finished offers a
// rerun; the tips follow the same order.
const wchar_t* const kStartSkin[] = {L"list_btn_start", L"list_btn_cancel", L"list_btn_rerun"};
const wchar_t* const kStartTip[] = {L"开始", L"结束", L"重新开始"};

constexpr const wchar_t* kClassDone = L"ft-wryh-13--ct-24C0A0";
constexpr const wchar_t* kClassFailed = L"ft-wryh-13--ct-F73838";
constexpr const wchar_t* kClassRunning = L"ft-wryh-13--ct-333333";

// The row's cells, found once per row panel.
struct RowCells {
    SWindow *name, *size, *time, *ratio, *compressSize, *estimatedSize;
    SWindow *openDir, *remove, *setting, *start;
    SWindow *iconStatus, *txtStatus, *winProgress, *winState, *winStatus;
    SOUI::SProgress* progress;

    // A name the row template lacks leaves its pointer null; setting, progress and estimatedSize
    // are tested for null before use here.
    explicit RowCells(SWindow* row) {
        auto find = [row](const wchar_t* n) { return row->FindChildByName(n); };
        name = find(L"name"), size = find(L"size"), time = find(L"time"), ratio = find(L"ratio");
        compressSize = find(L"compresssize"), estimatedSize = find(L"estimatedsize");
        openDir = find(L"btn_lvopenfiledir"), remove = find(L"btn_lvremove"), setting = find(L"btn_lvsetting");
        start = find(L"btn_lvstart"), iconStatus = find(L"icon_status"), txtStatus = find(L"item_txt_status");
        winProgress = find(L"win_progress"), winState = find(L"win_state"), winStatus = find(L"winStatus");
        progress = row->FindChildByName2<SOUI::SProgress>(L"progress");
    }
};

// How the status cell and the row's buttons look: by the result of the last run, and while
// the file is queued or running whatever that result was.
struct StatusLook {
    const wchar_t* cursor;  // of the status cell ("hand" where its tip tells the error)
    bool icon;
    const wchar_t* stateTop;  // "extend_top" of the icon and text
    const wchar_t* textLeft;  // "extend_left" of the text
    const wchar_t* textClass;
    bool bar;
    const wchar_t* barTop;
    bool remove, openDir, setting;  // enabled
};
// Fields follow StatusLook's order. Only the failed look shows the hand cursor for its error tip,
// only done enables the open-folder button, and only running disables remove and setting.
constexpr StatusLook kDoneLook{L"arrow", true, L"10", L"4", kClassDone, true, L"4", true, true, true};
constexpr StatusLook kFailedLook{L"hand", true, L"10", L"4", kClassFailed, true, L"4", true, false, true};
constexpr StatusLook kIdleLook{L"arrow", false, L"14", L"0", kClassDone, false, L"0", true, false, true};
constexpr StatusLook kRunningLook{L"arrow", false, L"10", L"0", kClassRunning, true, L"4", false, false, false};

// Writes every field of the look on each call, so the row's earlier state leaves none of its own
// values behind.
void ApplyLook(const RowCells& c, const StatusLook& look, const SOUI::SStringW& text) {
    mission::SetRowAttr(c.winStatus, L"cursor", look.cursor);
    mission::ShowRowCell(c.iconStatus, look.icon);
    mission::SetRowAttr(c.winState, L"extend_top", look.stateTop);
    mission::SetRowText(c.txtStatus, text);
    mission::SetRowAttr(c.txtStatus, L"extend_left", look.textLeft);
    mission::SetRowAttr(c.txtStatus, L"class", look.textClass);
    mission::ShowRowCell(c.winProgress, look.bar);
    mission::SetRowAttr(c.winProgress, L"extend_top", look.barTop);
    mission::EnableRowCell(c.remove, look.remove);
    mission::EnableRowCell(c.openDir, look.openDir);
    mission::EnableRowCell(c.setting, look.setting);
}

}  // namespace

CPCompressAdapter::CPCompressAdapter(SWindow* dropButton, SWindow* settingsPanel, SCtrlHeaderCtrl* header,
                                     CPIControler* controller, const CPMissionManager* manager, STooltip* tooltip,
                                     SMgrTooltip* tooltipMgr, Kind kind)
    : CPListAdapterT<CPInfoItem>(dropButton, settingsPanel, header, manager, tooltip, tooltipMgr),
      controller_(controller),
      kind_(kind) {}

CPCompressAdapter::~CPCompressAdapter() = default;

// On refusal the LoadResult value becomes the code and the record is released, so the caller gets
// null plus the reason.
CPInfoItem* CPCompressAdapter::MakeRecord(const std::wstring& path, int32_t& code, std::wstring& text) {
    auto* item = new CPInfoItem(path);
    const CPInfoItem::LoadResult result = item->LoadInfo();
    if (result == CPInfoItem::LoadResult::Accepted) return item;
    code = static_cast<int32_t>(result);
    text = item->RefusalText();
    item->Release();
    return nullptr;
}

// Any run state other than Idle or Finished counts as busy.
bool CPCompressAdapter::IsBusy(CPInfoItem* item) {
    RunState run = item->runState.load();
    return run != RunState::Idle && run != RunState::Finished;
}

void CPCompressAdapter::BindRow(SWindow* row) {
    RowCells c(row);
    BindCommonCells(c.name, c.openDir, c.remove, c.start);
    // Only the settings button is bound here; the shared cells go through BindCommonCells.
    if (c.setting)
        c.setting->subscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&CPCompressAdapter::OnSettingButton, this));
}

void CPCompressAdapter::getView(int position, SWindow* pItem, pugi::xml_node xmlTemplate) {
    CPInfoItem* item = BeginRow(position, pItem, xmlTemplate);
    // A null record from BeginRow leaves the panel as BeginRow left it.
    if (!item) return;
    RowCells c(pItem);
    FillFixedCells(c.name, c.size, *item);

    ResultState result;
    RunState run;
    int progress;
    SOUI::SStringW errorTip;
    {
        std::lock_guard<std::mutex> guard(item->lock);
        mission::SetRowText(c.ratio, item->resolutionText);
        mission::SetRowText(c.time, item->durationText);
        mission::SetRowText(c.compressSize, item->resultSizeText);
        // Estimated size is the summed bit rates times the duration times one eighth. Example:
        // (1,000,000 + 128,000) × 10 × 0.125 = 1,410,000 bytes. It is left unchanged when the
        // duration or the rates are not positive.
        int64_t rates = item->targetVideoBitRate + item->audioBitRate;
        if (c.estimatedSize && item->duration > 0 && rates > 0)
            mission::SetRowText(c.estimatedSize, FormatFileSize(static_cast<uint64_t>(static_cast<double>(rates) *
                                                                                      item->duration * 0.125)));
        result = item->resultState.load();
        run = item->runState.load();
        progress = item->progress.load();
        // No tip is built while the file is queued or running, so a rerun of a failed file gets an
        // empty tip.
        if (result == ResultState::Failed && run != RunState::QueuedOrRunning) {
            errorTip = mission::FailureTip(item->errorCode, item->errorText);
        }
    }

    SOUI::SStringW percentText;
    percentText.Format(L"%d %%", progress);
    mission::SetRowTip(c.winStatus, errorTip);
    // Run state is tested first, so a queued rerun looks like running whatever its last result
    // was. A result state outside the three named applies no look.
    if (run == RunState::QueuedOrRunning) ApplyLook(c, kRunningLook, percentText);
    else if (result == ResultState::Done) ApplyLook(c, kDoneLook, percentText);
    else if (result == ResultState::Failed) ApplyLook(c, kFailedLook, mission::Tr(L"失败"));
    else if (result == ResultState::None) ApplyLook(c, kIdleLook, mission::Tr(L"待处理"));
    // Clamping keeps the table indexes within 0..2 even for an out-of-range state value.
    auto resultIndex = static_cast<size_t>(std::clamp(static_cast<int>(result), 0, 2));
    auto runIndex = static_cast<size_t>(std::clamp(static_cast<int>(run), 0, 2));
    mission::SetRowAttr(c.iconStatus, L"skin", kStatusIcon[resultIndex]);
    mission::SetRowAttr(c.iconStatus, L"size", L"-1,-1");
    if (c.progress) {
        mission::SetRowAttr(c.progress, L"posSkin", kProgressSkin[resultIndex]);
        // SetValue is called only when the value differs.
        if (c.progress->GetValue() != progress) c.progress->SetValue(progress);
    }
    mission::SetRowAttr(c.start, L"skin", kStartSkin[runIndex]);
    mission::SetRowTip(c.start, mission::Tr(kStartTip[runIndex]));
    // The start button stays enabled in every state, because it also serves as cancel and rerun.
    mission::EnableRowCell(c.start, true);
}

void CPCompressAdapter::StartRow(CPInfoItem* item) {
    // The current run state is the op, so Start decides between queueing and cancelling.
    if (controller_) controller_->Start(item, item->runState.load());
}

bool CPCompressAdapter::OnSettingButton(SOUI::EventArgs* e) {
    int position = -1;
    CPInfoItem* item = ItemOfEvent(e, &position);
    if (!item) return true;
    // The dialog's loop may sweep the rows that wait for removal: this one stays while it is
    // open, as a row started again does.
    KeepRow(item);
    // The file is started only when an opener is set and returns true and a controller exists;
    // Start then uses the run state the dialog left.
    if (settingOpener_ && settingOpener_(item) && controller_) controller_->Start(item, item->runState.load());
    // The dialog ran a loop of its own: the row may have moved meanwhile.
    int row = FindRow(item);
    // A row no longer in the list is not refreshed.
    if (row >= 0) notifyItemDataChanged(row);
    return true;
}
