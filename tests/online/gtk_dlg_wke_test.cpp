// The web-page dialog with WebKitGTK under a display (Xvfb in CI): the feedback page from a
// loopback server loads, the dialog takes the page's size and shows it, and the page's close
// button ends the dialog through its page function.
#include <gtest/gtest.h>

#include <bits/shared_ptr_base.h>
#include <glib-object.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "online/dlg_wke.h"
#include "platform/kit/testing/test_driver.h"
#include "services/online_info_file.h"
#include "tests/online/web_test_page.h"
#include "tests/services/local_http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/web_engine_env.h"
#include "tests/ui/ui_resources.h"

using pressa::services::COnlineInfoFile;
using pressa::services::SetOnlineInfoSource;

// The script engine's libraries call the standard library's shared-pointer code that this
// program exports; the copy exported is this file's, built without the vptr check, which
// cannot see the types of libraries built without run-time type checks.
template class std::_Sp_counted_base<__gnu_cxx::_S_atomic>;

namespace {

using pressa::kit::TestDriver;

class GtkWebDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        pressa::test::KeepWebEngineInDataFolder();
        pressa::kit::MessageLoop::Resume();
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
        app_ = std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"MainClsLsPicCompressor", SOUI::HostKind::Gtk);
        if (app_->GetHostKind() != SOUI::HostKind::Gtk) GTEST_SKIP() << "the display does not open";
        app_->RegisterWindowClass<SWkeWebkit>();
        ASSERT_TRUE(
            pressa::test::AddResourceFolder(*app_, std::string(std::getenv("PRESSA_SOURCE_DIR")) + "/resources"));
        ASSERT_TRUE(pressa::test::LoadGlobalDefs(*app_));
        ScreenDpiScale = 100;
        server_ = std::make_unique<pressa::test::LocalHttpServer>([](const pressa::test::HttpRequest&) {
            return pressa::test::HttpReply{200, pressa::test::kTestFeedbackPage, "text/html; charset=utf-8"};
        });
        auto ini = dir_.write("online.ini", "[ONLINE]\nUserId=u-1\nFeedbackBase=" + server_->url("/") + "\n");
        SetOnlineInfoSource(std::make_unique<COnlineInfoFile>(ini.string()));
    }
    void TearDown() override {
        TestDriver::AnswerNextModal(nullptr);
        if (app_) TestDriver::RunUntilIdle();
        app_.reset();
        server_.reset();
        SetOnlineInfoSource(std::make_unique<COnlineInfoFile>((dir_ / "absent.ini").string()));
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::px);
    }

    std::unique_ptr<SOUI::SApplication> app_;
    std::unique_ptr<pressa::test::LocalHttpServer> server_;
    pressa::test::TempDir dir_{"pressa-gtk-wke"};
};

// First in this file, so that nothing in the process has shown a page yet: a web view without
// an address costs no web engine.
TEST_F(GtkWebDialog, AViewWithoutAPageStartsNoEngine) {
    const char* layout = R"(<SOUI name="plain" width="300" height="200"><root>
        <wkeWebkit name="web" size="-2,-2"/></root></SOUI>)";
    dir_.write("layout/plain.xml", layout);
    dir_.write("index.xml", R"(<resource><LAYOUT><file name="plain" path="layout/plain.xml"/></LAYOUT></resource>)");
    ASSERT_TRUE(pressa::test::AddResourceFolder(*app_, dir_.str()));
    SOUI::SHostWnd host(L"LAYOUT:plain");
    host.Create(nullptr, 0, 0, 0, 0);
    host.ShowWindow(SW_SHOWNORMAL);
    TestDriver::RunUntil([&] { return host.GetNative()->IsDrawn(); }, std::chrono::seconds(10));
    auto* web = host.FindChildByName2<SWkeWebkit>(L"web");
    ASSERT_NE(web, nullptr);
    EXPECT_NE(web->GetWebView(), nullptr);
    EXPECT_EQ(g_type_from_name("WebKitWebView"), 0u) << "the engine started without a page";
    host.DestroyWindow();
}

// Tells how it was ended.
class EndRecordingDialog : public SDlgWke {
public:
    void EndDialog(INT_PTR code) override {
        if (!ended) ended = code;
        SDlgWke::EndDialog(code);
    }
    INT_PTR ended = 0;
};

TEST_F(GtkWebDialog, TheFeedbackPageLoadsAtItsSizeAndClosesTheDialog) {
    EndRecordingDialog dlg;
    dlg.SetKind(static_cast<int>(WebPageKind::Feedback));
    bool loaded = false;
    SOUI::CRect rc;
    std::uint32_t header = 0, page = 0;
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog*) {
        loaded = TestDriver::RunUntil([&] { return dlg.IsLoaded() || dlg.IsErrorShown(); }, std::chrono::seconds(60)) &&
                 dlg.IsLoaded();
        if (!loaded) {
            // A page that never loads fails the test instead of leaving the dialog up.
            dlg.EndDialog(IDCANCEL);
            return;
        }
        EXPECT_NE(g_type_from_name("WebKitWebView"), 0u) << "the engine runs once a page shows";
        rc = dlg.GetWindowRect();
        // The page's picture arrives with the paints that follow.
        SWkeWebkit* view = dlg.GetView();
        TestDriver::RunUntil(
            [&] {
                SOUI::IBitmap* pic = wkeGetViewDC(view->GetWebView());
                return pic && pic->Width() == pressa::test::kTestPageWidth && pic->GetPixel(540, 600) != 0;
            },
            std::chrono::seconds(30));
        TestDriver::RunUntil([&] { return dlg.GetWindowAlpha() == 0xFF; }, std::chrono::seconds(10));  // faded in
        SOUI::SAutoRefPtr<SOUI::IBitmap> shot;
        shot.Attach(dlg.RenderToBitmap());
        SOUI::CRect v = view->GetWindowRect();
        header = shot->GetPixel(v.left + 200, v.top + 56);  // the header's bottom line
        page = shot->GetPixel(v.left + 200, v.top + 40);
        // The page's own close button: its click reaches the page, which calls fb_close.
        TestDriver(&dlg).ClickAt(SOUI::CPoint(v.left + pressa::test::kTestPageWidth - 32, v.top + 28));
        TestDriver::RunUntil([&] { return dlg.ended != 0; }, std::chrono::seconds(30));
    });
    INT_PTR result = dlg.DoModal(nullptr);
    ASSERT_TRUE(loaded) << "the page did not load";
    EXPECT_EQ(rc.Width(), pressa::test::kTestPageWidth + 14);
    EXPECT_EQ(rc.Height(), pressa::test::kTestPageHeight + 14);
    EXPECT_EQ(page, 0xFFFFFFFFu);
    EXPECT_EQ(header, 0xFFEEF0F4u);
    EXPECT_EQ(result, SDlgWke::kResultPageEnded);
    ASSERT_FALSE(server_->requests().empty());
    EXPECT_EQ(server_->requests()[0].target.rfind("/QuestionAdvice/questionAdvice?params=", 0), 0u);
}

}  // namespace
