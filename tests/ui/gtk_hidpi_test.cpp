// The program's windows on a display whose windows GDK draws at two device pixels per pixel
// (GDK_SCALE=2, set before GTK starts, so this suite is a program of its own): the message
// box and the main window are scaled once, for the font resolution, never again for GDK's
// factor; a new font resolution re-scales an open window.
#include <gdk/gdk.h>

#include <cstdlib>

#include "platform/kit/winapi.h"
#include "tests/platform/kit/kit_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_resources.h"

#include <gtest/gtest.h>

using namespace pressa::test;

namespace {

class GtkHiDpi : public ::testing::Test {
protected:
    void SetUp() override {
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
        app_ = pressa::test::StartGtkAtScale2(L"MainClsLsPicCompressor");
        if (!app_) GTEST_SKIP() << "no X display";
        screen_ = gdk_screen_get_default();
        ASSERT_EQ(gdk_window_get_scale_factor(gdk_get_default_root_window()), 2) << "GDK_SCALE=2 took effect";
        ASSERT_TRUE(LoadProgramResources(*app_, std::getenv("PRESSA_SOURCE_DIR"), dir_.path()));
    }
    void TearDown() override {
        pressa::kit::TestDriver::AnswerNextModal(nullptr);
        if (screen_) gdk_screen_set_resolution(screen_, 96);
        app_.reset();
        pressa::kit::MessageLoop::RunUntilIdle();
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::px);
    }
    // The message box over the main window at a font resolution: the scales of both and the
    // box's size, and the size of the box's picture in device pixels.
    struct Scene {
        int mainScale = 0, boxScale = 0;
        SOUI::CSize main, box, boxShown;
    };
    Scene Show(double resolution) {
        gdk_screen_set_resolution(screen_, resolution);
        Scene s;
        SDlgBaseWnd main(L"LAYOUT:main_standin");
        main.Create(nullptr, 40, 30, 0, 0);
        LayOutAsMainWindow(main);
        ShowPromptOverMain(main, [&](SOUI::SHostDialog* dlg) {
            s.mainScale = main.GetScale();
            s.boxScale = dlg->GetScale();
            s.main = main.GetWindowRect().Size();
            s.box = dlg->GetWindowRect().Size();
            SOUI::SAutoRefPtr<SOUI::IBitmap> shown;
            shown.Attach(dlg->GetNative()->Capture());
            if (shown) s.boxShown = shown->Size();
            dlg->EndDialog(1);
        });
        main.DestroyWindow();
        return s;
    }

    std::unique_ptr<SOUI::SApplication> app_;
    GdkScreen* screen_ = nullptr;
    pressa::test::TempDir dir_{"pressa-ui-hidpi"};
};

TEST_F(GtkHiDpi, WindowsAreScaledForTheFontResolutionOnly) {
    Scene at96 = Show(96);
    EXPECT_EQ(at96.mainScale, 100);
    EXPECT_EQ(at96.boxScale, 100) << "GDK's factor of 2 is not taken again";
    EXPECT_EQ(at96.main, SOUI::CSize(960, 620));
    EXPECT_EQ(at96.boxShown, SOUI::CSize(at96.box.cx * 2, at96.box.cy * 2)) << "drawn in device pixels";

    Scene at144 = Show(144);
    EXPECT_EQ(at144.mainScale, 150);
    EXPECT_EQ(at144.boxScale, 150);
    EXPECT_EQ(at144.main, SOUI::CSize(1440, 930));
    // Text wraps and rounds a little differently at the larger size.
    EXPECT_NEAR(at144.box.cx, at96.box.cx * 3 / 2, 3);
    EXPECT_NEAR(at144.box.cy, at96.box.cy * 3 / 2, 3);
}

TEST_F(GtkHiDpi, ANewFontResolutionRescalesAnOpenWindow) {
    gdk_screen_set_resolution(screen_, 96);
    SDlgBaseWnd main(L"LAYOUT:main_standin");
    main.Create(nullptr, 40, 30, 0, 0);
    LayOutAsMainWindow(main);
    main.ShowWindow(SW_SHOWNORMAL);
    ASSERT_EQ(main.GetScale(), 100);
    gdk_screen_set_resolution(screen_, 120);
    EXPECT_EQ(main.GetScale(), 125);
    // The display confirms the new size after events about the old one.
    EXPECT_TRUE(pressa::kit::TestDriver::RunUntil([&] { return main.GetWindowRect().Size() == SOUI::CSize(1200, 775); },
                                                  std::chrono::seconds(10)))
        << main.GetWindowRect().Width() << " x " << main.GetWindowRect().Height();
    main.DestroyWindow();
}

}  // namespace
