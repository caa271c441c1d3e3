#pragma once
// Usage events: a small JSON record per event, handed with its event code to the usage-event
// sink of the online information source. Nothing is reported back to the caller; an event
// that cannot be built or delivered is lost.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/kit/SString.h"
#include "services/json.h"

class CCodeData : public CjJsonCpp {
public:
    void SetWindow(const std::wstring& text) { texts[L"window"] = text; }
    void SetButton(const std::wstring& text) { texts[L"button"] = text; }
    void SetType(const std::wstring& text) { texts[L"type"] = text; }

    // Serialises the record with its parameters under "ext_data".
    std::string ToString() override { return ToJson(); }
    std::string ToJson();

    // The event's parameters (texts only).
    CjJsonCpp params;
};

namespace pressa::services {

// Where events go: the online information source registers itself here when it is created.
class IUsageEventSink {
public:
    virtual ~IUsageEventSink() = default;
    // Page-load failures are reported only while this reads exactly "1".
    virtual std::wstring GetUsageEventSwitch() = 0;
    // One event: its code and its JSON text.
    virtual void OnUsageEvent(const wchar_t* code, const wchar_t* json) = 0;
};

// Null drops every event until a sink is set.
void SetUsageEventSink(IUsageEventSink* sink);
IUsageEventSink* GetUsageEventSink();

// Event codes.
inline constexpr const wchar_t* kUsageEventModule = L"1";
inline constexpr const wchar_t* kUsageEventPageLoadFail = L"3";

}  // namespace pressa::services

// Serialises the record and hands the code and the JSON text to the sink.
void SendUsageEvent(const std::wstring& code, CCodeData& record);
// One finished file of a module run (event code "1"), whatever the switch says.
void ReportModuleEvent(std::wstring window, std::wstring button, std::wstring type,
                       std::map<std::wstring, std::wstring> parameters);
// A web page that failed to load (event code "3"), only while the switch reads "1".
void ReportWebPageLoadFail(const SOUI::SStringW& url);

namespace pressa::services {

// A sink's delivery: sends each event as a JSON POST ({"code":..., "data": the event's JSON
// text}) to one address. Sending happens on a worker thread of its own, so the interface
// thread that reports a finished file never waits for the network. Events beyond a bounded
// backlog, and those still queued when the object goes away, are dropped.
class CUsageEventPoster {
public:
    static constexpr size_t kMaxQueued = 256;
    static constexpr uint32_t kConnectTimeoutMs = 5000;
    static constexpr uint32_t kTotalTimeoutMs = 10000;

    explicit CUsageEventPoster(std::string url);
    ~CUsageEventPoster();
    CUsageEventPoster(const CUsageEventPoster&) = delete;
    CUsageEventPoster& operator=(const CUsageEventPoster&) = delete;

    void Post(const std::wstring& code, const std::wstring& json);
    // Returns once every event posted before the call has been sent or given up.
    void Flush();
    // The same, waiting at most `limit`; false when events were still pending then.
    bool Flush(std::chrono::milliseconds limit);
    // How many events could not be delivered (each is tried once).
    size_t GivenUpCount();

    // The request body for one event.
    static std::string BuildBody(const std::wstring& code, const std::wstring& json);

private:
    void Run();

    std::string url_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::pair<std::wstring, std::wstring>> queue_;
    bool sending_ = false;
    bool stop_ = false;
    size_t givenUp_ = 0;
    std::thread worker_;
};

}  // namespace pressa::services
