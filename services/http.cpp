#include "services/http.h"

#include <limits>
#include <mutex>

#include "services/debug_str.h"
#include "services/text.h"

using pressa::services::UrlEncodeMode;

namespace {

std::mutex g_globalInitMutex;
bool g_globalInitDone = false;

}  // namespace

CCurlHttpBase::CCurlHttpBase(const char* url, uint32_t connectTimeoutMs, uint32_t totalTimeoutMs) {
    Init();
    baseUrl_ = url ? url : "";
    caFile_.clear();
    connectTimeoutMs_ = connectTimeoutMs ? connectTimeoutMs : kDefaultConnectTimeoutMs;
    totalTimeoutMs_ = totalTimeoutMs ? totalTimeoutMs : kDefaultTotalTimeoutMs;
    debug_ = 0;
}

CCurlHttpBase::~CCurlHttpBase() { Cleanup(false); }

void CCurlHttpBase::Init() {
    {
        std::lock_guard<std::mutex> lock(g_globalInitMutex);
        // Only a successful initialisation is remembered, so a failure is retried by the
        // next object.
        if (!g_globalInitDone && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) g_globalInitDone = true;
    }
    Cleanup(false);
    connectTimeoutMs_ = 0;
    totalTimeoutMs_ = 0;
    debug_ = 0;
    busy_ = 0;
    completed_ = 0;
    inRequest_ = 0;
    lastCode_ = 0;
    httpStatus_ = 0;
}

bool CCurlHttpBase::Prepare() {
    Reset();
    return initCurl() && SetDefaultHeaders();
}

bool CCurlHttpBase::Request() {
    // A request refused from inside a running one must not clear the outer one's flag.
    uint8_t outer = inRequest_.exchange(1);
    bool ok = Perform();
    inRequest_ = outer;
    return ok;
}

bool CCurlHttpBase::Perform() {
    if (busy_.load()) {
        // A second request on an object that is still transferring (from one of its own
        // callbacks) must not touch the transfer under way.
        SetErrorText(L"Error:busy,CCurlHttpBase::Perform");
        return false;
    }
    if (!Prepare() || !SetCommonOptions() || !SetMethodOptions() || !BeforePerform()) return false;

    busy_ = 1;
    CURLcode code = curl_easy_perform(curl_);
    bool after = AfterPerform(code);
    busy_ = 0;

    if (code != CURLE_OK) {
        lastCode_ = code;
        std::wstring text = GetErrorText();
        if (!text.empty()) text += L"\r\n";
        text += AnsiToWide(curl_easy_strerror(code));
        SetErrorText(text);
        return false;
    }

    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    httpStatus_ = status;
    if (status >= 400) {
        // The body is kept: it is the server's own account of the failure.
        lastCode_ = CURLE_HTTP_RETURNED_ERROR;
        SetErrorText(FormatWString(L"Error:HTTP %ld,CCurlHttpBase::Perform", status));
        return false;
    }
    if (!after) return false;
    completed_ = 1;
    return true;
}

bool CCurlHttpBase::Cleanup(bool keep) {
    if (keep) return true;
    FreeHeaders();
    if (curl_) {
        curl_easy_cleanup(curl_);
        curl_ = nullptr;
    }
    return true;
}

bool CCurlHttpBase::SetCommonOptions() {
    // Start from libcurl's defaults, so that nothing set for an earlier request of this
    // object (a CA file, say) lingers; connections already open stay open.
    curl_easy_reset(curl_);

    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(curl_, option, value);
    };
    const char* none = nullptr;

    set(CURLOPT_PROXY, proxy_.empty() ? none : proxy_.c_str());
    if (debug_ == 1) {
        set(CURLOPT_VERBOSE, 1L);
        set(CURLOPT_DEBUGFUNCTION, &CCurlHttpBase::DebugTrampoline);
        set(CURLOPT_DEBUGDATA, static_cast<void*>(this));
    } else {
        set(CURLOPT_VERBOSE, 0L);
        set(CURLOPT_DEBUGFUNCTION, static_cast<curl_debug_callback>(nullptr));
        set(CURLOPT_DEBUGDATA, static_cast<void*>(nullptr));
    }
    std::string url = PrepareUrl(requestUrl_.empty() ? baseUrl_ : requestUrl_);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
    set(CURLOPT_WRITEFUNCTION, &CCurlHttpBase::WriteTrampoline);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    // Peers are always verified, against the system's certificate store unless a CA file
    // is given.
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) set(CURLOPT_CAINFO, caFile_.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs_));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeoutMs_));
    if (headers_) set(CURLOPT_HTTPHEADER, headers_);

    if (rc != CURLE_OK) {
        SetCurlError(rc);
        return false;
    }
    return true;
}

