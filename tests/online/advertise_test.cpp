// The advertising host's library side: loading the advertising library by name (present,
// missing, incomplete), the stand-in library's answers, and the adapter between it and the
// bottom bar: statuses become quoted page scripts handed over in process, and the page's
// clicks reach the library after the user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/advertise_mgr_loader.h"
#include "online/advertise_ui.h"
#include "platform/webview/null_engine.h"

namespace {

using LoadResult = CBLLAdvertiseMgrLoader::LoadResult;

// The bottom bar's side, recorded.
class HookRecorder : public IBLLAdvertiseUI {
public:
    void SetAdUser(CBLLAdvertiseUI* adapter) override { events.push_back(L"user"); }
    void OnWebCommand(const WebCommandData& command) override {
        events.push_back(std::to_wstring(command.command) + L":" + command.script);
    }
    std::vector<std::wstring> events;
};

TEST(AdvertiseLoader, NeedsTheLibraryWithAllFourFunctions) {
    struct Case {
        const char* name;
        std::string library;
        LoadResult result;
    } cases[] = {
        {"the stand-in", PROMO_LIBRARY, LoadResult::Loaded},
        {"missing", "/nonexistent/libpromobox.so", LoadResult::NoLibrary},
        {"another library", CRASHCATCH_LIBRARY, LoadResult::NoFunction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBLLAdvertiseMgrLoader loader(c.library);
        EXPECT_EQ(loader.Load(), c.result);
        const bool loaded = c.result == LoadResult::Loaded;
        EXPECT_EQ(loader.IsLoaded(), loaded);
        EXPECT_EQ(loader.getBLLAdvertiseMgrDLL != nullptr, loaded);
        EXPECT_EQ(loader.releaseBLLAdvertiseMgrDLL2 != nullptr, loaded);
        loader.Unload();
        loader.Unload();
        EXPECT_FALSE(loader.IsLoaded());
        EXPECT_EQ(loader.getBLLAdvertiseMgrDLL, nullptr);
    }
}

TEST(AdvertiseAdapter, WithoutTheLibraryThereIsNoManagerAndNothingBreaks) {
    CBLLAdvertiseUI adapter("/nonexistent/libpromobox.so");
    EXPECT_EQ(adapter.GetManager(), nullptr);
    EXPECT_EQ(adapter.GetLoadResult(), LoadResult::NoLibrary);
    HookRecorder hook;
    adapter.Attach(nullptr, reinterpret_cast<HWND>(1), &hook);
    adapter.SetStatus(L"x");
    EXPECT_EQ(hook.events, std::vector<std::wstring>{L"20002:adStatus('x')"});
}

class AdvertiseAdapterPage : public ::testing::Test {
protected:
    void SetUp() override {
        view_ = wkeCreateWebView();
        ASSERT_NE(view_, nullptr);
    }
    void TearDown() override {
        wkeDestroyWebView(view_);
        pressa::webview::ClearNullPages();
    }
    bool Click(const std::vector<pressa::webview::JsArgValue>& args) {
        return pressa::webview::NullCallFunction(view_, "adClick", args);
    }
    wkeWebView view_ = nullptr;
};

TEST_F(AdvertiseAdapterPage, StatusesGoToTheBarOnlyOnceAttachedAndQuoted) {
    HookRecorder hook;
    {
        CBLLAdvertiseUI adapter(PROMO_LIBRARY);
        ASSERT_NE(adapter.GetManager(), nullptr);
        // The stand-in serves a page only when one is configured.
        EXPECT_FALSE(adapter.GetManager()->HasAdvertising(L""));
        EXPECT_TRUE(adapter.GetManager()->HasAdvertising(L"https://ad.test/Index/Ad/newClientAd?x"));

        adapter.SetStatus(L"early");  // before the bar is there: dropped
        adapter.Attach(nullptr, reinterpret_cast<HWND>(1), &hook);
        adapter.SetStatus(L"it's \"done\"\n</script>");
        ASSERT_EQ(hook.events.size(), 1u);
        EXPECT_EQ(hook.events[0], L"20002:adStatus('it\\'s \\\"done\\\"\\n\\u003C/script\\u003E')");

        // The page's click: the user first, then the library, which answers with a status.
        ASSERT_TRUE(adapter.BindJs());
        hook.events.clear();
        ASSERT_TRUE(Click({std::wstring(L"ad-1"), std::wstring(L"b"), std::wstring(L"c")}));
        EXPECT_EQ(hook.events, (std::vector<std::wstring>{L"user", L"20002:adStatus('none')"}));
        // Without a first argument only the user is told.
        hook.events.clear();
        ASSERT_TRUE(Click({std::wstring(L""), std::wstring(L"b"), std::wstring(L"c")}));
        ASSERT_TRUE(Click({}));
        EXPECT_EQ(hook.events, (std::vector<std::wstring>{L"user", L"user"}));
    }
    // The adapter is gone: a later click from a page reaches nothing.
    hook.events.clear();
    EXPECT_TRUE(Click({std::wstring(L"ad-2")}));
    EXPECT_TRUE(hook.events.empty());
}

}  // namespace
