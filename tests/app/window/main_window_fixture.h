#pragma once
// The main window on the headless host, built the program's way (its resources, controls and
// UI definitions), with stand-in module pages, a recorder of every modal dialog it opens and
// answers for them.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dlg_loading_files.h"
#include "app/dlg_main.h"
#include "app/dlg_modal.h"
#include "app/program_ui.h"
#include "platform/kit/msgloop.h"
#include "platform/kit/native.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/winapi.h"
#include "services/app_messages.h"
#include "tests/app/standin/standin_page.h"
#include "tests/support/temp_dir.h"
#include "ui/dlg_error_result.h"
#include "ui/modal_stack.h"
#include "ui/tip_china.h"

namespace pressa::test {

using pressa::kit::TestDriver;
using SOUI::SStringW;

// A modal dialog as it was seen: its layout name, its lines (message box), its message and
// rows (failure list).
struct SeenDialog {
    std::wstring layout;
    std::wstring title;  // "title_name", when the dialog has one
    std::vector<std::wstring> lines;
    std::wstring message;
    std::vector<LVAdapterErrorResultData::Row> rows;
};

// The caption bar's stand-in: start-up ends when the test says so.
class CaptionStandIn : public pressa::app::IMainBarPart {
public:
    using IMainBarPart::IMainBarPart;
    void OnInitDialog(UINT, WPARAM, LPARAM) override { ++inits; }
    void OnCommand(UINT, UINT, LPARAM) override {}
    LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override {
        messages.push_back(msg);
        return 0;
    }
    void OnCopyData(WPARAM, LPARAM) override {}
    bool CloseWithoutAsking() const override { return quiet; }

    int inits = 0;
    bool quiet = false;
    std::vector<UINT> messages;
};

class MainWindowTest : public ::testing::Test {
protected:
    // What a dialog of that layout is answered with; kLetRun leaves it running.
    static constexpr int kLetRun = -1;

    void SetUp() override {
        pressa::kit::MessageLoop::Resume();
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
        pressa::kit::SetHeadlessScreen(1920, 1080);
        pressa::kit::SetHeadlessDpi(96);
        const char* src = std::getenv("PRESSA_SOURCE_DIR");
        ASSERT_NE(src, nullptr) << "tests run with PRESSA_SOURCE_DIR";
        ui_ = std::make_unique<pressa::app::ProgramUi>(SOUI::HostKind::Headless, std::string(src) + "/resources");
        answers_ = {{L"dlg_loading_files", kLetRun}};
        ArmModals();
    }

    void TearDown() override {
        TestDriver::AnswerNextModal(nullptr);
        SDlgMain::DeleteInstance();
        pressa::kit::MessageLoop::RunUntilIdle();
        for (;;) {
            SOUI::SHostWnd* live = nullptr;
            for (SOUI::SHostWnd* h : ui_->app().GetHosts())
                if (h->m_hWnd && ::IsWindow(h->m_hWnd)) live = h;
            if (!live) break;
            live->DestroyWindow();
        }
        EXPECT_EQ(CDlgModalStack::GetInstance().GetDialogCount(), 0) << "a dialog was left on the modal stack";
        ui_.reset();
        pressa::kit::MessageLoop::RunUntilIdle();
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::px);
    }

