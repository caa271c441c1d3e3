// The GTK host under a display (Xvfb in CI): the demo window drawn by GTK matches the
// headless picture, and real input reaches the element tree.
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kit/combobox.h"
#include "platform/kit/edit.h"
#include "platform/kit/file_chooser.h"
#include "platform/kit/listbox.h"
#include "platform/kit/winapi.h"
#include "tests/platform/kit/demo_list_adapter.h"
#include "tests/platform/kit/kit_fixture.h"
#include "tests/support/run_program.h"

using namespace SOUI;
using pressa::test::ColorNear;

namespace {

class GtkHost : public ::testing::Test {
protected:
    void SetUp() override {
        // The test is skipped when neither an X nor a Wayland display is named in the environment.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
        pressa::kit::MessageLoop::Resume();
        // The accessibility bridge keeps a session-bus connection for the life of the process.
        setenv("NO_AT_BRIDGE", "1", 1);
        // GTK's settings, recent files and bookmarks stay in the test's data folder.
        std::string home = (pressa::test::data_dir() / "home").string();
        // Pointing HOME and the XDG folders under the test data folder, and using the in-memory
        // GSettings backend, keeps GTK's files and settings away from the real user's.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        app_ = std::make_unique<SApplication>(nullptr, nullptr, L"PressaKitGtk", HostKind::Gtk);
        // If the display cannot be opened, the application comes up with a different host kind,
        // and the test is skipped instead of failing.
        if (app_->GetHostKind() != HostKind::Gtk) GTEST_SKIP() << "the display does not open";
        pressa::test::LoadDemo(*app_);
    }
    void TearDown() override {
        // The host is destroyed before the adapter it shows is released, and the loop is drained
        // before the application goes, so work queued by the teardown still runs while the
        // application exists.
        host_.reset();
        if (adapter_) adapter_->Release();
        pressa::kit::MessageLoop::RunUntilIdle();
        app_.reset();
        pressa::kit::MessageLoop::RunUntilIdle();
    }
    void Show(const wchar_t* layout = L"LAYOUT:demo_main") {
        host_ = std::make_unique<SHostWnd>(layout);
        ASSERT_NE(host_->Create(nullptr, 40, 40, 0, 0), nullptr);
        // Only layouts that contain lv_files get the 10000-row demo adapter, which TearDown
        // releases.
        if (auto* lv = host_->FindChildByName2<SMCListView>(L"lv_files")) {
            adapter_ = new pressa::test::DemoListAdapter(10000);
            lv->SetAdapter(adapter_);
        }
        host_->ShowWindow(SW_SHOWNORMAL);
        // The test waits until the native window reports that it has been drawn, then drains idle
        // work, so that captures and clicks see a settled window.
        ASSERT_TRUE(pressa::kit::TestDriver::RunUntil([&] { return host_->GetNative()->IsDrawn(); }));
        pressa::kit::TestDriver::RunUntilIdle();
    }
    // Runs xdotool with its arguments and waits for it.
    void XdoTool(std::vector<std::string> args) {
        // The program name goes first so that the vector forms the whole argument list.
        args.insert(args.begin(), "xdotool");
        const int code = pressa::test::RunProgram(args).exitCode;
        // An exit code of -1 from RunProgram is reported as xdotool being unavailable, and any
        // other nonzero code as a failed command.
        ASSERT_NE(code, -1) << "xdotool is installed";
        ASSERT_EQ(code, 0);
    }
    // The element's centre is converted from host client coordinates to screen coordinates, which
    // xdotool needs.
    CPoint ScreenCenter(const wchar_t* name) {
        POINT p = host_->FindChildByName(name)->GetWindowRect().CenterPoint();
        ::ClientToScreen(host_->m_hWnd, &p);
        return CPoint(p);
    }

    std::unique_ptr<SApplication> app_;
    std::unique_ptr<SHostWnd> host_;
    pressa::test::DemoListAdapter* adapter_ = nullptr;
};

// The share of pixels that differ a lot between the display's picture and the headless one,
// and the mean difference per pixel.
void Compare(IBitmap* shown, IBitmap* headless, int& far, int& mean) {
    // Each pixel adds up to 765, so the total over a whole window needs more room than int.
    long long diff = 0;
    far = 0;
    for (int y = 0; y < shown->Height(); ++y)
        for (int x = 0; x < shown->Width(); ++x) {
            std::uint32_t a = shown->GetPixel(x, y), b = headless->GetPixel(x, y);
            int d = 0;
            for (int s = 0; s < 24; s += 8)
                d += std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff));
            diff += d;
            far += d > 96;
        }
    mean = static_cast<int>(diff / (shown->Width() * shown->Height()));
}

