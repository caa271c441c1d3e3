/*
 * Checks usage events and the poster that sends them. Report functions build a JSON record with
 * sorted keys and hand it, with a code, to the sink installed by SetUsageEventSink. Module events
 * use code "1" and always pass. Page-load failures use code "3" and pass only when the sink's
 * switch is exactly "1". CUsageEventPoster sends each event as a JSON POST to its address; Flush
 * waits for the queue up to a bound and counts the events it gave up.
 */
#include "services/code_data.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "services/text.h"
#include "tests/services/local_http_server.h"

namespace {

using pressa::services::CUsageEventPoster;
using pressa::services::GetUsageEventSink;
using pressa::services::IUsageEventSink;
using pressa::services::SetUsageEventSink;
using pressa::test::HttpReply;
using pressa::test::HttpRequest;
using pressa::test::LocalHttpServer;

// Returns switchValue to the report functions and keeps every event it gets as a pair of code and
// JSON text.
class FakeSink : public IUsageEventSink {
public:
    std::wstring GetUsageEventSwitch() override { return switchValue; }
    void OnUsageEvent(const wchar_t* code, const wchar_t* json) override { events.emplace_back(code, json); }

    std::wstring switchValue = L"1";
    std::vector<std::pair<std::wstring, std::wstring>> events;
};

class UsageEvents : public ::testing::Test {
protected:
    // The sink is removed after each test, so no later test, such as AreDropped, finds a pointer
    // to a fixture that no longer exists.
    void SetUp() override { SetUsageEventSink(&sink); }
    void TearDown() override { SetUsageEventSink(nullptr); }
    FakeSink sink;
};

const std::wstring kButton = L"<开始转换>按钮";
// Far beyond the poster's own time-outs: reached only when a poster hangs.
constexpr std::chrono::seconds kFlushBound{120};

TEST_F(UsageEvents, ModuleEventIsOneLineOfJsonWithItsParameters) {
    // The parameter names are given unsorted; the expected JSON lists them in key order.
    ReportModuleEvent(L"MainWnd", kButton, L"click",
                      {{L"function_module", L"picture"},
                       {L"export_format", L"jpg"},
                       {L"material_phonology", L"png"},
                       {L"result", L"0"},
                       {L"cause", L"-5 文件\"损坏\""}});
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].first, L"1");
    // Keys are sorted at both levels, the quotes inside "cause" are escaped as backslash-quote,
    // and non-ASCII text is kept as it is.
    EXPECT_EQ(
        sink.events[0].second,
        L"{\"button\":\"<开始转换>按钮\",\"ext_data\":{\"cause\":\"-5 文件\\\"损坏\\\"\",\"export_format\":\"jpg\","
        L"\"function_module\":\"picture\",\"material_phonology\":\"png\",\"result\":\"0\"},"
        L"\"type\":\"click\",\"window\":\"MainWnd\"}");
}

TEST_F(UsageEvents, OnlyTheSwitchValueOneLetsPageLoadFailuresThrough) {
    struct Case {
        const wchar_t* value;
        bool pageEvent;
    } cases[] = {{L"1", true}, {L"0", false}, {L"", false}, {L" 1", false}, {L"11", false}};
    for (const auto& c : cases) {
        sink.switchValue = c.value;
        sink.events.clear();
        ReportWebPageLoadFail(L"http://127.0.0.1/about");
        ReportModuleEvent(L"MainWnd", kButton, L"click", {{L"result", L"1"}});
        // Module events do not depend on the switch.
        ASSERT_EQ(sink.events.size(), c.pageEvent ? 2u : 1u) << "switch '" << WStringToUtf8(c.value) << "'";
        EXPECT_EQ(sink.events.back().first, L"1");
        if (c.pageEvent) {
            // When it passes, the page-load failure comes before the module event, in the order of
            // the two calls.
            EXPECT_EQ(sink.events.front().first, L"3");
        }
    }
}

