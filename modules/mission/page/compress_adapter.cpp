#include "modules/mission/page/compress_adapter.h"

#include <algorithm>

#include "modules/mission/page/mission_page_helpers.h"
#include "modules/mission/page/page_services.h"
#include "platform/kit/controls.h"
#include "platform/kit/item_panel.h"
#include "services/text.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/modal_stack.h"
#include "ui/tooltip.h"

using pressa::mission::Tr;
using SOUI::SStringW;
using SOUI::SWindow;
using ResultState = CPInfoItem::ResultState;
using RunState = CPInfoItem::RunState;

namespace {

// Looks by result state (0 none, 1 done, 2 failed) and by run state (0 idle, 1 queued or
// running, 2 finished).
const wchar_t* const kStatusIcon[] = {L"", L"list_icon_success", L"list_icon_fail"};
const wchar_t* const kProgressSkin[] = {L"list_progress_bar_pos1", L"list_progress_bar_pos1",
                                        L"list_progress_bar_pos2"};
const wchar_t* const kStartSkin[] = {L"list_btn_start", L"list_btn_cancel", L"list_btn_rerun"};
const wchar_t* const kStartTip[] = {L"开始", L"结束", L"重新开始"};

constexpr const wchar_t* kClassDone = L"ft-wryh-13--ct-24C0A0";
constexpr const wchar_t* kClassFailed = L"ft-wryh-13--ct-F73838";
constexpr const wchar_t* kClassRunning = L"ft-wryh-13--ct-333333";

// Rows are drawn again every second: an attribute is only set when it changes, so that an
// unchanged row costs no parsing and no new layout.
void SetAttr(SWindow* w, const wchar_t* name, const SStringW& value) {
    if (w && w->GetAttribute(name) != value) w->SetAttribute(SStringW(name), value);
}

void SetText(SWindow* w, const SStringW& text) {
    if (w && w->GetWindowText(TRUE) != text) w->SetWindowText(text);
}

void SetTip(SWindow* w, const SStringW& tip) {
    if (w && w->GetToolTipText() != tip) w->SetToolTipText(tip);
}

void Show(SWindow* w, bool visible) {
    if (w && (w->IsVisible() != 0) != visible) w->SetVisible(visible ? TRUE : FALSE, TRUE);
}

void Enable(SWindow* w, bool enable) {
    if (w && (w->IsDisabled() == 0) != enable) w->EnableWindow(enable ? TRUE : FALSE, TRUE);
}

// The row's cells, found once per row panel.
struct RowCells {
    SWindow *name, *size, *time, *ratio, *compressSize, *estimatedSize;
    SWindow *openDir, *remove, *setting, *start;
    SWindow *iconStatus, *txtStatus, *winProgress, *winState, *winStatus;
    SOUI::SProgress* progress;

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
constexpr StatusLook kDoneLook{L"arrow", true, L"10", L"4", kClassDone, true, L"4", true, true, true};
constexpr StatusLook kFailedLook{L"hand", true, L"10", L"4", kClassFailed, true, L"4", true, false, true};
constexpr StatusLook kIdleLook{L"arrow", false, L"14", L"0", kClassDone, false, L"0", true, false, true};
constexpr StatusLook kRunningLook{L"arrow", false, L"10", L"0", kClassRunning, true, L"4", false, false, false};

void ApplyLook(const RowCells& c, const StatusLook& look, const SStringW& text) {
    SetAttr(c.winStatus, L"cursor", look.cursor);
    Show(c.iconStatus, look.icon);
    SetAttr(c.winState, L"extend_top", look.stateTop);
    SetText(c.txtStatus, text);
    SetAttr(c.txtStatus, L"extend_left", look.textLeft);
    SetAttr(c.txtStatus, L"class", look.textClass);
    Show(c.winProgress, look.bar);
    SetAttr(c.winProgress, L"extend_top", look.barTop);
    Enable(c.remove, look.remove);
    Enable(c.openDir, look.openDir);
    Enable(c.setting, look.setting);
}

}  // namespace

CPCompressAdapter::CPCompressAdapter(SWindow* dropButton, SWindow* settingsPanel, SCtrlHeaderCtrl* header,
                                     CPIControler* controller, const CPMissionManager* manager, STooltip* tooltip,
                                     SMgrTooltip* tooltipMgr, Kind kind)
    : m_dropButton(dropButton),
      m_settingsPanel(settingsPanel),
      m_header(header),
      m_controller(controller),
      m_manager(manager),
      m_tooltip(tooltip),
      m_tooltipMgr(tooltipMgr),
      m_kind(kind) {}

CPCompressAdapter::~CPCompressAdapter() = default;

int CPCompressAdapter::getCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_items.size());
}

