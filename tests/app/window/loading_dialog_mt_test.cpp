// The loading dialog's thread against the interface thread: the page's load runs on the
// loader thread while the dialog's timer reads how far it got, the end arrives by message,
// and a stop (the close button, Escape, the dialog going away) cancels and joins the loader
// before the failures are read. The windows here carry no text and no image, so that only
// our threads run (this suite also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/dlg_loading_files.h"
#include "platform/kit/app.h"
#include "platform/kit/msgloop.h"
#include "platform/kit/progress.h"
#include "platform/kit/testing/test_driver.h"
#include "services/app_messages.h"
#include "tests/app/standin/standin_page.h"
#include "tests/support/temp_dir.h"
#include "ui/dlg_base_wnd.h"
#include "ui/modal_stack.h"

namespace pressa::test {
namespace {

using pressa::kit::TestDriver;

// Maps resource names to the files SetUp writes into dir_: XML_LOADINGFILES is the loading
// dialog's layout, and host is the host window's.
constexpr char kIndex[] = R"(<resource><LAYOUT>
  <file name="XML_LOADINGFILES" path="loading.xml"/><file name="host" path="host.xml"/>
</LAYOUT></resource>)";
// The dialog holds only the progress bar it reads (proProgress) and a btn_close element, with no
// text or image.
constexpr char kLoading[] = R"(<SOUI name="dlg_loading_files" width="294" height="60"><root>
  <progress name="proProgress" pos="14,40" size="266,6"/><window name="btn_close" pos="260,8" size="24,24"/>
</root></SOUI>)";
constexpr char kHost[] = R"(<SOUI name="host" width="600" height="400"><root/></SOUI>)";

// The main window's part of a load: the end of the load closes the dialog, then the failures
// are copied; a test may stop the dialog at some file instead.
class Host : public SDlgBaseWnd {
public:
    Host() : SDlgBaseWnd(L"LAYOUT:host") {}

    // Set by Run only while the dialog is modal, so messages arriving outside that span touch no
    // dialog.
    SDlgLoadingFiles* dialog = nullptr;
    // -1 never matches, because filesAdded only counts up from 1.
    int stopAtFile = -1;
    int filesAdded = 0;
    int endModule = 0;
    bool endSeen = false;
    ImportFailureMap failures;

protected:
    bool ProcessOwnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override {
        if (msg == WM_FILE_ADDED) {
            // Every added file is counted; at the stopAtFile-th one (for example, the 100th) the
            // dialog is stopped if it is still running.
            if (++filesAdded == stopAtFile && dialog && dialog->IsRunning()) dialog->Stop();
            return true;
        }
        if (msg == WM_IMPORT_FAILURES) {
            // The load's end: the dialog is closed first if it still runs. SendMessage returns
            // only after the close is handled.
            if (dialog && dialog->IsRunning()) ::SendMessage(dialog->m_hWnd, WM_CLOSE, 0, 0);
            // wParam points to the failure map and lParam holds the module id; the map is copied
            // at once.
            failures = *reinterpret_cast<const ImportFailureMap*>(wParam);
            endModule = static_cast<int>(lParam);
            endSeen = true;
            return true;
        }
        return SDlgBaseWnd::ProcessOwnMessage(hWnd, msg, wParam, lParam, lResult);
    }
};

class LoadingDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop is resumed before the application is created, as the main-window fixture does
        // too.
        pressa::kit::MessageLoop::Resume();
        app_ =
            std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"MainClsLsPicCompressor", SOUI::HostKind::Headless);
        dir_.write("index.xml", kIndex);
        dir_.write("loading.xml", kLoading);
        dir_.write("host.xml", kHost);
        auto* provider = new SOUI::SResProviderFiles;
        ASSERT_TRUE(provider->Init(dir_.str()));
        app_->AddResProvider(provider);
        // The local reference is released once the application has been given the provider.
        provider->Release();
        ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0), nullptr);
        host_.ShowWindow(SW_SHOWNORMAL);
        // The host is registered as an owner with the modal stack; TearDown checks that the stack
        // ends empty.
        CDlgModalStack::GetInstance().AddOwnerWindow(host_.m_hWnd);
        page_ = std::make_unique<StandInPage>(&host_, nullptr, 4);
        // Only paths ending in .pdf are accepted; every other path is refused with the same
        // reason.
        page_->accept = [](const std::wstring& path, std::wstring& reason) {
            if (path.ends_with(L".pdf")) return true;
            reason = L"不支持该文件格式";
            return false;
        };
    }
    void TearDown() override {
        // Clears a modal answer a test may have left armed, before any window goes away.
        TestDriver::AnswerNextModal(nullptr);
        // The page goes before its host, and the loop runs before the stack check, so closing
        // dialogs are fully gone when counted.
        page_.reset();
        host_.DestroyWindow();
        pressa::kit::MessageLoop::RunUntilIdle();
        EXPECT_EQ(CDlgModalStack::GetInstance().GetDialogCount(), 0);
        app_.reset();
        pressa::kit::MessageLoop::RunUntilIdle();
    }

    static std::vector<std::wstring> Paths(int count) {
        std::vector<std::wstring> paths;
        // Every fourth path (i % 4 == 0) is .txt and the rest are .pdf; for example, Paths(4000)
        // gives 1000 .txt and 3000 .pdf files.
        for (int i = 0; i < count; ++i) paths.push_back(L"/docs/" + std::to_wstring(i) + (i % 4 ? L".pdf" : L".txt"));
        return paths;
    }
    INT_PTR Run(SDlgLoadingFiles& dialog) {
        host_.dialog = &dialog;
        // Blocks in the dialog's own loop until it ends.
        const INT_PTR code = dialog.DoModal(host_.m_hWnd);
        // The end of a stopped load arrives after the dialog.
        TestDriver::RunUntil([&] { return host_.endSeen; });
        // Reset so that later messages never reach a dialog that has gone.
        host_.dialog = nullptr;
        return code;
    }

    std::unique_ptr<SOUI::SApplication> app_;
    TempDir dir_{"pressa-loading"};
    Host host_;
    std::unique_ptr<StandInPage> page_;
};

