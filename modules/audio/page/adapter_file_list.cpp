/*
 * Fills each row of the audio list view from a copy of the file list's item and turns the row
 * buttons' clicks into listener calls. getView takes the item from BeginRow and writes the name,
 * size, duration and result cells. It then picks the start button's skin from the button state,
 * sets the bar, lets ApplyState lay out the status area, and binds the three buttons to the row's
 * position. The key-based setters change one file in fileList and call notifyDataSetChanged when
 * shown fields changed; the output-path setter never does. The start click stores the listener's
 * returned button state back into the row.
 */
#include "modules/audio/page/adapter_file_list.h"

#include <algorithm>

#include "platform/kit/controls.h"
#include "services/text.h"
#include "ui/row_cells.h"
#include "ui/tooltip.h"

using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// Every visible text goes through TranslateText under the "text" group.
SStringW Tr(const wchar_t* text) { return pressa::services::TranslateText(L"text", text); }

void SetAttr(SWindow* w, const wchar_t* name, const wchar_t* value) {
    // These helpers ignore a null window, which FindChildByName gives when the template has no
    // such child.
    if (w) w->SetAttribute(SStringW(name), SStringW(value), FALSE);
}

void SetShown(SWindow* w, bool shown) {
    if (w) w->SetVisible(shown ? TRUE : FALSE, TRUE);
}

void SetEnabled(SWindow* w, bool enabled) {
    if (w) w->EnableWindow(enabled ? TRUE : FALSE, TRUE);
}

int PercentOf(double progress) { return static_cast<int>(std::clamp(progress, 0.0, 1.0) * 100.0); }

// The failure tip: the translated template, then its "%d" and "%s" filled in.
SStringW FailureTip(int32_t code, const std::wstring& text) {
    std::wstring tip = Tr(L"错误代码：%d\r\n错误信息：%s");
    // Placeholders are replaced by search, not by printf. A translation that reorders or drops a
    // placeholder still works, and a "%" in the error text is inserted literally. For example code
    // 7 and text "x" put "7" and "x" in place.
    if (size_t at = tip.find(L"%d"); at != std::wstring::npos) tip.replace(at, 2, std::to_wstring(code));
    if (size_t at = tip.find(L"%s"); at != std::wstring::npos) tip.replace(at, 2, text);
    return tip;
}

}  // namespace

void CAdapterFileList::getView(int position, SWindow* pItem, pugi::xml_node xmlTemplate) {
    // Every cell below reads from this copy of the item, not from the list.
    const CaAudioItem item = BeginRow(position, pItem, xmlTemplate);

    pressa::ui::ShowRowName(pItem->FindChildByName(L"txt_item_fileName"), tooltip, tooltipManager, item.name,
                            item.path);
    ShowReadCell(pItem->FindChildByName(L"txt_item_size"), item.sizeText);
    ShowReadCell(pItem->FindChildByName(L"txt_item_duration"), item.durationText);
    pressa::ui::SetTextAndTip(pItem->FindChildByName(L"txt_item_result"), item.resultText);

    SWindow* start = pItem->FindChildByName(L"btn_pause");
    if (start) {
        const wchar_t* skin = item.buttonState == kButtonStart    ? L"list_btn_start"
                              : item.buttonState == kButtonCancel ? L"list_btn_cancel"
                              : item.buttonState == kButtonRerun  ? L"list_btn_rerun"
                                                                  : nullptr;
        // An unknown button state leaves the skin and the enabled state as they were.
        if (skin) {
            SetAttr(start, L"skin", skin);
            start->EnableWindow(TRUE, FALSE);
        }
    }
    if (auto* bar = pItem->FindChildByName2<SOUI::SProgress>(L"transformProgress"))
        bar->SetValue(PercentOf(item.progress));

    ApplyState(pItem, item);

    // The buttons are bound again on every fill, so each button reports the position this row
    // window was last given.
    rowButtons_.Bind(start, position, [this](int row) { return OnStartClick(row); });
    rowButtons_.Bind(pItem->FindChildByName(L"btn_lvopenfiledir"), position,
                     [this](int row) { return OnOpenDirClick(row); });
    rowButtons_.Bind(pItem->FindChildByName(L"btn_remove"), position, [this](int row) { return OnRemoveClick(row); });
}

