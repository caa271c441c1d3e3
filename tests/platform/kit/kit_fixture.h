#pragma once
// A headless kit application per test, with resources written to a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/app.h"
#include "platform/kit/controls.h"
#include "platform/kit/host.h"
#include "platform/kit/strconv.h"
#include "platform/kit/testing/test_driver.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {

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

// A kit application on the GTK host with GDK drawing two device pixels per pixel. GDK reads
// GDK_SCALE when it opens the display, so only a suite that is a program of its own gets
// that factor. Null without an X display or when it does not open.
inline std::unique_ptr<SOUI::SApplication> StartGtkAtScale2(const wchar_t* hostClass) {
    if (!std::getenv("DISPLAY")) return nullptr;
    setenv("GDK_SCALE", "2", 1);
    setenv("NO_AT_BRIDGE", "1", 1);  // the accessibility bridge would keep a bus connection
    pressa::kit::MessageLoop::Resume();
    auto app = std::make_unique<SOUI::SApplication>(nullptr, nullptr, hostClass, SOUI::HostKind::Gtk);
    if (app->GetHostKind() != SOUI::HostKind::Gtk) return nullptr;
    return app;
}

inline std::string Rect(const SOUI::CRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace pressa::test

namespace pressa::test {

// A looping GIF of solid frames: frame i is filled with colors[i] (up to three colours, each
// 0xRRGGBB), `delayCs` hundredths of a second each.
inline std::string MakeGif(int w, int h, const std::vector<unsigned>& colors, int delayCs = 5) {
    std::string g = "GIF89a";
    auto le16 = [&](int v) {
        g.push_back(static_cast<char>(v & 0xff));
        g.push_back(static_cast<char>((v >> 8) & 0xff));
    };
    le16(w);
    le16(h);
    g += "\xF1";  // global table of 4 colours
    g.push_back(0);
    g.push_back(0);
    unsigned table[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < colors.size() && i < 3; ++i) table[i + 1] = colors[i];
    for (unsigned c : table) {
        g.push_back(static_cast<char>((c >> 16) & 0xff));
        g.push_back(static_cast<char>((c >> 8) & 0xff));
        g.push_back(static_cast<char>(c & 0xff));
    }
    g += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (size_t f = 0; f < colors.size() && f < 3; ++f) {
        g += std::string("\x21\xF9\x04\x04", 4);
        le16(delayCs);
        g.push_back(0);
        g.push_back(0);
        g.push_back(0x2C);
        le16(0);
        le16(0);
        le16(w);
        le16(h);
        g.push_back(0);
        g.push_back(2);  // minimum code size
        // Three-bit codes only: a clear code before every pair of pixels keeps the table small.
        std::string bytes;
        unsigned acc = 0;
        int nbits = 0;
        auto put = [&](unsigned code) {
            acc |= code << nbits;
            nbits += 3;
            while (nbits >= 8) {
                bytes.push_back(static_cast<char>(acc & 0xff));
                acc >>= 8;
                nbits -= 8;
            }
        };
        unsigned index = static_cast<unsigned>(f + 1);
        for (int p = 0; p < w * h; ++p) {
            if (p % 2 == 0) put(4);
            put(index);
        }
        put(5);
        if (nbits > 0) bytes.push_back(static_cast<char>(acc & 0xff));
        for (size_t i = 0; i < bytes.size(); i += 255) {
            size_t n = std::min<size_t>(255, bytes.size() - i);
            g.push_back(static_cast<char>(n));
            g += bytes.substr(i, n);
        }
        g.push_back(0);
    }
    g.push_back(0x3B);
    return g;
}

// Straight 0xAARRGGBB of a pixel of a bitmap, compared by channel within a tolerance.
inline bool ColorNear(std::uint32_t argb, std::uint32_t expect, int tol = 8) {
    for (int s = 0; s < 32; s += 8) {
        int a = static_cast<int>((argb >> s) & 0xff), b = static_cast<int>((expect >> s) & 0xff);
        if (std::abs(a - b) > tol) return false;
    }
    return true;
}

}  // namespace pressa::test

namespace pressa::test {

// The demo resources of the kit (resources/demo of the source tree): provider, UI
// definitions and the English table.
inline void LoadDemo(SOUI::SApplication& app) {
    const char* src = std::getenv("PRESSA_SOURCE_DIR");
    ASSERT_NE(src, nullptr) << "tests run with PRESSA_SOURCE_DIR";
    auto* provider = new SOUI::SResProviderFiles;
    ASSERT_TRUE(provider->Init(std::string(src) + "/resources/demo"));
    app.AddResProvider(provider, L"UIDEF:init");
    provider->Release();
    pugi::xml_document lang;
    ASSERT_TRUE(app.LoadXmlDocument(lang, L"LANG:en"));
    auto* en = new SOUI::STranslator;
    ASSERT_TRUE(en->Load(lang.child("language")));
    app.GetTranslator().InstallTranslator(en);
    en->Release();
}

// Pixels darker than `level` in a rectangle of a bitmap.
inline int DarkPixels(SOUI::IBitmap* bmp, const SOUI::CRect& rc, int level = 0x90) {
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            std::uint32_t p = bmp->GetPixel(x, y);
            int lum = (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3;
            n += lum < level;
        }
    return n;
}

}  // namespace pressa::test
