#pragma once
// Where the program's web views may go and which pages may call the program's page
// functions: the https sites that the online inputs name, and the page the program itself
// opened in the view. Links to anywhere else open in the browser when the user clicks them
// (http and https only); every other navigation is refused.
#include <set>
#include <string>
#include <vector>

class IOnlineInfoSource;

namespace pressa::ui {

// "scheme://host[:port]" of an http or https address, in lower case, without the scheme's
// default port; empty for any other address.
std::wstring WebOrigin(const std::wstring& url);

enum class NavigationVerdict { Allow, OpenInBrowser, Refuse };

class WebOriginPolicy {
public:
    // The https origins among `trustedUrls` are trusted; other addresses are ignored.
    explicit WebOriginPolicy(const std::vector<std::wstring>& trustedUrls = {});

    // Every address the online inputs name (about, feedback, service, advertising, official
    // site, tutorial pages); empty ones left out.
    static std::vector<std::wstring> OnlineInputAddresses(IOnlineInfoSource& source);

    // The page the program opened: its origin (or, for a file, that file) is trusted too.
    void SetOwnPage(const std::wstring& url);

    // A page at `url` may be shown and may call the program's page functions.
    bool IsTrusted(const std::wstring& url) const;
    // What becomes of a navigation to `url`; `userClicked`: the user clicked a link.
    NavigationVerdict Decide(const std::wstring& url, bool userClicked) const;

private:
    std::set<std::wstring> trusted_;
    std::wstring ownPage_;
};

}  // namespace pressa::ui
