// Where the program's web views may go: the origin of an address, the sites of the online
// inputs, the page the program opened, and opening other addresses in the browser.
#include "ui/web_origin_policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "services/online_info_file.h"
#include "tests/support/temp_dir.h"
#include "ui/open_url.h"

using pressa::services::COnlineInfoFile;

namespace {

using pressa::ui::NavigationVerdict;
using pressa::ui::WebOrigin;
using pressa::ui::WebOriginPolicy;

// Scheme and host are lower-cased. A port is dropped only when it equals the scheme's default with
// leading zeros ignored, so 0443 on https goes but 443 on http stays. User info before an '@' is
// dropped, but a backslash, '#' or '/' ends the host first, so a later '@' belongs to the path.
// Ports above 65535 or with non-digits, an empty host, a missing '//' and any scheme but http or
// https give an empty origin.
TEST(WebOrigin, SchemeHostAndPortInLowerCaseWithoutTheDefaultPort) {
    struct Case {
        const wchar_t* url;
        const wchar_t* origin;
    } cases[] = {
        {L"https://Fb.Test/QuestionAdvice/?params=%7B%7D", L"https://fb.test"},
        {L"HTTP://fb.test:80/", L"http://fb.test"},
        {L"https://fb.test:443", L"https://fb.test"},
        {L"https://fb.test:0443/", L"https://fb.test"},
        {L"https://fb.test:8443?x", L"https://fb.test:8443"},
        {L"http://fb.test:443/", L"http://fb.test:443"},
        {L"https://user:pw@fb.test/", L"https://fb.test"},
        {L"https://fb.test@evil.test/", L"https://evil.test"},
        {L"https://evil.test\\@fb.test/", L"https://evil.test"},  // '\' ends the host, as in browsers
        {L"https://evil.test#@fb.test/", L"https://evil.test"},
        {L"https://[::1]:8080/a", L"https://[::1]:8080"},
        {L"https://127.0.0.1:5000/", L"https://127.0.0.1:5000"},
        {L"https://fb.test:99999/", L""},
        {L"https://fb.test:8x/", L""},
        {L"https:///path", L""},
        {L"https:fb.test", L""},
        {L"ftp://fb.test/", L""},
        {L"file:///etc/passwd", L""},
        {L"javascript:alert('https://fb.test')", L""},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(WebOrigin(c.url), c.origin) << c.url;
}

TEST(WebOriginPolicy, TrustsTheHttpsSitesOfTheInputsAndItsOwnPage) {
    // Only the https inputs become trusted origins, each with its own port. The http, empty and
    // malformed entries add nothing, and svc.test is trusted on 8443 alone.
    WebOriginPolicy policy(
        {L"https://fb.test/QuestionAdvice/", L"http://plain.test/", L"", L"not an address", L"https://svc.test:8443"});
    // The own page is given percent-encoded with a query. The same file written in plain
    // characters with a fragment still counts as it, while another file in the folder does not.
    policy.SetOwnPage(L"file:///home/u/%E9%A1%B5.html?x=1");
    // Trusted origins are allowed clicked or not. Other http or https addresses open in the
    // browser only on a click and are refused otherwise. Other schemes, and hosts with a blank,
    // are refused even on a click.
    struct Case {
        const wchar_t* url;
        bool clicked;
        NavigationVerdict verdict;
    } cases[] = {
        {L"https://fb.test/elsewhere", false, NavigationVerdict::Allow},
        {L"https://svc.test:8443/x", true, NavigationVerdict::Allow},
        {L"file:///home/u/页.html#top", false, NavigationVerdict::Allow},
        {L"file:///home/u/other.html", true, NavigationVerdict::Refuse},
        {L"http://plain.test/", true, NavigationVerdict::OpenInBrowser},
        {L"http://fb.test/", true, NavigationVerdict::OpenInBrowser},
        {L"https://svc.test/", true, NavigationVerdict::OpenInBrowser},
        {L"https://svc.test/", false, NavigationVerdict::Refuse},
        {L"data:text/html,x", true, NavigationVerdict::Refuse},
        {L"javascript:void(0)", true, NavigationVerdict::Refuse},
        {L"https://a b.test/", true, NavigationVerdict::Refuse},
    };
    for (const auto& c : cases) EXPECT_EQ(policy.Decide(c.url, c.clicked), c.verdict) << c.url;

    // An http page the program opened itself is its own origin, and nothing else of http.
    policy.SetOwnPage(L"http://127.0.0.1:8080/page");
    // A new own page replaces the old one. Its port must match, and the file page set before is no
    // longer trusted.
    EXPECT_TRUE(policy.IsTrusted(L"http://127.0.0.1:8080/other"));
    EXPECT_FALSE(policy.IsTrusted(L"http://127.0.0.1:8081/page"));
    EXPECT_FALSE(policy.IsTrusted(L"file:///home/u/页.html"));
}

TEST(WebOriginPolicy, TheInputsNameTheirAddresses) {
    pressa::test::TempDir dir;
    COnlineInfoFile none((dir / "absent.ini").string());
    EXPECT_TRUE(WebOriginPolicy::OnlineInputAddresses(none).empty());
    // All the ONLINE keys but CrashReportBase are expected to count as inputs, and jcurl is read
    // from the SERVER section.
    auto ini =
        dir.write("online.ini",
                  "[ONLINE]\nAboutBase=https://about.test/\nOfficialSite=https://site.test/\n"
                  "AdvertisingBase=https://ad.test/\nFeedbackBase=https://fb.test/\nServiceBase=https://svc.test/\n"
                  "DefaultOfficialSite=https://default.test/\nTutorialPage=https://tutorial.test/\n"
                  "CrashReportBase=https://crash.test/\n[SERVER]\njcurl=https://jc.test/\n");
    COnlineInfoFile all(ini.string());
    WebOriginPolicy policy(WebOriginPolicy::OnlineInputAddresses(all));
    for (const wchar_t* site : {L"about", L"site", L"ad", L"fb", L"svc", L"default", L"tutorial", L"jc"})
        EXPECT_TRUE(policy.IsTrusted(std::wstring(L"https://") + site + L".test/page")) << site;
    EXPECT_FALSE(policy.IsTrusted(L"https://crash.test/")) << "the crash upload shows no pages";
}

// The opener is replaced by a recorder. Each case thus also checks that a refused address never
// reaches it and an accepted one reaches it exactly once.
TEST(OpenUrl, OnlyWebAddressesAreOpened) {
    // Accepted addresses need an http or https scheme in any letter case, a non-empty host, and no
    // blank or line break. Anything else is refused, including the option-like --help.
    struct Case {
        const wchar_t* url;
        bool opens;
    } cases[] = {
        {L"https://fb.test/a?b=c", true},
        {L"HTTP://fb.test", true},
        {L"http://", false},
        {L"https:///x", false},
        {L"file:///etc/passwd", false},
        {L"--help", false},
        {L"javascript:alert(1)", false},
        {L"https://a b/", false},
        {L"https://a\nb/", false},
        {L"mailto:someone@fb.test", false},
        {L"", false},
    };
    std::vector<std::wstring> opened;
    pressa::ui::SetUrlOpener([&](const std::wstring& url) {
        opened.push_back(url);
        return true;
    });
    for (const auto& c : cases) {
        opened.clear();
        EXPECT_EQ(pressa::ui::OpenUrlInBrowser(c.url), c.opens) << c.url;
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
    }
    // Cleared so that later calls do not reach this lambda, whose vector no longer exists after
    // the test.
    pressa::ui::SetUrlOpener(nullptr);
}

// A stand-in opener on PATH writes its arguments into a FIFO; reading the FIFO waits for it.
TEST(OpenUrl, TheBrowserGetsTheAddressAsOneArgument) {
    pressa::test::TempDir bin;
    auto fifo = bin / "args";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The script writes the argument count and then each argument, each followed by '|', so a
    // split address would show a count above 1.
    auto opener = bin.write("xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + fifo.string() + "\"\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // The temporary folder goes first on PATH, so this xdg-open is found before any other.
    setenv("PATH", (bin.str() + ":" + oldPath).c_str(), 1);
    bool started = pressa::ui::OpenUrlInBrowser(L"https://fb.test/a b?q=\"x\";$(id)&k=问");
    // The address is refused before any process starts, so the FIFO receives only the second
    // call's write.
    EXPECT_FALSE(started) << "a blank is no part of an address";
    started = pressa::ui::OpenUrlInBrowser(L"https://fb.test/a?q=\"x\";$(id)&k=问");
    // PATH is restored before the ASSERT, so a failure does not leave it changed for later tests.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);
    // Quotes, semicolon, $(id) and the non-ASCII character arrive untouched as a single argument.
    EXPECT_EQ(pressa::test::read_file(fifo), "1|https://fb.test/a?q=\"x\";$(id)&k=问|");
}

}  // namespace
