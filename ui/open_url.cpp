/*
 * Opens http and https addresses in the browser after checking them. A registered opener takes the
 * call; otherwise a detached xdg-open process is spawned.
 */
#include "ui/open_url.h"

#include "platform/kit/SString.h"
#include "platform/os/child_process.h"
#include "services/text.h"

namespace pressa::ui {
namespace {

UrlOpener& Opener() {
    static UrlOpener opener;
    return opener;
}

}  // namespace

bool IsBrowsableUrl(const std::wstring& url) {
    SOUI::SStringW head = SOUI::SStringW(url.substr(0, 8)).Lowered();
    size_t rest = head.StartsWith(L"https://") ? 8 : head.StartsWith(L"http://") ? 7 : 0;
    if (rest == 0 || rest >= url.size() || url[rest] == L'/') return false;
    for (wchar_t c : url)
        if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return false;
    return true;
}

bool OpenUrlInBrowser(const std::wstring& url) {
    if (!IsBrowsableUrl(url)) return false;
    // A registered opener replaces the spawn, for example in tests.
    if (const UrlOpener& opener = Opener()) return opener(url);
    // One argument that starts with the scheme: never read as an option of the opener.
    return pressa::os::SpawnDetached({"xdg-open", WStringToUtf8(url)});
}

void SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }

}  // namespace pressa::ui
