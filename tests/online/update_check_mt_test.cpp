// The update check against a loopback server: what it asks, how it reads the answer, and on
// its worker how the outcome reaches the interface thread, how a check under way is stopped
// when its owner goes away, and that a result for a window that is gone is freed.
#include "online/update_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "online/posted_result.h"
#include "platform/kit/message.h"
#include "services/online_info_file.h"
#include "tests/services/local_http_server.h"
#include "tests/support/temp_dir.h"

using pressa::services::COnlineInfoFile;

namespace {

using pressa::kit::MessageLoop;
using pressa::online::CUpdateCheck;
using pressa::online::UpdateCheckInputs;
using pressa::online::UpdateOutcome;
using pressa::online::UpdateState;
using pressa::test::HttpReply;
using pressa::test::HttpRequest;
using pressa::test::LocalHttpServer;

// The URL is widened character by character, which holds for the ASCII loopback URLs used here;
// the default current version "255" is the version=255 expected in the escaped request below.
UpdateCheckInputs Inputs(const std::string& base, const wchar_t* current = L"255") {
    UpdateCheckInputs in;
    in.baseUrl = std::wstring(base.begin(), base.end());
    in.currentVersion = current;
    in.versionInfo = L"2.5.5";
    in.connectTimeoutMs = 2000;
    in.totalTimeoutMs = 5000;
    return in;
}

// The cases show the answer's version compared as numbers ("1000" beats "999"), a non-200 status
// failing even with a good body, and an invalid current version failing while the latest is still
// reported.
TEST(CheckUpdate, TellsNewerSameOlderAndMalformedAnswersApart) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        const wchar_t* current;
        UpdateState state;
        const wchar_t* latest;
        const wchar_t* page;
    } cases[] = {
        {"newer", 200, R"({"version":"256"})", L"255", UpdateState::NewVersion, L"256", L""},
        {"newer by number, not by text", 200, R"({"version":"1000"})", L"999", UpdateState::NewVersion, L"1000", L""},
        {"same", 200, R"({"version":"255"})", L"255", UpdateState::UpToDate, L"255", L""},
        {"older", 200, R"({"version":"254"})", L"255", UpdateState::UpToDate, L"254", L""},
        {"older by number, not by text", 200, R"({"version":"3"})", L"255", UpdateState::UpToDate, L"3", L""},
        {"dotted", 200, R"({"version":"2.10"})", L"2.9", UpdateState::NewVersion, L"2.10", L""},
        {"with its page", 200, R"({"version":"256","page":"https://dl.test/p?v=256"})", L"255", UpdateState::NewVersion,
         L"256", L"https://dl.test/p?v=256"},
        // Only a web page is ever handed on to be opened.
        {"script page", 200, R"j({"version":"256","page":"javascript:alert(1)"})j", L"255", UpdateState::NewVersion,
         L"256", L""},
        {"file page", 200, R"({"version":"256","page":"file:///etc/passwd"})", L"255", UpdateState::NewVersion, L"256",
         L""},
        {"page with a blank", 200, R"({"version":"256","page":"https://dl.test/a b"})", L"255", UpdateState::NewVersion,
         L"256", L""},
        {"not JSON", 200, "<html>maintenance</html>", L"255", UpdateState::Failed, L"", L""},
        {"empty body", 200, "", L"255", UpdateState::Failed, L"", L""},
        {"array", 200, R"(["256"])", L"255", UpdateState::Failed, L"", L""},
        {"number, not text", 200, R"({"version":256})", L"255", UpdateState::Failed, L"", L""},
        {"no version", 200, R"({"page":"https://dl.test/"})", L"255", UpdateState::Failed, L"", L""},
        {"empty version", 200, R"({"version":""})", L"255", UpdateState::Failed, L"", L""},
        {"not a version", 200, R"({"version":"2.x"})", L"255", UpdateState::Failed, L"", L""},
        {"truncated", 200, R"({"version":"256")", L"255", UpdateState::Failed, L"", L""},
        {"server error", 500, R"({"version":"256"})", L"255", UpdateState::Failed, L"", L""},
        {"bad current version", 200, R"({"version":"256"})", L"2..5", UpdateState::Failed, L"256", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case lets requests() count only this case's two checks, one automatic
        // and one manual.
        LocalHttpServer server([&](const HttpRequest&) { return HttpReply{c.status, c.body, "application/json"}; });
        for (bool manual : {false, true}) {
            UpdateOutcome o = CheckUpdate(Inputs(server.url("/"), c.current), manual);
            EXPECT_EQ(o.state, c.state);
            EXPECT_EQ(o.manual, manual);
            EXPECT_EQ(o.currentVersion, c.current);
            EXPECT_EQ(o.latestVersion, c.latest);
            EXPECT_EQ(o.pageUrl, c.page);
            // Error text is present exactly when the state is Failed.
            EXPECT_EQ(o.errorText.empty(), c.state != UpdateState::Failed);
        }
        EXPECT_EQ(server.requests().size(), 2u);
    }
}

TEST(CheckUpdate, AsksWithEveryValueEscaped) {
    LocalHttpServer server([](const HttpRequest&) { return HttpReply{200, R"({"version":"1"})"}; });
    UpdateCheckInputs in = Inputs(server.url("/api/"));
    in.versionInfo = L"2.5.5 beta&force=1#版";
    CheckUpdate(in, false);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // "update" is appended to the base path "/api/"; in verinfo the space, '&', '=' and '#' are
    // percent-escaped so they cannot split the query or start a fragment, and the non-ASCII
    // character goes out as its UTF-8 bytes, each percent-escaped.
    EXPECT_EQ(requests[0].target, "/api/update?version=255&verinfo=2.5.5%20beta%26force%3D1%23%E7%89%88");
}

TEST(CheckUpdate, WithoutAWebAddressNothingIsAsked) {
    LocalHttpServer server([](const HttpRequest&) { return HttpReply{200, R"({"version":"999"})"}; });
    for (bool manual : {false, true}) {
        // An empty base gives NoAddress with no error text, whether the check was manual or not.
        UpdateOutcome none = CheckUpdate(Inputs(""), manual);
        EXPECT_EQ(none.state, UpdateState::NoAddress);
        EXPECT_EQ(none.manual, manual);
        EXPECT_TRUE(none.errorText.empty());
    }
    // Not a web address: refused before any transfer (libcurl would read a file:// one).
    std::string port = std::to_string(server.port());
    // The ftp and scheme-less bases point at the live server's port, so any request they made
    // would show up in requests().
    for (const std::string& base :
         {std::string("file:///etc/"), "ftp://127.0.0.1:" + port + "/", "127.0.0.1:" + port + "/"}) {
        UpdateOutcome o = CheckUpdate(Inputs(base), true);
        EXPECT_EQ(o.state, UpdateState::Failed) << base;
        EXPECT_FALSE(o.errorText.empty());
    }
    EXPECT_TRUE(server.requests().empty());
}

// The port comes from ClosedLoopbackPort; the test only needs the failure state and a non-empty
// text from the client.
TEST(CheckUpdate, AnUnreachableServerFailsWithTheClientsText) {
    UpdateOutcome o =
        CheckUpdate(Inputs("http://127.0.0.1:" + std::to_string(pressa::test::ClosedLoopbackPort()) + "/"), true);
    EXPECT_EQ(o.state, UpdateState::Failed);
    EXPECT_FALSE(o.errorText.empty());
}

TEST(UpdateCheckInputs, ComeFromTheOnlineInputs) {
    struct Case {
        const char* force;
        bool forced;
    } cases[] = {{"", false}, {"0", false}, {"1", true}, {"2", true}, {"-1", false}, {"abc", false}, {"1x", true}};
    pressa::test::TempDir dir;
    for (const auto& c : cases) {
        auto file = dir.write("online.ini", std::string("[ONLINE]\nServiceBase=https://svc.test/\nVersionInfo=2.5.6\n"
                                                        "[SERVER]\nForceUpdate=") +
                                                c.force + "\n");
        COnlineInfoFile source(file.string());
        UpdateCheckInputs in = UpdateCheckInputs::FromSource(source);
        EXPECT_EQ(in.forced, c.forced) << c.force;
        EXPECT_EQ(in.baseUrl, L"https://svc.test/");
        EXPECT_EQ(in.currentVersion, COnlineInfoFile::kCurrentVersion);
        EXPECT_EQ(in.versionInfo, L"2.5.6");
        // With the base cleared, the check asks nothing, yet the outcome still carries the forced
        // flag taken from the inputs.
        UpdateCheckInputs offline = in;  // the outcome carries the switch; no request needed
        offline.baseUrl.clear();
        EXPECT_EQ(CheckUpdate(offline, true).forced, c.forced);
    }
    // Nothing configured: no address, so the check asks nobody.
    COnlineInfoFile empty((dir / "absent.ini").string());
    // A file that does not exist yields an empty base, hence NoAddress.
    EXPECT_EQ(CheckUpdate(UpdateCheckInputs::FromSource(empty), true).state, UpdateState::NoAddress);
}

constexpr UINT kMsgUpdateChecked = WM_USER + 77;

class UpdateCheckWorker : public ::testing::Test {
protected:
    // The loop is resumed before the window is created; the window's handler takes the posted
    // outcome back out of lp with TakePostedResult.
    void SetUp() override {
        MessageLoop::Resume();
        window_ = pressa::kit::CreateMessageWindow([this](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
            if (msg == kMsgUpdateChecked) received_ = *pressa::online::TakePostedResult<UpdateOutcome>(lp);
            return 0;
        });
    }
    void TearDown() override {
        if (IsWindow(window_)) DestroyWindow(window_);
        // Draining the loop after destroying the window lets posts still in the queue be handled
        // before the next test.
        MessageLoop::RunUntilIdle();
    }

    HWND window_ = nullptr;
    std::optional<UpdateOutcome> received_;
};

TEST_F(UpdateCheckWorker, PostsTheOutcomeToTheWindow) {
    LocalHttpServer server([](const HttpRequest&) {
        return HttpReply{200, R"({"version":"256","page":"https://dl.test/"})"};
    });
    CUpdateCheck check;
    ASSERT_TRUE(check.Start(Inputs(server.url("/")), true,
                            pressa::online::PostResultTo<UpdateOutcome>(window_, kMsgUpdateChecked)));
    // The outcome arrives only through the message loop, so RunUntil must pump it; Wait then joins
    // the worker, which no longer runs.
    ASSERT_TRUE(MessageLoop::RunUntil([&] { return received_.has_value(); }));
    EXPECT_EQ(received_->state, UpdateState::NewVersion);
    EXPECT_TRUE(received_->manual);
    EXPECT_EQ(received_->latestVersion, L"256");
    EXPECT_EQ(received_->pageUrl, L"https://dl.test/");
    check.Wait();
    EXPECT_FALSE(check.IsRunning());
}

TEST_F(UpdateCheckWorker, WithNoAddressAnswersAtOnceWithoutAWorker) {
    CUpdateCheck check;
    std::optional<UpdateOutcome> got;
    ASSERT_TRUE(check.Start(Inputs(""), true, [&](UpdateOutcome o) { got = std::move(o); }));
    // With no address, Start calls the callback before it returns, on the calling thread, and
    // starts no worker.
    ASSERT_TRUE(got.has_value());  // already here: delivered on this thread
    EXPECT_EQ(got->state, UpdateState::NoAddress);
    EXPECT_FALSE(check.IsRunning());
}

TEST_F(UpdateCheckWorker, OneCheckAtATimeAndAStoppedOneIsNotReported) {
    LocalHttpServer silent(nullptr);  // takes the request, never answers
    std::atomic<int> delivered{0};
    {
        CUpdateCheck check;
        ASSERT_TRUE(check.Start(Inputs(silent.url("/")), false, [&](UpdateOutcome) { ++delivered; }));
        while (silent.requests().empty()) std::this_thread::yield();
        EXPECT_TRUE(check.IsRunning());
        // A second Start while one is running is refused and its callback is never kept.
        EXPECT_FALSE(check.Start(Inputs(silent.url("/")), true, [&](UpdateOutcome) { ++delivered; }));
        // Going away stops the request: left alone it would end in a time-out and be reported.
    }
    // Destroying the check stopped the silent request, so nothing was delivered and the refused
    // Start sent nothing.
    EXPECT_EQ(delivered.load(), 0);
    EXPECT_EQ(silent.requests().size(), 1u);
}

TEST_F(UpdateCheckWorker, AResultForAWindowThatIsGoneIsFreed) {
    LocalHttpServer server([](const HttpRequest&) { return HttpReply{200, R"({"version":"256"})"}; });
    // The window is destroyed before Start, so posting the outcome to it fails and the posting
    // side must free the result itself.
    DestroyWindow(window_);
    CUpdateCheck check;
    ASSERT_TRUE(check.Start(Inputs(server.url("/")), false,
                            pressa::online::PostResultTo<UpdateOutcome>(window_, kMsgUpdateChecked)));
    check.Wait();  // the leak checker sees the outcome if it was not freed
    MessageLoop::RunUntilIdle();
    // Pumping the loop confirms no outcome reached the handler.
    EXPECT_FALSE(received_.has_value());
}

}  // namespace
