#pragma once
// SDlgLoadingFiles: the loading dialog over the main window while a module page takes a list
// of paths. Its thread runs the page's load; a timer shows how far it got, in the bar and on
// the taskbar entry. The main window closes it when the page reports the end; the user may
// close it earlier, which stops the load at its next path.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/compress_part.h"
#include "ui/dlg_base.h"

namespace pressa::app {
class TitleProgress;
}

class SDlgLoadingFiles : public SDlgBase {
public:
    static constexpr UINT_PTR kProgressTimer = 67;
    static constexpr UINT kProgressPeriodMs = 50;
    static constexpr int kResultStopped = 8;

    // `part` is the target page's loading side; `progress` (may be null) the taskbar entry.
    SDlgLoadingFiles(std::vector<std::wstring> paths, int moduleId, ILoadingFilePart* part,
                     pressa::app::TitleProgress* progress);
    // Stops a loader that still runs.
    ~SDlgLoadingFiles() override;

    // Stops the loader (cancel, then joins its thread), and ends the dialog with 8.
    void Stop();
    // Starts the thread that runs the page's load on its own copy of the paths.
    void StartLoader();

    bool IsRunning() const { return running_; }
    int GetModuleId() const { return moduleId_; }
    int GetTotal() const { return total_; }
    bool HasLoaderThread() const { return loader_ != nullptr; }

    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override;

protected:
    bool ProcessOwnMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

private:
    void OnInitDialog();
    void OnProgressTick();
    void JoinLoader();

    bool running_ = false;
    int shownIndex_ = 0;
    int total_ = 0;
    int moduleId_ = 0;
    ILoadingFilePart* part_;
    pressa::app::TitleProgress* progress_;
    std::unique_ptr<std::thread> loader_;
    std::vector<std::wstring> paths_;
};
