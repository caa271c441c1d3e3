/*
 * Shows the output-folder prompts and opens folders in the file manager. Each prompt is a modal
 * box owned by the topmost window of the modal stack, and its button result is mapped to the
 * answer the caller expects. OpenInExplorer passes an existing folder to the installed opener, or
 * else to the default that reports failures. It creates a missing folder, and shows a box when
 * creation fails.
 */
#include "ui/share_custom.h"

#include <filesystem>

#include "services/paths.h"
#include "services/text.h"
#include "ui/folder_open_report.h"
#include "ui/tip_china.h"

using SOUI::SStringW;

namespace pressa::ui {
namespace {
FolderOpener& Opener() {
    // One opener for the process; SetFolderOpener replaces it, and an empty one sends
    // OpenInExplorer back to the default.
    static FolderOpener opener;
    return opener;
}

int AskTopmost(SDlgTipChina& box) {
    // Owned by the topmost modal window so the box stacks above any prompt already open.
    return static_cast<int>(box.DoModal(CDlgModalStack::GetInstance().GetTopWindow()));
}
}  // namespace

void SetFolderOpener(FolderOpener opener) { Opener() = std::move(opener); }

}  // namespace pressa::ui

bool SUIShareCustom::ConfirmUnwritableFolder(std::wstring recommended) {
    SDlgTipChina box(L"提示", L"更换到推荐目录", L"取消");
    box.AddText(L"当前路径下无法创建文件，推荐导出至").AddText(recommended);
    return pressa::ui::AskTopmost(box) == SDlgTipChina::kResultOk;
}

int SUIShareCustom::ConfirmLowSpaceFolder(std::wstring recommended) {
    if (!recommended.empty()) {
        SDlgTipChina box(L"提示", L"更换到推荐目录", L"继续处理");
        box.AddText(L"输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至").AddText(recommended);
        int r = pressa::ui::AskTopmost(box);
        // Any other result, such as the continue button, maps to 0.
        return r == SDlgTipChina::kResultOk ? 1 : r == SDlgTipChina::kResultClose ? -1 : 0;
    }
    SDlgTipChina box(L"提示", L"继续处理", L"取消处理");
    box.AddText(L"输出目录剩余空间不足，继续处理可能导").AddText(L"致部分任务失败");
    // The mapping is inverted here: OK is "继续处理" and gives 0, while cancel or close give 1.
    return pressa::ui::AskTopmost(box) == SDlgTipChina::kResultOk ? 0 : 1;
}

SUIShareCustom* GetUIShareCustom() {
    static SUIShareCustom instance;
    return &instance;
}

void OpenInExplorer(HWND, SStringW folder) {
    std::error_code ec;
    // The error-code form means a path that cannot be examined counts as not a directory instead
    // of throwing.
    if (!folder.empty() && std::filesystem::is_directory(std::filesystem::path(PathToOs(folder)), ec)) {
        const pressa::ui::FolderOpener& opener = pressa::ui::Opener();
        // The folder goes to the file manager as one argument: the trailing separator makes
        // the opener take the folder itself rather than the one holding it.
        if (opener) opener(folder);
        else
            pressa::ui::OpenFolderReportingFailure(
                Utf8ToWString(std::filesystem::absolute(std::filesystem::path(WStringToUtf8(folder)), ec).string()));
        return;
    }
    // A folder that gets created is not opened; only an empty name or a failed creation reaches
    // the box.
    if (!folder.empty() && CreateFolderPath(folder)) return;
    auto tr = [](const wchar_t* text) { return SOUI::TR(text, L"text"); };
    SDlgTipChina box(tr(L"提示"), tr(L"确认"), tr(L"取消"));
    box.AddText(folder).AddText(tr(L"该目录不存在"));
    // The box's answer is ignored; it only informs.
    pressa::ui::AskTopmost(box);
}
