/*
 * Fills the image page's list rows from the image list and routes their button clicks to the
 * page's listener. getView takes a copy of the row's record, writes the plain cells, and picks the
 * start button's skin from the record's button mode. It then leaves the status column to
 * FillStatus and binds the three buttons to the row position. The click handlers ask the listener
 * first and then redraw the list through notifyDataSetChanged.
 */
#include "modules/image/page/ci_adapter_list.h"

#include "platform/kit/controls.h"
#include "services/text.h"
#include "ui/row_cells.h"
#include "ui/tooltip.h"

using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// These helpers skip a null window, so a child that the row template lacks is simply passed over.
void SetAttr(SWindow* w, const wchar_t* name, const SStringW& value, BOOL loading = TRUE) {
    if (w) w->SetAttribute(SStringW(name), value, loading);
}

void SetShown(SWindow* w, bool shown) {
    if (w) w->SetVisible(shown ? TRUE : FALSE, FALSE);
}

void SetEnabled(SWindow* w, bool enabled) {
    if (w) w->EnableWindow(enabled ? TRUE : FALSE, TRUE);
}

// Reads the shared progress counter at drawing time: a value of 42 gives "42 %".
SStringW Percent(const CiFileItem& item) { return FormatWString(L"%d %%", static_cast<int>(item.progress->load())); }

}  // namespace

void CiAdapterList::getView(int position, SWindow* pItem, pugi::xml_node xmlTemplate) {
    const CiFileItem item = BeginRow(position, pItem, xmlTemplate);

    pressa::ui::ShowRowName(pItem->FindChildByName(L"imgname"), rowTooltip, tooltipManager, item.displayName,
                            item.sourcePath);
    ShowReadCell(pItem->FindChildByName(L"imgsize"), item.sizeText);
    // An output size of 0 shows " --"; a cancelled or failed result sets the size to 0.
    if (SWindow* w = pItem->FindChildByName(L"zipsize"))
        w->SetWindowText(item.outputSize == 0 ? SStringW(L" --") : SStringW(item.outputSizeText));
    ShowReadCell(pItem->FindChildByName(L"imgresolute"), item.dimText);
    if (auto* bar = pItem->FindChildByName2<SOUI::SProgress>(L"imgprogress")) bar->SetValue(item.progress->load());

    if (SWindow* start = pItem->FindChildByName(L"btn_lvstart")) {
        // Only the Start, Cancel and RunAgain modes set a skin and enable the button. Any other
        // mode leaves the button exactly as it was.
        const wchar_t* skin = item.rowButton == RowButtonMode::Start      ? L"list_btn_start"
                              : item.rowButton == RowButtonMode::Cancel   ? L"list_btn_cancel"
                              : item.rowButton == RowButtonMode::RunAgain ? L"list_btn_rerun"
                                                                          : nullptr;
        if (skin) {
            SetAttr(start, L"skin", skin, FALSE);
            start->EnableWindow(TRUE, FALSE);
        }
        // The handler receives the row position, and OnStartClick reads the record again at click
        // time.
        rowButtons_.Bind(start, position, [this](int row) { return OnStartClick(row); });
    }
    FillStatus(pItem, item);
    rowButtons_.Bind(pItem->FindChildByName(L"btn_lvremove"), position, [this](int row) { return OnRemoveClick(row); });
    rowButtons_.Bind(pItem->FindChildByName(L"btn_lvopenfiledir"), position,
                     [this](int row) { return OnOpenDirClick(row); });
}

void CiAdapterList::FillStatus(SWindow* row, const CiFileItem& item) {
    // Only states -2 through 1 are laid out. Any other state leaves the status column as it was.
    if (item.state < -2 || item.state > 1) return;
    SWindow* status = row->FindChildByName(L"winStatus");
    SWindow* icon = row->FindChildByName(L"img_state");
    SWindow* box = row->FindChildByName(L"win_image_state");
    SWindow* text = row->FindChildByName(L"item_txt_status");
    SWindow* barBox = row->FindChildByName(L"win_imgprogress");
    SWindow* bar = row->FindChildByName(L"imgprogress");
    SWindow* open = row->FindChildByName(L"btn_lvopenfiledir");
    SWindow* remove = row->FindChildByName(L"btn_lvremove");

    // State 0 is the failed state. Only it gets the tooltip with error code and text, the hand
    // cursor, the fail icon, and the second bar skin.
    const bool failed = item.state == 0;
    if (status) {
        status->SetToolTipText(
            failed ? SStringW(FormatWString(L"错误代码：%d\r\n错误信息：%ls", item.errorCode, item.errorText.c_str()))
                   : SStringW());
        SetAttr(status, L"cursor", failed ? L"hand" : L"arrow");
    }
    // The icon shows only for states 0 and 1, with the success skin for 1.
    SetShown(icon, item.state >= 0);
    if (item.state >= 0) SetAttr(icon, L"skin", failed ? L"list_icon_fail" : L"list_icon_success");
    // State -2 hides the progress box further down, and its status box takes extend_top 14 instead
    // of 10.
    SetAttr(box, L"extend_top", item.state == -2 ? L"14" : L"10");
    if (text) {
        switch (item.state) {
            case -2:
                SetAttr(text, L"extend_left", L"0");
                text->SetWindowText(L"待处理");
                SetAttr(text, L"class", L"ft-wryh-13--ct-24C0A0");
                break;
            case -1:
                // States -1 and 1 both show the percentage. They differ in text class, left offset
                // and icon.
                text->SetWindowText(Percent(item));
                SetAttr(text, L"class", L"ft-wryh-13--ct-333333");
                SetAttr(text, L"extend_left", L"0");
                break;
            case 0:
                SetAttr(text, L"extend_left", L"4");
                text->SetWindowText(L"失败");
                SetAttr(text, L"class", L"ft-wryh-13--ct-F73838");
                break;
            default:
                text->SetWindowText(Percent(item));
                SetAttr(text, L"extend_left", L"4");
                SetAttr(text, L"class", L"ft-wryh-13--ct-24C0A0");
                break;
        }
    }
    SetShown(barBox, item.state != -2);
    SetAttr(barBox, L"extend_top", item.state == -2 ? L"0" : L"4");
    SetAttr(bar, L"posSkin", failed ? L"list_progress_bar_pos2" : L"list_progress_bar_pos1");
    // Opening the folder is enabled only for state 1. Removing is disabled only at state -1.
    SetEnabled(open, item.state == 1);
    SetEnabled(remove, item.state != -1);
    // The extend attributes set above take effect only after this relayout.
    if (box) box->RequestRelayout();
}

bool CiAdapterList::OnStartClick(int row) {
    if (!fileList || !listener) return false;
    if (IsRow(row)) {
        const CiFileItem item = fileList->GetAt(static_cast<size_t>(row));
        // The mode the listener answers replaces the row's button mode. An out-of-range row is
        // skipped, but the list is still redrawn.
        fileList->SetRowButtonAt(static_cast<size_t>(row), listener->OnItemStart(row, item.sourcePath, item.rowButton));
    }
    notifyDataSetChanged();
    return true;
}

bool CiAdapterList::OnOpenDirClick(int row) {
    if (!listener) return false;
    listener->OnItemOpenDir(row);
    return true;
}

bool CiAdapterList::OnRemoveClick(int row) {
    // Without a list, the click counts as handled and the listener is never asked. The redraw
    // happens only after the listener agrees to the removal.
    if (!fileList) return true;
    if (!listener) return false;
    if (!listener->OnItemRemove(row)) return false;
    notifyDataSetChanged();
    return true;
}
