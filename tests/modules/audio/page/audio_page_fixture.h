#pragma once
// The audio page on the headless host: a small stand-in for the main window that hosts the
// page on its part control "part_audio" and plays the main window's part in the page's
// messages (file intake on a loader thread, failure reports, the mask counter, the close),
// the program's controls, known settings, and fakes at the edges that would leave the
// process (file chooser, file manager, result box, free space, usage events). Inputs are made
// at test time: tones and noise by ffmpeg, SILK by the SILK helper, APE by the APE encoder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/audio/page/audio_page_hooks.h"
#include "modules/audio/page/ca_bll_main.h"
#include "modules/audio/page/part_module_audio_controller.h"
#include "services/app_messages.h"
#include "services/code_data.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/audio/audio_fixtures.h"
#include "tests/ui/standin_main.h"
#include "tests/ui/ui_fixture.h"
#include "ui/combobox_ex.h"
#include "ui/control_registration.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/dlg_error_result.h"
#include "ui/file_sel.h"
#include "ui/mc_listview_ex.h"
#include "ui/share_custom.h"
#include "ui/tip_china.h"

namespace pressa::test {

namespace fs = std::filesystem;
using pressa::audio::kCaTaskKindCompress;
using pressa::kit::TestDriver;
using pressa::services::DriveCandidate;
using pressa::services::IUsageEventSink;
using pressa::services::IVolumeInfo;
using pressa::services::SetUsageEventSink;

inline std::wstring W(const fs::path& p) { return Utf8ToWString(p.string()); }

// The main window as far as the audio page is concerned.
class StandInMain : public StandInMainWindow {
public:
    StandInMain() : StandInMainWindow(L"LAYOUT:audio_standin_main", L"part_audio", 3) {}
};

// A volume with as much room as a test says.
class FakeVolumes : public IVolumeInfo {
public:
    uint64_t FreeBytes(const std::wstring& folder) const override {
        asked.push_back(folder);
        return free;
    }
    std::vector<DriveCandidate> FixedDrives() const override { return drives; }
    uint64_t free = 1ull << 40;
    std::vector<DriveCandidate> drives;
    mutable std::vector<std::wstring> asked;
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

// Usage events as the online source would receive them.
class RecordingSink : public IUsageEventSink {
public:
    std::wstring GetUsageEventSwitch() override { return L"1"; }
    void OnUsageEvent(const wchar_t* code, const wchar_t* json) override {
        std::lock_guard<std::mutex> guard(lock);
        events.emplace_back(code, json);
    }
    std::vector<std::pair<std::wstring, std::wstring>> Events() {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
    std::mutex lock;
    std::vector<std::pair<std::wstring, std::wstring>> events;
};

// What a modal dialog showed.
struct SeenDialog {
    bool shown = false;
    bool errorList = false;  // SDlgErrorResult, else a message box
    int mode = -1;
    std::wstring message;
    std::vector<std::wstring> lines;  // message box lines, or the failure list's rows
};

// A call of the result box.
struct ResultBoxCall {
    int mode = 0;
    std::wstring text1, text2, title, ok, cancel;
};

inline const char* kStandInLayout =
    R"(<SOUI name="audio_standin_main" title="砾森图片压缩软件" width="1170" height="520" trCtx="text">
 <root colorBkgnd="#F4F6FA"><part name="part_audio" pos="0,0,-0,-0" src="layout:part_audio_compress"/></root></SOUI>)";

class AudioPageTest : public pressa::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        pressa::ui::RegisterControls(*app_);
        AddLayouts({{"LAYOUT:audio_standin_main", kStandInLayout}});
        pressa::ui::SetFileChooserFactory([this] { return std::make_unique<ScriptedChooser>(&chooser_); });
        pressa::ui::SetFolderOpener([this](const std::wstring& f) {
            openedFolders.push_back(f);
            return true;
        });
        pressa::audio::SetResultBox([this](HWND, int mode, const std::wstring& t1, const std::wstring& t2,
                                           const std::wstring& title, const std::wstring& ok,
                                           const std::wstring& cancel) {
            resultBoxes.push_back({mode, t1, t2, title, ok, cancel});
            return resultBoxAnswer;
        });
        pressa::audio::SetFileRevealer([this](HWND, const std::wstring& path) { revealed.push_back(path); });
        SetUsageEventSink(&sink_);
        GlobalSetting::Instance().doneCreatDir = false;
        OpenPage();
    }

    void TearDown() override {
        ClosePage();
        pressa::ui::SetFileChooserFactory(nullptr);
        pressa::ui::SetFolderOpener(nullptr);
        pressa::audio::SetResultBox(nullptr);
        pressa::audio::SetFileRevealer(nullptr);
        SetUsageEventSink(nullptr);
        GlobalSetting::Instance().doneCreatDir = true;
        UiTest::TearDown();
    }

    // The main window and the page on its part, with known settings, as the page manager
    // builds and shows it.
    void OpenPage() {
        main_ = std::make_unique<StandInMain>();
        ASSERT_NE(main_->Create(nullptr, 0, 0, 0, 0), nullptr);
        main_->ShowWindow(SW_SHOWNORMAL);
        CDlgModalStack::GetInstance().AddOwnerWindow(main_->m_hWnd);
        page_ = std::make_unique<SPartModuleAudioController>(main_.get(), main_->Part());
        main_->page = page_.get();
        CaBllMain& bll = Bll();
        bll.volumes = &volumes_;
        CaFileArgConvert& s = bll.settings;
        s.current = CaConvertArgs();
        s.current.dir = W(out_) + L"/";
        s.current.outputType = 1;
        s.saved = s.current;
        AttachPartHandler(main_.get(), main_->Part(), page_.get());
        ASSERT_TRUE(page_->IsInitialised());
        page_->OnActivate(static_cast<int>(pressa::ui::ModuleId::Audio), 0);
        main_->UpdateLayoutNow();
        drv_ = std::make_unique<TestDriver>(main_.get());
    }

