#pragma once
// What every module page does the same around its list: files dropped on it, the hover look of
// its drop area, and the intake of files on the loading dialog's thread. A page answers the
// questions in which pages differ: what it makes of one path, whether its list holds rows,
// whether it takes a drop now.
#include <atomic>
#include <string>
#include <vector>

#include "ui/compress_part.h"
#include "ui/file_intake.h"

class CCompressPage : public ICompressPart, public IFileDropHandler {
public:
    // `progressTimer`: the main-window timer on whose ticks the page shows its total progress.
    CCompressPage(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl, pressa::ui::ModuleId moduleId, UINT_PTR progressTimer);

    pressa::ui::ModuleId GetModuleId() const { return moduleId_; }
    bool IsInitialised() const { return initialised_.load(); }

    // No page acts on commands or copied data: the main window deals with both.
    void OnCommand(UINT, UINT, LPARAM) override {}
    void OnCopyData(WPARAM, LPARAM) override {}

    // A change of the general settings shows the output folder again.
    void OnSettingChanged(bool) override { UpdateOutDirText(); }
    // The progress timer's tick goes to OnProgressTick; every timer stays unhandled, so the host
    // and the other parts see it too.
    void OnTimer(UINT_PTR id) override;

    // On the loading dialog's thread: each path through TakePath (see RunIntake); a file of the
    // page's kinds that the page could not read or make out, and that is gone or may not be read,
    // is refused under that cause.
    void LoadFiles(std::vector<std::wstring> paths) override;

    // The dropped files, and the files below the dropped folders, go to the loader; a drop whose
    // names could not be read says so.
    void OnDrop(const std::vector<std::wstring>* paths) override;
    void OnDragEnter() override;
    void OnDragLeave() override;

protected:
    virtual void UpdateOutDirText() = 0;
    virtual void OnProgressTick() = 0;

    // The page's answer for one path; on the loader thread.
    virtual pressa::ui::IntakeResult TakePath(const std::wstring& path) = 0;
    // Whether the list holds rows; asked on the loader thread too.
    virtual bool HasRows() const = 0;
    // Whether a drop goes to the loader now; a page that refuses one says why itself.
    virtual bool AcceptsDrop() { return true; }

    // The Office pages learn theirs from their document type after construction.
    pressa::ui::ModuleId moduleId_;
    const UINT_PTR progressTimer_;
    // Set once the page's controls are built: only then does the loader announce taken files.
    std::atomic<bool> initialised_{false};
};