TEST_F(UsageEvents, PageLoadFailureCarriesTheUrlAsBase64OfItsUtf8) {
    // Long enough that an encoder breaking lines at 76 characters would break this one.
    ReportWebPageLoadFail(L"https://例子.测试/页面/图片压缩?名字=中文文件名.png&说明=长一点的地址");
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].first, L"3");
    // The record has an empty button and window and the type "process". Its ext_data holds a
    // "describe" entry and the URL encoded in one unbroken base64 line.
    EXPECT_EQ(sink.events[0].second,
              L"{\"button\":\"\",\"ext_data\":{\"describe\":\"load_web_page_fail\",\"url\":\""
              L"aHR0cHM6Ly/kvovlrZAu5rWL6K+VL+mhtemdoi/lm77niYfljovnvKk/5ZCN5a2XPeS4reaWh+aWh+S7tuWQjS5wbmcm6K+05piO"
              L"PemVv+S4gOeCueeahOWcsOWdgA==\"},\"type\":\"process\",\"window\":\"\"}");
}

TEST_F(UsageEvents, RecordWithoutParametersHasNullExtData) {
    CCodeData record;
    record.SetWindow(L"w");
    record.SetButton(L"b");
    record.SetType(L"t");
    // With no parameters, ext_data is the JSON null and not an empty object.
    EXPECT_EQ(record.ToJson(), R"({"button":"b","ext_data":null,"type":"t","window":"w"})");
    // A later serialisation replaces the earlier copy of the parameters.
    record.params.texts[L"k"] = L"v";
    EXPECT_EQ(record.ToString(), R"({"button":"b","ext_data":{"k":"v"},"type":"t","window":"w"})");
}

TEST(UsageEventsWithoutSink, AreDropped) {
    // Without a sink, both report calls return and nothing is delivered.
    ASSERT_EQ(GetUsageEventSink(), nullptr);
    ReportModuleEvent(L"MainWnd", kButton, L"click", {});
    ReportWebPageLoadFail(L"http://127.0.0.1/");
}

TEST(UsageEventPoster, PostsEachEventAsJsonToItsAddress) {
    // The local server answers every request with 200, so no event should be given up.
    LocalHttpServer server([](const HttpRequest&) { return HttpReply{200, "ok"}; });
    const std::wstring first = L"{\"button\":\"按钮\"}";
    {
        CUsageEventPoster poster(server.url("/events"));
        poster.Post(L"1", first);
        poster.Post(L"3", L"{}");
        ASSERT_TRUE(poster.Flush(kFlushBound));
        EXPECT_EQ(poster.GivenUpCount(), 0u);
        auto reqs = server.requests();
        ASSERT_EQ(reqs.size(), 2u);
        for (const auto& r : reqs) {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.target, "/events");
            EXPECT_EQ(r.headers.at("content-type"), "application/json");
        }
        // The body wraps the code and the record; the record is an escaped JSON string inside the
        // "data" field, and its text is sent as UTF-8.
        EXPECT_EQ(reqs[0].body, "{\"code\":\"1\",\"data\":\"{\\\"button\\\":\\\"\xE6\x8C\x89\xE9\x92\xAE\\\"}\"}");
        // BuildBody gives exactly the body that was sent for the second event.
        EXPECT_EQ(reqs[1].body, CUsageEventPoster::BuildBody(L"3", L"{}"));
    }
}

TEST(UsageEventPoster, GivesUpOnAnUnreachableAddress) {
    pressa::test::ClearProxyEnvironment();
    // The port comes from ClosedLoopbackPort, so the connection is refused.
    CUsageEventPoster poster("http://127.0.0.1:" + std::to_string(pressa::test::ClosedLoopbackPort()) + "/");
    poster.Post(L"1", L"{}");
    poster.Post(L"3", L"{}");
    // The connection is refused at once; the bound only turns a poster that keeps retrying
    // (or never reports itself idle) into a failure instead of a hang.
    ASSERT_TRUE(poster.Flush(kFlushBound)) << "the failed events are still pending";
    // Each of the two events is given up and counted, and none is left pending.
    EXPECT_EQ(poster.GivenUpCount(), 2u);
}

}  // namespace
