#pragma once
// The main window with its real caption and bottom bars on the headless host: the online
// inputs of each test, a start-up pipe per window, the browser and the web-page dialogs
// recorded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/handover/selection_list_file.h"
#include "app/part_bottom.h"
#include "app/part_caption.h"
#include "app/program_dialogs.h"
#include "online/dlg_wke.h"
#include "platform/kit/menu.h"
#include "platform/webview/null_engine.h"
#include "services/online_info_file.h"
#include "services/startup_pipe.h"
#include "shellext/selection_list.h"
#include "tests/app/window/main_window_fixture.h"
#include "ui/open_url.h"
#include "ui/wke_webkit.h"

namespace pressa::test {

using Lines = std::vector<std::wstring>;

// The online inputs of a test: a settings file, with readiness and the customer-service
// opener under the test's control.
class Source : public pressa::services::COnlineInfoFile {
public:
    using pressa::services::COnlineInfoFile::COnlineInfoFile;
    bool IsReady() override { return ready; }
    bool OpenCustomerService(const std::wstring& product, const std::wstring& tag, int flags,
                             const std::wstring& base) override {
        serviceCalls.push_back(product + L"|" + tag + L"|" + std::to_wstring(flags) + L"|" + base);
        return true;
    }
    bool ready = true;
    std::vector<std::wstring> serviceCalls;
};

// A web-page dialog as it was opened.
struct SeenPage {
    int kind = 0;
    std::wstring url;
};

// The main window with both bars, built as often as a test needs.
class BarsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        chmod(pipeFolder_.path().c_str(), 0700);
        ScreenDpiScale = 100;
        pressa::ui::SetUrlOpener([this](const std::wstring& url) {
            opened_.push_back(url);
            return true;
        });
        onModal_ = [this](SOUI::SHostDialog* dialog) {
            if (auto* page = dynamic_cast<SDlgWke*>(dialog)) webPages_.push_back({page->GetKind(), page->GetUrl()});
            if (onDialog_) onDialog_(dialog);
        };
        UseInputs("");
        std::filesystem::create_directories(pressa::app::SelectionListFolder());
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        pressa::webview::ClearNullPages();
        pressa::ui::SetUrlOpener(nullptr);
        pressa::services::SetOnlineInfoSource(
            std::make_unique<pressa::services::COnlineInfoFile>((inputs_ / "absent.ini").string()));
        std::filesystem::remove_all(pressa::app::SelectionListFolder());
    }

    void UseInputs(const std::string& ini, bool ready = true) {
        auto source = std::make_unique<Source>(inputs_.write("online.ini", ini).string());
        source->ready = ready;
        source_ = source.get();
        pressa::services::SetOnlineInfoSource(std::move(source));
    }

    // The window with both bars and stand-in pages; the start-up pipe is a fresh one of the
    // test's.
    SDlgMain* BuildWithBars(std::vector<std::wstring> args = {}, std::string library = PROMO_LIBRARY) {
        return BuildWithBars(Setup({1, 2, 3, 4, 5, 6, 7, 8}), std::move(args), std::move(library));
    }
    // The same with the pages of `setup`.
    SDlgMain* BuildWithBars(pressa::app::MainWindowSetup setup, std::vector<std::wstring> args = {},
                            std::string library = PROMO_LIBRARY) {
        CloseWindow();
        if (!freshPipe_) NewPipe();
        freshPipe_ = false;
        setup.caption = SPartCaption::Factory({pipes_.back().get()});
        setup.bottom = SPartBottom::Factory({std::move(library), 20});
        setup.generalSettings = pressa::app::ShowGeneralSettings;
        return Build(std::move(setup), std::move(args));
    }
    void CloseWindow() {
        if (!main_) return;
        driver_.reset();
        SDlgMain::DeleteInstance();
        TestDriver::RunUntilIdle();
        main_ = nullptr;
        MainWindowTest::pages_ = {};
    }
    SPartCaption* Caption() const { return dynamic_cast<SPartCaption*>(main_->GetCaptionHandler()); }
    SPartBottom* Bottom() const {
        auto* part = main_->FindChildByName2<SCtrlPart>(L"part_bottom");
        return part ? dynamic_cast<SPartBottom*>(part->GetHandler()) : nullptr;
    }

    // The start-up pipe of the next window; the windows' pipes stay until the test ends.
    CStartupPipe& NewPipe() {
        pipes_.push_back(
            std::make_unique<CStartupPipe>((pipeFolder_ / ("startup" + std::to_string(pipes_.size()))).string()));
        freshPipe_ = true;
        return *pipes_.back();
    }
    static std::string ReadAll(int fd) {
        std::string out;
        char buf[512];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }

    // Chooses a menu item as a click on it would.
    void ChooseFromMenu(pressa::app::CaptionCommand command) {
        const UINT id = static_cast<UINT>(command);
        SOUI::SMenuEx::SetNextTrackHook([id](SOUI::SMenuEx* menu) { EXPECT_TRUE(menu->ChooseItem(id)); });
        ASSERT_TRUE(driver_->Click(L"btn_menu"));
        Settle();
    }
    // The message boxes seen, as their lines.
    std::vector<Lines> Tips() const {
        std::vector<Lines> out;
        for (const SeenDialog& d : seen_)
            if (d.layout == L"dlg_tip") out.push_back(d.lines);
        return out;
    }
    std::filesystem::path WriteList(const std::string& name, const std::vector<std::wstring>& paths) {
        const std::filesystem::path file = pressa::app::SelectionListFolder() / name;
        std::ofstream(file, std::ios::binary) << pressa::shellext::EncodeSelectionList(paths);
        return file;
    }

    TempDir inputs_{"pressa-inputs"};
    TempDir pipeFolder_{"pressa-pipe"};
    std::vector<std::unique_ptr<CStartupPipe>> pipes_;
    bool freshPipe_ = false;
    Source* source_ = nullptr;
    std::vector<std::wstring> opened_;
    std::vector<SeenPage> webPages_;
    std::function<void(SOUI::SHostDialog*)> onDialog_;
};

}  // namespace pressa::test
