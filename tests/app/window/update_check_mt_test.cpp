// The caption's update checks against a loopback server: at start-up without a word unless
// there is news, on demand with what was found; a check runs beside the window (which keeps
// working while the server is silent) and ends with it.
#include <condition_variable>
#include <mutex>

#include "tests/app/window/bars_fixture.h"
#include "tests/services/local_http_server.h"

namespace pressa::test {
namespace {

class UpdateCheckTest : public BarsTest {
protected:
    void SetUp() override {
        BarsTest::SetUp();
        server_ = std::make_unique<LocalHttpServer>([this](const HttpRequest&) {
            std::unique_lock<std::mutex> hold(lock_);
            released_.wait(hold, [&] { return !holding_; });
            return reply_;
        });
    }
    void TearDown() override {
        Hold(false);
        BarsTest::TearDown();
        server_.reset();
    }
    // While held, the server answers nothing.
    void Hold(bool hold) {
        std::lock_guard<std::mutex> guard(lock_);
        holding_ = hold;
        released_.notify_all();
    }
    void Answer(int status, const std::string& body) {
        std::lock_guard<std::mutex> hold(lock_);
        reply_ = HttpReply{status, body, "application/json"};
    }
    // The window, once its own check at start-up has found nothing to say.
    void BuildUpToDate(const std::string& extraInputs = "") {
        Answer(200, R"({"version":"255"})");
        UseInputs("[ONLINE]\nServiceBase=" + server_->url("/") + "\n" + extraInputs);
        const size_t asked = server_->requests().size();
        ASSERT_NE(BuildWithBars(), nullptr);
        TestDriver::RunUntilIdle();
        SettleUpdateCheck();
        ASSERT_EQ(server_->requests().size(), asked + 1) << "start-up asks once, without a word";
        ASSERT_TRUE(seen_.empty());
    }

    std::mutex lock_;
    std::condition_variable released_;
    bool holding_ = false;
    HttpReply reply_;
    std::unique_ptr<LocalHttpServer> server_;
};

TEST_F(UpdateCheckTest, TheManualCheckSaysWhatItFound) {
    const std::wstring kAsk = L"检测到新版本，是否关闭软件并更新？";
    struct Case {
        const char* name;
        std::string body;
        std::string inputs;
        int answer;
        Lines lines;
        Lines opened;
        bool closes;
    } cases[] = {
        // clang-format off
        {"up to date", R"({"version":"255"})", "", 1, {L"当前已是最新版！"}, {}, false},
        {"newer by number", R"({"version":"1000","page":"https://dl.test/p1000"})", "", 1,
         {kAsk, L"最新版本：1000"}, {L"https://dl.test/p1000"}, true},
        {"newer, declined", R"({"version":"256","page":"https://dl.test/p256"})", "", 2,
         {kAsk, L"最新版本：256"}, {}, false},
        {"forced, closed with its close button", R"({"version":"256","page":"https://dl.test/p256"})",
         "[SERVER]\nForceUpdate=1\n", 8, {kAsk, L"最新版本：256"}, {L"https://dl.test/p256"}, true},
        {"newer without a page", R"({"version":"256"})", "", 2,
         {L"检测到新版本：256", L"请前往官网下载安装新版本。"}, {}, false},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_.clear();
        opened_.clear();
        BuildUpToDate(c.inputs);
        Answer(200, c.body);
        answers_[L"dlg_tip"] = c.answer;
        ChooseFromMenu(pressa::app::CaptionCommand::CheckUpdate);
        SettleUpdateCheck();
        ASSERT_EQ(Tips().size(), 1u);
        EXPECT_EQ(Tips()[0], c.lines);
        EXPECT_EQ(opened_, c.opened);
        // The update's page opened: the program makes way without its question.
        EXPECT_EQ(Caption() ? Caption()->CloseWithoutAsking() : true, c.closes);
        EXPECT_EQ(main_->m_hWnd == nullptr, c.closes);
        answers_.erase(L"dlg_tip");
    }
}

TEST_F(UpdateCheckTest, AFailedCheckIsToldOnlyWhenAskedFor) {
    Answer(500, "busy");
    UseInputs("[ONLINE]\nServiceBase=" + server_->url("/") + "\n");
    ASSERT_NE(BuildWithBars(), nullptr);
    TestDriver::RunUntilIdle();
    SettleUpdateCheck();
    EXPECT_TRUE(seen_.empty()) << "the check at start-up keeps a failure to itself";
    ChooseFromMenu(pressa::app::CaptionCommand::CheckUpdate);
    SettleUpdateCheck();
    ASSERT_EQ(Tips().size(), 1u);
    ASSERT_EQ(Tips()[0].size(), 2u);
    EXPECT_EQ(Tips()[0][0], L"检查更新失败，请稍后再试！");
    EXPECT_FALSE(Tips()[0][1].empty()) << "with the reason";
    EXPECT_EQ(server_->requests().size(), 2u);
}

TEST_F(UpdateCheckTest, TheCheckRunsBesideTheWindowAndEndsWithIt) {
    Answer(200, R"({"version":"256","page":"https://dl.test/p256"})");
    UseInputs("[ONLINE]\nServiceBase=" + server_->url("/") + "\n");
    Hold(true);
    ASSERT_NE(BuildWithBars(), nullptr);
    TestDriver::RunUntilIdle();
    ASSERT_TRUE(Await([&] { return server_->requests().size() == 1; }));
    // The server has not answered: start-up is over all the same, and the window works.
    EXPECT_TRUE(Caption()->IsCheckingUpdate());
    EXPECT_TRUE(main_->IsStarted());
    ASSERT_TRUE(driver_->Click(L"moudle_videocompress"));
    Settle();
    EXPECT_EQ(CurrentModule(), 2);
    EXPECT_TRUE(seen_.empty());
    // A window that goes stops its check; nothing is shown for it.
    CloseWindow();
    EXPECT_TRUE(seen_.empty());
    EXPECT_TRUE(opened_.empty());
}

TEST_F(UpdateCheckTest, TheCheckAtStartUpOffersANewerVersion) {
    Answer(200, R"({"version":"256","page":"https://dl.test/p256"})");
    UseInputs("[ONLINE]\nServiceBase=" + server_->url("/") + "\n");
    answers_[L"dlg_tip"] = 2;
    ASSERT_NE(BuildWithBars(), nullptr);
    TestDriver::RunUntilIdle();
    ASSERT_TRUE(Await([&] { return !Tips().empty(); }));
    Settle();
    EXPECT_EQ(Tips(), (std::vector<Lines>{{L"检测到新版本，是否关闭软件并更新？", L"最新版本：256"}}));
    EXPECT_TRUE(main_->IsStarted());
    EXPECT_NE(main_->m_hWnd, nullptr);
    EXPECT_TRUE(opened_.empty());
}

}  // namespace
}  // namespace pressa::test
