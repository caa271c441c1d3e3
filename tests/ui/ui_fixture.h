#pragma once
// A headless kit application with the program's resources, its global UI definitions, the
// part controls registered, timers on a fake clock and the display at 100 %.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/kit/app.h"
#include "platform/kit/controls.h"
#include "platform/kit/host.h"
#include "platform/kit/native.h"
#include "platform/kit/strconv.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/winapi.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/fake_clock.h"
#include "tests/ui/ui_resources.h"
#include "ui/dlg_base.h"
#include "ui/dpi.h"
#include "ui/modal_stack.h"
#include "ui/part_ctrl.h"

namespace pressa::test {

using pressa::kit::TestDriver;
using SOUI::CPoint;
using SOUI::CRect;
using SOUI::SStringW;

// Destroys every host window that is left, one at a time: destroying one may destroy (and
// delete) others, such as its tooltip windows.
inline void DestroyAllHosts(SOUI::SApplication& app) {
    for (;;) {
        SOUI::SHostWnd* live = nullptr;
        for (SOUI::SHostWnd* h : app.GetHosts())
            if (h->m_hWnd && ::IsWindow(h->m_hWnd)) {
                live = h;
                break;
            }
        if (!live) return;
        live->DestroyWindow();
    }
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        pressa::kit::MessageLoop::Resume();
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
        pressa::kit::SetHeadlessScreen(1920, 1080);
        app_ =
            std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"MainClsLsPicCompressor", SOUI::HostKind::Headless);
        app_->RegisterWindowClass<SCtrlPart>();
        app_->RegisterWindowClass<SCaptionEx>();
        const char* src = std::getenv("PRESSA_SOURCE_DIR");
        ASSERT_NE(src, nullptr) << "tests run with PRESSA_SOURCE_DIR";
        ASSERT_TRUE(AddResourceFolder(*app_, std::string(src) + "/resources"));
        ASSERT_TRUE(LoadGlobalDefs(*app_));
        pressa::ui::SetTimerService(&clock_);
        pressa::kit::SetHeadlessDpi(96);
    }
    void TearDown() override {
        TestDriver::AnswerNextModal(nullptr);
        pressa::kit::MessageLoop::RunUntilIdle();
        DestroyAllHosts(*app_);
        EXPECT_EQ(CDlgModalStack::GetInstance().GetDialogCount(), 0) << "a dialog was left on the modal stack";
        pressa::ui::SetTimerService(nullptr);
        pressa::kit::SetHeadlessDpi(96);
        app_.reset();
        pressa::kit::MessageLoop::RunUntilIdle();
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::px);
    }

    // Layouts written at test time, by "TYPE:name".
    void AddLayouts(const std::map<std::string, std::string>& files) {
        std::map<std::string, std::string> byType;
        for (const auto& [id, content] : files) {
            auto colon = id.find(':');
            std::string type = id.substr(0, colon), name = id.substr(colon + 1);
            std::string rel = type + "/" + name + ".xml";
            dir_.write(rel, content);
            byType[type] += "<file name=\"" + name + "\" path=\"" + rel + "\"/>";
        }
        std::string index = "<resource>";
        for (const auto& [type, entries] : byType) index += "<" + type + ">" + entries + "</" + type + ">";
        dir_.write("index.xml", index + "</resource>");
        auto* provider = new SOUI::SResProviderFiles;
        ASSERT_TRUE(provider->Init(dir_.str()));
        app_->AddResProvider(provider);
        provider->Release();
    }

    std::unique_ptr<SOUI::SApplication> app_;
    // The display's resolution in percent of 96 DPI.
    static void SetDisplayScale(int percent) { pressa::kit::SetHeadlessDpi(percent * 96 / 100); }

    FakeClock clock_;
    pressa::test::TempDir dir_{"pressa-ui"};
};

// Shows the dialog modally over `owner`; `inside` runs in its loop, after a layout pass, with
// the dialog and a driver for it. Answers the dialog's result.
template <class Dlg>
INT_PTR RunModal(Dlg& dlg, const std::function<void(Dlg&, TestDriver&)>& inside, HWND owner = nullptr) {
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog* host) {
        TestDriver d(host);
        host->UpdateLayoutNow();
        inside(*static_cast<Dlg*>(host), d);
    });
    return dlg.DoModal(owner);
}

inline std::string Rect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A plain main-window stand-in: a modeless window at a known place.
inline const char* kMainLayout =
    R"(<SOUI name="main_standin" title="main" width="900" height="600"><root colorBkgnd="#F3F5F8"/></SOUI>)";

}  // namespace pressa::test
