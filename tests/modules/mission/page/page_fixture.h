#pragma once
// The mission pages on the stand-in main window, headless: the program's controls and
// resources, the pickers, the result box, the file manager and the usage events replaced by
// recorders, and every modal dialog answered from a script.
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/mission/page/page_services.h"
#include "platform/kit/edit.h"
#include "platform/kit/testing/test_driver.h"
#include "services/code_data.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/modules/mission/page/page_host.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_fixture.h"
#include "ui/control_registration.h"
#include "ui/dlg_error_result.h"
#include "ui/file_sel.h"
#include "ui/share_custom.h"
#include "ui/tip_china.h"

namespace pressa::test {

// Runs the interface loop until `done` holds, looking every few milliseconds: for conditions
// that a worker changes without a message (a record's progress).
inline bool PollUntil(const std::function<bool()>& done, std::chrono::seconds guard = std::chrono::seconds(60)) {
    auto until = std::chrono::steady_clock::now() + guard;
    for (;;) {
        pressa::kit::TestDriver::RunUntilIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// What one modal dialog showed.
struct ShownDialog {
    std::string kind;  // "tip", "errors" or "other"
    std::wstring title;
    std::vector<std::wstring> lines;  // a message box's lines; the failure list's message first
    std::wstring ok, no;
    SDlgErrorResult::FailureMap failures;
    int mode = -1;
};

// Answers the modal dialogs in turn: each takes the next action of the script (an unscripted
// dialog is closed and counted), records what it showed, and arms the answer of the next one.
class DialogScript {
public:
    using Action = std::function<void(pressa::kit::TestDriver&, SOUI::SHostDialog*)>;
    static void ClickOk(pressa::kit::TestDriver& d, SOUI::SHostDialog*) { d.Click(L"btn_ok"); }
    static void ClickNo(pressa::kit::TestDriver& d, SOUI::SHostDialog*) { d.Click(L"btn_no"); }
    // The close button of a message box or of the failure list.
    static void ClickClose(pressa::kit::TestDriver& d, SOUI::SHostDialog* dlg) {
        d.Click(dynamic_cast<SDlgErrorResult*>(dlg) ? L"btn_outset_close" : L"btn_close");
    }

    DialogScript() { Arm(); }
    ~DialogScript() { pressa::kit::TestDriver::AnswerNextModal(nullptr); }

    void Then(Action action) { actions_.push_back(std::move(action)); }
    void ThenOk() { Then(ClickOk); }
    void ThenNo() { Then(ClickNo); }
    void ThenClose() { Then(ClickClose); }
    bool Done() const { return actions_.empty(); }

    std::vector<ShownDialog> shown;
    int unscripted = 0;

private:
    void Arm() {
        pressa::kit::TestDriver::AnswerNextModal([this](SOUI::SHostDialog* dlg) { Answer(dlg); });
    }
    void Answer(SOUI::SHostDialog* dlg) {
        Arm();
        pressa::kit::TestDriver d(dlg);
        shown.push_back(Record(d, dlg));
        if (actions_.empty()) {
            ++unscripted;
            if (auto* base = dynamic_cast<SDlgBase*>(dlg)) base->EndDialog(8);
            return;
        }
        Action action = std::move(actions_.front());
        actions_.pop_front();
        action(d, dlg);
    }
    static ShownDialog Record(pressa::kit::TestDriver& d, SOUI::SHostDialog* dlg) {
        ShownDialog s;
        if (auto* tip = dynamic_cast<SDlgTipChina*>(dlg)) {
            s.kind = "tip";
            s.title = d.Find(L"title_name")->GetWindowText();
            for (SOUI::SWindow* e : d.Find(L"wnd_tip")->GetChildren()) s.lines.push_back(e->GetWindowText());
            if (d.Find(L"btn_ok")->IsVisible(TRUE)) s.ok = d.Find(L"btn_ok")->GetWindowText();
            if (d.Find(L"btn_no")->IsVisible(TRUE)) s.no = d.Find(L"btn_no")->GetWindowText();
            (void)tip;
        } else if (auto* errors = dynamic_cast<SDlgErrorResult*>(dlg)) {
            s.kind = "errors";
            s.mode = static_cast<int>(errors->GetMode());
            s.title = d.Find(L"caption_text")->GetWindowText();
            s.lines.push_back(d.Find(L"text_message")->GetWindowText());
            std::wstring reason;
            for (const auto& row : errors->GetRows()) {
                if (row.kind == LVAdapterErrorResultData::RowKind::Title) {
                    reason = row.text;
                } else {
                    // "N. path"
                    size_t dot = row.text.find(L". ");
                    s.failures[reason].push_back(dot == std::wstring::npos ? row.text : row.text.substr(dot + 2));
                }
            }
        } else {
            s.kind = "other";
        }
        return s;
    }
    std::deque<Action> actions_;
};

// Records the usage events the pages send.
class UsageEvents : public pressa::services::IUsageEventSink {
public:
    std::wstring GetUsageEventSwitch() override { return L"1"; }
    void OnUsageEvent(const wchar_t* code, const wchar_t* json) override {
        std::lock_guard<std::mutex> lock(mutex);
        events.emplace_back(code, json);
    }
    std::mutex mutex;
    std::vector<std::pair<std::wstring, std::wstring>> events;
};

// A chooser that picks what the test says.
class ScriptedChooser : public pressa::ui::IFileChooser {
public:
    explicit ScriptedChooser(std::vector<std::wstring>* next, DWORD* options) : next_(next), options_(options) {}
    DWORD GetOptions() override { return 0; }
    void SetOptions(DWORD o) override { *options_ = o; }
    void SetFolder(const std::wstring&) override {}
    void SetFileTypes(const std::vector<pressa::ui::FileType>&) override {}
    bool Show(HWND) override { return !next_->empty(); }
    bool GetResults(std::vector<std::wstring>& paths) override {
        paths = std::move(*next_);
        next_->clear();
        return !paths.empty();
    }
    void Close(int) override {}

private:
    std::vector<std::wstring>* next_;
    DWORD* options_;
};

// The page's test: a headless application, the stand-in main window and one page on it.
template <class Page>
class MissionPageTest : public pressa::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        pressa::ui::RegisterControls(*app_);
        GlobalSetting::Instance().doneCreatDir = false;
        pressa::mission::SetResultBox([this](HWND) {
            ++resultBoxes;
            return resultBoxAnswer;
        });
        pressa::mission::SetShowInFolder([this](HWND, const std::wstring& path) {
            shownInFolder.push_back(path);
            return true;
        });
        pressa::ui::SetFolderOpener([this](const std::wstring& folder) {
            openedFolders.push_back(folder);
            return true;
        });
        pressa::ui::SetFileChooserFactory(
            [this] { return std::make_unique<ScriptedChooser>(&chooserPicks, &chooserOptions); });
        pressa::services::SetUsageEventSink(&usage);
    }
    void TearDown() override {
        ClosePage();
        pressa::services::SetUsageEventSink(nullptr);
        pressa::ui::SetFileChooserFactory(nullptr);
        pressa::ui::SetFolderOpener(nullptr);
        pressa::mission::SetShowInFolder(nullptr);
        pressa::mission::SetResultBox(nullptr);
        GlobalSetting::Instance().doneCreatDir = true;
        UiTest::TearDown();
    }

    // The host with the page's part, and the page on it.
    void OpenPage(const std::string& part, const std::string& layout, int width = 1280, int height = 760) {
        AddLayouts({{"LAYOUT:mission_page_host", PageHostLayout(part, layout, width, height)}});
        host = std::make_unique<PageHost>();
        host->Create(nullptr, 0, 0, 0, 0);
        host->ShowWindow(SW_SHOWNORMAL);
        CDlgModalStack::GetInstance().AddOwnerWindow(host->m_hWnd);
        auto* partCtrl = host->FindChildByName2<SCtrlPart>(SOUI::SStringW(std::wstring(part.begin(), part.end())));
        ASSERT_NE(partCtrl, nullptr);
        page = std::make_unique<Page>(host.get(), partCtrl);
        PreparePage(*page);
        int moduleId = 0;
        if constexpr (requires { page->GetModuleId(); }) moduleId = static_cast<int>(page->GetModuleId());
        else moduleId = Page::kModuleId;
        host->Attach(page.get(), moduleId);
        host->UpdateLayoutNow();
    }
    // Between the page's construction and its first showing (the Office pages' document type).
    virtual void PreparePage(Page&) {}
    // Stops what runs, then the page and the host go.
    void ClosePage() {
        if (!page) return;
        page->GetManager().StopAll();
        pressa::kit::TestDriver::RunUntil([&] { return page->GetManager().GetRunningCount() == 0; });
        pressa::kit::TestDriver::RunUntilIdle();
        host->JoinLoader();
        host->Detach();
        page.reset();
        host->DestroyWindow();
        host.reset();
    }

    pressa::kit::TestDriver Driver() { return pressa::kit::TestDriver(host.get()); }
    bool Click(const wchar_t* name) { return Driver().Click(name); }
    SOUI::SWindow* Find(const wchar_t* name) { return Driver().Find(name); }

    // Files through the drop area, as a drop of paths, until the load has been reported.
    void DropPaths(const std::vector<std::filesystem::path>& paths, const wchar_t* dropArea) {
        std::vector<SOUI::SStringW> wide;
        for (const auto& p : paths) wide.emplace_back(Utf8ToWString(p.string()));
        size_t before = host->imports.size();
        Driver().DropFiles(dropArea, wide);
        WaitForImport(before);
    }
    // A drop the page may refuse: nothing waits for a load.
    void DropOnly(const std::vector<std::filesystem::path>& paths, const wchar_t* dropArea) {
        std::vector<SOUI::SStringW> wide;
        for (const auto& p : paths) wide.emplace_back(Utf8ToWString(p.string()));
        Driver().DropFiles(dropArea, wide);
    }
    void WaitForImport(size_t before) {
        pressa::kit::TestDriver::RunUntil([&] { return host->imports.size() > before; }, std::chrono::seconds(120));
    }
    // Runs the loop until the page's run has ended (its end message handled).
    bool WaitForRunEnd(std::chrono::seconds guard = std::chrono::seconds(180)) {
        return pressa::kit::TestDriver::RunUntil(
            [&] { return !page->IsRunning() && page->GetManager().GetRunningCount() == 0; }, guard);
    }
    // A percent edit with step buttons (1 to 100): what is typed is clamped, the setting
    // follows, and a button at its end is disabled; the steps stop at the ends.
    void CheckPercentEdit(const wchar_t* editName, const wchar_t* upName, const wchar_t* downName,
                          const std::function<int()>& setting) {
        auto* edit = host->FindChildByName2<SOUI::SEdit>(editName);
        SOUI::SWindow* up = Find(upName);
        SOUI::SWindow* down = Find(downName);
        ASSERT_TRUE(edit && up && down);
        struct Case {
            const wchar_t* typed;
            const wchar_t* shown;
            int ratio;
            bool upEnabled, downEnabled;
        };
        const Case cases[] = {
            {L"0", L"1", 1, true, false},   {L"", L"1", 1, true, false},        {L"150", L"100", 100, false, true},
            {L"37", L"37", 37, true, true}, {L"100", L"100", 100, false, true}, {L"1", L"1", 1, true, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "typed " << WStringToUtf8(c.typed));
            edit->SetWindowText(c.typed);
            EXPECT_EQ(edit->GetWindowText(), c.shown);
            EXPECT_EQ(setting(), c.ratio);
            EXPECT_EQ(up->IsDisabled() == 0, c.upEnabled);
            EXPECT_EQ(down->IsDisabled() == 0, c.downEnabled);
        }
        edit->SetWindowText(L"99");
        Click(upName);
        EXPECT_EQ(edit->GetWindowText(), L"100");
        EXPECT_TRUE(up->IsDisabled());
        edit->SetWindowText(L"2");
        Click(downName);
        EXPECT_EQ(edit->GetWindowText(), L"1");
        EXPECT_TRUE(down->IsDisabled());
        EXPECT_EQ(setting(), 1);
    }
    // One tick of the progress timer.
    void Tick() { clock_.Advance(1000); }

    std::unique_ptr<PageHost> host;
    std::unique_ptr<Page> page;
    UsageEvents usage;
    int resultBoxes = 0;
    int resultBoxAnswer = 0;
    std::vector<std::wstring> shownInFolder;
    std::vector<std::wstring> openedFolders;
    std::vector<std::wstring> chooserPicks;
    DWORD chooserOptions = 0;
};

}  // namespace pressa::test
