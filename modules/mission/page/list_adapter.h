#pragma once
// CPListAdapterT: the file list of a mission page, whatever record its rows hold (the GIF and
// video pages' CPInfoItem, the document pages' CDocInfoItem). It owns the rows' records,
// refuses duplicates and files the page's own test refuses when files are added, removes rows
// and carries out the remove and open-folder row buttons; drawing a row and its start button
// belong to the record's adapter.
//
// Files are added on the page's loader thread while the interface thread draws the list: the
// row list and the path set are guarded by the adapter's lock. Rows leave only on the
// interface thread. A row whose record a mission worker still holds (its run is ending, or a
// stop has not reached it yet) is not freed: its removal waits until the manager lets the
// record go (SweepRemovals).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "modules/mission/mission_manager.h"
#include "modules/mission/page/mission_page_helpers.h"
#include "modules/mission/page/page_services.h"
#include "modules/mission/page/row_attrs.h"
#include "platform/kit/item_panel.h"
#include "services/text.h"
#include "ui/busy_tip.h"
#include "ui/mc_adapter_base.h"
#include "ui/modal_stack.h"
#include "ui/tooltip.h"
#include "ui/total_progress.h"

class SCtrlHeaderCtrl;

template <class Record>
class CPListAdapterT : public SMcAdapterBaseEx {
public:
    using Manager = pressa::mission::CMissionManagerT<Record>;

    // Reasons AddFile gives for a file it refuses, and the code of a duplicate.
    static constexpr int32_t kDuplicateCode = -9;
    static constexpr const wchar_t* kReasonDuplicate = L"已存在重复文件";
    static constexpr const wchar_t* kReasonUnsupported = L"不支持该文件格式";

    // Frees its containers only: the page releases the records (ReleaseAll) once no mission
    // can touch them.
    ~CPListAdapterT() override = default;

    int getCount() override {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<int>(items_.size());
    }
    // "col%d" with the column's number counted from 1.
    SOUI::SStringW GetColumnName(int iCol) const override {
        SOUI::SStringW name;
        return name.Format(L"col%d", iCol + 1);
    }
    bool MoveItems(int target, pressa::ui::SelList& sel) override;

    // Loader thread: makes the record and appends its row; false with a code and a reason for
    // a duplicate (-9, "已存在重复文件") or a file the record's own test refuses. `prepare`
    // fills the new record before the row appears. Tells the list nothing.
    bool AddFile(const std::wstring& path, int32_t& code, std::wstring& text,
                 const std::function<void(Record*)>& prepare = {});
    // Removes a row that is not busy; a position outside the list does nothing.
    void RemoveItem(int position);
    // Removes every row (those a worker still holds wait, as in RemoveItem).
    void ClearAll();
    // Rows whose removal waited go once the manager has let their records go.
    void SweepRemovals();
    // Frees every record; the list is empty afterwards. Only when no mission can run.
    void ReleaseAll();

    // Interface thread: the records in row order (valid until a row is removed).
    std::vector<Record*> GetItems() {
        std::lock_guard<std::mutex> guard(lock_);
        return items_;
    }
    Record* GetItem(int position) {
        std::lock_guard<std::mutex> guard(lock_);
        if (position < 0 || position >= static_cast<int>(items_.size())) return nullptr;
        return items_[static_cast<size_t>(position)];
    }
    // The last row, or null.
    Record* LastItem() {
        std::lock_guard<std::mutex> guard(lock_);
        return items_.empty() ? nullptr : items_.back();
    }
    int FindRow(const Record* item) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = std::find(items_.begin(), items_.end(), item);
        return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
    }
    bool IsRemovalPending(const Record* item) { return pendingRemoval_.count(item) > 0; }

    // The header's first column shows the row count; the page's total line follows.
    void UpdateHeaderTitle() {
        pressa::ui::UpdateHeaderTitle(header_, getCount());
        if (onRowsChanged) onRowsChanged();
    }
    // Set by the page: rows were removed.
    std::function<void()> onRowsChanged;

    // Row buttons shared by every record: show the output, remove the row, and start, cancel
    // or restart it (StartRow), which keeps a row that waits for removal.
    bool OnOpenFolder(SOUI::EventArgs* e);
    bool OnRemove(SOUI::EventArgs* e);
    bool OnStart(SOUI::EventArgs* e) {
        int position = -1;
        Record* item = ItemOfEvent(e, &position);
        if (!item) return true;
        KeepRow(item);
        StartRow(item);
        notifyItemDataChanged(position);
        return true;
    }

