#pragma once
// The online information source of this build: everything comes from the settings file
// "online.ini" in the data folder. Without the file (or without a value) every address is
// empty and advertising and usage events are off, so nothing is sent anywhere; the signing
// token then is the program's default one.
//
//   [ONLINE]
//   UserId, MachineCode, SessionId, LatestVersion, VersionInfo, OfficialSite, AboutBase,
//   Advertising (1 = on), UsageEvents (on when exactly "1"), UsageEventUrl (where usage
//   events are posted), SigningToken, AdvertisingBase, FeedbackBase, ServiceBase,
//   DefaultOfficialSite, TutorialPage, CrashReportBase
//   [SERVER]
//   any key the program asks the server for, such as ForceUpdate or jcurl
#include <memory>
#include <string>

#include "services/online_info.h"

namespace pressa::services {

class COnlineInfoFile : public IOnlineInfoSource {
public:
    // The program's own version.
    static constexpr const wchar_t* kCurrentVersion = L"255";
    static constexpr const wchar_t* kVersionInfo = L"2.5.5";

    // Reads "online.ini" in the data folder.
    COnlineInfoFile();
    // Reads the given settings file (UTF-8 path).
    explicit COnlineInfoFile(const std::string& settingsFile);
    ~COnlineInfoFile() override;

    bool IsReady() override { return true; }
    std::wstring GetUserId() override { return userId_; }
    std::wstring GetMachineCode() override { return machineCode_; }
    std::wstring GetSessionId() override { return sessionId_; }
    std::wstring GetCurrentVersion() override { return kCurrentVersion; }
    std::wstring GetLatestVersion() override { return latestVersion_; }
    std::wstring GetVersionInfo() override { return versionInfo_; }
    std::wstring GetServerValue(const std::wstring& key) override;
    std::wstring GetOfficialSite() override { return officialSite_; }
    bool IsAdvertisingOn() override { return advertising_; }
    std::wstring GetAboutBaseUrl() override { return aboutBase_; }
    std::wstring GetEndpoint(OnlineEndpoint which) override;
    std::wstring GetSigningToken() override { return signingToken_; }

    std::wstring BuildPageUrl(const std::wstring& query, const std::wstring& path, const std::wstring& base) override;
    std::wstring BuildSignedPageUrl(const std::wstring& query, const std::wstring& path, const std::wstring& base,
                                    const std::wstring& token) override;
    bool OpenCustomerService(const std::wstring& productName, const std::wstring& sourceTag, int flags,
                             const std::wstring& base) override;

    std::wstring GetUsageEventSwitch() override { return usageEvents_; }
    void OnUsageEvent(const wchar_t* code, const wchar_t* json) override;

    // The customer-service address the opener opens; empty when the base is not an http or
    // https address.
    static std::wstring BuildCustomerServiceUrl(const std::wstring& productName, const std::wstring& sourceTag,
                                                const std::wstring& base);
    // Waits until the usage events handed over so far have been sent or given up.
    void FlushUsageEvents();
    // True when usage events are posted anywhere.
    bool SendsUsageEvents() const { return poster_ != nullptr; }

private:
    void Load();

    std::string file_;
    std::wstring userId_, machineCode_, sessionId_, latestVersion_, versionInfo_, officialSite_, aboutBase_;
    std::wstring usageEvents_, signingToken_;
    std::wstring advertisingBase_, feedbackBase_, serviceBase_, defaultOfficialSite_, tutorialPage_, crashReportBase_;
    bool advertising_ = false;
    std::unique_ptr<CUsageEventPoster> poster_;
};

}  // namespace pressa::services
