/*
 * Serves the online inputs from a settings file: the constructor reads the [ONLINE] keys once into
 * members the getters return, while [SERVER] keys are read from the file on each call. Page
 * addresses join base, path and a percent-encoded params value, optionally signed with
 * HMAC-SHA256. A mutex-guarded holder creates the source on first use and keeps the usage-event
 * sink pointing at whichever source it holds.
 */
#include "services/online_info_file.h"

#include <curl/curl.h>
#include <glib.h>

#include <mutex>

#include "platform/os/child_process.h"
#include "services/global_setting.h"
#include "services/ini.h"
#include "services/text.h"

using pressa::services::DataFolderError;
using pressa::services::SetUsageEventSink;

namespace {

constexpr const wchar_t* kOnlineSection = L"ONLINE";
// What the feedback page's address is signed with when the settings name no other token.
// It is a key: it is handed only to the page-address signer, never traced or shown.
constexpr const wchar_t* kDefaultSigningToken = L"4kY1QZITY4toAV9zZnvLV7sQfs5s";
constexpr const wchar_t* kServerSection = L"SERVER";

// Percent-encodes everything but the unreserved characters, for a value inside a query
// (existing escapes included: the value is raw text).
std::string EscapeQueryValue(const std::string& text) {
    // curl_easy_escape needs no handle here and leaves only letters, digits and -._~ raw, so "a
    // b/c" becomes "a%20b%2Fc"; a null result gives empty text.
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (!escaped) return {};
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

// Going through UTF-8 makes non-ASCII characters byte escapes, so "é" becomes "%C3%A9".
std::wstring EscapeQueryValue(const std::wstring& text) { return Utf8ToWString(EscapeQueryValue(WStringToUtf8(text))); }

bool IsWebAddress(const std::wstring& url) {
    std::wstring lower = ToLowerCopy(url.substr(0, 8));
    return lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0;
}

// The separator that adds one more parameter to an address.
const wchar_t* NextParameter(const std::wstring& url) {
    if (url.empty() || url.back() == L'?' || url.back() == L'&') return L"";
    return url.find(L'?') == std::wstring::npos ? L"?" : L"&";
}

// The settings file opened for reading only: a missing file is not created, and with no
// path every read gives its default.
CFileIni OpenSettings(const std::string& file, const wchar_t* section) {
    CFileIni ini;
    ini.path = PathFromOs(file);
    ini.section = section;
    return ini;
}

std::string DefaultSettingsFile() {
    try {
        return PathToOs(GetDataFolder()) + "online.ini";
    } catch (const DataFolderError&) {
        return {};  // no data folder: every input keeps its default
    }
}

}  // namespace

namespace pressa::services {

COnlineInfoFile::COnlineInfoFile() : COnlineInfoFile(DefaultSettingsFile()) {}

// Settings are read once here; later changes to the file reach only GetServerValue.
COnlineInfoFile::COnlineInfoFile(const std::string& settingsFile) : file_(settingsFile) { Load(); }

COnlineInfoFile::~COnlineInfoFile() = default;

void COnlineInfoFile::Load() {
    CFileIni ini = OpenSettings(file_, kOnlineSection);
    // GetString gives the default for an empty value too, so "SigningToken=" in the file still
    // yields the default token.
    auto read = [&ini](const wchar_t* key, const wchar_t* def = L"") { return ini.GetString(key, def); };
    userId_ = read(L"UserId");
    machineCode_ = read(L"MachineCode");
    sessionId_ = read(L"SessionId");
    latestVersion_ = read(L"LatestVersion");
    versionInfo_ = read(L"VersionInfo", kVersionInfo);
    officialSite_ = read(L"OfficialSite");
    aboutBase_ = read(L"AboutBase");
    // On for any leading number above 0, such as "1" or "2"; "0", "-1", plain text or a missing
    // key leave it off.
    advertising_ = ini.GetBool(L"Advertising", 0) != 0;
    usageEvents_ = read(L"UsageEvents");
    signingToken_ = read(L"SigningToken", kDefaultSigningToken);
    advertisingBase_ = read(L"AdvertisingBase");
    feedbackBase_ = read(L"FeedbackBase");
    serviceBase_ = read(L"ServiceBase");
    defaultOfficialSite_ = read(L"DefaultOfficialSite");
    tutorialPage_ = read(L"TutorialPage");
    crashReportBase_ = read(L"CrashReportBase");

    std::wstring eventUrl = read(L"UsageEventUrl");
    // Any other address leaves poster_ null, so usage events are dropped and the flush does
    // nothing.
    if (IsWebAddress(eventUrl)) poster_ = std::make_unique<CUsageEventPoster>(WStringToUtf8(eventUrl));
}

std::wstring COnlineInfoFile::GetServerValue(const std::wstring& key) {
    return OpenSettings(file_, kServerSection).GetString(key.c_str(), L"");
}

std::wstring COnlineInfoFile::GetEndpoint(OnlineEndpoint which) {
    switch (which) {
        case OnlineEndpoint::Advertising:
            return advertisingBase_;
        case OnlineEndpoint::Feedback:
            return feedbackBase_;
        case OnlineEndpoint::Service:
            return serviceBase_;
        case OnlineEndpoint::OfficialSite:
            return defaultOfficialSite_;
        case OnlineEndpoint::Tutorial:
            return tutorialPage_;
        case OnlineEndpoint::CrashReport:
            return crashReportBase_;
    }
    return {};
}

std::wstring COnlineInfoFile::BuildPageUrl(const std::wstring& query, const std::wstring& path,
                                           const std::wstring& base) {
    if (base.empty()) return {};
    std::wstring url = base;
    if (url.back() != L'/' && !path.empty() && path.front() != L'/') url += L'/';
    url += path;
    url += NextParameter(url);
    // The whole query is escaped as one value, so {"a":1} is sent as %7B%22a%22%3A1%7D.
    return url + L"params=" + EscapeQueryValue(query);
}

std::wstring COnlineInfoFile::BuildSignedPageUrl(const std::wstring& query, const std::wstring& path,
                                                 const std::wstring& base, const std::wstring& token) {
    std::wstring url = BuildPageUrl(query, path, base);
    if (url.empty() || token.empty()) return url;
    // The MAC covers the raw UTF-8 query, not its escaped form, and glib returns it as hex text
    // that must be released with g_free.
    std::string key = WStringToUtf8(token), data = WStringToUtf8(query);
    gchar* mac = g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size(),
                                         reinterpret_cast<const guchar*>(data.data()), data.size());
    url += L"&sign=" + Utf8ToWString(mac);
    g_free(mac);
    return url;
}

std::wstring COnlineInfoFile::BuildCustomerServiceUrl(const std::wstring& productName, const std::wstring& sourceTag,
                                                      const std::wstring& base) {
    // A non-web base, the empty one included, gives empty text, which the opener reports as false.
    if (!IsWebAddress(base)) return {};
    return base + NextParameter(base) + L"product=" + EscapeQueryValue(productName) + L"&source=" +
           EscapeQueryValue(sourceTag);
}

bool COnlineInfoFile::OpenCustomerService(const std::wstring& productName, const std::wstring& sourceTag, int,
                                          const std::wstring& base) {
    std::wstring url = BuildCustomerServiceUrl(productName, sourceTag, base);
    if (url.empty()) return false;
    return pressa::os::SpawnDetached({"xdg-open", WStringToUtf8(url)});
}

void COnlineInfoFile::OnUsageEvent(const wchar_t* code, const wchar_t* json) {
    if (poster_ && code && json) poster_->Post(code, json);
}

void COnlineInfoFile::FlushUsageEvents() {
    if (poster_) poster_->Flush();
}

}  // namespace pressa::services

