#pragma once
// The program's controls registered on the headless test application, and host windows
// built from a few lines of layout.
#include <memory>
#include <string>

#include "tests/ui/ui_fixture.h"
#include "ui/control_registration.h"

namespace pressa::test {

class ControlsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        pressa::ui::RegisterControls(*app_);
    }
    void TearDown() override {
        drv_.reset();
        host_.reset();
        UiTest::TearDown();
    }

    // A shown host window at (100, 100) whose root holds `rootXml`.
    SOUI::SHostWnd* Host(const std::string& rootXml, int width = 400, int height = 300) {
        std::string name = "ctl_host_" + std::to_string(++hosts_);
        AddLayouts({{"LAYOUT:" + name, "<SOUI name=\"" + name + "\" width=\"" + std::to_string(width) + "\" height=\"" +
                                           std::to_string(height) + "\"><root colorBkgnd=\"#FFFFFF\">" + rootXml +
                                           "</root></SOUI>"}});
        drv_.reset();
        host_ = std::make_unique<SOUI::SHostWnd>(SOUI::S_CA2W("LAYOUT:" + name).c_str());
        EXPECT_NE(host_->Create(nullptr, 100, 100, 0, 0), nullptr);
        host_->ShowWindow(SW_SHOW);
        host_->UpdateLayoutNow();
        drv_ = std::make_unique<TestDriver>(host_.get());
        return host_.get();
    }
    template <class T>
    T* Find(const wchar_t* name) const {
        return host_ ? host_->FindChildByName2<T>(name) : nullptr;
    }

    std::unique_ptr<SOUI::SHostWnd> host_;
    std::unique_ptr<TestDriver> drv_;
    int hosts_ = 0;
};

}  // namespace pressa::test
