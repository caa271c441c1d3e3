// Shows the web-page dialog over a main-window stand-in on the GTK host and saves a picture of
// that part of the screen. A tool for looking at the result, not a test:
//
//   xvfb-run -a -s "-screen 0 1600x1000x24"
//     sh -c 'xcompmgr & build/tests/online/online_dlg_wke_shot --state loaded --out /tmp/wke.png'
//
// --state loaded   the feedback page from a loopback server, sized to the page
// --state loading  a server that never answers: the loading panel
// --state error    no address in the online inputs: the error panel
// --hold-ms N waits that long before the picture (for the compositor and the fade-in).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "online/dlg_wke.h"
#include "services/online_info_file.h"
#include "tests/online/web_test_page.h"
#include "tests/services/local_http_server.h"
#include "tests/ui/tools/shot_support.h"

using pressa::services::COnlineInfoFile;
using pressa::services::SetOnlineInfoSource;

int main(int argc, char** argv) {
    std::string out = "web_dialog.png", state = "loaded";
    int holdMs = 1500;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--out") out = argv[i + 1];
        else if (a == "--state") state = argv[i + 1];
        else if (a == "--hold-ms") holdMs = std::atoi(argv[i + 1]);
    }
    std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("pressa-wke-shot-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch / "data");
    std::filesystem::create_directories(scratch / "cache");
    // The engine keeps its data in the scratch folder, never in the home.
    setenv("PRESSA_DATA_DIR", (scratch / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
    SOUI::SApplication app(nullptr, nullptr, L"MainClsLsPicCompressor", SOUI::HostKind::Gtk);
    if (app.GetHostKind() != SOUI::HostKind::Gtk) {
        std::fprintf(stderr, "no display: run under xvfb-run or on a desktop\n");
        return 2;
    }
    app.RegisterWindowClass<SWkeWebkit>();
    ScreenDpiScale = MeasureScreenDpiScale();
    shot::ToolResources resources(app, "main_standin", pressa::test::kMainStandIn);
    if (!resources.ok()) {
        std::fprintf(stderr, "the program's resources did not load\n");
        return 1;
    }

    // The page's server: the test page, or silence for the loading state.
    std::unique_ptr<pressa::test::LocalHttpServer> server;
    if (state == "loading") server = std::make_unique<pressa::test::LocalHttpServer>(nullptr);
    else
        server = std::make_unique<pressa::test::LocalHttpServer>([](const pressa::test::HttpRequest&) {
            return pressa::test::HttpReply{200, pressa::test::kTestFeedbackPage, "text/html; charset=utf-8"};
        });
    std::string ini = "[ONLINE]\nUserId=u-1\n";
    if (state != "error") ini += "FeedbackBase=" + server->url("/") + "\n";
    std::ofstream(scratch / "online.ini") << ini;
    SetOnlineInfoSource(std::make_unique<COnlineInfoFile>((scratch / "online.ini").string()));

    bool saved = false;
    {
        SDlgBaseWnd main(L"LAYOUT:main_standin");
        main.Create(nullptr, 160, 90, 0, 0);
        main.ShowWindow(SW_SHOWNORMAL);
        CDlgModalStack::GetInstance().AddOwnerWindow(main.m_hWnd);
        pressa::kit::TestDriver::RunUntil([&] { return main.GetNative()->IsDrawn(); }, std::chrono::seconds(10));
        SDlgWke dlg;
        dlg.SetKind(static_cast<int>(WebPageKind::Feedback));
        pressa::kit::TestDriver::AnswerNextModal([&](SOUI::SHostDialog*) {
            if (state == "loaded")
                pressa::kit::TestDriver::RunUntil([&] { return dlg.IsLoaded(); }, std::chrono::seconds(30));
            else if (state == "error")
                pressa::kit::TestDriver::RunUntil([&] { return dlg.IsErrorShown(); }, std::chrono::seconds(30));
            shot::Hold(holdMs);
            SOUI::CRect area = main.GetWindowRect();
            area.UnionRect(area, dlg.GetWindowRect());
            area.InflateRect(24, 24);
            saved = shot::SaveScreen(area, out);
            dlg.EndDialog(SDlgWke::kResultClosed);
        });
        dlg.DoModal(main.m_hWnd);
        main.DestroyWindow();
    }
    server.reset();
    SetOnlineInfoSource(std::make_unique<COnlineInfoFile>((scratch / "absent.ini").string()));
    std::filesystem::remove_all(scratch);
    if (!saved) {
        std::fprintf(stderr, "the picture was not saved\n");
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