    // The page goes (with the layer), then the window.
    void ClosePage() {
        if (main_) main_->JoinLoader();
        if (CaBllMain* bll = CaBllMain::PeekInstance()) bll->taskManager.CancelAll();
        pressa::kit::MessageLoop::RunUntilIdle();
        drv_.reset();
        const bool windowAlive = main_ && main_->m_hWnd && ::IsWindow(main_->m_hWnd);
        if (windowAlive && page_ && main_->Part() && main_->Part()->GetHandler() == page_.get())
            main_->Part()->SetHandler(nullptr);
        if (main_) main_->page = nullptr;
        page_.reset();
        main_.reset();
        pressa::kit::MessageLoop::RunUntilIdle();
    }

    CaBllMain& Bll() { return *CaBllMain::GetInstance(); }
    CaFileList& List() { return Bll().taskManager.files; }
    CTaskPool* CompressPool() { return Bll().taskManager.GetPool(kCaTaskKindCompress); }

    // ---- inputs ----
    // A tone or noise made by ffmpeg; the codec follows the extension.
    fs::path Tone(const std::string& name, double seconds, const std::string& source = "sine=frequency=440") {
        const fs::path p = src_ / name;
        fs::create_directories(p.parent_path());
        EXPECT_TRUE(pressa::test::RunFfmpeg({"-f", "lavfi", "-i",
                                             source + ":sample_rate=44100:duration=" + std::to_string(seconds), "-ac",
                                             "2", p.string()}))
            << "ffmpeg could not make " << name;
        return p;
    }
    fs::path Noise(const std::string& name, double seconds) {
        return Tone(name, seconds, "anoisesrc=color=pink:amplitude=0.3");
    }
    // SILK voice under a name the module hands to its readers.
    fs::path Silk(const std::string& name) {
        const std::string silk = pressa::test::EncodeSilk(pressa::test::MakeSinePcm(1, 24000, 16, 24000 * 2), 24000);
        EXPECT_FALSE(silk.empty()) << "the SILK helper did not encode";
        return dir_.write("src/" + name, silk);
    }
    fs::path Ape(const std::string& name) {
        const fs::path ape = pressa::test::MakeNoiseApe(src_, name, 2);
        EXPECT_FALSE(ape.empty()) << "the APE encoder failed";
        return ape;
    }

    // ---- driving the page ----
    // Drops the paths on the list area and waits until the loader has reported.
    void DropAndLoad(const std::vector<fs::path>& paths) {
        std::vector<SOUI::SStringW> w;
        for (const auto& p : paths) w.push_back(W(p));
        const int reports = main_->importReports;
        drv_->DropFiles(L"win_audio_dropall", w);
        ASSERT_TRUE(TestDriver::RunUntil([&] { return main_->importReports > reports; }, std::chrono::minutes(2)))
            << "the loader never reported";
        main_->UpdateLayoutNow();
    }
    // Lists the files as the loader does, without the loading dialog.
    void AddFiles(const std::vector<fs::path>& paths) {
        for (const auto& p : paths) {
            Bll().taskManager.AddFile(W(p));
            ASSERT_TRUE(Bll().taskManager.RunInfoTask(W(p), main_->m_hWnd)) << p;
        }
        page_->RefreshListState();
        main_->UpdateLayoutNow();
    }
    // Serves messages until no compression is left and the end of the run was handled.
    bool WaitForRunEnd(std::chrono::milliseconds guard = std::chrono::minutes(3)) {
        const bool ended = TestDriver::RunUntil(
            [&] { return !Bll().HasState(CaBllMain::kStateCompressing) && CompressPool()->GetTaskCount() == 0; },
            guard);
        TestDriver::RunUntilIdle();
        return ended;
    }
    // Moves the page's progress timer on.
    void Tick() { clock_.Advance(SPartModuleAudioController::kProgressTimerMs); }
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
    // A pick in a combo box's drop-down: the item becomes current, then the pick event.
    void Pick(SComboBoxEx* box, int item) {
        const int old = box->GetCurSel();
        box->SetCurSel(item);
        EventCBSelChanging e(box);
        e.nOldSel = old;
        e.nNewSel = item;
        box->FireEvent(e);
    }
    SOUI::SWindow* Find(const wchar_t* name) const { return drv_->Find(name); }
    // The row panel of a list row (after a layout).
    SOUI::SWindow* Row(int row) {
        main_->UpdateLayoutNow();
        auto* panel = page_->lvConvert->GetItemPanel(row);
        return panel;
    }
    SOUI::SWindow* Cell(int row, const wchar_t* name) {
        SOUI::SWindow* panel = Row(row);
        return panel ? panel->FindChildByName(name) : nullptr;
    }

    pressa::test::TempDir dir_{"pressa-audiopage"};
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
    RecordingSink sink_;
    std::vector<std::wstring> openedFolders;
    std::vector<std::wstring> revealed;
    std::vector<ResultBoxCall> resultBoxes;
    int resultBoxAnswer = 0;
    std::unique_ptr<StandInMain> main_;
    std::unique_ptr<SPartModuleAudioController> page_;
    std::unique_ptr<TestDriver> drv_;
};

}  // namespace pressa::test