SStringW CPCompressAdapter::GetColumnName(int iCol) const {
    SStringW name;
    return name.Format(L"col%d", iCol + 1);
}

void CPCompressAdapter::BindRow(SWindow* row) {
    RowCells c(row);
    // Tips of the name cell show over the row, in the page's own tooltip window.
    if (c.name && m_tooltip && m_tooltipMgr) m_tooltipMgr->SetWindowToolTip(c.name, m_tooltip);
    auto subscribe = [this](SWindow* button, bool (CPCompressAdapter::*handler)(SOUI::EventArgs*)) {
        if (button) button->subscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(handler, this));
    };
    subscribe(c.openDir, &CPCompressAdapter::OnOpenFolder);
    subscribe(c.remove, &CPCompressAdapter::OnRemove);
    subscribe(c.start, &CPCompressAdapter::OnStart);
    subscribe(c.setting, &CPCompressAdapter::OnSettingButton);
}

void CPCompressAdapter::getView(int position, SWindow* pItem, pugi::xml_node xmlTemplate) {
    if (pItem->GetChildrenCount() == 0) {
        pItem->CreateChildren(xmlTemplate);
        BindRow(pItem);
    }
    CPInfoItem* item = GetItem(position);
    if (!item) return;
    RowCells c(pItem);
    pItem->SetUserData(static_cast<ULONG_PTR>(position));
    SetTip(c.name, item->path);
    SetText(c.name, item->fileName);
    SetText(c.size, item->sizeText);

    ResultState result;
    RunState run;
    int progress;
    SStringW errorTip;
    {
        std::lock_guard<std::mutex> guard(item->lock);
        SetText(c.ratio, item->resolutionText);
        SetText(c.time, item->durationText);
        SetText(c.compressSize, item->resultSizeText);
        int64_t rates = item->targetVideoBitRate + item->audioBitRate;
        if (c.estimatedSize && item->duration > 0 && rates > 0)
            SetText(c.estimatedSize,
                    FormatFileSize(static_cast<uint64_t>(static_cast<double>(rates) * item->duration * 0.125)));
        result = item->resultState.load();
        run = item->runState.load();
        progress = item->progress.load();
        if (result == ResultState::Failed && run != RunState::QueuedOrRunning) {
            SStringW format = Tr(L"错误代码：%d\r\n错误信息：%s");
            format.Replace(L"\r\n", L"\n");
            format.Replace(L"%s", L"%ls");
            errorTip = FormatWString(format.c_str(), item->errorCode, item->errorText.c_str());
        }
    }

    SStringW percentText;
    percentText.Format(L"%d %%", progress);
    SetTip(c.winStatus, errorTip);
    if (run == RunState::QueuedOrRunning) ApplyLook(c, kRunningLook, percentText);
    else if (result == ResultState::Done) ApplyLook(c, kDoneLook, percentText);
    else if (result == ResultState::Failed) ApplyLook(c, kFailedLook, Tr(L"失败"));
    else if (result == ResultState::None) ApplyLook(c, kIdleLook, Tr(L"待处理"));
    auto resultIndex = static_cast<size_t>(std::clamp(static_cast<int>(result), 0, 2));
    auto runIndex = static_cast<size_t>(std::clamp(static_cast<int>(run), 0, 2));
    SetAttr(c.iconStatus, L"skin", kStatusIcon[resultIndex]);
    SetAttr(c.iconStatus, L"size", L"-1,-1");
    if (c.progress) {
        SetAttr(c.progress, L"posSkin", kProgressSkin[resultIndex]);
        if (c.progress->GetValue() != progress) c.progress->SetValue(progress);
    }
    SetAttr(c.start, L"skin", kStartSkin[runIndex]);
    SetTip(c.start, Tr(kStartTip[runIndex]));
    Enable(c.start, true);
}

