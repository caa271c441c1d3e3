/*
 * Draws and drives the rows of the document pages' list. getView finds a row's controls through
 * DocRowCells and copies the record's result size, run state, run phase, progress and failure tip
 * under the record's lock. It then styles the row from the kLooks entry of its run state and the
 * kStartSkin entry of its run phase. StartRow passes the record's current phase to the controller.
 * The MissionPageTraits functions give the mission framework a row's progress and result, reading
 * the shared fields under the same lock.
 */
#include "modules/document/page/doc_list_adapter.h"

#include <cwctype>
#include <mutex>

#include "modules/mission/page/page_services.h"
#include "modules/mission/page/row_attrs.h"
#include "platform/kit/controls.h"
#include "platform/kit/item_panel.h"
#include "services/text.h"
#include "ui/tooltip.h"

namespace mission = pressa::mission;
using SOUI::SWindow;
using RunState = CDocInfoItem::RunState;
using RunPhase = CDocInfoItem::RunPhase;

namespace {

// The row's controls, found once per drawing.
struct DocRowCells {
    SWindow *fileIcon, *name, *size, *compressSize;
    SWindow *winState, *winStatus, *iconStatus, *txtStatus, *winProgress;
    SWindow *start, *openDir, *remove;
    SOUI::SProgress* progress;

    // Each cell is looked up by its name in the row's template. getView tests the typed progress
    // lookup for null before every use of it.
    explicit DocRowCells(SWindow* row) {
        auto find = [row](const wchar_t* n) { return row->FindChildByName(n); };
        fileIcon = find(L"iconFileType");
        name = find(L"itemFileName"), size = find(L"itemSize"), compressSize = find(L"itemCompressSize");
        winState = find(L"winState"), winStatus = find(L"winStatus"), iconStatus = find(L"iconStatus");
        txtStatus = find(L"itemTextStatus"), winProgress = find(L"winProgress");
        start = find(L"btnLvStart"), openDir = find(L"btn_lvopenfiledir"), remove = find(L"btnLvRemove");
        progress = row->FindChildByName2<SOUI::SProgress>(L"proProgress");
    }
};

// How a row looks in each run state (idle, running, done, failed).
struct DocRowLook {
    // The class of the status text, which sets its colour per state.
    const wchar_t* textClass;
    const wchar_t* icon;  // null: hidden
    // Cursor over the status cell. Only the failed look uses "hand", where the cell carries the
    // failure tip.
    const wchar_t* cursor;
    bool bar;
    const wchar_t* posSkin;
    // Whether the open-folder and remove buttons are enabled.
    bool openDir, remove;
    // Offsets given to the state cell, the status text and the progress bar through their extend
    // attributes.
    const wchar_t* stateTop;
    const wchar_t* textLeft;
    const wchar_t* barTop;
};
// Indexed by the RunState value 0 to 3. For example, a failed row (3) gets red text, the fail
// icon, the hand cursor, the second bar skin, a disabled open-folder button and an enabled remove
// button. A running row (1) disables both buttons.
constexpr DocRowLook kLooks[] = {
    {L"ft-wryh-13--ct-24C0A0", nullptr, L"arrow", false, L"list_progress_bar_pos1", false, true, L"14", L"0", L"0"},
    {L"ft-wryh-13--ct-333333", nullptr, L"arrow", true, L"list_progress_bar_pos1", false, false, L"10", L"0", L"4"},
    {L"ft-wryh-13--ct-24C0A0", L"list_icon_success", L"arrow", true, L"list_progress_bar_pos1", true, true, L"10", L"4",
     L"4"},
    {L"ft-wryh-13--ct-F73838", L"list_icon_fail", L"hand", true, L"list_progress_bar_pos2", false, true, L"10", L"4",
     L"4"},
};
// Indexed by the RunPhase value 0 to 2. Phase 1 (Started) shows the cancel skin, which matches
// StartRow's cancel of a started file.
const wchar_t* const kStartSkin[] = {L"list_btn_start", L"list_btn_cancel", L"list_btn_rerun"};

// The file icon of a row, by the document's extension (any case).
const wchar_t* FileIconOf(const std::wstring& extension) {
    std::wstring ext = extension;
    for (wchar_t& ch : ext) ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
    if (ext == L"xlsx") return L"doc_file_excel";
    if (ext == L"pptx") return L"doc_file_ppt";
    if (ext == L"pdf") return L"doc_file_pdf";
    return L"doc_file_word";
}

}  // namespace

// With a null controller the base gets no manager, and StartRow does nothing.
CPDocListAdapter::CPDocListAdapter(const pressa::mission::MissionAdapterParts& parts,
                                   pressa::document::CDocCompressController* controller)
    : CPListAdapterT<CDocInfoItem>(parts.dropButton, parts.rightPanel, parts.header,
                                   controller ? &controller->manager_ : nullptr, parts.tooltip, parts.tooltipMgr),
      controller_(controller) {}

