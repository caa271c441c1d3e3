// The walk over the paths given to a page: what the page is asked, what is filed, announced
// and reported, and where a cancel stops it.
#include "ui/file_intake.h"

#include "services/app_messages.h"
#include "tests/ui/ui_fixture.h"
#include "ui/dlg_base_wnd.h"

using namespace pressa::test;
using pressa::ui::IntakeAnswer;
using pressa::ui::IntakeResult;

namespace {

// The main window as far as the walk posts to it.
class MainStandIn : public SDlgBaseWnd {
public:
    MainStandIn() : SDlgBaseWnd(L"LAYOUT:main_standin") {}
    // Stands in for the main window. It counts WM_FILE_ADDED and, for WM_IMPORT_FAILURES, copies
    // the failure map wParam points to and the module id in lParam, then lets the base class
    // handle both.
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (uMsg == WM_FILE_ADDED) ++filesAdded;
        if (uMsg == WM_IMPORT_FAILURES) {
            ++reports;
            reportedFailures = *reinterpret_cast<ImportFailureMap*>(wParam);
            reportedModule = lParam;
        }
        return SDlgBaseWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }
    int filesAdded = 0;
    int reports = 0;
    ImportFailureMap reportedFailures;
    LPARAM reportedModule = 0;
};

// A page whose answers come from a script: path -> answer; a path named "cancel" is taken and
// sets cancel, as the loading dialog would while it is being read.
class ScriptedPage : public ILoadingFilePart {
public:
    void LoadFiles(std::vector<std::wstring> paths) override {
        // Each path is recorded and answered from the script, Taken by default. A Taken answer
        // adds a row and carries an empty reason; any other answer gets "原因 " plus the path.
        // cancel, currentIndex, loading and failures are state the page inherits.
        auto take = [this](const std::wstring& path) -> IntakeResult {
            asked.push_back(path);
            if (path == L"cancel") cancel = 1;
            IntakeAnswer answer = answers.count(path) ? answers.at(path) : IntakeAnswer::Taken;
            if (answer == IntakeAnswer::Taken) ++rows;
            return {answer, answer == IntakeAnswer::Taken ? L"" : L"原因 " + path};
        };
        counts = pressa::ui::RunIntake(*this, paths, main, pressa::ui::ModuleId::Audio,
                                       {take, [this] { return shown; }, [this] { return rows > 0; }});
    }
    HWND main = nullptr;
    bool shown = true;
    int rows = 0;
    std::map<std::wstring, IntakeAnswer> answers;
    std::vector<std::wstring> asked;
    pressa::ui::IntakeCounts counts;
};

class FileIntakeTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AddLayouts({{"LAYOUT:main_standin", kMainLayout}});
        main_ = std::make_unique<MainStandIn>();
        ASSERT_TRUE(main_->Create(nullptr, 300, 150, 0, 0));
    }
    void TearDown() override {
        main_.reset();
        UiTest::TearDown();
    }
    std::unique_ptr<MainStandIn> main_;
};

TEST_F(FileIntakeTest, EachPathIsAskedOnceEmptyOnesSkippedAndACancelStopsBeforeTheNext) {
    struct Case {
        const char* name;
        std::vector<std::wstring> paths;
        bool cancelledBefore;
        bool shown;
        std::vector<std::wstring> asked;
        int handled;  // currentIndex at the end
        int filesAdded;
        bool listed;
    };
    // listed follows whether a row was taken. handled counts every index passed, empty ones
    // included, so {a, "", b} ends at 3 although only a and b are asked. The path named cancel is
    // itself taken and announced, so two files are added before the walk stops.
    const Case cases[] = {
        {"an empty path is passed over, not the end", {L"a", L"", L"b"}, false, true, {L"a", L"b"}, 3, 2, true},
        {"a cancel before the first path asks nothing", {L"a", L"b"}, true, true, {}, 0, 0, false},
        {"a cancel while a path is taken stops before the next",
         {L"a", L"cancel", L"b"},
         false,
         true,
         {L"a", L"cancel"},
         2,
         2,
         true},
        {"a page not yet shown is not told of each file", {L"a", L"b"}, false, false, {L"a", L"b"}, 2, 0, true},
        {"no paths", {}, false, true, {}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPage page;
        page.main = main_->m_hWnd;
        page.shown = c.shown;
        // cancel starts set in the second case, so the walk stops before its first path.
        page.cancel = c.cancelledBefore ? 1 : 0;
        // main_ lives across all cases, so its counts are compared against what they were before
        // this case.
        const int added = main_->filesAdded;
        const int reports = main_->reports;
        page.LoadFiles(c.paths);
        // Lets the messages the walk posted to main_ be handled before they are counted.
        TestDriver::RunUntilIdle();
        EXPECT_EQ(page.asked, c.asked);
        EXPECT_EQ(page.currentIndex.load(), c.handled);
        // loading is back to 0 once the walk is over, cancelled or not.
        EXPECT_EQ(page.loading.load(), 0);
        EXPECT_EQ(main_->filesAdded - added, c.filesAdded);
        EXPECT_EQ(main_->reports - reports, 1) << "the end is reported, cancelled or not";
        EXPECT_EQ(main_->reportedModule,
                  c.listed ? static_cast<LPARAM>(pressa::ui::ModuleId::Audio) : pressa::ui::kNoModuleListed);
    }
}

TEST_F(FileIntakeTest, RefusedPathsAreFiledUnderTheirReasonsAndEveryAnswerCounted) {
    ScriptedPage page;
    page.main = main_->m_hWnd;
    page.answers = {{L"x.txt", IntakeAnswer::Unsupported},
                    {L"dup", IntakeAnswer::Duplicate},
                    {L"gone", IntakeAnswer::Unreadable},
                    {L"odd", IntakeAnswer::NoInfo},
                    {L"y.txt", IntakeAnswer::Unsupported}};
    // A failure left from an earlier load; the report must not contain it.
    page.failures[L"前一次"] = {L"old"};
    page.LoadFiles({L"a", L"x.txt", L"dup", L"gone", L"odd", L"y.txt"});
    TestDriver::RunUntilIdle();
    EXPECT_EQ(page.counts.taken, 1);
    EXPECT_EQ(page.counts.unsupported, 2);
    EXPECT_EQ(page.counts.duplicate, 1);
    EXPECT_EQ(page.counts.unreadable, 1);
    EXPECT_EQ(page.counts.noInfo, 1);
    // Each refused path is filed alone under its own reason; the two Unsupported paths get
    // separate entries because their reasons differ.
    const ImportFailureMap expected = {{L"原因 x.txt", {L"x.txt"}},
                                       {L"原因 dup", {L"dup"}},
                                       {L"原因 gone", {L"gone"}},
                                       {L"原因 odd", {L"odd"}},
                                       {L"原因 y.txt", {L"y.txt"}}};
    EXPECT_EQ(main_->reportedFailures, expected) << "the failures of an earlier load are gone";
    // Only the one Taken path, a, is announced.
    EXPECT_EQ(main_->filesAdded, 1);
}

}  // namespace
