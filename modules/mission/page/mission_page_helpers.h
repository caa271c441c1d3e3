#pragma once
// What the module pages that run their files as missions (GIF, video, Word, Excel, PowerPoint,
// PDF) share: the pickers that add files and folders, the title of the list header, the
// output-folder group of the option panel (cbx_outdir and btn_opendir), the drag highlight
// of the drop button, the page activation that starts the one-second progress timer, and the
// message boxes every page shows. Interface thread only; the helpers keep no state.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/event.h"
#include "services/video_file_types.h"
#include "ui/compress_part.h"

class SCtrlHeaderCtrl;

namespace pressa::mission {

// The main-window timer of the pages' total progress, and its period.
inline constexpr UINT_PTR kProgressTimerId = 38;
inline constexpr UINT kProgressTimerMs = 1000;

// What a picker answers when the user chose nothing.
inline constexpr HRESULT kPickCancelled = static_cast<HRESULT>(0x800704C7u);

// Items of cbx_outdir (their data is the same number).
enum class OutDirChoice : int {
    Chosen = 0,        // "软件路径": its text is the output folder
    BesideSource = 1,  // "与源文件目录相同"
    Browse = 2,        // "自定义目录": opens the folder picker
};

// The output-folder fields of a page's settings record: the folder, and whether outputs go
// there (1) or beside each source (0).
struct OutDirSettings {
    std::wstring& outdir;
    int32_t& outputType;
};

// The folder outputs go to when `outdir` is chosen: with the product sub-folder while the
// global "doneCreatDir" is set (one trailing separator of outdir dropped first). outdir itself
// is not changed.
std::wstring ShownOutputFolder(const std::wstring& outdir);

// The main window's handle, owner of the page's pickers and target of its posts.
HWND MainWindowOf(const ICompressPart& page);

}  // namespace pressa::mission

// Several folders, file-system paths only, appended to `paths` in the chooser's order.
HRESULT PickFolder(HWND owner, std::vector<std::wstring>& paths);
// Several existing files of the given types ("All File Suport(*.*)" when none are given).
HRESULT PickFiles(HWND owner, const pressa::services::FileTypeFilter* types, int count,
                  std::vector<std::wstring>& paths);

// Item 0 of cbx_outdir shows the output folder (shortened in its middle to the box's width),
// the selection stays; beside-source disables btn_opendir and empties the box's tip, any other
// choice enables it and the tip shows the whole folder.
void UpdateOutDirText(ICompressPart& page, const std::wstring& outdir);
// The selection event of cbx_outdir (other senders are ignored): item 0 writes into outdir,
// item 1 beside the source, item 2 posts WM_BROWSE_OUTDIR so that the picker opens after the
// event. The page's last choice (0 or 1) follows.
void OnOutDirSelChange(ICompressPart& page, pressa::mission::OutDirSettings settings, SOUI::EventArgs* e);
// WM_BROWSE_OUTDIR: the folder picker; a chosen folder becomes outdir and item 0 is selected,
// a cancelled pick selects the last choice again.
void OnBrowseOutDir(ICompressPart& page, pressa::mission::OutDirSettings settings);
// btn_opendir: the output folder, made when missing, opened in the file manager.
void OnOpenOutDir(ICompressPart& page, const std::wstring& outdir);
// While btnDropfile shows, files dragged over the page highlight it.
void OnDragEnter(ICompressPart& page);
void OnDragLeave(ICompressPart& page);
// The page was made current: its progress timer starts. Always true.
bool OnActivate(ICompressPart& page);
void StopProgressTimer(ICompressPart& page);

// The box of a refused action while the page is busy ("正在执行转换操作中！" and "请在转换完成后再
// 执行此操作。", title "提示", one button "确认").
void ShowBusyTip();
// A box with one line, title "提示" and one button "确认"; `translate` passes the line through
// the translator.
void ShowTipLine(const std::wstring& line, bool translate = true);
// A question (already translated) with "确认" and "取消", title "提示"; true for "确认".
bool AskConfirm(const std::wstring& text, bool centred = false);