protected:
    // None of the pointers is owned; the tooltip window and its manager may be null.
    CPListAdapterT(SOUI::SWindow* dropButton, SOUI::SWindow* settingsPanel, SCtrlHeaderCtrl* header,
                   const Manager* manager, STooltip* tooltip, SMgrTooltip* tooltipMgr)
        : dropButton_(dropButton),
          settingsPanel_(settingsPanel),
          header_(header),
          manager_(manager),
          tooltip_(tooltip),
          tooltipMgr_(tooltipMgr) {}

    // A new row panel gets its controls from the template first.
    virtual void BindRow(SOUI::SWindow* row) = 0;
    // The row's start button: the record's adapter starts, cancels or restarts it by its state.
    virtual void StartRow(Record* item) = 0;
    // The start of getView: the panel's controls, the row index as its user value (the row
    // buttons read it back), and the record (null for a row that is gone).
    Record* BeginRow(int position, SOUI::SWindow* pItem, pugi::xml_node xmlTemplate) {
        if (pItem->GetChildrenCount() == 0) {
            pItem->CreateChildren(xmlTemplate);
            BindRow(pItem);
        }
        Record* item = GetItem(position);
        if (item) pItem->SetUserData(static_cast<ULONG_PTR>(position));
        return item;
    }
    // BindRow's part that every row shares: the name cell's tips in the page's tooltip window
    // and the three row buttons.
    void BindCommonCells(SOUI::SWindow* name, SOUI::SWindow* openDir, SOUI::SWindow* remove, SOUI::SWindow* start) {
        if (name && tooltip_ && tooltipMgr_) tooltipMgr_->SetWindowToolTip(name, tooltip_);
        auto subscribe = [this](SOUI::SWindow* button, bool (CPListAdapterT::*handler)(SOUI::EventArgs*)) {
            if (button) button->subscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(handler, this));
        };
        subscribe(openDir, &CPListAdapterT::OnOpenFolder);
        subscribe(remove, &CPListAdapterT::OnRemove);
        subscribe(start, &CPListAdapterT::OnStart);
    }
    // The texts that never change: the file name (its tip the path) and the source size.
    static void FillFixedCells(SOUI::SWindow* name, SOUI::SWindow* size, const Record& item) {
        pressa::mission::SetRowText(name, PathForDisplay(item.fileName));
        pressa::mission::SetRowTip(name, PathForDisplay(item.path));
        pressa::mission::SetRowText(size, item.sizeText);
    }

    // Loader thread: the record of an accepted path, or null with the code and reason of a
    // refusal. The list's lock is not held.
    virtual Record* MakeRecord(const std::wstring& path, int32_t& code, std::wstring& text) = 0;
    // Whether the row's file is queued or running (its removal is refused).
    virtual bool IsBusy(Record* item) = 0;
    // The record's output, read under its lock.
    static std::wstring OutputOf(Record* item) {
        std::lock_guard<std::mutex> guard(item->lock);
        return item->outputPath;
    }

    // The row of the button that raised the event, and its record (null when gone).
    Record* ItemOfEvent(SOUI::EventArgs* e, int* position) {
        SOUI::SItemPanel* row = e ? SOUI::SItemPanel::FromWindow(e->sender) : nullptr;
        if (!row) return nullptr;
        *position = static_cast<int>(row->GetUserData());
        return GetItem(*position);
    }
    // Starting a row again means the user wants to keep it.
    void KeepRow(const Record* item) { pendingRemoval_.erase(item); }

    SOUI::SWindow* dropButton_;
    SOUI::SWindow* settingsPanel_;
    SCtrlHeaderCtrl* header_;
    const Manager* manager_;
    STooltip* tooltip_;
    SMgrTooltip* tooltipMgr_;

private:
    // Frees the row's record unless a worker holds it; true when the row went.
    bool TakeRow(int position);
    void OnListEmptied() {
        if (dropButton_) dropButton_->SetVisible(TRUE, TRUE);
        if (settingsPanel_) settingsPanel_->EnableWindow(FALSE, TRUE);
    }

    std::mutex lock_;  // items_ and paths_
    std::vector<Record*> items_;
    std::set<std::wstring> paths_;
    std::set<const Record*> pendingRemoval_;  // interface thread only
};

