#pragma once
// The output-folder group of a page's option panel: the drop-down cbx_outdir (the chosen
// folder, beside each source, pick another) and the button btn_opendir. The pages keep the
// folder and the output type in their own settings records and lend them to these helpers.
// Interface thread only; the helpers keep no state besides the page's lastOutDirChoice.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/compress_part.h"

namespace pressa::ui {

// Items of cbx_outdir (their data is the same number).
enum class OutDirChoice : int {
    Chosen = 0,        // "软件路径": its text is the output folder
    BesideSource = 1,  // "与源文件目录相同"
    Browse = 2,        // "自定义目录": opens the folder picker
};

// The output-folder fields of a page's settings record: the folder, and whether outputs go
// there (1) or beside each source (0).
struct OutDirFields {
    std::wstring& outdir;
    int32_t& outputType;
};

// The folder outputs go to when `outdir` is chosen, ending in a separator: with the product
// sub-folder while the global "doneCreatDir" is set (one trailing separator of outdir dropped
// first). outdir itself is not changed.
std::wstring ShownOutputFolder(const std::wstring& outdir);

// cbx_outdir gets its three items when it has none, and selects the one of `outputType` (the
// chosen folder for 1, beside the source for 0) without firing its events; the page's last
// choice follows.
void ShowOutDirChoice(ICompressPart& page, int32_t outputType);
// Item 0 of cbx_outdir shows the output folder, shortened in its middle to the box's text
// area (whole before the box has a size; KeepOutDirShortened shortens it then); the selection
// stays. Beside-source disables btn_opendir and empties the box's tip, any other choice enables
// it and the tip shows the whole folder.
void UpdateOutDirText(ICompressPart& page, const std::wstring& outdir);
// The text of item 0 is shortened again whenever cbx_outdir changes size; `outdir` answers the
// folder then. Subscribe once per page.
void KeepOutDirShortened(ICompressPart& page, std::function<std::wstring()> outdir);
// The selection event of cbx_outdir (other senders are ignored): item 0 writes into outdir,
// item 1 beside the source, item 2 posts WM_BROWSE_OUTDIR so that the picker opens after the
// event. The page's last choice (0 or 1) follows.
void OnOutDirSelChange(ICompressPart& page, OutDirFields fields, SOUI::EventArgs* e);
// WM_BROWSE_OUTDIR: the folder picker; a chosen folder becomes outdir (with a trailing
// separator) and item 0 is selected, a cancelled pick selects the last choice again. True when
// a folder was chosen.
bool OnBrowseOutDir(ICompressPart& page, OutDirFields fields);
// btn_opendir: the shown output folder, made with its parents when missing, opened in the file
// manager.
void OpenOutputFolder(HWND owner, const std::wstring& outdir);
void OnOpenOutDir(ICompressPart& page, const std::wstring& outdir);

}  // namespace pressa::ui
