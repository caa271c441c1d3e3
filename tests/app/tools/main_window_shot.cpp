// Shows the program's main window on the GTK host, with its caption and bottom bars and
// stand-in module pages, and saves a picture of it. A tool for looking at the result, not a
// test:
//
// clang-format off
//   xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'xcompmgr & build/tests/app/tools/app_main_window_shot --out /tmp/home.png'
//   xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'xcompmgr & build/tests/app/tools/app_main_window_shot --scene menu --out /tmp/menu.png'
// clang-format on
//
// Scenes: home (the home page, the pointer over the video tile), loading (files dropped on
// the image tile, the loading dialog at 40 %), module (the image module's bar), mask (the
// mask over the window), menu (the caption's menu open), settings (the general settings
// from the menu), update (the online inputs name a newer version: the update button in the
// bottom bar and the start-up's prompt). --hold-ms N waits that long for the compositor
// before the picture.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "app/dlg_main.h"
#include "app/dlg_modal.h"
#include "app/part_bottom.h"
#include "app/part_caption.h"
#include "app/program_dialogs.h"
#include "app/program_ui.h"
#include "platform/kit/menu.h"
#include "platform/kit/testing/test_driver.h"
#include "services/app_messages.h"
#include "tests/app/standin/standin_page.h"
#include "tests/ui/tools/shot_support.h"

namespace fs = std::filesystem;
using pressa::kit::TestDriver;

namespace {

// The loader waits here at 40 % until the picture is taken.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    void Wait() {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return open; });
    }
    void Open() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }
};

pressa::app::PageFactoryTable StandInPages(Gate& gate, int gateAt) {
    pressa::app::PageFactoryTable pages;
    for (int id = 1; id <= 8; ++id)
        pages[static_cast<pressa::ui::ModuleId>(id)] = [id, &gate, gateAt](SDlgBaseWnd* host, SCtrlPart* part) {
            auto page = std::make_unique<pressa::test::StandInPage>(host, part, id);
            page->beforePath = [&gate, gateAt](int index) {
                if (index == gateAt) gate.Wait();
            };
            return std::unique_ptr<ICompressPart>(std::move(page));
        };
    return pages;
}

bool WaitDrawn(SOUI::SHostWnd& host) {
    return TestDriver::RunUntil([&] { return host.GetNative()->IsDrawn(); }, std::chrono::seconds(10));
}

}  // namespace

