// The stand-in advertising library. It has no advertising of its own: a page is served only
// when the program names one, and a click is answered with the status "none". Each of the two
// managers is made by its get function and destroyed by its release function.
#include "platform/promo/promo_box.h"

#include <memory>
#include <string>

#define PROMO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class StandInManager final : public IBLLAdvertiseMgr {
public:
    bool HasAdvertising(const wchar_t* pageUrl) override { return pageUrl && *pageUrl; }
    void AdClick(const wchar_t*, const wchar_t*, const wchar_t*) override {
        if (ui_) ui_->SetStatus(pressa::promo::kStatusNone);
    }
    void RegisterUI(IBLLAdvertiseMgrInterface* ui) override { ui_ = ui; }
    void SetUser(const wchar_t* userId) override { user_ = userId ? userId : L""; }

private:
    IBLLAdvertiseMgrInterface* ui_ = nullptr;
    std::wstring user_;
};

std::unique_ptr<StandInManager> g_manager;
std::unique_ptr<StandInManager> g_manager2;

IBLLAdvertiseMgr* Get(std::unique_ptr<StandInManager>& slot) {
    if (!slot) slot = std::make_unique<StandInManager>();
    return slot.get();
}

}  // namespace

PROMO_EXPORT IBLLAdvertiseMgr* getBLLAdvertiseMgrDLL() { return Get(g_manager); }
PROMO_EXPORT IBLLAdvertiseMgr* getBLLAdvertiseMgrDLL2() { return Get(g_manager2); }
PROMO_EXPORT void releaseBLLAdvertiseMgrDLL() { g_manager.reset(); }
PROMO_EXPORT void releaseBLLAdvertiseMgrDLL2() { g_manager2.reset(); }