template <class Record>
bool CPListAdapterT<Record>::MoveItems(int target, pressa::ui::SelList& sel) {
    std::vector<int> rows(sel.begin(), sel.end());
    std::sort(rows.begin(), rows.end());
    std::lock_guard<std::mutex> guard(lock_);
    int count = static_cast<int>(items_.size());
    std::vector<Record*> moved, rest;
    int insertAt = -1;
    for (int i = 0; i < count; ++i) {
        if (i == target) insertAt = static_cast<int>(rest.size());
        if (std::binary_search(rows.begin(), rows.end(), i)) moved.push_back(items_[static_cast<size_t>(i)]);
        else rest.push_back(items_[static_cast<size_t>(i)]);
    }
    if (insertAt < 0) insertAt = static_cast<int>(rest.size());
    rest.insert(rest.begin() + insertAt, moved.begin(), moved.end());
    items_ = std::move(rest);
    // Each element follows its own row: the j-th moved row, in row order, now stands at
    // insertAt + j, whatever the element's place in the selection.
    std::vector<int> movedRows;
    for (int r : rows)
        if (r >= 0 && r < count && (movedRows.empty() || movedRows.back() != r)) movedRows.push_back(r);
    for (size_t k = 0; k < sel.size(); ++k) {
        auto it = std::lower_bound(movedRows.begin(), movedRows.end(), sel[k]);
        if (it != movedRows.end() && *it == sel[k]) sel.Set(k, insertAt + static_cast<int>(it - movedRows.begin()));
    }
    return true;
}

template <class Record>
bool CPListAdapterT<Record>::AddFile(const std::wstring& path, int32_t& code, std::wstring& text,
                                     const std::function<void(Record*)>& prepare) {
    auto duplicate = [&] {
        code = kDuplicateCode;
        text = kReasonDuplicate;
        return false;
    };
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (paths_.count(path)) return duplicate();
    }
    // The record's test takes its time: the list stays free for the interface meanwhile.
    Record* item = MakeRecord(path, code, text);
    if (!item) return false;
    if (prepare) prepare(item);
    std::lock_guard<std::mutex> guard(lock_);
    if (!paths_.insert(path).second) {
        item->Release();
        return duplicate();
    }
    items_.push_back(item);
    return true;
}

template <class Record>
bool CPListAdapterT<Record>::TakeRow(int position) {
    Record* item = GetItem(position);
    if (!item) return false;
    // A worker that still holds the record reads and writes it until its per-file message
    // has been handled: the row waits for it.
    if (manager_ && manager_->HasMission(item)) {
        pendingRemoval_.insert(item);
        return false;
    }
    pendingRemoval_.erase(item);
    {
        std::lock_guard<std::mutex> guard(lock_);
        paths_.erase(item->path);
        items_.erase(items_.begin() + position);
    }
    item->Release();
    return true;
}

template <class Record>
void CPListAdapterT<Record>::RemoveItem(int position) {
    if (!TakeRow(position)) return;
    NotifyRowsRemoved(position, 1);
    if (getCount() == 0) OnListEmptied();
    UpdateHeaderTitle();
}

template <class Record>
void CPListAdapterT<Record>::ClearAll() {
    for (int row = getCount() - 1; row >= 0; --row) TakeRow(row);
    if (getCount() == 0) {
        OnListEmptied();
        NotifyRowsCleared();
    } else {
        notifyDataSetChanged();
    }
    UpdateHeaderTitle();
}

template <class Record>
void CPListAdapterT<Record>::SweepRemovals() {
    if (pendingRemoval_.empty()) return;
    std::vector<const Record*> pending(pendingRemoval_.begin(), pendingRemoval_.end());
    for (const Record* item : pending) {
        int row = FindRow(item);
        if (row < 0) pendingRemoval_.erase(item);
        else RemoveItem(row);
    }
}

template <class Record>
void CPListAdapterT<Record>::ReleaseAll() {
    std::vector<Record*> items;
    {
        std::lock_guard<std::mutex> guard(lock_);
        items.swap(items_);
        paths_.clear();
    }
    pendingRemoval_.clear();
    for (Record* item : items) item->Release();
}

template <class Record>
bool CPListAdapterT<Record>::OnOpenFolder(SOUI::EventArgs* e) {
    int position = -1;
    Record* item = ItemOfEvent(e, &position);
    if (!item) return true;
    std::wstring output = OutputOf(item);
    if (pressa::mission::PathExists(output))
        pressa::mission::ShowFileInFolder(CDlgModalStack::GetInstance().GetTopWindow(), output);
    else ShowTipLine(L"文件不存在；文件可能被删除/重命名\n或被移动到其他路径", false);
    return true;
}

template <class Record>
bool CPListAdapterT<Record>::OnRemove(SOUI::EventArgs* e) {
    int position = -1;
    Record* item = ItemOfEvent(e, &position);
    if (!item) return true;
    if (IsBusy(item)) {
        pressa::ui::ShowBusyTip();
        return true;
    }
    if (!AskConfirm(pressa::mission::Tr(L"是否从列表中移除该文件？"))) return true;
    // The question ran a loop of its own: find the row again.
    int row = FindRow(item);
    if (row >= 0) RemoveItem(row);
    return true;
}
