#pragma once
// An HTTP client (CCurlHttpQuery or CCurlHttpPost) whose transfer ends early once a flag is
// raised, so that a worker running it can be stopped without waiting for its time-outs.
#include <curl/curl.h>

#include <atomic>
#include <cstdint>

#include "services/http.h"

namespace pressa::online {

template <class Client>
class CAbortableRequest : public Client {
public:
    // `abort` may be null (never aborted); it must outlive the request.
    CAbortableRequest(const char* url, uint32_t connectTimeoutMs, uint32_t totalTimeoutMs,
                      const std::atomic<bool>* abort)
        : Client(url, connectTimeoutMs, totalTimeoutMs), abort_(abort) {}

    bool BeforePerform() override {
        if (!Client::BeforePerform()) return false;
        if (!abort_) return true;
        // The options were reset for this request, so the progress hook is set every time.
        CURLcode rc = curl_easy_setopt(this->curl_, CURLOPT_XFERINFOFUNCTION, &CAbortableRequest::OnProgress);
        if (rc == CURLE_OK) rc = curl_easy_setopt(this->curl_, CURLOPT_XFERINFODATA, static_cast<const void*>(abort_));
        if (rc == CURLE_OK) rc = curl_easy_setopt(this->curl_, CURLOPT_NOPROGRESS, 0L);
        if (rc != CURLE_OK) {
            this->SetCurlError(rc);
            return false;
        }
        return true;
    }

    bool Aborted() const { return this->GetLastCode() == CURLE_ABORTED_BY_CALLBACK; }

private:
    static int OnProgress(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
    }

    const std::atomic<bool>* abort_;
};

}  // namespace pressa::online
