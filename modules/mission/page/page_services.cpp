/*
 * Holds the two replaceable hooks behind one mutex and answers the pages' service calls through
 * them. Each call copies its hook under the lock and runs the copy after releasing it. A result
 * box that stays open for long therefore never blocks a swap, and a hook may install another hook
 * without deadlocking on the non-recursive mutex.
 */
#include "modules/mission/page/page_services.h"

#include <filesystem>
#include <mutex>

#include "platform/kit/app.h"
#include "services/paths.h"
#include "services/text.h"

namespace pressa::mission {

namespace {

// Set at start-up and by tests, read on the interface thread; the lock only keeps a swap
// from tearing a call.
std::mutex g_lock;
ResultBox g_resultBox;
ShowInFolder g_showInFolder;

}  // namespace

void SetResultBox(ResultBox box) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_resultBox = std::move(box);
}

int ShowResultBox(HWND owner) {
    ResultBox box;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        box = g_resultBox;
    }
    return box ? box(owner) : 0;
}

void SetShowInFolder(ShowInFolder show) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_showInFolder = std::move(show);
}

bool ShowFileInFolder(HWND owner, const std::wstring& path) {
    ShowInFolder show;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        show = g_showInFolder;
    }
    return show ? show(owner, path) : SelectInExplorer(owner, path);
}

// An empty path answers false. A file system error also answers false through the error code
// instead of throwing.
bool PathExists(const std::wstring& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(std::filesystem::path(PathToOs(path)), ec);
}

std::wstring Tr(const wchar_t* text) { return SOUI::TR(text, L"text"); }

}  // namespace pressa::mission
