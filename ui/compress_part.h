#pragma once
// What every module page is to the main window: a part handler hosted in a part control
// (ICompressPart), the page's side of file intake run on the loading dialog's thread
// (ILoadingFilePart) and the receiver of dropped files (IFileDropHandler). The main window and
// the page manager talk to a page only through these. The drop target that feeds a drop
// handler is CDropTarget (ui/drop_target.h); files go to the main window with PostLoadFiles.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ui/module_id.h"
#include "ui/part_ctrl.h"

class SCtrlEditEx;

// Reason text -> paths filed under it, in order of arrival; reasons ordered as text.
using ImportFailureMap = std::map<std::wstring, std::vector<std::wstring>>;

namespace pressa::ui {

// What WM_LOAD_FILES carries in wParam: the paths, allocated by the sender and freed by the
// main window in every case (lParam: the module id).
using LoadFilesList = std::vector<std::wstring>;
// Posts WM_LOAD_FILES to the main window; when the message cannot be delivered (window gone,
// loop ending) the list is freed here. Answers whether it was queued.
bool PostLoadFiles(HWND mainWnd, std::vector<std::wstring> paths, ModuleId moduleId);

}  // namespace pressa::ui

class ILoadingFilePart {
public:
    ILoadingFilePart() = default;
    virtual ~ILoadingFilePart() = default;
    ILoadingFilePart(const ILoadingFilePart&) = delete;
    ILoadingFilePart& operator=(const ILoadingFilePart&) = delete;

    // Runs on the loader thread: sets loading, empties the failure map, takes or files each
    // path while cancel is 0 (posting WM_FILE_ADDED (0, 0) per file taken and advancing the
    // current index), then posts WM_IMPORT_FAILURES (&failures, module id, or -1 when the
    // page's list is empty) and clears loading.
    virtual void LoadFiles(std::vector<std::wstring> paths) = 0;
    // Files path under reason.
    void AddPath(const std::wstring& reason, const std::wstring& path);

    // Paths of the running load handled so far; the loading dialog's timer reads it.
    std::atomic<int> currentIndex{0};
    // Written only by the loader thread while it runs; read by the interface thread after
    // WM_IMPORT_FAILURES arrived and the loader thread was joined.
    ImportFailureMap failures;
    // Set to 1 by the loading dialog to stop the load; back to 0 after the thread ended.
    std::atomic<int> cancel{0};
    // 1 while LoadFiles runs.
    std::atomic<int> loading{0};
};

// Receives the files dropped on a window. `point` (screen coordinates) is written before each
// call.
class IFileDropHandler {
public:
    virtual ~IFileDropHandler() = default;
    // The dropped paths; null when the dropped data held no file list.
    virtual void OnDrop(const std::vector<std::wstring>* paths) = 0;
    virtual void OnDragEnter() {}
    virtual void OnDragLeave() {}

    SOUI::CPoint point;
};

class ICompressPart : public ISCtrlPartHandler, public ILoadingFilePart {
public:
    ICompressPart(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl) : ISCtrlPartHandler(hostWnd, partCtrl) {}
    ~ICompressPart() override = default;

    // WM_OUTDIR_CHANGED: show the output folder again, with or without the product sub-folder.
    virtual void OnSettingChanged(bool doneCreatDir) = 0;
    // Made current by a module switch; false makes the main window say "初始化模块失败".
    virtual bool OnActivate(int moduleId, LPARAM arg) = 0;
    // True when idle. Otherwise: stop everything asynchronously, post WM_SHOW_MASK, remember
    // the close request and answer false; when WM_STOP_FINISHED arrives, set readyToClose and
    // post WM_CLOSE (0, 0) to the main window.
    virtual bool CanClose() = 0;
    // True while the page converts or is still stopping: closing the program would end that
    // work, so the user is asked first.
    virtual bool IsBusy() const = 0;
    // True when the page may be left for the module titled `targetTitle`; a page holding files
    // asks whether to empty its list and switch, and refuses while it loads or converts.
    virtual bool ConfirmSwitch(const std::wstring& targetTitle) = 0;
    // WM_FILE_ADDED: drop area or list, and the file count.
    virtual void RefreshListState() = 0;

    // The element of that name below the part control whose class is "edit2"; null when none.
    SCtrlEditEx* FindChild(const SOUI::SStringW& name) const;

    // The selection of the page's output-folder list before its last change.
    int lastOutDirChoice = 0;
    // Set by the page when its stop after a close request has ended.
    std::atomic<bool> readyToClose{false};
};

namespace pressa::ui {

// The main window's handle, owner of the page's pickers and target of its posts.
HWND MainWindowOf(const ICompressPart& page);

}  // namespace pressa::ui
