#pragma once
// The image page's list adapter: one row per picture of the image list, drawn from the row
// template of "lv_image": name, source size, output size, pixel size, a status line with
// icon, text and progress bar, and the start, open-folder and remove buttons, whose clicks go
// to the page. Every row view reads a fresh copy of its record.
#include <map>
#include <set>

#include "modules/image/file_list.h"
#include "modules/image/page/img_list_item_click_listener.h"
#include "platform/kit/tool_tip.h"
#include "ui/mc_adapter_base.h"

class SMgrTooltip;

class CiAdapterList : public SMcAdapterBaseEx {
public:
    CiAdapterList() = default;

    int getCount() override;
    void getView(int position, SOUI::SWindow* pItem, pugi::xml_node xmlTemplate) override;
    SOUI::SStringW GetColumnName(int iCol) const override;
    bool OnSelAdding(int row) override { return false; }
    // Rows keep their order.
    bool MoveItems(int target, pressa::ui::SelList& sel) override { return false; }

    // Set by the page before the adapter is attached; none of them is owned.
    CiFileList* fileList = nullptr;
    IImgListItemClickListener* listener = nullptr;
    SOUI::IToolTip* rowTooltip = nullptr;
    SMgrTooltip* tooltipManager = nullptr;

    // The click handlers of the row buttons (the row is the button's user data).
    bool OnStartClick(SOUI::EventArgs* e);
    bool OnOpenDirClick(SOUI::EventArgs* e);
    bool OnRemoveClick(SOUI::EventArgs* e);

private:
    enum class RowButton { Start, OpenDir, Remove };
    // Subscribes the button's handler once, however often its row window is drawn again.
    void SubscribeOnce(SOUI::SWindow* button, RowButton kind);
    static void FillStatus(SOUI::SWindow* row, const CiFileItem& item);

    std::map<RowButton, std::set<SOUI::SWND>> subscribed_;
};
