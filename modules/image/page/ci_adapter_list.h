#pragma once
// The image page's list adapter: one row per picture of the image list, drawn from the row
// template of "lv_image": name, source size, output size, pixel size, a status line with
// icon, text and progress bar, and the start, open-folder and remove buttons, whose clicks go
// to the page. Every row view reads a fresh copy of its record.

#include "modules/image/file_list.h"
#include "modules/image/page/img_list_item_click_listener.h"
#include "platform/kit/tool_tip.h"
#include "ui/file_list_adapter.h"

class SMgrTooltip;

class CiAdapterList : public pressa::ui::CFileListAdapterT<CiFileList> {
public:
    CiAdapterList() = default;

    void getView(int position, SOUI::SWindow* pItem, pugi::xml_node xmlTemplate) override;

    // Set by the page before the adapter is attached; none of them is owned.
    IImgListItemClickListener* listener = nullptr;
    SOUI::IToolTip* rowTooltip = nullptr;
    SMgrTooltip* tooltipManager = nullptr;

    // The click handlers of the row buttons.
    bool OnStartClick(int row);
    bool OnOpenDirClick(int row);
    bool OnRemoveClick(int row);

private:
    static void FillStatus(SOUI::SWindow* row, const CiFileItem& item);
};
