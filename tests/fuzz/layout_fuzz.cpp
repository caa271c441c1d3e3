// The kit's layout loader on mutated layouts (the program's own layouts are the seeds): a host
// is built from the XML on the headless host, laid out, drawn and destroyed without fault.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/kit/app.h"
#include "platform/kit/controls.h"
#include "platform/kit/host.h"
#include "platform/kit/skin.h"
#include "platform/kit/strconv.h"
#include "platform/kit/style.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The layout under test as the resource LAYOUT:fuzz; every other resource from the program's
// resource folder.
class FuzzLayoutProvider : public SOUI::TObjRefImpl<SOUI::IResProvider> {
public:
    std::string layout;
    bool HasResource(const SOUI::SStringW& type, const SOUI::SStringW& name) override { return Is(type, name); }
    bool GetRawBuffer(const SOUI::SStringW& type, const SOUI::SStringW& name, std::string& out) override {
        if (!Is(type, name)) return false;
        out = layout;
        return true;
    }
    std::string GetFilePath(const SOUI::SStringW&, const SOUI::SStringW&) override { return {}; }

private:
    static bool Is(const SOUI::SStringW& type, const SOUI::SStringW& name) {
        return SOUI::S_CW2A(type) == "LAYOUT" && SOUI::S_CW2A(name) == "fuzz";
    }
};

SOUI::SApplication* g_app = nullptr;
FuzzLayoutProvider* g_provider = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("PRESSA_KIT_HEADLESS", "1", 1);
    setenv("PRESSA_DATA_DIR", pressa::fuzz::Scratch().c_str(), 1);
    pressa::kit::MessageLoop::Resume();
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::px);
    g_app = new SOUI::SApplication(nullptr, nullptr, L"PressaFuzz", SOUI::HostKind::Headless);
    auto* files = new SOUI::SResProviderFiles;
    if (files->Init(std::string(PRESSA_SOURCE_DIR) + "/resources")) g_app->AddResProvider(files);
    files->Release();
    pugi::xml_document skin, style, color;
    if (g_app->LoadXmlDocument(skin, L"UIDEFGLOBAL:global_skin"))
        SOUI::SSkinPoolMgr::getSingleton().GetGlobalPool()->LoadSkins(skin.child("skin"));
    if (g_app->LoadXmlDocument(style, L"UIDEFGLOBAL:global_style"))
        SOUI::SStylePoolMgr::getSingleton().GetGlobalPool()->Init(style.child("style"));
    if (g_app->LoadXmlDocument(color, L"UIDEFGLOBAL:global_color")) g_app->LoadNamedColors(color.child("color"));
    g_provider = new FuzzLayoutProvider;
    g_app->AddResProvider(g_provider);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return -1;
    g_provider->layout.assign(reinterpret_cast<const char*>(data), size);
    {
        auto host = std::make_unique<SOUI::SHostWnd>(L"LAYOUT:fuzz");
        if (host->Create(nullptr)) {
            host->UpdateLayoutNow();
            SOUI::CRect rc = host->GetClientRect();
            // The program's windows are a few hundred pixels wide; a picture of a layout that
            // asks for more would only measure the allocator.
            if (rc.Width() > 0 && rc.Height() > 0 && rc.Width() <= 4096 && rc.Height() <= 4096) {
                SOUI::IBitmap* bmp = host->RenderToBitmap();
                if (bmp) bmp->Release();
            }
            host->DestroyWindow();
        }
    }
    pressa::kit::MessageLoop::RunUntilIdle();
    return 0;
}
