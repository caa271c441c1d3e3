#pragma once
// The image page on the headless host: a small stand-in for the main window that hosts the
// page on its part control "part_image" and plays the main window's part in the page's
// messages (file intake on a loader thread, failure reports, the mask counter, the close),
// the program's controls, the business layer brought back to a known state, and fakes at the
// edges that would leave the process (file chooser, file manager, result box, disk space).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modules/image/page/ci_bll_main.h"
#include "modules/image/page/part_image_controller.h"
#include "modules/image/page/result_box.h"
#include "services/app_messages.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/ui/standin_main.h"
#include "tests/ui/ui_fixture.h"
#include "ui/control_registration.h"
#include "ui/dlg_error_result.h"
#include "ui/file_sel.h"
#include "ui/share_custom.h"
#include "ui/tip_china.h"

namespace pressa::test {

namespace fs = std::filesystem;
using pressa::kit::TestDriver;
using pressa::services::DriveCandidate;
using pressa::services::IVolumeInfo;

inline std::wstring W(const fs::path& p) { return Utf8ToWString(p.string()); }

// The main window as far as the image page is concerned.
class StandInMain : public StandInMainWindow {
public:
    StandInMain() : StandInMainWindow(L"LAYOUT:image_standin_main", L"part_image", 1) {}
};

// A volume with as much room as a test says.
class FakeVolumes : public IVolumeInfo {
public:
    uint64_t FreeBytes(const std::wstring&) const override { return free; }
    std::vector<DriveCandidate> FixedDrives() const override { return drives; }
    uint64_t free = 1ull << 40;
    std::vector<DriveCandidate> drives;
};

// The file chooser: answers what the test set, and remembers how it was asked.
struct ChooserScript {
    std::vector<std::wstring> answer;
    DWORD options = 0;
    std::wstring folder;
    std::vector<pressa::ui::FileType> types;
    int shown = 0;
};

class ScriptedChooser : public pressa::ui::IFileChooser {
public:
    explicit ScriptedChooser(ChooserScript* s) : s_(s) {}
    DWORD GetOptions() override { return 0; }
    void SetOptions(DWORD o) override { s_->options = o; }
    void SetFolder(const std::wstring& f) override { s_->folder = f; }
    void SetFileTypes(const std::vector<pressa::ui::FileType>& t) override { s_->types = t; }
    bool Show(HWND) override {
        ++s_->shown;
        return !s_->answer.empty();
    }
    bool GetResults(std::vector<std::wstring>& paths) override {
        paths = s_->answer;
        return !paths.empty();
    }
    void Close(int) override {}

private:
    ChooserScript* s_;
};

// What a modal dialog showed.
struct SeenDialog {
    bool shown = false;
    bool errorList = false;  // SDlgErrorResult, else a message box
    int mode = -1;
    std::wstring message;
    std::vector<std::wstring> lines;  // message box lines, or the failure list's rows
};

inline const char* kStandInLayout =
    R"(<SOUI name="image_standin_main" title="砾森图片压缩软件" width="1204" height="688" trCtx="text">
 <root colorBkgnd="#F4F6FA"><part name="part_image" pos="0,0,-0,-0"/></root></SOUI>)";

