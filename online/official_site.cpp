/*
 * Opens an address in the browser, taking a fallback when it is empty; the official site prefers
 * the source's configured value over its endpoint.
 */
#include "online/official_site.h"

#include "services/online_info.h"
#include "ui/open_url.h"

bool OpenUrlInShell(HWND, const std::wstring& url, const std::wstring& fallbackUrl) {
    return pressa::ui::OpenUrlInBrowser(url.empty() ? fallbackUrl : url);
}

bool OpenOfficialSite(HWND owner) {
    IOnlineInfoSource& source = pressa::services::GetOnlineInfoSource();
    return OpenUrlInShell(owner, source.GetOfficialSite(),
                          source.GetEndpoint(pressa::services::OnlineEndpoint::OfficialSite));
}