int main(int argc, char** argv) {
    shot::Options opt = shot::ParseOptions(argc, argv, {"main_window.png", 1500, 100, "home"});
    const std::string& scene = opt.scene;

    // A data folder of the tool's own.
    const fs::path scratch = fs::temp_directory_path() / ("pressa-main-shot-" + std::to_string(getpid()));
    fs::create_directories(scratch / "data");
    setenv("PRESSA_DATA_DIR", (scratch / "data").c_str(), 1);
    // The start-up pipe goes to the scratch folder too.
    fs::create_directories(scratch / "run");
    fs::permissions(scratch / "run", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", (scratch / "run").c_str(), 1);
    // A newer version named by the online inputs (no address is ever asked).
    if (scene == "update") std::ofstream(scratch / "data" / "online.ini") << "[ONLINE]\nLatestVersion=256\n";
    setenv("NO_AT_BRIDGE", "1", 1);
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
    if (!pressa::kit::InitGtkHost()) {
        std::fprintf(stderr, "no display: run under xvfb-run or on a desktop\n");
        return 2;
    }

    constexpr int kFiles = 250;
    Gate gate;
    bool saved = false;
    {
        pressa::app::ProgramUi ui(SOUI::HostKind::Gtk, std::string(PRESSA_SOURCE_DIR) + "/resources");
        pressa::app::MainWindowSetup setup;
        setup.pages = StandInPages(gate, kFiles * 2 / 5);
        setup.caption = SPartCaption::Factory();
        setup.bottom = SPartBottom::Factory();
        setup.generalSettings = pressa::app::ShowGeneralSettings;
        // A dialog over the whole window, pictured once drawn, then closed.
        auto pictureDialog = [&](SOUI::SHostDialog* dialog) {
            WaitDrawn(*dialog);
            shot::Hold(opt.holdMs);
            if (SDlgMain* shown = SDlgMain::PeekInstance()) saved = shot::SaveScreen(shown->GetWindowRect(), opt.out);
            dialog->EndDialog(2);
        };
        // The start-up's update prompt comes inside the first loop.
        if (scene == "update") TestDriver::AnswerNextModal(pictureDialog);
        SDlgMain::Configure(std::move(setup));
        SDlgMain* main = SDlgMain::GetInstance();
        if (!main || !WaitDrawn(*main)) {
            std::fprintf(stderr, "the main window did not show\n");
            return 1;
        }
        TestDriver driver(main);
        auto picture = [&] {
            shot::Hold(opt.holdMs);
            saved = shot::SaveScreen(main->GetWindowRect(), opt.out);
        };
        if (scene == "loading") {
            std::vector<SOUI::SStringW> paths;
            fs::create_directories(scratch / "photos");
            for (int i = 0; i < kFiles; ++i) {
                fs::path file = scratch / "photos" / ("IMG_" + std::to_string(1000 + i) + ".jpg");
                std::ofstream(file) << "x";
                paths.emplace_back(file.wstring());
            }
            TestDriver::AnswerNextModal([&](SOUI::SHostDialog* dialog) {
                WaitDrawn(*dialog);
                picture();
                gate.Open();
            });
            // Answers the failure list, should one come.
            driver.DropFiles(L"moudle_imagecompress", paths);
            TestDriver::RunUntil([&] { return saved && !main->GetLoadingDialog(); }, std::chrono::seconds(30));
        } else if (scene == "module") {
            gate.Open();
            driver.Click(L"moudle_imagecompress");
            TestDriver::RunUntilIdle();
            picture();
        } else if (scene == "update") {
            gate.Open();
            TestDriver::RunUntil([&] { return saved; }, std::chrono::seconds(20));
        } else if (scene == "menu") {
            gate.Open();
            TestDriver::RunUntilIdle();
            SOUI::SMenuEx::SetNextTrackHook([&](SOUI::SMenuEx* menu) {
                if (SOUI::SPopupWnd* popup = menu->GetHost()) WaitDrawn(*popup);
                if (SOUI::SWindow* item = menu->GetMenuItem(4)) item->ModifyState(SOUI::WndState_Hover, 0, TRUE);
                picture();
                menu->EndMenu(0);
            });
            driver.Click(L"btn_menu");
            TestDriver::RunUntil([&] { return saved; }, std::chrono::seconds(20));
        } else if (scene == "settings") {
            gate.Open();
            TestDriver::RunUntilIdle();
            TestDriver::AnswerNextModal(pictureDialog);
            SOUI::SMenuEx::SetNextTrackHook([](SOUI::SMenuEx* menu) { menu->ChooseItem(14); });
            driver.Click(L"btn_menu");
            TestDriver::RunUntil([&] { return saved; }, std::chrono::seconds(20));
        } else if (scene == "mask") {
            gate.Open();
            main->PostMessage(WM_SHOW_MASK, 0, 0);
            TestDriver::RunUntil([&] { return main->GetMaskCount() == 1; });
            WaitDrawn(*main->GetMask());
            picture();
        } else {
            gate.Open();
            driver.Hover(L"moudle_videocompress");
            picture();
        }
        gate.Open();
        SDlgMain::DeleteInstance();
    }
    fs::remove_all(scratch);
    if (!saved) {
        std::fprintf(stderr, "the picture was not saved\n");
        return 1;
    }
    std::printf("%s\n", opt.out.c_str());
    return 0;
}
