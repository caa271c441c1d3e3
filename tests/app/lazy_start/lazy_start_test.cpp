// The heavy libraries start when they are first needed, not with the process: each case runs
// in a fresh child process, finds its library absent, uses it once and finds it working and
// loaded. Ghostscript never enters the process: it runs in its helper.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/media_probe.h"
#include "modules/pdf/pdf_gs_compressor.h"
#include "platform/imaging/img_convert.h"
#include "platform/kit/app.h"
#include "platform/kit/strconv.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/webview/wke.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/pdf/pdf_fixtures.h"
#include "tests/support/child_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/web_engine_env.h"

namespace {

using namespace std::chrono_literals;
using pressa::kit::TestDriver;
using pressa::test::ChildTest;
using pressa::test::RunningAsChildTest;
using pressa::test::TempDir;

// Whether a file whose path holds `part` is mapped into this process.
bool Mapped(const std::string& part) {
    // Any line of the map that holds the part matches, so a part also matches a longer path that
    // contains it.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

std::wstring W(const std::filesystem::path& p) { return SOUI::S_CA2W(p.string()); }

// What each case loads on its first use.
constexpr char kVipsModules[] = "/vips-modules-";
constexpr char kDeviceLibrary[] = "/libavdevice.so";
constexpr char kGhostscript[] = "/libgs.so";
constexpr char kWebModule[] = "/libpressa-webengine.so";
constexpr char kWebKit[] = "/libwebkit2gtk-";
// The software GL driver that opening a display used to load.
constexpr char kGlDriver[] = "_dri.so";

// Each case runs in its own child process because a library mapped by an earlier case would stay
// mapped, and the absent-before check would then fail.
TEST(LazyStart, EachLibraryStartsOnFirstUseInAFreshProcess) {
    const std::vector<std::string> cases = {"LazyStartChild.Picture", "LazyStartChild.VideoProbe", "LazyStartChild.Pdf",
                                            "LazyStartChild.WebPage"};
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        ChildTest child;
        // Start returns 0 once the child runs; Wait allows it 300 s and returns its exit code.
        ASSERT_EQ(child.Start(name, {}), 0);
        EXPECT_EQ(child.Wait(300s), 0) << "the child's own failures are above";
    }
}

TEST(LazyStartChild, Picture) {
    // Run directly in the parent, the case does nothing.
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of LazyStart";
    TempDir dir;
    ASSERT_TRUE(pressa::test::RunFfmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=96x64", "-frames:v", "1", (dir / "in.jpg").string()}));
    // The image page hands its settings over when it is made, at start-up: nothing starts then.
    OnInitMagick("/nonexistent/Pressa", (dir / "cache").c_str(), 0);
    // Handing the settings over must not start the imaging library.
    ASSERT_FALSE(Mapped(kVipsModules));

    IImgConvert* converter = CrceateImgConvert();
    ASSERT_NE(converter, nullptr);
    EXPECT_TRUE(converter->Read((dir / "in.jpg").c_str()));
    EXPECT_TRUE(converter->PrepareFormat("PNG"));
    EXPECT_TRUE(converter->Write((dir / "out.png").c_str()));
    const ImgInfo* info = converter->GetInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->width, 96u);
    EXPECT_EQ(info->height, 64u);
    // The converter is released before the output's size is checked.
    ReleaseImgConvert(converter);
    EXPECT_GT(std::filesystem::file_size(dir / "out.png"), 0u);
    EXPECT_TRUE(Mapped(kVipsModules));
}

TEST(LazyStartChild, VideoProbe) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of LazyStart";
    TempDir dir;
    const std::filesystem::path clip = dir / "clip.mp4";
    ASSERT_TRUE(pressa::test::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-c:v",
                                         "libx264", "-pix_fmt", "yuv420p", clip.string()}));
    ASSERT_FALSE(Mapped(kDeviceLibrary));

    MCMediaProbe probe;
    // The unique_ptr takes ownership of what Open returns.
    std::unique_ptr<MCMediaInfo> info(probe.Open(clip.c_str()));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->videoStreams.size(), 1u);
    if (!info->videoStreams.empty()) {
        EXPECT_EQ(info->videoStreams[0].width, 160);
        EXPECT_EQ(info->videoStreams[0].height, 120);
    }
    // Opening the clip is what brings in the device library.
    EXPECT_TRUE(Mapped(kDeviceLibrary));
}

TEST(LazyStartChild, Pdf) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of LazyStart";
    TempDir dir;
    pressa::test::MakePdf(dir / "in.pdf", 2);
    // -100 is not an exit code the callback is expected to pass, so a callback that never ran
    // fails the check for 0.
    int code = -100;
    CPDFGsCompressor gs;
    gs.finishedCallback = [&](int c, std::wstring, std::wstring) { code = c; };
    gs.Run(W(dir / "in.pdf"), W(dir / "out.pdf"), 1, 40);
    EXPECT_EQ(code, 0);
    EXPECT_GT(std::filesystem::file_size(dir / "out.pdf"), 0u);
    // The PDF was written, yet the Ghostscript library never appears in this process's map.
    EXPECT_FALSE(Mapped(kGhostscript));
}

TEST(LazyStartChild, WebPage) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of LazyStart";
    // Without a display, or when the application does not come up on GTK, the web case cannot run
    // and is skipped.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    pressa::test::KeepWebEngineInDataFolder();
    auto app = std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"PressaLazyWeb", SOUI::HostKind::Gtk);
    if (app->GetHostKind() != SOUI::HostKind::Gtk) GTEST_SKIP() << "the display does not open";
    // The display is open and no web page was asked for: no engine and no GL driver yet.
    EXPECT_FALSE(Mapped(kWebModule));
#ifndef PRESSA_WEB_LIBRARIES_AT_START
    EXPECT_FALSE(Mapped(kWebKit));
#endif
    EXPECT_FALSE(Mapped(kGlDriver));

    TempDir dir;
    const std::wstring url =
        L"file://" + W(dir.write("page.html", "<html><body style='background:#0a0'>page</body></html>"));
    wkeWebView view = wkeCreateWebView();
    ASSERT_NE(view, nullptr);
    // The callbacks are captureless lambdas turned into plain function pointers, so the counters
    // reach them through the Counts pointer given as user data.
    int finished = 0, failed = 0, paints = 0;
    struct Counts {
        int *finished, *failed, *paints;
    } counts{&finished, &failed, &paints};
    wkeOnLoadingFinish(
        view,
        [](wkeWebView v, void* p, const wchar_t*) {
            auto* c = static_cast<Counts*>(p);
            ++*(wkeIsLoadingSucceeded(v) ? c->finished : c->failed);
        },
        &counts);
    wkeOnPaintUpdated(
        view, [](wkeWebView, void* p, int, int, int, int) { ++*static_cast<Counts*>(p)->paints; }, &counts);
    wkeResize(view, 200, 100);
    wkeLoadURLW(view, url.c_str());
    // Turns the event loop until the load has ended either way and at least one paint arrived, for
    // at most 60 s.
    EXPECT_TRUE(TestDriver::RunUntil([&] { return (finished > 0 || failed > 0) && paints > 0; }, 60s));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_GT(paints, 0);
    EXPECT_TRUE(Mapped(kWebModule));
    EXPECT_TRUE(Mapped(kWebKit));
    // The view is destroyed and its events drained before the application is torn down, then the
    // loop is drained again.
    wkeDestroyWebView(view);
    TestDriver::RunUntilIdle();
    app.reset();
    TestDriver::RunUntilIdle();
}

}  // namespace