bool CPCompressAdapter::MoveItems(int target, pressa::ui::SelList& sel) {
    std::vector<int> rows(sel.begin(), sel.end());
    std::sort(rows.begin(), rows.end());
    {
        std::lock_guard<std::mutex> guard(m_lock);
        int count = static_cast<int>(m_items.size());
        std::vector<CPInfoItem*> moved, rest;
        int insertAt = -1;
        for (int i = 0; i < count; ++i) {
            if (i == target) insertAt = static_cast<int>(rest.size());
            if (std::binary_search(rows.begin(), rows.end(), i)) moved.push_back(m_items[static_cast<size_t>(i)]);
            else rest.push_back(m_items[static_cast<size_t>(i)]);
        }
        if (insertAt < 0) insertAt = static_cast<int>(rest.size());
        rest.insert(rest.begin() + insertAt, moved.begin(), moved.end());
        m_items = std::move(rest);
        for (size_t k = 0; k < sel.size(); ++k) sel.Set(k, insertAt + static_cast<int>(k));
    }
    return true;
}

bool CPCompressAdapter::AddFile(const std::wstring& path, int32_t& code, std::wstring& text,
                                const std::function<void(CPInfoItem*)>& prepare) {
    auto duplicate = [&] {
        code = kDuplicateCode;
        text = kReasonDuplicate;
        return false;
    };
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_paths.count(path)) return duplicate();
    }
    // The probe takes its time: the list stays free for the interface meanwhile.
    CPInfoItem* item = new CPInfoItem(path);
    int32_t result = item->LoadInfo();
    if (result != 0) {
        code = result;
        text = kReasonUnsupported;
        item->Release();
        return false;
    }
    if (prepare) prepare(item);
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_paths.insert(path).second) {
        item->Release();
        return duplicate();
    }
    m_items.push_back(item);
    return true;
}

std::vector<CPInfoItem*> CPCompressAdapter::GetItems() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_items;
}

CPInfoItem* CPCompressAdapter::GetItem(int position) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (position < 0 || position >= static_cast<int>(m_items.size())) return nullptr;
    return m_items[static_cast<size_t>(position)];
}

CPInfoItem* CPCompressAdapter::LastItem() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_items.empty() ? nullptr : m_items.back();
}

int CPCompressAdapter::FindRow(const CPInfoItem* item) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CPCompressAdapter::IsRemovalPending(const CPInfoItem* item) { return m_pendingRemoval.count(item) > 0; }

bool CPCompressAdapter::TakeRow(int position) {
    CPInfoItem* item = GetItem(position);
    if (!item) return false;
    // A worker that still holds the record reads and writes it until its per-file message
    // has been handled: the row waits for it.
    if (m_manager && m_manager->HasMission(item)) {
        m_pendingRemoval.insert(item);
        return false;
    }
    m_pendingRemoval.erase(item);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_paths.erase(item->path);
        m_items.erase(m_items.begin() + position);
    }
    item->Release();
    return true;
}

void CPCompressAdapter::OnListEmptied() {
    if (m_dropButton) m_dropButton->SetVisible(TRUE, TRUE);
    if (m_settingsPanel) m_settingsPanel->EnableWindow(FALSE, TRUE);
}

