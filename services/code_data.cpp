/*
 * Builds usage-event records and hands them to whichever sink is registered, and implements the
 * poster that delivers events over HTTP on a worker thread of its own. The caller's Post only
 * queues; Run takes one event at a time under the mutex, sends it with the lock released, and
 * signals idle_ once the backlog drains, which is what both Flush calls wait for.
 */
#include "services/code_data.h"

#include <atomic>

#include "services/http.h"
#include "services/text.h"

using pressa::services::IUsageEventSink;
using pressa::services::kUsageEventModule;
using pressa::services::kUsageEventPageLoadFail;

namespace {

// Atomic so setting and reading the sink need no lock; while it is null every event is dropped.
std::atomic<IUsageEventSink*> g_sink{nullptr};

}  // namespace

std::string CCodeData::ToJson() {
    // Copies params under "ext_data" on each call, replacing the previous copy, so parameters
    // added after one serialisation show in the next.
    childObjects[L"ext_data"] = params;
    return CjJsonCpp::ToString();
}

namespace pressa::services {

void SetUsageEventSink(IUsageEventSink* sink) { g_sink = sink; }

IUsageEventSink* GetUsageEventSink() { return g_sink.load(); }

}  // namespace pressa::services

void SendUsageEvent(const std::wstring& code, CCodeData& record) {
    // Read once, so the null check and the call use the same pointer.
    IUsageEventSink* sink = g_sink.load();
    if (!sink) return;
    std::wstring json = record.ToWString();
    sink->OnUsageEvent(code.c_str(), json.c_str());
}

void ReportModuleEvent(std::wstring window, std::wstring button, std::wstring type,
                       std::map<std::wstring, std::wstring> parameters) {
    CCodeData record;
    record.SetWindow(window);
    record.SetButton(button);
    record.SetType(type);
    for (auto& [key, value] : parameters) record.params.texts[key] = value;
    SendUsageEvent(kUsageEventModule, record);
}

void ReportWebPageLoadFail(const SOUI::SStringW& url) {
    IUsageEventSink* sink = g_sink.load();
    if (!sink || sink->GetUsageEventSwitch() != L"1") return;
    CCodeData record;
    record.SetWindow(L"");
    record.SetButton(L"");
    record.SetType(L"process");
    record.params.texts[L"describe"] = L"load_web_page_fail";
    std::string bytes;
    // The URL is sent as Base64 of its UTF-8 bytes.
    WideToUtf8(url, bytes);
    record.params.texts[L"url"] =
        CBase64Ex().EncodeW(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    SendUsageEvent(kUsageEventPageLoadFail, record);
}

namespace pressa::services {

CUsageEventPoster::CUsageEventPoster(std::string url) : url_(std::move(url)) {
    worker_ = std::thread([this] { Run(); });
}

CUsageEventPoster::~CUsageEventPoster() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        // Queued events are dropped here; Run sees stop_ and leaves its loop, and join returns
        // once any request in flight has ended.
        queue_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

void CUsageEventPoster::Post(const std::wstring& code, const std::wstring& json) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With 256 events already queued, or after stop, the event is dropped without notice.
        if (stop_ || queue_.size() >= kMaxQueued) return;
        queue_.emplace_back(code, json);
    }
    wake_.notify_one();
}

void CUsageEventPoster::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return stop_ || (queue_.empty() && !sending_); });
}

bool CUsageEventPoster::Flush(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return stop_ || (queue_.empty() && !sending_); });
}

size_t CUsageEventPoster::GivenUpCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return givenUp_;
}

std::string CUsageEventPoster::BuildBody(const std::wstring& code, const std::wstring& json) {
    CjJsonCpp body;
    body.texts[L"code"] = code;
    body.texts[L"data"] = json;
    return body.ToString();
}

void CUsageEventPoster::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) break;
        auto event = std::move(queue_.front());
        queue_.pop_front();
        // Set before unlocking so Flush does not take the emptied queue for idle while this event
        // is still being sent.
        sending_ = true;
        // The request runs without the lock, so Post and Flush are not held up for as long as the
        // 10-second total timeout.
        lock.unlock();

        CCurlHttpPost post(url_.c_str(), kConnectTimeoutMs, kTotalTimeoutMs);
        post.AddHeader("Content-Type: application/json");
        post.SetBody(BuildBody(event.first, event.second));
        const bool sent = post.Request();  // a failed delivery is not retried

        lock.lock();
        if (!sent) ++givenUp_;
        sending_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
    sending_ = false;
    idle_.notify_all();
}

}  // namespace pressa::services
