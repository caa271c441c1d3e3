#pragma once
// SDlgMain: the one main window and the hub of the interface. It hosts the caption bar, the
// bottom bar and, through the page manager, the eight module pages; it shows the home page
// with one tile per module, takes the window buttons and the module switches, acts on its own
// application messages and offers the rest to its parts; it runs the file intake with the
// loading dialog, the single-instance server and the shell-keyword dispatch, and keeps the
// mask window.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/compress_part_manager.h"
#include "app/handover/instance_channel.h"
#include "app/handover/pending_command.h"
#include "app/handover/shell_command_target.h"
#include "app/idle_task.h"
#include "app/main_bar_part.h"
#include "app/module_pages.h"
#include "app/title_progress.h"
#include "platform/kit/tab_ctrl.h"
#include "ui/compress_part.h"
#include "ui/dlg_base_wnd.h"

class CDropTarget;
class SDlgLoadingFiles;
class SDlgMoDal;

namespace pressa::app {

class InstanceServer;

// What a main window is built with.
struct MainWindowSetup {
    PageFactoryTable pages;
    // The bars' handlers; an empty factory leaves that bar without one.
    MainBarFactory caption;
    MainBarFactory bottom;
    // The general settings dialog (menu command 14), run modal over the given owner.
    std::function<void(SDlgMain* host, HWND owner)> generalSettings;
    // Where the single-instance server listens; none: no server.
    std::optional<ChannelPlace> channel;
};

}  // namespace pressa::app

class SDlgMain : public SDlgBaseWnd, public IFileDropHandler, public pressa::app::IShellCommandTarget {
public:
    // Menu command of the general settings dialog.
    static constexpr UINT kCmdGeneralSettings = 14;

    explicit SDlgMain(pressa::app::MainWindowSetup setup);
    ~SDlgMain() override;

    // The main window. The first call builds it with the setup given to Configure: creates
    // the native window, sends WM_INITDIALOG, centres it on the work area, keeps the
    // arguments as the pending command when there are two or more and shows the window,
    // minimised when it kept them. Later calls only take two or more arguments as the new
    // pending command. Null when the window could not be built.
    static SDlgMain* GetInstance(std::vector<std::wstring> args = {});
    // The main window when it exists; never builds it.
    static SDlgMain* PeekInstance();
    // The setup of the window the next first call of GetInstance builds.
    static void Configure(pressa::app::MainWindowSetup setup);
    // Deletes the main window (the program does it after its message loop).
    static void DeleteInstance();

    // Makes module `id` (1 to 8) current and shows its page; nothing when it already is.
    void SwitchModule(int id, LPARAM arg);
    // The close procedure: the question (once), then the window closes when no page is busy;
    // a busy page stops first and closes the window itself.
    void OnClose();
    // Some page converts or is still stopping.
    bool AnyPageBusy() const { return pageManager_ && pageManager_->AnyPageBusy(); }
    // Runs the pending command as a shell keyword.
    void ProcessPendingVerb();

    // WM_LOAD_FILES: takes the list (freed in every case). 1 when the request was refused.
    LRESULT OnLoadFiles(pressa::ui::LoadFilesList* list, int moduleId);
    // WM_IMPORT_FAILURES.
    LRESULT OnLoadFinished(const ImportFailureMap* failures, int moduleId);

    // IFileDropHandler: drops on the home tiles.
    void OnDrop(const std::vector<std::wstring>* paths) override;
    void OnDragEnter() override;
    void OnDragLeave() override;

    // IShellCommandTarget: what the keyword dispatch asks of the window.
    void ShowAndActivate() override;
    pressa::ui::ModuleId CurrentModule() const override;
    bool ConfirmLeaveCurrentPage(pressa::ui::ModuleId target) override;
    void LoadFiles(std::vector<std::wstring> paths, pressa::ui::ModuleId target) override;
    void ReportListFailures(const pressa::app::SelectionListContent& content) override;

    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override;

