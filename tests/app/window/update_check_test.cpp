// The caption's update checks: decided from the online inputs, at start-up without a word
// unless there is news, on demand with what was found; the outcome is the caption's alone, and
// a run under way is not stopped without the close question.
#include <filesystem>

#include "app/program_pages.h"
#include "modules/document/page/doc_compress_part.h"
#include "services/text.h"
#include "tests/app/window/bars_fixture.h"
#include "tests/modules/office/office_fixtures.h"
#include "tests/modules/pdf/pdf_fixtures.h"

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
    main_->SwitchModule(5, 0);
    Page(5)->busy = true;  // a page's run
    answers_[L"dlg_tip"] = 1;
    int asked = 0;
    onDialog_ = [&](SOUI::SHostDialog*) {
        // The second message box is the close question: keep the window.
        if (++asked == 2) answers_[L"dlg_tip"] = 2;
    };
    ChooseFromMenu(pressa::app::CaptionCommand::CheckUpdate);
    Settle();
    Page(5)->busy = false;
    EXPECT_EQ(Tips(), (std::vector<Lines>{{kAsk, L"最新版本：256"}, {L"是否关闭客户端?"}}));
    EXPECT_EQ(opened_, Lines{L"https://www.test/dl"});
    EXPECT_FALSE(Caption()->CloseWithoutAsking());
    EXPECT_NE(main_->m_hWnd, nullptr) << "the question was declined: the run goes on";
}

// The program's own document pages: a run under way when the update is accepted keeps the
// window until the user says so; an idle page lets the program make way at once.
TEST_F(UpdateCheckTest, AnUpdateAcceptedDuringADocumentRunAsksBeforeClosing) {
    const std::string kSource = "[ONLINE]\nServiceBase=https://u.test/\nOfficialSite=https://www.test/dl\n";
    const std::filesystem::path word = files_ / "报告.docx";
    const std::filesystem::path sheet = files_ / "报表.xlsx";
    const std::filesystem::path pdf = files_ / "手册.pdf";
    const MediaFiles photo{{"image1.jpeg", NoiseJpegBytes(320, 240, 90)}};
    MakeOfficePackage(word, "word", photo);
    MakeOfficePackage(sheet, "xl", photo);
    MakePdf(pdf, 2);
    const TempDir out("pressa-update-out");

    struct Case {
        const char* name;
        int moduleId;
        std::filesystem::path file;
        const wchar_t* convert;
        bool running;
    } cases[] = {
        {"a Word run", 7, word, L"btnOfficeConvert", true},
        {"an Excel run", 8, sheet, L"btnOfficeConvert", true},
        {"a PDF run", 4, pdf, L"btnPDFConvert", true},
        {"an idle PDF page", 4, pdf, L"btnPDFConvert", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_.clear();
        opened_.clear();
        UseInputs(kSource + "LatestVersion=255\n");
        pressa::app::MainWindowSetup setup;
        setup.pages = pressa::app::ProgramPages();
        ASSERT_NE(BuildWithBars(std::move(setup)), nullptr);
        Settle();
        main_->SwitchModule(c.moduleId, 0);
        Settle();
        auto* page = dynamic_cast<CDocCompressPart*>(main_->GetPartManager()->GetPage(c.moduleId));
        ASSERT_NE(page, nullptr);
        page->GetParam().outputdir = Utf8ToWString(out.str()) + L"/";
        page->GetParam().outputType = 1;
        page->OnSettingChanged(false);
        main_->LoadFiles({Utf8ToWString(c.file.string())}, static_cast<pressa::ui::ModuleId>(c.moduleId));
        Settle();
        ASSERT_EQ(page->GetAdapter()->getCount(), 1);

        UseInputs(kSource + "LatestVersion=256\n");
        answers_[L"dlg_tip"] = 1;
        int asked = 0;
        onDialog_ = [&](SOUI::SHostDialog*) {
            // The run starts while the update prompt is up (its button's command, as the window
            // under the prompt takes no clicks), so that it is surely under way when the prompt
            // is accepted; the close question that follows is declined.
            if (++asked == 1 && c.running) {
                SOUI::SWindow* convert = page->GetPartCtrl()->FindChildByName(c.convert);
                ASSERT_NE(convert, nullptr);
                convert->FireCommand();
                ASSERT_TRUE(page->IsBusy());
            }
            if (asked == 2) answers_[L"dlg_tip"] = 2;
        };
        ChooseFromMenu(pressa::app::CaptionCommand::CheckUpdate);
        Settle();
        onDialog_ = nullptr;
        answers_.erase(L"dlg_tip");

        std::vector<Lines> tips{{kAsk, L"最新版本：256"}};
        if (c.running) tips.push_back({L"是否关闭客户端?"});
        EXPECT_EQ(Tips(), tips);
        EXPECT_EQ(opened_, Lines{L"https://www.test/dl"});
        EXPECT_EQ(main_->m_hWnd == nullptr, !c.running);
        CloseWindow();
    }
}

}  // namespace
}  // namespace pressa::test
