// The caption's update checks: decided from the online inputs, at start-up without a word
// unless there is news, on demand with what was found; the outcome is the caption's alone, and
// a run under way is not stopped without the close question.
#include "services/taskbar_progress.h"
#include "tests/app/window/bars_fixture.h"

namespace pressa::test {
namespace {

const std::wstring kAsk = L"检测到新版本，是否关闭软件并更新？";

class UpdateCheckTest : public BarsTest {
protected:
    // The window, once its own check at start-up has said nothing.
    void BuildQuiet(const std::string& inputs) {
        UseInputs(inputs);
        ASSERT_NE(BuildWithBars(), nullptr);
        TestDriver::RunUntilIdle();
        Settle();
        ASSERT_TRUE(seen_.empty());
    }
};

TEST_F(UpdateCheckTest, TheManualCheckSaysWhatItFound) {
    const std::string kSource = "[ONLINE]\nServiceBase=https://u.test/\nOfficialSite=https://www.test/dl\n";
    struct Case {
        const char* name;
        std::string inputs;
        std::string later;  // the inputs once the window is up
        int answer;
        std::vector<Lines> tips;
        Lines opened;
        bool closes;
    } cases[] = {
        {"no update source",
         "[ONLINE]\nLatestVersion=256\n",
         "",
         1,
         {{L"无法检查更新：未配置更新服务地址。"}},
         {},
         false},
        {"a plain http source",
         "[ONLINE]\nServiceBase=http://u.test/\nLatestVersion=256\n",
         "",
         1,
         {{L"无法检查更新：未配置更新服务地址。"}},
         {},
         false},
        {"up to date", kSource + "LatestVersion=255\n", "", 1, {{L"当前已是最新版！"}}, {}, false},
        {"newer by number",
         kSource + "LatestVersion=255\n",
         kSource + "LatestVersion=1000\n",
         1,
         {{kAsk, L"最新版本：1000"}},
         {L"https://www.test/dl"},
         true},
        {"newer, declined",
         kSource + "LatestVersion=255\n",
         kSource + "LatestVersion=256\n",
         2,
         {{kAsk, L"最新版本：256"}},
         {},
         false},
        {"forced, closed with its close button",
         kSource + "LatestVersion=255\n",
         kSource + "LatestVersion=256\n[SERVER]\nForceUpdate=1\n",
         8,
         {{kAsk, L"最新版本：256"}},
         {L"https://www.test/dl"},
         true},
        {"newer without a download page",
         "[ONLINE]\nServiceBase=https://u.test/\nLatestVersion=255\n",
         "[ONLINE]\nServiceBase=https://u.test/\nLatestVersion=256\n",
         1,
         {{kAsk, L"最新版本：256"}, {L"无法打开下载页面：未配置官网地址。"}},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_.clear();
        opened_.clear();
        BuildQuiet(c.inputs);
        if (!c.later.empty()) UseInputs(c.later);
        answers_[L"dlg_tip"] = c.answer;
        ChooseFromMenu(pressa::app::CaptionCommand::CheckUpdate);
        Settle();
        EXPECT_EQ(Tips(), c.tips);
        EXPECT_EQ(opened_, c.opened);
        // The update's page opened: the program makes way without its question.
        EXPECT_EQ(Caption() ? Caption()->CloseWithoutAsking() : true, c.closes);
        EXPECT_EQ(main_->m_hWnd == nullptr, c.closes);
        answers_.erase(L"dlg_tip");
    }
}

TEST_F(UpdateCheckTest, TheCheckAtStartUpSpeaksOnlyOfANewerVersion) {
    struct Case {
        const char* name;
        std::string inputs;
        std::vector<Lines> tips;
    } cases[] = {
        {"no source", "[ONLINE]\nLatestVersion=256\n", {}},
        {"up to date", "[ONLINE]\nServiceBase=https://u.test/\nLatestVersion=255\n", {}},
        {"newer", "[ONLINE]\nServiceBase=https://u.test/\nLatestVersion=256\n", {{kAsk, L"最新版本：256"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_.clear();
        UseInputs(c.inputs);
        answers_[L"dlg_tip"] = 2;
        ASSERT_NE(BuildWithBars(), nullptr);
        TestDriver::RunUntilIdle();
        Settle();
        EXPECT_EQ(Tips(), c.tips);
        EXPECT_TRUE(main_->IsStarted());
        EXPECT_NE(main_->m_hWnd, nullptr);
        EXPECT_TRUE(opened_.empty());
    }
}

// Records the posted outcomes that reach a part after the caption.
class OutcomeSpy : public SOUI::SWindow {
public:
    BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
        if (msg == pressa::app::kMsgUpdateChecked) ++seen;
        return SOUI::SWindow::ProcessSwndMessage(msg, wp, lp, result);
    }
    int seen = 0;
};

TEST_F(UpdateCheckTest, TheOutcomeIsTheCaptionsAlone) {
    BuildQuiet("[ONLINE]\nServiceBase=https://u.test/\nLatestVersion=255\n");
    OutcomeSpy spy;
    main_->AddPartWnd(&spy);
    answers_[L"dlg_tip"] = 1;
    ChooseFromMenu(pressa::app::CaptionCommand::CheckUpdate);
    Settle();
    main_->RemovePartWnd(&spy);
    EXPECT_EQ(Tips(), (std::vector<Lines>{{L"当前已是最新版！"}}));
    EXPECT_EQ(spy.seen, 0) << "no part after the caption sees a freed outcome";
}

TEST_F(UpdateCheckTest, ARunUnderWayIsNotStoppedWithoutTheQuestion) {
    const std::string kSource = "[ONLINE]\nServiceBase=https://u.test/\nOfficialSite=https://www.test/dl\n";
    BuildQuiet(kSource + "LatestVersion=255\n");
    UseInputs(kSource + "LatestVersion=256\n");
    CTaskbarProgress run;  // a page's run shows its progress
    run.SetProgress(40, 100);
    answers_[L"dlg_tip"] = 1;
    int asked = 0;
    onDialog_ = [&](SOUI::SHostDialog*) {
        // The second message box is the close question: keep the window.
        if (++asked == 2) answers_[L"dlg_tip"] = 2;
    };
    ChooseFromMenu(pressa::app::CaptionCommand::CheckUpdate);
    Settle();
    run.ClearProgress();
    EXPECT_EQ(Tips(), (std::vector<Lines>{{kAsk, L"最新版本：256"}, {L"是否关闭客户端?"}}));
    EXPECT_EQ(opened_, Lines{L"https://www.test/dl"});
    EXPECT_FALSE(Caption()->CloseWithoutAsking());
    EXPECT_NE(main_->m_hWnd, nullptr) << "the question was declined: the run goes on";
}

}  // namespace
}  // namespace pressa::test