TEST_F(LoadingDialog, AWholeLoadShowsItsProgressAndEndsWhenThePageSaysSo) {
    int seenMax = -1, lastShown = -1;
    // Runs once the dialog is shown, inside its modal loop.
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog* dlg) {
        auto* bar = dlg->FindChildByName2<SOUI::SProgress>(L"proProgress");
        // The bar's maximum is the number of paths, 4000 here.
        bar->GetRange(nullptr, &seenMax);
        // The timer keeps reading the page's index while the loader writes it.
        TestDriver::RunUntil([&] { return bar->GetValue() > 0 || host_.endSeen; });
        lastShown = bar->GetValue();
    });
    SDlgLoadingFiles dialog(Paths(4000), 4, page_.get(), nullptr);
    // Stopped even though the whole load ran: Host closes the dialog with WM_CLOSE when the end
    // arrives.
    EXPECT_EQ(Run(dialog), SDlgLoadingFiles::kResultStopped);
    EXPECT_EQ(seenMax, 4000);
    EXPECT_GE(lastShown, 0);
    EXPECT_EQ(page_->currentIndex, 4000);
    // 3000 .pdf files were accepted; the 1000 .txt refusals all share one reason, so the map holds
    // one key with 1000 entries.
    EXPECT_EQ(page_->FileCount(), 3000u);
    EXPECT_EQ(host_.endModule, 4);
    ASSERT_EQ(host_.failures.size(), 1u);
    EXPECT_EQ(host_.failures.begin()->second.size(), 1000u);
    // No load is counted as running and the loader thread is joined.
    EXPECT_EQ(page_->loading, 0);
    EXPECT_FALSE(dialog.HasLoaderThread());
}

TEST_F(LoadingDialog, AStopDuringTheLoadCancelsAndJoinsTheLoader) {
    // Stops at the 100th added file, out of 200,000 paths.
    host_.stopAtFile = 100;
    SDlgLoadingFiles dialog(Paths(200'000), 4, page_.get(), nullptr);
    EXPECT_EQ(Run(dialog), SDlgLoadingFiles::kResultStopped);
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_FALSE(dialog.HasLoaderThread());
    EXPECT_LT(page_->currentIndex, 200'000);
    EXPECT_EQ(page_->cancel, 0) << "cleared once the loader has ended";
    EXPECT_EQ(page_->loading, 0);
    // Every file the page took was reported to the host.
    EXPECT_EQ(static_cast<int>(page_->FileCount()), host_.filesAdded);
    EXPECT_EQ(host_.endModule, 4);
}

TEST_F(LoadingDialog, EscapeStopsTheLoader) {
    std::atomic<bool> started{false};
    // Called on the loader thread before each path, hence the atomic flag.
    page_->beforePath = [&](int) { started = true; };
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog* dlg) {
        // Escape is pressed only once the loader has begun.
        TestDriver::RunUntil([&] { return started.load(); });
        TestDriver(dlg).Key(VK_ESCAPE);
    });
    SDlgLoadingFiles dialog(Paths(200'000), 4, page_.get(), nullptr);
    EXPECT_EQ(Run(dialog), SDlgLoadingFiles::kResultStopped);
    EXPECT_EQ(page_->loading, 0);
    EXPECT_EQ(page_->cancel, 0);
    EXPECT_LT(page_->currentIndex, 200'000);
}

TEST_F(LoadingDialog, ADialogClosedByTheModalStackStopsItsLoaderWhenItGoes) {
    std::atomic<bool> started{false};
    page_->beforePath = [&](int) { started = true; };
    {
        SDlgLoadingFiles dialog(Paths(200'000), 4, page_.get(), nullptr);
        TestDriver::AnswerNextModal([&](SOUI::SHostDialog* dlg) {
            TestDriver::RunUntil([&] { return started.load(); });
            // Closed as the modal stack closes a dialog, which is why DoModal answers kPopped.
            static_cast<SDlgLoadingFiles*>(dlg)->CloseDlg();
        });
        EXPECT_EQ(dialog.DoModal(host_.m_hWnd), CDlgModalStack::kPopped);
    }
    // The end of the load arrives after the dialog has gone, so the loop runs until Host sees it.
    TestDriver::RunUntil([&] { return host_.endSeen; });
    EXPECT_EQ(page_->loading, 0);
    EXPECT_EQ(page_->cancel, 0);
    EXPECT_LT(page_->currentIndex, 200'000);
}

}  // namespace
}  // namespace pressa::test
