#pragma once
// Synchronous HTTP client on libcurl's easy interface. One object runs one request at a time
// on the calling thread, keeps the response body in memory and reports failures as text
// through CUniteBase. The request is a chain of virtual steps so that the GET and POST
// clients differ only in their method options.
#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/unite_base.h"

class CCurlHttpBase : public CUniteBase {
public:
    // A time-out of 0 would let a silent server hold the caller for ever, so 0 stands for
    // these bounds instead.
    static constexpr uint32_t kDefaultConnectTimeoutMs = 15000;
    static constexpr uint32_t kDefaultTotalTimeoutMs = 60000;

    CCurlHttpBase(const char* url, uint32_t connectTimeoutMs, uint32_t totalTimeoutMs);
    ~CCurlHttpBase() override;
    CCurlHttpBase(const CCurlHttpBase&) = delete;
    CCurlHttpBase& operator=(const CCurlHttpBase&) = delete;

    void Init() override;
    virtual bool Prepare();
    virtual bool Request();
    virtual bool Perform();
    virtual bool Cleanup(bool keep);
    virtual bool SetCommonOptions();
    virtual bool SetMethodOptions();
    virtual bool BeforePerform();
    virtual bool AfterPerform(CURLcode code);
    virtual bool FreeHeaders();
    virtual bool AddHeader(const char* line);
    virtual void Reset();
    virtual bool initCurl();
    virtual bool SetDefaultHeaders();
    virtual int OnDebug(CURL* handle, curl_infotype type, char* data, size_t size);
    virtual size_t OnWrite(char* data, size_t size, size_t count);

    // Percent-encodes what a URL must not carry raw (blanks, quotes, non-ASCII bytes as
    // UTF-8 escapes) and leaves a correctly encoded URL as it is.
    static std::string PrepareUrl(const std::string& url);

    // What a caller may set before a request.
    void SetRequestUrl(const std::string& url) { requestUrl_ = url; }
    void SetProxy(const std::string& proxy) { proxy_ = proxy; }
    void SetCaFile(const std::string& path) { caFile_ = path; }
    void SetDebug(bool on) { debug_ = on ? 1 : 0; }

    // What a caller reads after a request.
    const std::string& GetResponse() const { return response_; }
    int GetLastCode() const { return lastCode_; }
    long GetHttpStatus() const { return httpStatus_; }
    bool IsCompleted() const { return completed_ != 0; }
    bool IsBusy() const { return busy_.load() != 0; }
    bool InRequest() const { return inRequest_.load() != 0; }
    uint32_t GetConnectTimeout() const { return connectTimeoutMs_; }
    uint32_t GetTotalTimeout() const { return totalTimeoutMs_; }
    const std::string& GetBaseUrl() const { return baseUrl_; }

    static size_t WriteTrampoline(char* data, size_t size, size_t count, void* object);
    static int DebugTrampoline(CURL* handle, curl_infotype type, char* data, size_t size, void* object);

protected:
    // Stores the code and libcurl's text for it as the error text.
    void SetCurlError(CURLcode code);

    CURL* curl_ = nullptr;
    curl_slist* headers_ = nullptr;
    uint32_t connectTimeoutMs_ = 0;
    uint32_t totalTimeoutMs_ = 0;
    uint8_t debug_ = 0;
    std::string baseUrl_;
    std::string requestUrl_;
    std::string caFile_;
    std::string response_;
    std::string proxy_;
    std::atomic<uint8_t> busy_{0};
    uint8_t completed_ = 0;
    std::atomic<uint8_t> inRequest_{0};
    int lastCode_ = 0;
    long httpStatus_ = 0;
};

// The GET client.
class CCurlHttpQuery : public CCurlHttpBase {
public:
    using CCurlHttpBase::CCurlHttpBase;
};

// The POST client: sends its body as the request data, up to the body's first NUL.
class CCurlHttpPost : public CCurlHttpBase {
public:
    using CCurlHttpBase::CCurlHttpBase;

    bool SetMethodOptions() override;

    void SetBody(std::string body) { body_ = std::move(body); }
    const std::string& GetBody() const { return body_; }

protected:
    std::string body_;
};