TEST_F(GtkHost, DemoWindowAgreesWithTheHeadlessPicture) {
    Show();
    SAutoRefPtr<IBitmap> shown, headless;
    // Capture reads what the display shows, while RenderToBitmap draws the same tree headlessly,
    // so the two can be compared.
    shown.Attach(host_->GetNative()->Capture());
    ASSERT_TRUE(shown);
    headless.Attach(host_->RenderToBitmap());
    ASSERT_EQ(shown->Size(), headless->Size());

    // Known points of the layout: exact colours in both pictures.
    auto at = [&](const wchar_t* name, int dx, int dy) {
        CRect r = host_->FindChildByName(name)->GetWindowRect();
        return CPoint(r.left + dx, r.top + dy);
    };
    // These are two fixed window points and offsets inside named elements, each checked with
    // ColorNear against the expected ARGB value in both pictures.
    const std::pair<CPoint, std::uint32_t> points[] = {
        {CPoint(300, 3), 0xFF2A2B32},      {CPoint(636, 416), 0xFFF5F6FA},       {at(L"logo", 1, 1), 0xFFFF8800},
        {at(L"btn_ok", 2, 2), 0xFF017FFF}, {at(L"progress", 10, 5), 0xFF017FFF}, {at(L"progress", 250, 5), 0xFFE5E5E5},
    };
    for (const auto& [pt, color] : points) {
        EXPECT_TRUE(ColorNear(shown->GetPixel(pt.x, pt.y), color)) << pt.x << "," << pt.y;
        EXPECT_TRUE(ColorNear(headless->GetPixel(pt.x, pt.y), color)) << pt.x << "," << pt.y;
    }
    // And the pictures as a whole: text may be hinted differently, nothing else.
    int far = 0, mean = 0;
    Compare(shown, headless, far, mean);
    int total = shown->Width() * shown->Height();
    // Fewer than one pixel in fifty may differ a lot; for a 640x480 window, total is 307200, so
    // far must stay under 6144.
    EXPECT_LT(far, total / 50) << "pixels that differ a lot";
    EXPECT_LT(mean, 6) << "mean difference per pixel";
}

TEST_F(GtkHost, ListDemoAgreesWithTheHeadlessPicture) {
    Show(L"LAYOUT:demo_list");
    SAutoRefPtr<IBitmap> shown, headless;
    shown.Attach(host_->GetNative()->Capture());
    ASSERT_TRUE(shown);
    headless.Attach(host_->RenderToBitmap());
    ASSERT_EQ(shown->Size(), headless->Size());
    // The first row of lb_modes, sampled 3 pixels inside its top-left corner, must show 0xFF017FFF
    // on the display.
    CRect sel = host_->FindChildByName2<SListBox>(L"lb_modes")->GetItemRect(0);
    EXPECT_TRUE(ColorNear(shown->GetPixel(sel.left + 3, sel.top + 3), 0xFF017FFF));
    int far = 0, mean = 0;
    Compare(shown, headless, far, mean);
    EXPECT_LT(far, shown->Width() * shown->Height() / 50) << "pixels that differ a lot";
    EXPECT_LT(mean, 6) << "mean difference per pixel";
}

TEST_F(GtkHost, NativeFileChooserAnswersThePick) {
    pressa::test::TempDir dir("pressa-chooser");
    std::string picked = dir.write("b.JPG", "x").string();
    dir.write("a.png", "x");
    // Turning off GTK's recent-files setting keeps the chooser from reading or writing that list.
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
    Show();
    // Once the chooser shows, the file is selected in it and accepted, as a user would.
    int tries = 0;
    bool accepted = false;
    // Each WM_USER looks for a visible GTK file chooser dialog among the toplevels. On the first
    // sighting it selects the file, then checks whether the dialog reports that file as its
    // filename. If so, it accepts; after more than 2000 sightings without that, it cancels.
    // Otherwise it posts itself again, which also covers the time before the dialog appears.
    HWND helper = pressa::kit::CreateMessageWindow([&](HWND h, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != WM_USER) return 0;
        GtkWidget* dlg = nullptr;
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                dlg = GTK_WIDGET(l->data);
        g_list_free(all);
        if (dlg && tries == 0) gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dlg), picked.c_str());
        gchar* now = dlg ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg)) : nullptr;
        bool ready = now && picked == now;
        g_free(now);
        if (dlg) ++tries;
        if (ready || tries > 2000) {
            accepted = ready;
            gtk_dialog_response(GTK_DIALOG(dlg), ready ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        } else {
            ::PostMessage(h, WM_USER, 0, 0);  // the folder is still loading
        }
        return 0;
    });
    ::PostMessage(helper, WM_USER, 0, 0);
    // The helper's message is already posted, so the helper runs while Run below waits on the
    // dialog and ends it with gtk_dialog_response.
    auto chooser = pressa::kit::FileChooser::Create();
    pressa::kit::FileChooserRequest r;
    r.initialFolder = S_CA2W(dir.str());
    r.filters = {{L"Pictures", L"*.jpg;*.png"}};
    std::vector<SStringW> paths;
    bool chose = chooser->Run(host_->m_hWnd, r, paths);
    ::DestroyWindow(helper);
    // accepted is false when the dialog never reported the file as selected, or when the helper
    // gave up.
    ASSERT_TRUE(accepted) << "the chooser did not show the file";
    EXPECT_TRUE(chose);
    // The file's extension is upper case while the filter says *.jpg, and the path is expected
    // back exactly as written.
    EXPECT_EQ(paths, std::vector<SStringW>{S_CA2W(picked)});
}

