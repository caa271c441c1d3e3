/*
 * Derives a comparison key for an address, either a normalised http or https origin or a
 * percent-decoded file path, and trusts a navigation when its key equals the own page's key or is
 * one of the https origins given at construction. Decide then sends other user-clicked browsable
 * links to the browser and refuses the rest.
 */
#include "ui/web_origin_policy.h"

#include "platform/kit/SString.h"
#include "services/online_info.h"
#include "services/text.h"
#include "ui/open_url.h"

using pressa::services::OnlineEndpoint;

namespace pressa::ui {
namespace {

std::wstring Lower(const std::wstring& s) { return SOUI::SStringW(s).Lowered(); }

bool IsDigits(const std::wstring& s) {
    if (s.empty()) return false;
    for (wchar_t c : s)
        if (c < L'0' || c > L'9') return false;
    return true;
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// A file page by its path as bytes, escapes undone (engines write paths escaped, the
// program may not), without query or fragment; empty for anything but a file address.
std::wstring FilePageKey(const std::wstring& url) {
    if (Lower(url.substr(0, 7)) != L"file://") return {};
    std::wstring path = url.substr(7);
    path = path.substr(0, path.find_first_of(L"?#"));
    std::string bytes;
    for (size_t i = 0; i < path.size(); ++i) {
        // A '%' counts as an escape only with two hex digits after it; "%zz" stays as three
        // literal characters.
        if (path[i] == L'%' && i + 2 < path.size() && HexValue(path[i + 1]) >= 0 && HexValue(path[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
            i += 2;
        } else {
            // Unescaped characters become UTF-8, so "/é" and "/%C3%A9" give the same bytes and the
            // same key.
            bytes += WStringToUtf8(std::wstring(1, path[i]));
        }
    }
    if (bytes.empty() || bytes[0] != '/') return {};
    std::wstring key = L"file://";
    // Each byte becomes one character in 0..255, so keys compare byte for byte.
    for (char b : bytes) key += static_cast<wchar_t>(static_cast<unsigned char>(b));
    return key;
}

// The key under which a page is trusted: its origin, or its file.
std::wstring PageKey(const std::wstring& url) {
    std::wstring origin = WebOrigin(url);
    // Web addresses key by origin, so any page of a trusted site matches.
    return origin.empty() ? FilePageKey(url) : origin;
}

}  // namespace

std::wstring WebOrigin(const std::wstring& url) {
    size_t colon = url.find(L':');
    if (colon == std::wstring::npos) return {};
    std::wstring scheme = Lower(url.substr(0, colon));
    if (scheme != L"http" && scheme != L"https") return {};
    // Web addresses take '\' for '/' as browsers do: "https://a.test\@b.test/" is b.test
    // to nobody.
    size_t start = colon + 1;
    while (start < url.size() && start < colon + 3 && (url[start] == L'/' || url[start] == L'\\')) ++start;
    // Exactly two slashes must follow the colon: "https:/a.test" stops at one and has no origin.
    if (start != colon + 3) return {};
    size_t end = url.find_first_of(L"/\\?#", start);
    std::wstring authority = url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    size_t at = authority.rfind(L'@');
    if (at != std::wstring::npos) authority = authority.substr(at + 1);
    std::wstring host, port;
    // A bracketed IPv6 host keeps its brackets and may only be followed by ":port".
    if (!authority.empty() && authority[0] == L'[') {
        size_t close = authority.find(L']');
        if (close == std::wstring::npos) return {};
        host = authority.substr(0, close + 1);
        std::wstring rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != L':') return {};
            port = rest.substr(1);
        }
    } else {
        // Without brackets the last ':' starts the port; with none, substr takes the whole
        // authority as host.
        size_t c = authority.rfind(L':');
        host = authority.substr(0, c);
        if (c != std::wstring::npos) port = authority.substr(c + 1);
    }
    if (host.empty()) return {};
    for (wchar_t ch : host)
        if (ch <= 0x20 || ch == 0x7F || ch == L'%') return {};
    if (!port.empty()) {
        if (!IsDigits(port) || port.size() > 5 || std::stoul(port) > 65535) return {};
        port = std::to_wstring(std::stoul(port));
        if ((scheme == L"http" && port == L"80") || (scheme == L"https" && port == L"443")) port.clear();
    }
    return scheme + L"://" + Lower(host) + (port.empty() ? L"" : L":" + port);
}

WebOriginPolicy::WebOriginPolicy(const std::vector<std::wstring>& trustedUrls) {
    for (const std::wstring& url : trustedUrls) {
        std::wstring origin = WebOrigin(url);
        // A prefix test, since rfind from position 0 can only match at the start.
        if (origin.rfind(L"https://", 0) == 0) trusted_.insert(origin);
    }
}

std::vector<std::wstring> WebOriginPolicy::OnlineInputAddresses(IOnlineInfoSource& source) {
    std::vector<std::wstring> all = {source.GetAboutBaseUrl(),
                                     source.GetOfficialSite(),
                                     source.GetServerValue(L"jcurl"),
                                     source.GetEndpoint(OnlineEndpoint::Advertising),
                                     source.GetEndpoint(OnlineEndpoint::Feedback),
                                     source.GetEndpoint(OnlineEndpoint::Service),
                                     source.GetEndpoint(OnlineEndpoint::OfficialSite),
                                     source.GetEndpoint(OnlineEndpoint::Tutorial)};
    std::vector<std::wstring> named;
    for (std::wstring& a : all)
        if (!a.empty()) named.push_back(std::move(a));
    return named;
}

void WebOriginPolicy::SetOwnPage(const std::wstring& url) { ownPage_ = PageKey(url); }

bool WebOriginPolicy::IsTrusted(const std::wstring& url) const {
    std::wstring key = PageKey(url);
    // Needed because ownPage_ is empty until SetOwnPage, and an unkeyable address would otherwise
    // equal it.
    if (key.empty()) return false;
    return key == ownPage_ || trusted_.count(key) > 0;
}

NavigationVerdict WebOriginPolicy::Decide(const std::wstring& url, bool userClicked) const {
    if (IsTrusted(url)) return NavigationVerdict::Allow;
    if (userClicked && IsBrowsableUrl(url)) return NavigationVerdict::OpenInBrowser;
    return NavigationVerdict::Refuse;
}

}  // namespace pressa::ui
