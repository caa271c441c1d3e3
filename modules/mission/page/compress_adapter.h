#pragma once
// CPCompressAdapter: the file list of the GIF and video pages. It owns the rows' records
// (CPInfoItem), refuses duplicates and files the probe refuses when files are added, draws
// each row from its record (texts, status, progress, row buttons) and handles the row
// buttons: start, cancel or run again, the per-video settings (video rows), show the output
// in the file manager, and remove the file.
//
// Files are added on the page's loader thread while the interface thread draws the list: the
// row list and the path set are guarded by the adapter's lock. Rows leave only on the
// interface thread. A row whose record a mission worker still holds (its run is ending, or a
// stop has not reached it yet) is not freed: its removal waits until the manager lets the
// record go (SweepRemovals).
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "modules/mission/mission_manager.h"
#include "ui/mc_adapter_base.h"

class SCtrlHeaderCtrl;
class SMgrTooltip;
class STooltip;

class CPCompressAdapter : public SMcAdapterBaseEx {
public:
    // The row template the list view has (it decides which cells a row shows).
    enum class Kind : int { Video = 0, Gif = 1 };

    // Reasons AddFile gives for a file it refuses, and the code of a duplicate.
    static constexpr int32_t kDuplicateCode = -9;
    static constexpr const wchar_t* kReasonDuplicate = L"已存在重复文件";
    static constexpr const wchar_t* kReasonUnsupported = L"不支持该文件格式";

    // None of the pointers is owned; the tooltip window and its manager may be null.
    CPCompressAdapter(SOUI::SWindow* dropButton, SOUI::SWindow* settingsPanel, SCtrlHeaderCtrl* header,
                      CPIControler* controller, const CPMissionManager* manager, STooltip* tooltip,
                      SMgrTooltip* tooltipMgr, Kind kind);
    // Frees its containers only: the page releases the records (ReleaseAll) once no mission
    // can touch them.
    ~CPCompressAdapter() override;

    int getCount() override;
    void getView(int position, SOUI::SWindow* pItem, pugi::xml_node xmlTemplate) override;
    SOUI::SStringW GetColumnName(int iCol) const override;
    bool MoveItems(int target, pressa::ui::SelList& sel) override;

    // Loader thread: probes the file and appends its row; false with a code and a reason for
    // a duplicate (-9, "已存在重复文件") or a file the probe refuses (its code, "不支持该文件格
    // 式"). `prepare` fills the new record before the row appears (the video page's settings).
    // Tells the list nothing.
    bool AddFile(const std::wstring& path, int32_t& code, std::wstring& text,
                 const std::function<void(CPInfoItem*)>& prepare = {});
    // Removes a row that is not busy; a position outside the list does nothing.
    void RemoveItem(int position);
    // Removes every row (those a worker still holds wait, as in RemoveItem).
    void ClearAll();
    // Rows whose removal waited go once the manager has let their records go.
    void SweepRemovals();
    // Frees every record; the list is empty afterwards. Only when no mission can run.
    void ReleaseAll();

    // Interface thread: the records in row order (valid until a row is removed).
    std::vector<CPInfoItem*> GetItems();
    CPInfoItem* GetItem(int position);
    // The last row, or null.
    CPInfoItem* LastItem();
    int FindRow(const CPInfoItem* item);
    bool IsRemovalPending(const CPInfoItem* item);
    Kind GetKind() const { return m_kind; }

    // The header's first column shows the row count.
    void UpdateHeaderTitle();
    // The video rows' settings button opens this (the per-video settings dialog); true when
    // the file is to be started with its new settings.
    void SetSettingOpener(std::function<bool(CPInfoItem*)> opener) { m_settingOpener = std::move(opener); }

    // Row buttons.
    bool OnStart(SOUI::EventArgs* e);
    bool OnSettingButton(SOUI::EventArgs* e);
    bool OnOpenFolder(SOUI::EventArgs* e);
    bool OnRemove(SOUI::EventArgs* e);

private:
    // The row of the button that raised the event, and its record (null when gone).
    CPInfoItem* ItemOfEvent(SOUI::EventArgs* e, int* position);
    // Frees the row's record unless a worker holds it; true when the row went.
    bool TakeRow(int position);
    void OnListEmptied();
    void BindRow(SOUI::SWindow* row);

    SOUI::SWindow* m_dropButton;
    SOUI::SWindow* m_settingsPanel;
    SCtrlHeaderCtrl* m_header;
    CPIControler* m_controller;
    const CPMissionManager* m_manager;
    STooltip* m_tooltip;
    SMgrTooltip* m_tooltipMgr;
    Kind m_kind;
    std::function<bool(CPInfoItem*)> m_settingOpener;

    std::mutex m_lock;  // m_items and m_paths
    std::vector<CPInfoItem*> m_items;
    std::set<std::wstring> m_paths;
    std::set<const CPInfoItem*> m_pendingRemoval;  // interface thread only
};