namespace {

// Clears the usage-event sink before the source it points to goes away at exit.
struct SourceHolder {
    std::mutex mutex;
    std::unique_ptr<IOnlineInfoSource> source;
    // The destructor body runs before the member source is destroyed, so the sink is cleared while
    // its target still exists.
    ~SourceHolder() { SetUsageEventSink(nullptr); }
};

SourceHolder& Holder() {
    static SourceHolder holder;
    return holder;
}

}  // namespace

namespace pressa::services {

IOnlineInfoSource& GetOnlineInfoSource() {
    SourceHolder& h = Holder();
    std::lock_guard<std::mutex> lock(h.mutex);
    // Checked under the mutex so concurrent first calls create a single source and register it
    // once.
    if (!h.source) {
        h.source = std::make_unique<COnlineInfoFile>();
        SetUsageEventSink(h.source.get());
    }
    return *h.source;
}

void SetOnlineInfoSource(std::unique_ptr<IOnlineInfoSource> source) {
    SourceHolder& h = Holder();
    std::lock_guard<std::mutex> lock(h.mutex);
    // The sink moves to the new source before the old one is destroyed by the assignment; a null
    // source clears the sink, and the next GetOnlineInfoSource creates a file source again.
    SetUsageEventSink(source.get());
    h.source = std::move(source);
}

}  // namespace pressa::services
