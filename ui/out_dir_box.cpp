/*
 * Drives the output-folder drop-down and its open button on a page's option panel.
 * ShowOutDirChoice fills the box and selects an item. UpdateOutDirText rewrites item 0 with the
 * shortened output folder and sets the button and tip from the selection. The selection and browse
 * handlers write the page's borrowed outdir and outputType through OutDirFields, then refresh the
 * text. Every selection these helpers make goes through SelectQuietly with the box's events muted,
 * so it does not re-enter OnOutDirSelChange. The page's lastOutDirChoice is the only state kept,
 * and it lets a cancelled pick return to the earlier item.
 */
#include "ui/out_dir_box.h"

#include "services/app_messages.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"
#include "ui/combobox_ex.h"
#include "ui/file_sel.h"
#include "ui/share_custom.h"
#include "ui/window_helpers.h"

using pressa::services::kProductDisplayName;
using pressa::services::TranslateText;
using SOUI::SWindow;

namespace pressa::ui {

namespace {

SComboBoxEx* OutDirCombo(ICompressPart& page) {
    SWindow* w = page.FindChildByName(L"cbx_outdir");
    // Null both when no child has that name and when the child is not an SComboBoxEx, so every
    // helper returns early on a layout without the box.
    return w && w->IsClass(SComboBoxEx::GetClassName()) ? static_cast<SComboBoxEx*>(w) : nullptr;
}

void EnableOpenDir(ICompressPart& page, bool enable) {
    if (SWindow* open = page.FindChildByName(L"btn_opendir")) open->EnableWindow(enable ? TRUE : FALSE, TRUE);
}

// The helpers set the selection themselves: the box's own selection events stay silent.
void SelectQuietly(SComboBoxEx* combo, int item) {
    SOUI::SEventSet* events = combo->GetEventSet();
    // The earlier muted state is restored rather than cleared, so a box that was already muted
    // stays muted.
    const bool muted = events->isMuted();
    events->setMutedState(true);
    combo->SetCurSel(item);
    events->setMutedState(muted);
}

void Remember(ICompressPart& page, OutDirChoice choice) { page.lastOutDirChoice = static_cast<int>(choice); }

}  // namespace

std::wstring ShownOutputFolder(const std::wstring& outdir) {
    std::wstring folder = outdir;
    const bool endsInSeparator = !folder.empty() && (folder.back() == L'/' || folder.back() == L'\\');
    // Without doneCreatDir a separator is only added when missing: "D:/out" gives "D:/out/", and
    // "D:/out/" stays as it is.
    if (!GlobalSetting::Instance().doneCreatDir.load()) return endsInSeparator ? folder : folder + L"/";
    // One trailing separator is dropped before the product folder is appended, so "D:/out/" and
    // "D:/out" both give "D:/out/" + kProductDisplayName + "/".
    if (endsInSeparator) folder.pop_back();
    return folder + L"/" + kProductDisplayName + L"/";
}

void ShowOutDirChoice(ICompressPart& page, int32_t outputType) {
    SComboBoxEx* combo = OutDirCombo(page);
    if (!combo) return;
    // Items are inserted only into an empty box, so a second call for the same page does not
    // duplicate them; each item's data equals its index and its OutDirChoice value.
    if (combo->GetCount() == 0 && combo->GetListBox()) {
        const wchar_t* const items[] = {L"软件路径", L"与源文件目录相同", L"自定义目录"};
        for (int i = 0; i < 3; ++i) combo->GetListBox()->InsertString(-1, TranslateText(L"text", items[i]), i, i);
    }
    // Any nonzero outputType counts as the chosen folder.
    Remember(page, outputType != 0 ? OutDirChoice::Chosen : OutDirChoice::BesideSource);
    SelectQuietly(combo, page.lastOutDirChoice);
}

void UpdateOutDirText(ICompressPart& page, const std::wstring& outdir) {
    SComboBoxEx* combo = OutDirCombo(page);
    if (!combo) return;
    // The selection is read first and set again after item 0 is deleted and reinserted, so the box
    // keeps showing the same choice.
    const int sel = combo->GetCurSel();
    const std::wstring folder = ShownOutputFolder(outdir);
    // A zero or negative width means the box has no size yet; the whole folder is shown then, and
    // the size subscription shortens it later.
    const int room = combo->GetTextRect().Width();
    const SOUI::SStringW shown = room > 0 ? EllipsizeWindowText(folder, combo, room) : SOUI::SStringW(folder);
    if (SListBoxEx* list = combo->GetListBox()) {
        // Item 0 is replaced in place; in an empty list the folder text is simply inserted as the
        // first item.
        if (list->GetCount() > 0) list->DeleteString(0);
        list->InsertString(0, shown, 0, 0);
    }
    SelectQuietly(combo, sel);
    // Only item 1 disables the button; item 0, item 2 or no selection (-1) enable it and show the
    // whole folder as the tip.
    const bool besideSource = sel == static_cast<int>(OutDirChoice::BesideSource);
    EnableOpenDir(page, !besideSource);
    combo->SetAttribute(L"tip", besideSource ? L"" : folder.c_str());
    combo->Invalidate();
}

void KeepOutDirShortened(ICompressPart& page, std::function<std::wstring()> outdir) {
    SComboBoxEx* combo = OutDirCombo(page);
    if (!combo) return;
    // The handler keeps a reference to the page, so the page must outlive the combo box's
    // subscription.
    combo->subscribeEvent(SOUI::EVT_SWND_SIZE, [&page, outdir = std::move(outdir)](SOUI::EventArgs*) {
        UpdateOutDirText(page, outdir());
        return false;
    });
}

void OnOutDirSelChange(ICompressPart& page, OutDirFields fields, SOUI::EventArgs* e) {
    SComboBoxEx* combo = OutDirCombo(page);
    // Events from other senders are ignored, and so is every event when the page has no combo box,
    // since a null combo never equals a non-null sender.
    if (!e || !e->sender || e->sender != combo) return;
    // A selection outside 0..2, such as -1, matches no case and only refreshes the text.
    switch (static_cast<OutDirChoice>(combo->GetCurSel())) {
        case OutDirChoice::Chosen:
            fields.outputType = 1;
            Remember(page, OutDirChoice::Chosen);
            break;
        case OutDirChoice::BesideSource:
            fields.outputType = 0;
            Remember(page, OutDirChoice::BesideSource);
            break;
        // Browse does not touch lastOutDirChoice, which keeps 0 or 1 so that a cancelled pick can
        // select it again.
        case OutDirChoice::Browse:
            // The picker opens once the combo box has finished with its event.
            ::PostMessage(MainWindowOf(page), WM_BROWSE_OUTDIR, 0, 0);
            break;
    }
    // Until OnBrowseOutDir reselects, item 2 stays selected, so the button is enabled meanwhile.
    UpdateOutDirText(page, fields.outdir);
}

bool OnBrowseOutDir(ICompressPart& page, OutDirFields fields) {
    CDlgFileSel picker;
    picker.options = FOS_NOCHANGEDIR | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST;
    picker.displayNameForm = SIGDN_FILESYSPATH;
    picker.initialFolder = fields.outdir;
    picker.DoModal(MainWindowOf(page));
    // A pick counts only when the first result is a non-empty path; any further results are
    // ignored.
    const bool chosen = !picker.results.empty() && !picker.results.front().empty();
    if (chosen) {
        fields.outdir = MakeUniqueFolder(picker.results.front());
        fields.outputType = 1;
        Remember(page, OutDirChoice::Chosen);
    }
    // Runs on both outcomes: after a pick it selects item 0, and after a cancel it moves from item
    // 2 back to the remembered 0 or 1.
    if (SComboBoxEx* combo = OutDirCombo(page)) SelectQuietly(combo, page.lastOutDirChoice);
    UpdateOutDirText(page, fields.outdir);
    return chosen;
}

void OpenOutputFolder(HWND owner, const std::wstring& outdir) {
    std::wstring folder = ShownOutputFolder(outdir);
    // Drops the trailing separator that ShownOutputFolder always adds, so "D:/out/" becomes
    // "D:/out" before its parent folder is created.
    folder.pop_back();
    CreateFolderPath(GetFolderOfPath(folder));
    OpenInExplorer(owner, MakeUniqueFolder(folder));
}

void OnOpenOutDir(ICompressPart& page, const std::wstring& outdir) { OpenOutputFolder(MainWindowOf(page), outdir); }

}  // namespace pressa::ui