CPDocListAdapter::~CPDocListAdapter() = default;

// Only the Started phase counts as busy, so a finished or failed row reads as not busy to the base
// list.
bool CPDocListAdapter::IsBusy(CDocInfoItem* item) { return item->runPhase.load() == RunPhase::Started; }

// Only the name, open-folder, remove and start cells are bound to the common handlers. The status
// cells are only drawn.
void CPDocListAdapter::BindRow(SWindow* row) {
    DocRowCells c(row);
    BindCommonCells(c.name, c.openDir, c.remove, c.start);
}

void CPDocListAdapter::getView(int position, SWindow* pItem, pugi::xml_node xmlTemplate) {
    CDocInfoItem* item = BeginRow(position, pItem, xmlTemplate);
    // BeginRow gives null for a position without a record, and then nothing of the row is drawn.
    if (!item) return;
    DocRowCells c(pItem);
    FillFixedCells(c.name, c.size, *item);
    mission::SetRowAttr(c.fileIcon, L"skin", FileIconOf(item->extension));

    // Copies taken under the lock, so the rest of the drawing works on one consistent snapshot
    // while a worker may be updating the record.
    RunState run;
    RunPhase phase;
    int progress;
    SOUI::SStringW errorTip;
    {
        std::lock_guard<std::mutex> guard(item->lock);
        mission::SetRowText(c.compressSize, item->resultSizeText);
        run = item->runState.load();
        phase = item->runPhase.load();
        progress = static_cast<int>(item->progress);
        // The failure tip is built only for a failed row. For every other state it stays empty.
        if (run == RunState::Failed) {
            errorTip = mission::FailureTip(item->resultCode, item->errorText);
        }
    }

    auto phaseIndex = static_cast<int>(phase);
    // A phase outside 0 to 2 leaves the start button's skin as it was.
    if (phaseIndex >= 0 && phaseIndex <= 2) mission::SetRowAttr(c.start, L"skin", kStartSkin[phaseIndex]);
    if (c.progress && c.progress->GetValue() != progress) c.progress->SetValue(progress);

    auto runIndex = static_cast<int>(run);
    // An unknown run state stops the drawing here, after the start button and the bar value,
    // leaving the status cells untouched.
    if (runIndex < 0 || runIndex > 3) return;
    const DocRowLook& look = kLooks[runIndex];
    SOUI::SStringW text;
    if (run == RunState::Idle) text = mission::Tr(L"待处理");
    else if (run == RunState::Failed) text = mission::Tr(L"失败");
    else text.Format(L"%d %%", progress);
    mission::SetRowText(c.txtStatus, text);
    mission::SetRowAttr(c.txtStatus, L"class", look.textClass);
    mission::SetRowAttr(c.txtStatus, L"extend_left", look.textLeft);
    // The status icon is hidden for idle and running rows, and its skin is set only when it is
    // shown.
    mission::ShowRowCell(c.iconStatus, look.icon != nullptr);
    if (look.icon) mission::SetRowAttr(c.iconStatus, L"skin", look.icon);
    mission::SetRowTip(c.winStatus, errorTip);
    mission::SetRowAttr(c.winStatus, L"cursor", look.cursor);
    mission::SetRowAttr(c.winState, L"extend_top", look.stateTop);
    mission::ShowRowCell(c.winProgress, look.bar);
    mission::SetRowAttr(c.winProgress, L"extend_top", look.barTop);
    if (c.progress) mission::SetRowAttr(c.progress, L"posSkin", look.posSkin);
    mission::EnableRowCell(c.openDir, look.openDir);
    mission::EnableRowCell(c.remove, look.remove);
}

void CPDocListAdapter::StartRow(CDocInfoItem* item) {
    // The phase read here decides the operation: the controller starts a not-started or ended file
    // and cancels a started one.
    if (controller_) controller_->Start(item, item->runPhase.load());
}

namespace pressa::mission {

MissionRowProgress MissionPageTraits<CDocInfoItem>::ProgressOf(CDocInfoItem& item) {
    MissionRowProgress row;
    RunState run = item.runState.load();
    // An idle record gives the default row, which counts as not started.
    if (run == RunState::Idle) return row;
    row.started = true;
    row.finished = run != RunState::Running;
    if (run == RunState::Failed) {
        // A failed file counts as 100 percent, so it fills its share of the overall progress. Any
        // other state reports the worker's progress, read under the lock.
        row.percent = 100;
    } else {
        std::lock_guard<std::mutex> guard(item.lock);
        row.percent = static_cast<int>(item.progress);
    }
    return row;
}

MissionRowResult MissionPageTraits<CDocInfoItem>::ResultOf(CDocInfoItem& item) {
    std::lock_guard<std::mutex> guard(item.lock);
    // All five fields are copied under one lock, so the framework never sees a result mixed from
    // two updates.
    return {item.finishState, item.resultCode, item.path, item.errorText, item.outputPath};
}

}  // namespace pressa::mission