    // The window with a stand-in page for every module (or for those listed).
    SDlgMain* Build(std::vector<std::wstring> args = {}, std::vector<int> modules = {1, 2, 3, 4, 5, 6, 7, 8}) {
        pressa::app::MainWindowSetup setup = Setup(modules);
        return Build(std::move(setup), std::move(args));
    }
    SDlgMain* Build(pressa::app::MainWindowSetup setup, std::vector<std::wstring> args = {}) {
        SDlgMain::Configure(std::move(setup));
        main_ = SDlgMain::GetInstance(std::move(args));
        if (!main_) return main_;
        // The pages as the program has them once its home page is shown: all built.
        if (pagesAtOnce_) main_->GetPartManager()->BuildAll();
        driver_ = std::make_unique<TestDriver>(main_);
        return main_;
    }
    pressa::app::MainWindowSetup Setup(const std::vector<int>& modules) {
        pressa::app::MainWindowSetup setup;
        for (int id : modules)
            setup.pages[static_cast<pressa::ui::ModuleId>(id)] = [this, id](SDlgBaseWnd* host, SCtrlPart* part) {
                auto page = std::make_unique<StandInPage>(host, part, id);
                pages_[id] = page.get();
                return std::unique_ptr<ICompressPart>(std::move(page));
            };
        return setup;
    }
    // A caption stand-in: start-up then waits for WM_STARTUP_DONE from the test.
    void WithCaption(pressa::app::MainWindowSetup& setup) {
        setup.caption = [this](SDlgMain* host, SCtrlPart* part) {
            auto caption = std::make_unique<CaptionStandIn>(host, part);
            caption_ = caption.get();
            return std::unique_ptr<pressa::app::IMainBarPart>(std::move(caption));
        };
    }

    // Every modal dialog is recorded, then ended with the answer for its layout (1 when none
    // is set) unless it is left running.
    void ArmModals() {
        TestDriver::AnswerNextModal([this](SOUI::SHostDialog* dialog) {
            ArmModals();
            SeenDialog seen;
            seen.layout = dialog->GetHostAttr().name;
            if (SOUI::SWindow* title = dialog->FindChildByName(L"title_name")) seen.title = title->GetWindowText();
            if (auto* tip = dynamic_cast<SDlgTipChina*>(dialog))
                for (const SStringW& line : tip->GetLines()) seen.lines.push_back(line);
            if (auto* failures = dynamic_cast<SDlgErrorResult*>(dialog)) {
                seen.rows = failures->GetRows();
                if (SOUI::SWindow* text = failures->FindChildByName(L"text_message"))
                    seen.message = text->GetWindowText();
            }
            seen_.push_back(seen);
            if (onModal_) onModal_(dialog);
            auto rule = answers_.find(seen.layout);
            const int answer = rule == answers_.end() ? 1 : rule->second;
            if (answer != kLetRun) dialog->EndDialog(answer);
        });
    }
    std::vector<std::wstring> SeenLayouts() const {
        std::vector<std::wstring> out;
        for (const SeenDialog& d : seen_) out.push_back(d.layout);
        return out;
    }

    static bool Await(const std::function<bool()>& done, std::chrono::milliseconds guard = std::chrono::seconds(20)) {
        return TestDriver::RunUntil(done, guard);
    }
    // Runs the loop until the posted messages are handled and no load runs.
    void Settle() {
        Await([&] { return !main_ || !main_->GetLoadingDialog(); });
        TestDriver::RunUntilIdle();
    }

    // The pages built so far, by module id.
    std::vector<int> BuiltPages() const {
        std::vector<int> ids;
        for (int id = 1; id <= 8; ++id)
            if (pages_[id]) ids.push_back(id);
        return ids;
    }

    std::vector<SOUI::SWindow*> Parts() const {
        std::vector<SOUI::SWindow*> out(main_->GetPartWnds().begin(), main_->GetPartWnds().end());
        return out;
    }
    SOUI::SWindow* Find(const wchar_t* name) const { return main_->FindChildByName(name); }
    StandInPage* Page(int id) const { return pages_[id]; }
    int CurrentModule() const { return main_->GetPartManager()->GetCurrentModuleId(); }

    std::unique_ptr<pressa::app::ProgramUi> ui_;
    SDlgMain* main_ = nullptr;
    std::unique_ptr<TestDriver> driver_;
    std::array<StandInPage*, 9> pages_{};
    // Build builds every page at once (false: each when first asked for, the rest once
    // start-up is over).
    bool pagesAtOnce_ = true;
    CaptionStandIn* caption_ = nullptr;
    std::map<std::wstring, int> answers_;
    std::vector<SeenDialog> seen_;
    std::function<void(SOUI::SHostDialog*)> onModal_;
    TempDir files_{"pressa-main"};
};

}  // namespace pressa::test