class ImagePageTest : public pressa::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        pressa::ui::RegisterControls(*app_);
        pressa::test::InitImaging();
        AddLayouts({{"LAYOUT:image_standin_main", kStandInLayout}});
        pressa::ui::SetFileChooserFactory([this] { return std::make_unique<ScriptedChooser>(&chooser_); });
        pressa::ui::SetFolderOpener([this](const std::wstring& f) {
            openedFolders.push_back(f);
            return true;
        });
        pressa::image::SetResultBoxOpener([this](HWND) {
            ++resultBoxes;
            return resultBoxAnswer;
        });
        GlobalSetting::Instance().doneCreatDir = false;
        ResetBusinessLayer();
        main_ = std::make_unique<StandInMain>();
        ASSERT_NE(main_->Create(nullptr, 0, 0, 0, 0), nullptr);
        main_->ShowWindow(SW_SHOWNORMAL);
        CDlgModalStack::GetInstance().AddOwnerWindow(main_->m_hWnd);
        page_ = std::make_unique<SPartMoudleImageController>(main_.get(), main_->Part());
        main_->page = page_.get();
        AttachPartHandler(main_.get(), main_->Part(), page_.get());
        ASSERT_TRUE(page_->IsInitialised());
        page_->OnActivate(1, 0);
        main_->UpdateLayoutNow();
        drv_ = std::make_unique<TestDriver>(main_.get());
    }

    void TearDown() override {
        // Nothing of a run may outlive the test.
        CiBllMain& bll = CiBllMain::GetInstance();
        bll.GetPool().CancelAll(true);
        pressa::kit::MessageLoop::RunUntilIdle();
        if (main_) main_->JoinLoader();
        drv_.reset();
        page_.reset();
        main_.reset();
        pressa::ui::SetFileChooserFactory(nullptr);
        pressa::ui::SetFolderOpener(nullptr);
        pressa::image::SetResultBoxOpener(nullptr);
        GlobalSetting::Instance().doneCreatDir = true;
        bll.GetList().Clear();
        UiTest::TearDown();
    }

    void ResetBusinessLayer() {
        CiBllMain& bll = CiBllMain::GetInstance();
        bll.GetPool().CancelAll(true);
        bll.GetList().Clear();
        bll.SetState(0);
        bll.GetSummary().Clear();
        bll.GetPool().SetWorkerLimit(CiTaskPool::WorkerLimitFor(std::thread::hardware_concurrency()));
        CiFileArgCmps& s = bll.GetSettings();
        s.workArgs = CiCompressArgs();
        s.workArgs.dir = W(out_) + L"/";
        s.workArgs.outputType = 1;
        s.savedArgs = s.workArgs;
        bll.volumes = &volumes_;
        bll.selectInFileManager = [this](const std::wstring& p) {
            shownInFileManager.push_back(p);
            return true;
        };
    }

    CiBllMain& Bll() { return CiBllMain::GetInstance(); }
    CiFileList& List() { return Bll().GetList(); }

    // Drops the paths on the list area and waits until the loader has reported.
    void DropAndLoad(const std::vector<fs::path>& paths) {
        std::vector<SOUI::SStringW> w;
        for (const auto& p : paths) w.push_back(W(p));
        const int reports = main_->importReports;
        drv_->DropFiles(L"win_image_dropall", w);
        ASSERT_TRUE(TestDriver::RunUntil([&] { return main_->importReports > reports; }))
            << "the loader never reported";
        main_->UpdateLayoutNow();
    }
    // Adds analysed files straight to the list.
    void AddFiles(const std::vector<fs::path>& paths) {
        for (const auto& p : paths) {
            CiFileItem record;
            ASSERT_EQ(Bll().GetPool().AnalyzeFile(W(p), main_->m_hWnd, record), ImgTaskState::Analysed) << p;
            List().Add(record);
        }
        page_->RefreshListState();
        page_->OnActivate(1, 0);
    }
    // Serves messages until the run has ended (the converting bit is gone).
    bool WaitForRunEnd(std::chrono::milliseconds guard = std::chrono::seconds(120)) {
        return TestDriver::RunUntil(
            [&] { return !Bll().HasState(CiBllMain::kStateConverting) && Bll().GetPool().GetTaskCount() == 0; }, guard);
    }
    // The next modal dialog is recorded and ended with `code`; `inside` runs first.
    void AnswerNext(SeenDialog* seen, int code, std::function<void(SOUI::SHostDialog*)> inside = nullptr) {
        TestDriver::AnswerNextModal([seen, code, inside](SOUI::SHostDialog* dlg) {
            seen->shown = true;
            if (auto* err = dynamic_cast<SDlgErrorResult*>(dlg)) {
                seen->errorList = true;
                seen->mode = static_cast<int>(err->GetMode());
                if (SOUI::SWindow* m = err->FindChildByName(L"text_message")) seen->message = m->GetWindowText();
                for (const auto& row : err->GetRows()) seen->lines.push_back(row.text);
            } else if (auto* tip = dynamic_cast<SDlgTipChina*>(dlg)) {
                for (const auto& line : tip->GetLines()) seen->lines.push_back(line);
            }
            if (inside) inside(dlg);
            dlg->EndDialog(code);
        });
    }
    SOUI::SWindow* Find(const wchar_t* name) const { return drv_->Find(name); }
    template <class T>
    T* FindAs(const wchar_t* name) const {
        return main_->FindChildByName2<T>(name);
    }

    pressa::test::TempDir dir_{"pressa-imgpage"};
    fs::path src_ = [this] {
        fs::create_directories(dir_ / "src");
        return dir_ / "src";
    }();
    fs::path out_ = [this] {
        fs::create_directories(dir_ / "out");
        return dir_ / "out";
    }();
    FakeVolumes volumes_;
    ChooserScript chooser_;
    std::vector<std::wstring> openedFolders;
    std::vector<std::wstring> shownInFileManager;
    int resultBoxes = 0;
    int resultBoxAnswer = 0;
    std::unique_ptr<StandInMain> main_;
    std::unique_ptr<SPartMoudleImageController> page_;
    std::unique_ptr<TestDriver> drv_;
};

}  // namespace pressa::test
