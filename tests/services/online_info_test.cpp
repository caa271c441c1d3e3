/*
 * Tests COnlineInfoFile, which reads user, version, endpoint and switch values from the ONLINE and
 * SERVER sections of an ini file, builds page and customer-service addresses, and posts usage
 * events. Without a settings file, every value is either empty or a built-in default, and nothing
 * is sent. Page addresses carry the query percent-encoded as params, followed by a sign when a
 * token is given. Usage events go through a process-wide source that SetOnlineInfoSource installs
 * and GetUsageEventSink exposes, and they are sent to a configured http address but not to empty,
 * file or ftp ones.
 */
#include "services/online_info_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>

#include "services/code_data.h"
#include "tests/services/local_http_server.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::services::COnlineInfoFile;
using pressa::services::CUsageEventPoster;
using pressa::services::GetOnlineInfoSource;
using pressa::services::GetUsageEventSink;
using pressa::services::OnlineEndpoint;
using pressa::services::SetOnlineInfoSource;
using pressa::test::HttpReply;
using pressa::test::HttpRequest;
using pressa::test::LocalHttpServer;
using pressa::test::TempDir;

// Checks an object that has no settings. The current version and the version text come from
// built-in values, every other text, endpoint and server value is empty, and nothing that needs an
// address can be opened or built.
void ExpectNothingConfigured(COnlineInfoFile& s) {
    EXPECT_TRUE(s.IsReady());
    EXPECT_EQ(s.GetCurrentVersion(), L"255");
    EXPECT_EQ(s.GetVersionInfo(), L"2.5.5");
    // The signing token is a setting with the program's default: 28 letters and digits.
    std::wstring token = s.GetSigningToken();
    EXPECT_EQ(token.size(), 28u);
    EXPECT_TRUE(std::all_of(token.begin(), token.end(), [](wchar_t c) { return std::iswalnum(c) && c < 0x80; }));
    for (auto text :
         {s.GetUserId(), s.GetMachineCode(), s.GetSessionId(), s.GetLatestVersion(), s.GetOfficialSite(),
          s.GetAboutBaseUrl(), s.GetUsageEventSwitch(), s.GetServerValue(L"ForceUpdate"), s.GetServerValue(L"jcurl")})
        EXPECT_EQ(text, L"");
    for (auto which : {OnlineEndpoint::Advertising, OnlineEndpoint::Feedback, OnlineEndpoint::Service,
                       OnlineEndpoint::OfficialSite, OnlineEndpoint::Tutorial, OnlineEndpoint::CrashReport})
        EXPECT_EQ(s.GetEndpoint(which), L"") << static_cast<int>(which);
    EXPECT_FALSE(s.IsAdvertisingOn());
    EXPECT_FALSE(s.SendsUsageEvents());
    EXPECT_FALSE(s.OpenCustomerService(L"name", L"pc_button", 0, s.GetEndpoint(OnlineEndpoint::Service)));
    EXPECT_EQ(s.BuildPageUrl(L"{}", L"Index/Ad/newClientAd?", s.GetEndpoint(OnlineEndpoint::Advertising)), L"");
}

TEST(OnlineInfoFile, WithoutSettingsNothingIsConfiguredOrSent) {
    // The default constructor looks for online.ini in the test data folder, so this test holds
    // only while no such file exists there.
    ASSERT_FALSE(std::filesystem::exists(pressa::test::data_dir() / "online.ini"));
    COnlineInfoFile fromDataFolder;
    ExpectNothingConfigured(fromDataFolder);

    TempDir dir;
    COnlineInfoFile missing((dir / "absent.ini").string());
    ExpectNothingConfigured(missing);
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.ini"));  // reading creates nothing
}

