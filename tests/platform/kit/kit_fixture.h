#pragma once
// A headless kit application per test, with resources written to a temporary folder.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/kit/app.h"
#include "platform/kit/controls.h"
#include "platform/kit/host.h"
#include "platform/kit/strconv.h"
#include "platform/kit/test_driver.h"
#include "tests/support/temp_dir.h"

namespace kittest {

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        pressa::kit::MessageLoop::Resume();
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::px);
        app_ = std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"PressaKitTest", SOUI::HostKind::Headless);
    }
    void TearDown() override {
        pressa::kit::MessageLoop::RunUntilIdle();
        app_.reset();
        pressa::kit::MessageLoop::RunUntilIdle();
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::px);
    }

    // Resources by "TYPE:name" -> content; written as TYPE/name.xml (or the given extension)
    // with an index, and added as a provider.
    void AddResources(const std::map<std::string, std::string>& files, const std::string& ext = ".xml") {
        std::map<std::string, std::string> byType;
        for (const auto& [id, content] : files) {
            auto colon = id.find(':');
            std::string type = id.substr(0, colon), name = id.substr(colon + 1);
            std::string rel = type + "/" + name + ext;
            dir_.write(rel, content);
            byType[type] += "<file name=\"" + name + "\" path=\"" + rel + "\"/>";
        }
        std::string index = "<resource>";
        for (const auto& [type, entries] : byType) index += "<" + type + ">" + entries + "</" + type + ">";
        index += "</resource>";
        dir_.write("index.xml", index);
        auto* provider = new SOUI::SResProviderFiles;
        ASSERT_TRUE(provider->Init(dir_.str()));
        app_->AddResProvider(provider);
        provider->Release();
    }

    // A host built from layout XML (the <SOUI> element), created and laid out.
    std::unique_ptr<SOUI::SHostWnd> MakeHost(const std::string& layoutXml, const std::string& name = "test_layout") {
        AddResources({{"LAYOUT:" + name, layoutXml}});
        auto host = std::make_unique<SOUI::SHostWnd>(SOUI::S_CA2W("LAYOUT:" + name).c_str());
        EXPECT_NE(host->Create(nullptr), nullptr);
        host->UpdateLayoutNow();
        return host;
    }

    std::unique_ptr<SOUI::SApplication> app_;
    pressa::test::TempDir dir_{"pressa-kit"};
};

inline std::string Rect(const SOUI::CRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom);
}

}  // namespace kittest