void CPCompressAdapter::RemoveItem(int position) {
    if (!TakeRow(position)) return;
    NotifyRowsRemoved(position, 1);
    if (getCount() == 0) OnListEmptied();
    UpdateHeaderTitle();
}

void CPCompressAdapter::ClearAll() {
    for (int row = getCount() - 1; row >= 0; --row) TakeRow(row);
    if (getCount() == 0) {
        OnListEmptied();
        NotifyRowsCleared();
    } else {
        notifyDataSetChanged();
    }
    UpdateHeaderTitle();
}

void CPCompressAdapter::SweepRemovals() {
    if (m_pendingRemoval.empty()) return;
    std::vector<const CPInfoItem*> pending(m_pendingRemoval.begin(), m_pendingRemoval.end());
    for (const CPInfoItem* item : pending) {
        int row = FindRow(item);
        if (row < 0) m_pendingRemoval.erase(item);
        else RemoveItem(row);
    }
}

void CPCompressAdapter::ReleaseAll() {
    std::vector<CPInfoItem*> items;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        items.swap(m_items);
        m_paths.clear();
    }
    m_pendingRemoval.clear();
    for (CPInfoItem* item : items) item->Release();
}

void CPCompressAdapter::UpdateHeaderTitle() { ::UpdateHeaderTitle(m_header, getCount()); }

CPInfoItem* CPCompressAdapter::ItemOfEvent(SOUI::EventArgs* e, int* position) {
    SOUI::SItemPanel* row = e ? SOUI::SItemPanel::FromWindow(e->sender) : nullptr;
    if (!row) return nullptr;
    *position = static_cast<int>(row->GetUserData());
    return GetItem(*position);
}

bool CPCompressAdapter::OnStart(SOUI::EventArgs* e) {
    int position = -1;
    CPInfoItem* item = ItemOfEvent(e, &position);
    if (!item) return true;
    // Starting a row again means the user wants to keep it.
    m_pendingRemoval.erase(item);
    if (m_controller) m_controller->Start(item, item->runState.load());
    notifyItemDataChanged(position);
    return true;
}

bool CPCompressAdapter::OnSettingButton(SOUI::EventArgs* e) {
    int position = -1;
    CPInfoItem* item = ItemOfEvent(e, &position);
    if (!item) return true;
    if (m_settingOpener && m_settingOpener(item) && m_controller) m_controller->Start(item, item->runState.load());
    // The dialog ran a loop of its own: the row may have moved meanwhile.
    int row = FindRow(item);
    if (row >= 0) notifyItemDataChanged(row);
    return true;
}

bool CPCompressAdapter::OnOpenFolder(SOUI::EventArgs* e) {
    int position = -1;
    CPInfoItem* item = ItemOfEvent(e, &position);
    if (!item) return true;
    std::wstring output;
    {
        std::lock_guard<std::mutex> guard(item->lock);
        output = item->outputPath;
    }
    if (pressa::mission::PathExists(output))
        pressa::mission::ShowFileInFolder(CDlgModalStack::GetInstance().GetTopWindow(), output);
    else ShowTipLine(L"文件不存在；文件可能被删除/重命名\n或被移动到其他路径", false);
    return true;
}

bool CPCompressAdapter::OnRemove(SOUI::EventArgs* e) {
    int position = -1;
    CPInfoItem* item = ItemOfEvent(e, &position);
    if (!item) return true;
    RunState run = item->runState.load();
    if (run != RunState::Idle && run != RunState::Finished) {
        ShowBusyTip();
        return true;
    }
    if (!AskConfirm(Tr(L"是否从列表中移除该文件？"))) return true;
    // The question ran a loop of its own: find the row again.
    int row = FindRow(item);
    if (row >= 0) RemoveItem(row);
    return true;
}
