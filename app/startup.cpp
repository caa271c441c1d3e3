#include "app/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/crash_notices.h"
#include "app/dlg_main.h"
#include "app/handover/channel_later_instance_ops.h"
#include "app/handover/later_instance.h"
#include "app/handover/launch_report.h"
#include "app/program_dialogs.h"
#include "app/program_resources.h"
#include "app/program_ui.h"
#include "online/dump_catch_upload.h"
#include "online/official_site.h"
#include "platform/kit/host.h"
#include "services/crash_loader.h"
#include "services/global_setting.h"
#include "services/online_info.h"
#include "services/output_file.h"
#include "services/single_instance.h"
#include "services/text.h"
#include "ui/dlg_error_result.h"
#include "ui/tip_china.h"
#include "ui/toast_own.h"
#include "ui/wke_webkit.h"

using pressa::crashcatch::IDumpCatchMgr;

using pressa::services::DataFolderError;
using pressa::services::GetOnlineInfoSource;
using pressa::services::GetSingleInstance;
using pressa::services::kProductDisplayName;

namespace pressa::app {

namespace {

constexpr wchar_t kMutexName[] = L"MUTEX_Pressa";
constexpr wchar_t kMainWindowClass[] = L"MainClsLsPicCompressor";
constexpr uint32_t kGuardWaitMs = 3000;
constexpr wchar_t kIncompleteText[] = L"检测到程序不完整，请重新下载安装！";

SOUI::SStringW Tr(const wchar_t* text) { return SOUI::TR(text, L"text"); }

// The tip of an incomplete installation. Without the message box's own layout it can only
// be written out.
void ShowIncompleteInstallationTip(const std::string& resources) {
    SDlgTipChina tip(kProductDisplayName, Tr(kIncompleteText), L"", L"", Tr(L"前往官网"), Tr(L"取消"));
    const INT_PTR answer = tip.DoModal(nullptr);
    if (answer == SDlgTipChina::kResultOk) OpenOfficialSite(nullptr);
    if (answer < 0)
        std::fprintf(stderr, "Pressa: %s (resources %s%s)\n", WStringToUtf8(kIncompleteText).c_str(),
                     resources.empty() ? "not found" : "incomplete in ", resources.c_str());
}

// A later instance's failed hand-over: said on standard error, then in a tip on the display.
void ShowHandOverFailure(const wchar_t* text) {
    std::fprintf(stderr, "Pressa: %s\n", WStringToUtf8(text).c_str());
    std::fflush(stderr);
    SDlgTipChina tip(kProductDisplayName, Tr(kElevationTipOk), L"");
    tip.AddText(Tr(text));
    tip.DoModal(nullptr);
}

void ShowElevationTip() {
    SDlgTipChina tip(kProductDisplayName, Tr(kElevationTipOk), L"");
    tip.AddText(Tr(kElevationTipText));
    tip.DoModal(nullptr);
}

int RunFirstInstance(SOUI::SApplication& app, std::vector<std::wstring> args, ProgramSetup setup,
                     const std::string& resources, CBLLDumpCatchUpload* uploader) {
    if (!CheckInstallation()) {
        ShowIncompleteInstallationTip(resources);
        return 0;
    }
    EnsureDataFolders();
    pressa::services::RemoveOutputLeftovers();  // the lock is held: no run of this data folder is alive

    // The toast lives beside the main window, hidden until a toast shows.
    GetToastOwn()->CreateHidden();
    InstallDialogOpeners();

    MainWindowSetup window;
    window.pages = std::move(setup.pages);
    window.caption = std::move(setup.caption);
    window.bottom = std::move(setup.bottom);
    window.generalSettings = ShowGeneralSettings;
    window.channel = DefaultChannelPlace();
    SDlgMain::Configure(std::move(window));
    SDlgMain* main = SDlgMain::GetInstance(std::move(args));
    int code = 1;
    if (main) {
        // Reports saved by earlier crashes go out on a worker, now that the window is up;
        // each outcome is shown.
        CrashUploadNotice uploadNotice;
        if (uploader) uploader->StartUpload(uploadNotice.Deliver());
        code = app.Run(main->m_hWnd);
    } else {
        std::fprintf(stderr, "Pressa: the main window could not be built from %s\n", resources.c_str());
    }
    GetToastOwn()->DestroyWindow();
    SDlgMain::DeleteInstance();
    SDlgErrorResult::SetFeedbackOpener(nullptr);
    return code;
}

}  // namespace

std::vector<std::wstring> ProgramArguments(int argc, char** argv) {
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) args.push_back(PathFromOs(argv[i]));
    return args;
}

rlim_t RaiseOpenFileLimit(rlim_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    const rlim_t target = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
        limit.rlim_cur = target;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

int RunProgram(std::vector<std::wstring> args, ProgramSetup setup) {
    RaiseOpenFileLimit(8192);
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);

    try {
        // Crash reports: the catcher hands over the records of earlier crashes to the
        // uploader, which keeps them for the upload after start-up.
        // A catcher that does not load is told once the window kit is up.
        DeferredNotices notices;
        CCrashwardenDll crashCatcher(pressa::crashcatch::kCrashCatchLibraryName, notices.Sink());
        std::unique_ptr<CBLLDumpCatchUpload> uploader;
        if (crashCatcher.Load() && crashCatcher.catchInterface) {
            if (IDumpCatchMgr* manager = crashCatcher.catchInterface->GetDumpCatchMgr()) {
                uploader = std::make_unique<CBLLDumpCatchUpload>(
                    pressa::online::CrashUploadInputs::FromSource(GetOnlineInfoSource()));
                manager->RegisterObserver(uploader.get());
            }
        }

        if (!pressa::kit::InitGtkHost()) {
            const int err = errno;
            const char* display = std::getenv("DISPLAY");
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            std::fprintf(stderr,
                         "Pressa: no display to show a window on (neither DISPLAY=%s nor WAYLAND_DISPLAY=%s opens one; "
                         "last error: %s); without a desktop, try it under a virtual one: xvfb-run -a Pressa\n",
                         display ? display : "", wayland ? wayland : "", std::strerror(err));
            return 1;
        }
        ProgramUi ui(SOUI::HostKind::Gtk, ProgramResourceFolder());
        // Web pages are drawn at the screen's scale; measuring it starts no web engine.
        ScreenDpiScale = MeasureScreenDpiScale();
        notices.ShowAll();

        CSingleExe& guard = GetSingleInstance();
        guard.mutexName = kMutexName;
        guard.windowClass = kMainWindowClass;
        SetSingleInstanceTitle(kProductDisplayName);
        guard.waitLimitMs = kGuardWaitMs;

        ChannelLaterInstanceOps laterOps(DefaultChannelPlace(), ShowElevationTip);
        const StartupDecision decision = DecideInstanceStartup(guard, args, laterOps);
        if (!decision.firstInstance) {
            if (const wchar_t* failure = HandOverFailureText(decision.handOver)) ShowHandOverFailure(failure);
            return HandOverExitCode(decision.handOver);
        }
        ReportCommandTakenToLauncher();
        return RunFirstInstance(ui.app(), std::move(args), std::move(setup), ui.resources(), uploader.get());
    } catch (const DataFolderError& error) {
        std::fprintf(stderr, "Pressa: no data folder: %s\n", error.what());
        return 1;
    }
}

}  // namespace pressa::app
