// The message box over the main window on the GTK host, under a display (Xvfb in CI): it is
// drawn where the headless host places it, over its mask, and answers the keyboard.
#include <cstdlib>

#include "platform/kit/winapi.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_resources.h"

#include <gtest/gtest.h>

using namespace pressa::test;

namespace {

class GtkMessageBox : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips rather than fails when neither an X nor a Wayland display is named in the
        // environment, so runs with no display still pass.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
        pressa::kit::MessageLoop::Resume();
        // Set with overwrite before the application opens GTK, so the value is already in the
        // environment when GTK reads it.
        setenv("NO_AT_BRIDGE", "1", 1);
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
        app_ = std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"MainClsLsPicCompressor", SOUI::HostKind::Gtk);
        // The application can end up on another host kind when the display does not open; these
        // checks only mean something on the GTK host.
        if (app_->GetHostKind() != SOUI::HostKind::Gtk) GTEST_SKIP() << "the display does not open";
        ASSERT_TRUE(LoadProgramResources(*app_, std::getenv("PRESSA_SOURCE_DIR"), dir_.path()));
    }
    void TearDown() override {
        // Clears any queued answer for a modal so it cannot reach a dialog in the next test.
        pressa::kit::TestDriver::AnswerNextModal(nullptr);
        if (app_) {
            // A host that still holds a native handle was never destroyed by its test; one failure
            // is reported and the scan stops there.
            for (SOUI::SHostWnd* h : app_->GetHosts())
                if (h->m_hWnd) {
                    ADD_FAILURE() << "a window was left open";
                    break;
                }
        }
        app_.reset();
        // Runs the loop once the application is gone, so work queued during teardown finishes
        // before the next test.
        pressa::kit::MessageLoop::RunUntilIdle();
        // The default unit is process-wide state, so the px set here undoes the dp that SetUp
        // chose.
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::px);
    }
    std::unique_ptr<SOUI::SApplication> app_;
    pressa::test::TempDir dir_{"pressa-ui-gtk"};
};

TEST_F(GtkMessageBox, ShownOverItsMaskAndAnsweringEscape) {
    SDlgBaseWnd main(L"LAYOUT:main_standin");
    ASSERT_NE(main.Create(nullptr, 60, 40, 0, 0), nullptr);
    SOUI::CRect box, mainRc, mask;
    bool drawn = false;
    SOUI::SAutoRefPtr<SOUI::IBitmap> shown;
    SOUI::CRect ok;
    // Everything is read inside the callback because the box and its mask exist only while the box
    // is modal; the Escape key closes it, and its end code comes back as result.
    INT_PTR result = ShowPromptOverMain(main, [&](SOUI::SHostDialog* dlg) {
        drawn = dlg->GetNative()->IsDrawn();
        box = dlg->GetWindowRect();
        mainRc = main.GetWindowRect();
        auto* tip = static_cast<SDlgTipChina*>(dlg);
        mask = tip->GetMaskWnd()->GetWindowRect();
        ok = dlg->FindChildByName(L"btn_ok")->GetWindowRect();
        shown.Attach(dlg->GetNative()->Capture());
        pressa::kit::TestDriver(dlg).Key(VK_ESCAPE);
    });
    main.DestroyWindow();
    EXPECT_EQ(result, 8);
    EXPECT_TRUE(drawn);
    SOUI::CRect grown = mainRc;
    // The mask must reach exactly 7 pixels past the main window on every side.
    grown.InflateRect(7, 7);
    EXPECT_EQ(mask, grown);
    EXPECT_LE(std::abs(box.CenterPoint().x - mainRc.CenterPoint().x), 1) << "centred over the main window";
    EXPECT_LE(std::abs(box.CenterPoint().y - mainRc.CenterPoint().y), 1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Size(), box.Size());
    // Sampled 3 pixels inside the button's left edge at its vertical centre and compared without
    // the alpha byte.
    EXPECT_EQ(shown->GetPixel(ok.left + 3, ok.CenterPoint().y) & 0xFFFFFF, 0x2F7BFFu)
        << "the OK button as drawn by GTK";
}

}  // namespace