    CCompressPartManager* GetPartManager() const { return pageManager_.get(); }
    SDlgMoDal* GetMask() const { return mask_.get(); }
    int GetMaskCount() const { return maskCount_; }
    SDlgLoadingFiles* GetLoadingDialog() const { return loadingDlg_; }
    pressa::app::PendingCommand& GetPendingCommand() { return pending_; }
    bool IsStarted() const { return pending_.IsStarted(); }
    // The module whose button is checked.
    int GetCheckedModule() const { return currentModule_; }
    pressa::app::TitleProgress& GetTitleProgress() { return titleProgress_; }
    pressa::app::InstanceServer* GetInstanceServer() const { return server_.get(); }
    pressa::app::IMainBarPart* GetCaptionHandler() const { return captionHandler_.get(); }

protected:
    bool ProcessOwnMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

private:
    struct Tile {
        const wchar_t* name;
        const wchar_t* normalImage;
        const wchar_t* hoverImage;
        SOUI::SWindow* tile = nullptr;
        SOUI::SWindow* normal = nullptr;
        SOUI::SWindow* hover = nullptr;
    };

    void OnInitDialog();
    void AttachBar(SCtrlPart* part, pressa::app::IMainBarPart* handler, const wchar_t* src);
    void OnDestroy();
    void OnSize(WPARAM type);
    // The tiles keep their designed width while the window has room for four in a row; a
    // narrower window (a small or scaled screen) narrows them, so that none is cut off.
    void FitHomeTiles();
    void KeepMaskOnWindow(const RECT* rc);
    void OnShowMask();
    void OnHideMask();
    void OnModuleCommand(SOUI::SWindow* sender);
    void OnBackToHome();
    void ShowTileState(Tile& tile, bool hover);
    Tile* FindTile(SOUI::SWindow* w);
    SOUI::SWindow* ModuleButton(int id) const;
    void SetModuleButtonChecked(int id, bool checked);
    SOUI::SWindow* HitTest(SOUI::CPoint screenPoint) const;
    void ShowTip(const wchar_t* title, const wchar_t* text, const wchar_t* ok, const wchar_t* no = L"");
    static void DeleteTemporaryFolders();

    pressa::app::MainWindowSetup setup_;
    bool layoutReady_ = false;
    SOUI::SWND hoveredTile_ = 0;
    SCtrlPart* captionPart_ = nullptr;
    SCtrlPart* bottomPart_ = nullptr;
    std::unique_ptr<pressa::app::IMainBarPart> captionHandler_;
    std::unique_ptr<pressa::app::IMainBarPart> bottomHandler_;
    SOUI::SWindow* btnClose_ = nullptr;
    SOUI::SWindow* btnMin_ = nullptr;
    SOUI::SWindow* btnMax_ = nullptr;
    SOUI::SWindow* btnRestore_ = nullptr;
    SOUI::SWindow* btnBack_ = nullptr;
    std::array<Tile, 8> tiles_;
    int tileWidth_ = 0;                              // the width the tiles were last given, in layout units
    std::array<SOUI::SWindow*, 9> moduleButtons_{};  // by module id; [0] unused
    std::unique_ptr<SDlgMoDal> mask_;
    int maskCount_ = 0;
    bool closeConfirmed_ = false;
    int currentModule_ = 1;
    SOUI::STabCtrl* tabHome_ = nullptr;
    SOUI::STabCtrl* tabModule_ = nullptr;
    std::unique_ptr<CCompressPartManager> pageManager_;
    pressa::app::IdleTask pageBuild_;
    SDlgLoadingFiles* loadingDlg_ = nullptr;
    bool commandLoadPosted_ = false;  // a pending command's files are on their way to a page
    pressa::app::PendingCommand pending_;
    std::unique_ptr<pressa::app::InstanceServer> server_;
    SOUI::SAutoRefPtr<CDropTarget> dropTarget_;
    pressa::app::TitleProgress titleProgress_;
};
