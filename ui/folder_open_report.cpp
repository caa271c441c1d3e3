#include "ui/folder_open_report.h"

#include <filesystem>
#include <thread>

#include "platform/kit/app.h"
#include "platform/kit/message.h"
#include "platform/os/child_process.h"
#include "platform/os/os_file_manager.h"
#include "services/text.h"
#include "ui/tip_china.h"

namespace pressa::ui {

namespace {

// xdg-open's exit codes, and ours for an opener that did not start.
enum XdgOpenExit : int {
    kSyntax = 1,
    kNoSuchFile = 2,
    kNoTool = 3,
    kActionFailed = 4,
    kNotStarted = 127,
};

constexpr UINT kMsgFolderOpenFailed = WM_USER + 1;

void ShowFailure(int exitCode) {
    SDlgTipChina tip(SOUI::TR(L"提示", L"text"), SOUI::TR(L"确认", L"text"), SOUI::SStringW());
    tip.AddText(SOUI::TR(L"无法打开导出文件夹：", L"text") + SOUI::SStringW(FolderOpenFailureText(exitCode)));
    tip.DoModalOnTop();
}

}  // namespace

std::wstring FolderOpenFailureText(int exitCode) {
    switch (exitCode) {
        case kNoSuchFile:
            return L"文件夹不存在。";
        case kNoTool:
            return L"没有找到可以打开文件夹的文件管理器。";
        case kActionFailed:
            return L"文件管理器没有打开该文件夹。";
        case kNotStarted:
            return L"没有找到打开程序 xdg-open。";
        default:
            return L"打开程序出错（代码 " + std::to_wstring(exitCode) + L"）。";
    }
}

void OpenFolderReportingFailure(const std::wstring& folder) {
    const std::string target = WStringToUtf8(folder);
    if (pressa::os::ShowItemsInFileManager({target})) return;
    // The box is shown by a window of the interface thread; the waiting thread only posts.
    HWND reporter = pressa::kit::CreateMessageWindow([](HWND self, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        if (msg != kMsgFolderOpenFailed) return 0;
        ::DestroyWindow(self);
        if (wp != 0) ShowFailure(static_cast<int>(wp));
        return 0;
    });
    pressa::os::ChildProcess child;
    // An absolute path can never be read as an option of the opener.
    if (child.Start(pressa::os::ChildSpec({"xdg-open", target})) != 0) {
        ::PostMessage(reporter, kMsgFolderOpenFailed, kNotStarted, 0);
        return;
    }
    std::thread([child = std::move(child), reporter]() mutable {
        child.Wait();
        ::PostMessage(reporter, kMsgFolderOpenFailed, static_cast<WPARAM>(child.ExitedOk() ? 0 : child.ExitCode()), 0);
    }).detach();
}

}  // namespace pressa::ui
