#pragma once
// CPCompressAdapter: the file list of the GIF and video pages. It owns the rows' records
// (CPInfoItem), refuses duplicates and files the probe refuses when files are added, draws
// each row from its record (texts, status, progress, row buttons) and handles the row
// buttons: start, cancel or run again, the per-video settings (video rows), show the output
// in the file manager, and remove the file.
//
// The list itself (adding, removing, the lock and the rows whose removal waits for their
// worker) is CPListAdapterT's.
#include <cstdint>
#include <functional>
#include <string>

#include "modules/mission/info_item.h"
#include "modules/mission/mission.h"
#include "modules/mission/page/list_adapter.h"

class SCtrlHeaderCtrl;
class SMgrTooltip;
class STooltip;

class CPCompressAdapter : public CPListAdapterT<CPInfoItem> {
public:
    // The row template the list view has (it decides which cells a row shows).
    enum class Kind : int { Video = 0, Gif = 1 };

    // None of the pointers is owned; the tooltip window and its manager may be null.
    CPCompressAdapter(SOUI::SWindow* dropButton, SOUI::SWindow* settingsPanel, SCtrlHeaderCtrl* header,
                      CPIControler* controller, const CPMissionManager* manager, STooltip* tooltip,
                      SMgrTooltip* tooltipMgr, Kind kind);
    ~CPCompressAdapter() override;

    void getView(int position, SOUI::SWindow* pItem, pugi::xml_node xmlTemplate) override;

    Kind GetKind() const { return kind_; }

    // The video rows' settings button opens this (the per-video settings dialog); true when
    // the file is to be started with its new settings.
    void SetSettingOpener(std::function<bool(CPInfoItem*)> opener) { settingOpener_ = std::move(opener); }

    // Row buttons of this record.
    void StartRow(CPInfoItem* item) override;
    bool OnSettingButton(SOUI::EventArgs* e);

protected:
    // Probes the file: a file the probe refuses gives its code and "不支持该文件格式".
    CPInfoItem* MakeRecord(const std::wstring& path, int32_t& code, std::wstring& text) override;
    bool IsBusy(CPInfoItem* item) override;
    void BindRow(SOUI::SWindow* row) override;

private:
    CPIControler* controller_;
    Kind kind_;
    std::function<bool(CPInfoItem*)> settingOpener_;
};