TEST(OnlineInfoFile, ReadsEveryInputFromTheSettingsFile) {
    TempDir dir;
    // The ini text is UTF-8, and the SERVER value with non-ASCII bytes must come back as the
    // matching wide text.
    auto file =
        dir.write("online.ini",
                  "[ONLINE]\n"
                  "UserId=u-1\nMachineCode=m-2\nSessionId=s-3\nLatestVersion=256\nVersionInfo=2.5.6 beta\n"
                  "OfficialSite=https://site.test/\nAboutBase=https://about.test/\nAdvertising=1\n"
                  "UsageEvents=0\nSigningToken=Tk28LettersAndDigits01234567\n"
                  "AdvertisingBase=https://ad.test/\nFeedbackBase=https://fb.test/\nServiceBase=https://svc.test/\n"
                  "DefaultOfficialSite=https://default.test/\nTutorialPage=https://tutorial.test/\n"
                  "CrashReportBase=http://crash.test\n"
                  "[SERVER]\nForceUpdate=1\njcurl=https://jc.test/\xE6\x95\x99\xE7\xA8\x8B\n");
    COnlineInfoFile s(file.string());
    EXPECT_EQ(s.GetUserId(), L"u-1");
    EXPECT_EQ(s.GetMachineCode(), L"m-2");
    EXPECT_EQ(s.GetSessionId(), L"s-3");
    EXPECT_EQ(s.GetLatestVersion(), L"256");
    // The current version is not taken from the file: it stays 255 although LatestVersion says
    // 256.
    EXPECT_EQ(s.GetCurrentVersion(), L"255");
    EXPECT_EQ(s.GetVersionInfo(), L"2.5.6 beta");
    EXPECT_EQ(s.GetOfficialSite(), L"https://site.test/");
    EXPECT_EQ(s.GetAboutBaseUrl(), L"https://about.test/");
    EXPECT_TRUE(s.IsAdvertisingOn());
    EXPECT_EQ(s.GetUsageEventSwitch(), L"0");
    EXPECT_EQ(s.GetSigningToken(), L"Tk28LettersAndDigits01234567");
    EXPECT_EQ(s.GetEndpoint(OnlineEndpoint::Advertising), L"https://ad.test/");
    EXPECT_EQ(s.GetEndpoint(OnlineEndpoint::Feedback), L"https://fb.test/");
    EXPECT_EQ(s.GetEndpoint(OnlineEndpoint::Service), L"https://svc.test/");
    EXPECT_EQ(s.GetEndpoint(OnlineEndpoint::OfficialSite), L"https://default.test/");
    EXPECT_EQ(s.GetEndpoint(OnlineEndpoint::Tutorial), L"https://tutorial.test/");
    EXPECT_EQ(s.GetEndpoint(OnlineEndpoint::CrashReport), L"http://crash.test");
    EXPECT_EQ(s.GetServerValue(L"ForceUpdate"), L"1");
    EXPECT_EQ(s.GetServerValue(L"jcurl"), L"https://jc.test/教程");
    EXPECT_EQ(s.GetServerValue(L"unknown"), L"");
    EXPECT_FALSE(s.SendsUsageEvents());  // no address to send to
}

TEST(OnlineInfoFile, AdvertisingIsOnForAPositiveNumber) {
    TempDir dir;
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"1", true}, {"2", true}, {"0", false}, {"", false}, {"yes", false}, {"-1", false}};
    for (const auto& c : cases) {
        auto file = dir.write("online.ini", std::string("[ONLINE]\nAdvertising=") + c.value + "\n");
        // A new object reads the file after each rewrite, so each case sees only its own value.
        EXPECT_EQ(COnlineInfoFile(file.string()).IsAdvertisingOn(), c.on) << c.value;
    }
}

TEST(OnlineInfoFile, PageAddressesCarryTheQueryEscapedAndSignedWithTheToken) {
    // An empty path: the builders under test take the base and the token as arguments rather than
    // from settings.
    COnlineInfoFile s(std::string{});
    const std::wstring query = L"{\"u_id\":\"u1\",\"theme\":\"default\",\"dev\":\"soui\",\"session_id\":\"isNothing\"}";
    const std::wstring escaped =
        L"%7B%22u_id%22%3A%22u1%22%2C%22theme%22%3A%22default%22%2C%22dev%22%3A%22soui%22%2C%22session_id%22%3A%"
        L"22isNothing%22%7D";
    struct Case {
        const wchar_t* base;
        const wchar_t* path;
        std::wstring url;
    } cases[] = {
        {L"", L"Index/Ad/newClientAd?", L""},
        {L"https://h.test/", L"Index/Ad/newClientAd?", L"https://h.test/Index/Ad/newClientAd?params=" + escaped},
        {L"https://h.test", L"Index/Ad/newClientAd?", L"https://h.test/Index/Ad/newClientAd?params=" + escaped},
        {L"https://h.test/app?x=1", L"", L"https://h.test/app?x=1&params=" + escaped},
    };
    // The path joins the base with exactly one slash, whether or not the base ends in one. With an
    // empty path and a base that already has a query, &params= is appended instead. An empty base
    // gives an empty address.
    for (const auto& c : cases) EXPECT_EQ(s.BuildPageUrl(query, c.path, c.base), c.url) << c.base;

    // Non-ASCII characters are encoded as percent escapes of their UTF-8 bytes.
    EXPECT_EQ(s.BuildPageUrl(L"{\"theme\":\"默认\"}", L"p?", L"http://h.test/"),
              L"http://h.test/p?params=%7B%22theme%22%3A%22%E9%BB%98%E8%AE%A4%22%7D");

    const std::wstring unsigned_ = L"https://fb.test/QuestionAdvice/questionAdvice?params=" + escaped;
    // An empty token leaves the address unsigned.
    EXPECT_EQ(s.BuildSignedPageUrl(query, L"QuestionAdvice/questionAdvice?", L"https://fb.test/", L""), unsigned_);
    // A token adds a sign parameter of 64 hex digits. The expected value is fixed, so any change
    // in how the sign is derived breaks this case.
    EXPECT_EQ(s.BuildSignedPageUrl(query, L"QuestionAdvice/questionAdvice?", L"https://fb.test/",
                                   L"Tk28LettersAndDigits01234567"),
              unsigned_ + L"&sign=4b745af4e693073a209719ca8e8ddfed4288e4c7951d9a57c852ca72b29efa11");
    // Without a base nothing is built, even when a token is given.
    EXPECT_EQ(s.BuildSignedPageUrl(query, L"p?", L"", L"token"), L"");
}