TEST_F(GtkHost, ComboBoxDropsDownAPopupThatPicksAndCloses) {
    Show(L"LAYOUT:demo_list");
    auto* cbx = host_->FindChildByName2<SComboBox>(L"cbx_format");
    auto click = [&](CPoint screen) {
        XdoTool({"mousemove", std::to_string(screen.x), std::to_string(screen.y), "click", "1"});
    };
    // The popup must be both flagged as dropped and drawn natively before its item rectangles are
    // used for a click.
    auto dropped = [&] { return cbx->IsDropdown() && cbx->GetDropDownWnd()->GetNative()->IsDrawn(); };
    click(ScreenCenter(L"cbx_format"));
    ASSERT_TRUE(pressa::kit::TestDriver::RunUntil(dropped, std::chrono::seconds(10)));
    // The third item, in the popup's own window.
    CPoint item = cbx->GetListBox()->GetItemRect(2).CenterPoint();
    item.Offset(cbx->GetDropDownWnd()->GetWindowRect().left, cbx->GetDropDownWnd()->GetWindowRect().top);
    click(item);
    ASSERT_TRUE(pressa::kit::TestDriver::RunUntil([&] { return !cbx->IsDropdown(); }, std::chrono::seconds(10)));
    EXPECT_EQ(cbx->GetCurSel(), 2);
    // Open again; a press elsewhere closes it and picks nothing.
    click(ScreenCenter(L"cbx_format"));
    ASSERT_TRUE(pressa::kit::TestDriver::RunUntil(dropped, std::chrono::seconds(10)));
    // A press on lb_modes, outside the popup, must close it without changing the selection made
    // before.
    click(ScreenCenter(L"lb_modes"));
    ASSERT_TRUE(pressa::kit::TestDriver::RunUntil([&] { return !cbx->IsDropdown(); }, std::chrono::seconds(10)));
    EXPECT_EQ(cbx->GetCurSel(), 2);
}

TEST_F(GtkHost, TypingReachesTheEditThroughTheInputMethod) {
    Show(L"LAYOUT:demo_list");
    auto* edit = host_->FindChildByName2<SEdit>(L"edit_name");
    CPoint at = ScreenCenter(L"edit_name");
    // The click gives the edit focus first, since typed keys only reach the focused element.
    XdoTool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
    ASSERT_TRUE(
        pressa::kit::TestDriver::RunUntil([&] { return edit->IsFocused() != FALSE; }, std::chrono::seconds(10)));
    // xdotool waits 20 ms between the keys it types.
    XdoTool({"type", "--delay", "20", "ab1"});
    ASSERT_TRUE(
        pressa::kit::TestDriver::RunUntil([&] { return edit->GetWindowText() == L"ab1"; }, std::chrono::seconds(10)))
        << SStringA(S_CW2A(edit->GetWindowText()));
    XdoTool({"key", "BackSpace"});
    ASSERT_TRUE(
        pressa::kit::TestDriver::RunUntil([&] { return edit->GetWindowText() == L"ab"; }, std::chrono::seconds(10)));
}

TEST_F(GtkHost, PointerInputReachesTheTree) {
    Show();
    int clicks = 0;
    // The handler counts EVT_CMD notifications from btn_ok and returns true.
    host_->FindChildByName(L"btn_ok")->GetEventSet()->subscribeEvent(EVT_CMD,
                                                                     [&](EventArgs*) { return ++clicks, true; });
    CRect ok = host_->FindChildByName(L"btn_ok")->GetWindowRect();
    // A real click through the X server (xdotool moves the pointer and presses).
    CPoint c = ok.CenterPoint();
    POINT screen = c;
    ::ClientToScreen(host_->m_hWnd, &screen);
    XdoTool({"mousemove", std::to_string(screen.x), std::to_string(screen.y), "click", "1"});
    ASSERT_TRUE(pressa::kit::TestDriver::RunUntil([&] { return clicks > 0; }, std::chrono::seconds(10)));
    // One click must give exactly one command, and the button stays hovered because the pointer is
    // still over it.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(host_->FindChildByName(L"btn_ok")->GetState() & WndState_Hover);
}

}  // namespace
