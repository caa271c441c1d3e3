/*
 * Builds one host window per test from the GIF page layout, then chains a message sink on that
 * window, a GatedControler, and a CPCompressAdapter bound to the page's drop button, panel, header
 * and list. Tests add files through Add and read rows back through Row and Cell, which re-lay out
 * the list so the cells reflect the record's current state. Each record's mission shares the
 * Script stored under that record in the controller's map. TearDown unwinds in reverse and first
 * drains the running missions.
 */
#pragma once
// The mission list adapter on the GIF page's list, without the page: a controller whose
// missions wait for the test's gate, and small GIF files made at test time.
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modules/mission/mission_output.h"
#include "modules/mission/page/compress_adapter.h"
#include "modules/mission/page/page_message_sink.h"
#include "platform/kit/item_panel.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/mission/gated_mission.h"
#include "tests/modules/mission/mission_test_support.h"
#include "tests/modules/mission/page/page_fixture.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/mc_listview_ex.h"

namespace pressa::test {

using GatedGifMission = GatedMission<CPInfoItem, CPIMission, CPInfoItem::RunState::Finished>;

// Queues records like the GIF controller (outputs beside the source: no folder check) with
// missions that wait for their script's gate.
class GatedControler : public pressa::mission::CPOutputControler {
public:
    GatedControler(pressa::mission::IMissionMessageSink* sink, IUIShareCustom* prompts,
                   const pressa::services::IVolumeInfo& volumes)
        : CPOutputControler(sink, prompts, volumes, 1) {}
    // operator[] makes a default Script when the test set none. std::map nodes keep their address,
    // so the mission's pointer stays valid while later records are added.
    CPIMission* CreateMission(CPInfoItem* item) override {
        Script& script = scripts[item];
        return new GatedGifMission(item, &script, &live);
    }
    // Also creates the entry, so calling it before the record starts lets a test close the gate
    // the mission will wait at.
    Script& ScriptOf(CPInfoItem* item) { return scripts[item]; }

    std::map<CPInfoItem*, Script> scripts;
    // Shared by every mission this controller creates.
    std::atomic<int> live{0};
    std::wstring outdir = L"/tmp/";

protected:
    std::wstring& ChosenOutputFolder() override { return outdir; }
    int32_t OutputType() const override { return 0; }
};

class AdapterTest : public pressa::test::UiTest {
protected:
    // Each file is 64×48 with three frames. RunFfmpeg goes first in the && chain, so every file is
    // still attempted after a failure. One failure still leaves made false, and SetUp then fails
    // every test.
    static void SetUpTestSuite() {
        files = new TempDir("pressa-adapter-files");
        for (int i = 0; i < 4; ++i) {
            auto path = *files / ("动画_" + std::to_string(i) + ".gif");
            made =
                RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5", "-frames:v", "3", path.string()}) && made;
            gifs.push_back(path);
        }
        // Carries a .gif name over plain text, so the adapter's probe refuses it.
        notGif = files->write("笔记.gif", "not a picture at all\n");
    }
    static void TearDownTestSuite() {
        delete files;
        files = nullptr;
        gifs.clear();
    }
    // Order matters: the layout must exist before the host is created, the sink needs the host's
    // window, the controller needs the sink, and the adapter needs the controller and the controls
    // found on the host.
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(made);
        pressa::ui::RegisterControls(*app_);
        AddLayouts({{"LAYOUT:mission_page_host", PageHostLayout("part_gif", "part_gif_compress")}});
        host = std::make_unique<PageHost>();
        host->Create(nullptr, 0, 0, 0, 0);
        host->ShowWindow(SW_SHOWNORMAL);
        CDlgModalStack::GetInstance().AddOwnerWindow(host->m_hWnd);
        sink = std::make_unique<pressa::mission::CPageMessageSink>(host->m_hWnd);
        controller = std::make_unique<GatedControler>(sink.get(), &prompts, volumes);
        dropButton = host->FindChildByName(L"btnDropfile");
        panel = host->FindChildByName(L"winGifRight");
        header = host->FindChildByName2<SCtrlHeaderCtrl>(L"lv_gif_header");
        list = host->FindChildByName2<SMCListViewEx>(L"lv_gif");
        adapter = new CPCompressAdapter(dropButton, panel, header, controller.get(), &controller->GetManager(), nullptr,
                                        nullptr, CPCompressAdapter::Kind::Gif);
        ASSERT_TRUE(list->SetAdapter(adapter));
        host->UpdateLayoutNow();
    }
    // Opening every script releases missions still held at their gate, which lets the running
    // count reach 0 before the loop is drained. The sink is disconnected before the controller and
    // host go.
    void TearDown() override {
        controller->GetManager().StopAll();
        for (auto& [item, script] : controller->scripts) script.Open();
        pressa::kit::TestDriver::RunUntil([&] { return controller->GetManager().GetRunningCount() == 0; });
        pressa::kit::TestDriver::RunUntilIdle();
        sink->Disconnect();
        controller.reset();
        adapter->ReleaseAll();
        host->DestroyWindow();
        host.reset();
        adapter->Release();
        UiTest::TearDown();
    }

    // On refusal the adapter's message is printed, and the returned record is whatever LastItem
    // yields.
    CPInfoItem* Add(const std::filesystem::path& path) {
        int32_t code = 0;
        std::wstring text;
        EXPECT_TRUE(adapter->AddFile(PathFromOs(path.string()), code, text)) << text;
        adapter->notifyDataSetChanged();
        return adapter->LastItem();
    }
    // The row's panel, filled as it is painted.
    SOUI::SWindow* Row(int row) {
        adapter->notifyDataSetChanged();
        host->UpdateLayoutNow();
        return list->GetItemPanel(row);
    }
    // Goes through Row, so each lookup repaints the row first; tests change a record and read the
    // cell without refreshing it themselves.
    SOUI::SWindow* Cell(int row, const wchar_t* name) { return Row(row)->FindChildByName(name); }
    // A click on one of the row's buttons, as the list delivers it.
    void ClickRowButton(int row, const wchar_t* name) {
        SOUI::SWindow* button = Cell(row, name);
        ASSERT_NE(button, nullptr);
        button->FireCommand();
    }

    static inline TempDir* files = nullptr;
    static inline std::vector<std::filesystem::path> gifs;
    static inline std::filesystem::path notGif;
    // Starts true because SetUpTestSuite only ANDs results into it.
    static inline bool made = true;

    std::unique_ptr<PageHost> host;
    Prompts prompts;
    // Keeps drive proposals inside the system temp directory.
    Volumes volumes{std::filesystem::temp_directory_path()};
    std::unique_ptr<pressa::mission::CPageMessageSink> sink;
    std::unique_ptr<GatedControler> controller;
    CPCompressAdapter* adapter = nullptr;
    SOUI::SWindow* dropButton = nullptr;
    SOUI::SWindow* panel = nullptr;
    SCtrlHeaderCtrl* header = nullptr;
    SMCListViewEx* list = nullptr;
};

}  // namespace pressa::test