TEST(OnlineInfoFile, CustomerServiceAddressIsOnlyBuiltOnAWebBase) {
    struct Case {
        const wchar_t* base;
        const wchar_t* url;
    } cases[] = {
        {L"https://svc.test/kefu",
         L"https://svc.test/kefu?product=%E7%A0%BE%E6%A3%AE%E5%9B%BE%E7%89%87%E5%8E%8B%E7%BC%A9"
         L"%E8%BD%AF%E4%BB%B6%28%E8%81%94%E8%BF%90%E7%89%88%29&source=pc_button"},
        {L"HTTP://svc.test/?a=1",
         L"HTTP://svc.test/?a=1&product=%E7%A0%BE%E6%A3%AE%E5%9B%BE%E7%89%87%E5%8E%8B%E7%BC%A9"
         L"%E8%BD%AF%E4%BB%B6%28%E8%81%94%E8%BF%90%E7%89%88%29&source=pc_button"},
        {L"", L""},
        {L"file:///etc/passwd", L""},
        {L"javascript:alert(1)", L""},
    };
    // Bases with an http scheme, matched without case, are taken, while empty, file and javascript
    // bases give an empty address. The product name is percent-encoded as UTF-8, and a base that
    // already has a query gets &product= instead of ?product=.
    for (const auto& c : cases)
        EXPECT_EQ(COnlineInfoFile::BuildCustomerServiceUrl(L"砾森图片压缩软件(联运版)", L"pc_button", c.base), c.url)
            << c.base;
}

TEST(OnlineInfoFile, UsageEventsGoToTheConfiguredWebAddressOnly) {
    TempDir dir;
    // None of these addresses turns sending on: the empty one, a local file, and ftp.
    for (const char* address : {"", "file:///tmp/events", "ftp://127.0.0.1/"}) {
        auto file = dir.write("online.ini", std::string("[ONLINE]\nUsageEventUrl=") + address + "\n");
        EXPECT_FALSE(COnlineInfoFile(file.string()).SendsUsageEvents()) << address;
    }

    LocalHttpServer server([](const HttpRequest&) { return HttpReply{200, "ok"}; });
    auto file = dir.write("online.ini", "[ONLINE]\nUsageEventUrl=" + server.url("/ev") + "\n");
    // Installs the source for the whole process. GetUsageEventSink then returns that same object,
    // because it has an address it can send to.
    SetOnlineInfoSource(std::make_unique<COnlineInfoFile>(file.string()));
    auto& source = dynamic_cast<COnlineInfoFile&>(GetOnlineInfoSource());
    ASSERT_TRUE(source.SendsUsageEvents());
    EXPECT_EQ(GetUsageEventSink(), &source);

    // The report reaches the installed source. FlushUsageEvents runs before the server's record is
    // read, so the post has been made by then.
    ReportModuleEvent(L"MainWnd", L"<开始转换>按钮", L"click", {{L"result", L"1"}});
    ReportWebPageLoadFail(L"http://127.0.0.1/page");  // switch off: not sent
    source.FlushUsageEvents();

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/ev");
    // The body equals what BuildBody makes from 1 and a JSON record with sorted keys (button,
    // ext_data, type, window), with the extra pairs nested under ext_data.
    EXPECT_EQ(reqs[0].body, CUsageEventPoster::BuildBody(L"1",
                                                         L"{\"button\":\"<开始转换>按钮\",\"ext_data\":{\"result\":"
                                                         L"\"1\"},\"type\":\"click\",\"window\":\"MainWnd\"}"));

    // Removing the source also clears the sink, so later tests in this process send nothing.
    SetOnlineInfoSource(nullptr);
    EXPECT_EQ(GetUsageEventSink(), nullptr);
}

}  // namespace