bool CCurlHttpBase::SetMethodOptions() { return true; }

bool CCurlHttpBase::BeforePerform() { return true; }

bool CCurlHttpBase::AfterPerform(CURLcode) { return true; }

bool CCurlHttpBase::FreeHeaders() {
    curl_slist_free_all(headers_);
    headers_ = nullptr;
    return true;
}

bool CCurlHttpBase::AddHeader(const char* line) {
    if (!line) return false;
    curl_slist* grown = curl_slist_append(headers_, line);
    if (!grown) return false;
    headers_ = grown;
    return true;
}

void CCurlHttpBase::Reset() {
    SetErrorText(L"");
    Cleanup(true);
    response_.clear();
    busy_ = 0;
    completed_ = 0;
    lastCode_ = 0;
    httpStatus_ = 0;
}

bool CCurlHttpBase::initCurl() {
    if (curl_) return true;
    curl_ = curl_easy_init();
    if (!curl_) {
        SetErrorText(L"Error:无法初始化curl,CCurlHttpBase::initCurl");
        return false;
    }
    return true;
}

bool CCurlHttpBase::SetDefaultHeaders() {
    if (headers_) return true;
    return AddHeader("Connection: keep-alive") && AddHeader("Cache-Control: no-cache");
}

int CCurlHttpBase::OnDebug(CURL*, curl_infotype type, char* data, size_t size) {
    if (data && size) CDebugStr::Trace(static_cast<int>(type), AnsiToWide(std::string(data, size)));
    return 0;
}

size_t CCurlHttpBase::OnWrite(char* data, size_t size, size_t count) {
    size_t bytes = size * count;
    // An empty piece is not an error; a missing buffer with a length is (any answer other
    // than the length given ends the transfer).
    if (bytes == 0) return 0;
    if (!data) return std::numeric_limits<size_t>::max();
    response_.append(data, bytes);
    return bytes;
}

std::string CCurlHttpBase::PrepareUrl(const std::string& url) {
    // Text here is UTF-8, so there is no other code page to re-read the URL in, and decoding
    // it first would only alter a correctly encoded URL ("+" and "%2B" would turn into
    // blanks). Encoding the whole URL keeps its delimiters, its plus signs and its existing
    // escapes, and escapes everything else (blanks, quotes, non-ASCII bytes).
    return UrlEncode(url, UrlEncodeMode::WholeUrl);
}

size_t CCurlHttpBase::WriteTrampoline(char* data, size_t size, size_t count, void* object) {
    return static_cast<CCurlHttpBase*>(object)->OnWrite(data, size, count);
}

int CCurlHttpBase::DebugTrampoline(CURL* handle, curl_infotype type, char* data, size_t size, void* object) {
    return static_cast<CCurlHttpBase*>(object)->OnDebug(handle, type, data, size);
}

void CCurlHttpBase::SetCurlError(CURLcode code) {
    lastCode_ = code;
    SetErrorText(AnsiToWide(curl_easy_strerror(code)));
}

bool CCurlHttpPost::SetMethodOptions() {
    // libcurl reads the body up to its NUL and does not copy it; the object keeps it alive.
    CURLcode rc = curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body_.c_str());
    if (rc != CURLE_OK) {
        SetCurlError(rc);
        return false;
    }
    return true;
}
