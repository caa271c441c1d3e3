#pragma once
// The online services' inputs: user, version and server data, the program's own endpoint
// addresses, the page-address builders, the customer-service opener and the usage-event
// switch and sink. One process-wide source, created on first use; it is also the sink that
// usage events (services/code_data.h) are handed to.
#include <memory>
#include <string>

#include "services/code_data.h"

namespace pressa::services {

// The addresses the program holds for its online services.
enum class OnlineEndpoint {
    Advertising,   // base of the advertising page
    Feedback,      // base of the feedback page
    Service,       // base of the customer-service page and of the update check
    OfficialSite,  // official site used when the source names none
    Tutorial,      // tutorial page used when the server names none
    CrashReport,   // address or host of the crash-report upload (HTTPS only)
};

}  // namespace pressa::services

class IOnlineInfoSource : public pressa::services::IUsageEventSink {
public:
    ~IOnlineInfoSource() override = default;

    // Asked once at start-up; a source that is not ready leaves start-up unfinished.
    virtual bool IsReady() = 0;
    virtual std::wstring GetUserId() = 0;
    virtual std::wstring GetMachineCode() = 0;
    // May be empty.
    virtual std::wstring GetSessionId() = 0;
    // Versions as digits, such as "255", compared part by part as numbers.
    virtual std::wstring GetCurrentVersion() = 0;
    virtual std::wstring GetLatestVersion() = 0;
    virtual std::wstring GetVersionInfo() = 0;
    // Empty when the server gives the key no value ("ForceUpdate", "jcurl").
    virtual std::wstring GetServerValue(const std::wstring& key) = 0;
    // May be empty: callers then use the OfficialSite endpoint.
    virtual std::wstring GetOfficialSite() = 0;
    virtual bool IsAdvertisingOn() = 0;
    virtual std::wstring GetAboutBaseUrl() = 0;
    // Empty when the address is not configured.
    virtual std::wstring GetEndpoint(pressa::services::OnlineEndpoint which) = 0;
    // The token the feedback page's address is signed with (a setting with the program's
    // default value; empty: addresses go unsigned).
    virtual std::wstring GetSigningToken() = 0;

    // A page address from a query text (JSON), a path such as "Index/Ad/newClientAd?" and a
    // base; empty when the base is.
    virtual std::wstring BuildPageUrl(const std::wstring& query, const std::wstring& path,
                                      const std::wstring& base) = 0;
    virtual std::wstring BuildSignedPageUrl(const std::wstring& query, const std::wstring& path,
                                            const std::wstring& base, const std::wstring& token) = 0;
    // Opens the customer-service page in the browser; false when nothing was opened.
    virtual bool OpenCustomerService(const std::wstring& productName, const std::wstring& sourceTag, int flags,
                                     const std::wstring& base) = 0;
};

namespace pressa::services {

// The process-wide source: the settings-file source unless another was set.
IOnlineInfoSource& GetOnlineInfoSource();
// Replaces the process-wide source; the new one also becomes the usage-event sink.
void SetOnlineInfoSource(std::unique_ptr<IOnlineInfoSource> source);

}  // namespace pressa::services