void CAdapterFileList::ApplyState(SWindow* row, const CaAudioItem& item) {
    const bool pending = item.state == pressa::audio::kItemPending;
    const bool running = item.state == pressa::audio::kItemInProgress;
    const bool done = item.state == pressa::audio::kItemCompressed;
    const bool failed = item.state == pressa::audio::kItemFailed;
    SWindow* text = row->FindChildByName(L"item_txt_status");
    // Any other state only resets the status text's left offset, and the icon, bar and buttons
    // stay as they were.
    if (!pending && !running && !done && !failed) {
        SetAttr(text, L"extend_left", L"0");
        return;
    }
    SWindow* status = row->FindChildByName(L"winStatus");
    SWindow* icon = row->FindChildByName(L"img_state");
    SWindow* box = row->FindChildByName(L"win_audio_state");
    SWindow* barBox = row->FindChildByName(L"win_transformProgress");
    SWindow* bar = row->FindChildByName(L"transformProgress");

    if (status) {
        // Only failed rows get a tip and a hand cursor. The other states clear the tip, so a row
        // that failed earlier loses it.
        status->SetToolTipText(failed ? FailureTip(item.errorCode, item.errorText) : SStringW());
        SetAttr(status, L"cursor", failed ? L"hand" : L"arrow");
    }
    SetShown(icon, failed || done);
    if (failed || done) SetAttr(icon, L"skin", failed ? L"list_icon_fail" : L"list_icon_success");
    // Pending rows take top offset 14 and hide the bar box with offset 0. The other states take 10
    // and show the bar 4 below.
    SetAttr(box, L"extend_top", pending ? L"14" : L"10");
    if (text) {
        const SStringW percent = FormatWString(L"%d %%", PercentOf(item.progress));
        // Pending and failed rows show a translated word, while running and compressed rows show
        // the percentage; for example 0.73 shows "73 %", since "%%" is a literal percent. Failed
        // and running rows each get their own colour class, and pending and compressed rows share
        // a third.
        text->SetWindowText(pending ? Tr(L"待处理") : failed ? Tr(L"失败") : percent);
        SetAttr(text, L"class",
                failed    ? L"ft-wryh-13--ct-F73838"
                : running ? L"ft-wryh-13--ct-333333"
                          : L"ft-wryh-13--ct-24C0A0");
        SetAttr(text, L"extend_left", failed || done ? L"4" : L"0");
    }
    SetShown(barBox, !pending);
    SetAttr(barBox, L"extend_top", pending ? L"0" : L"4");
    SetAttr(bar, L"posSkin", failed ? L"list_progress_bar_pos2" : L"list_progress_bar_pos1");
    // The open-folder button needs a compressed file, and removal is blocked while the row runs.
    // The relayout at the end applies the changed offsets.
    SetEnabled(row->FindChildByName(L"btn_lvopenfiledir"), done);
    SetEnabled(row->FindChildByName(L"btn_remove"), !running);
    if (box) box->RequestRelayout();
}

bool CAdapterFileList::SetItemState(const std::wstring& key, int32_t state) {
    if (!fileList || fileList->IndexOf(key) < 0) return false;
    // SetState's return is compared with the new state, so setting the same state again does not
    // redraw. A missing list or an unlisted key gives false.
    if (fileList->SetState(key, state) != state) notifyDataSetChanged();
    return true;
}

void CAdapterFileList::SetItemResult(const std::wstring& key, const SStringW& text) {
    if (!fileList || fileList->IndexOf(key) < 0) return;
    const SStringW previous = fileList->SetResultText(key, text);
    // The rows redraw only when the previous text was non-empty and different.
    if (!previous.empty() && previous != text) notifyDataSetChanged();
}

void CAdapterFileList::SetItemOutputPath(const std::wstring& key, const std::wstring& path) {
    // Stores the path without a redraw, since no cell filled by getView shows it.
    if (fileList) fileList->SetOutputPath(key, path);
}

void CAdapterFileList::SetItemError(const std::wstring& key, int32_t code, const std::wstring& text) {
    if (fileList && fileList->SetError(key, code, text)) notifyDataSetChanged();
}

bool CAdapterFileList::OnStartClick(int row) {
    if (!fileList || !listener) return false;
    if (IsRow(row)) {
        const CaAudioItem item = fileList->GetAt(static_cast<size_t>(row));
        // The listener gets the current button state and returns the next one, which is written
        // back before the redraw. An invalid row skips the listener but still redraws and answers
        // true.
        fileList->SetButtonStateAt(static_cast<size_t>(row), listener->OnItemStart(row, item.path, item.buttonState));
    }
    notifyDataSetChanged();
    return true;
}

bool CAdapterFileList::OnOpenDirClick(int row) {
    if (listener) listener->OnItemOpenDir(row);
    return true;
}

bool CAdapterFileList::OnRemoveClick(int row) {
    if (!fileList) return true;
    // A missing list counts as handled. A missing listener or a refused removal answers false with
    // no redraw.
    if (!listener || !listener->OnItemRemove(row)) return false;
    notifyDataSetChanged();
    return true;
}
