#include "online/update_check.h"

#include <json/json.h>

#include <cwchar>
#include <memory>
#include <sstream>

#include "online/abortable_request.h"
#include "online/version_compare.h"
#include "online/web_address.h"
#include "services/text.h"

using pressa::services::OnlineEndpoint;

namespace pressa::online {

UpdateCheckInputs UpdateCheckInputs::FromSource(IOnlineInfoSource& source) {
    UpdateCheckInputs in;
    in.baseUrl = source.GetEndpoint(OnlineEndpoint::Service);
    in.currentVersion = source.GetCurrentVersion();
    in.versionInfo = source.GetVersionInfo();
    // Read as a leading decimal number: empty or other text is 0.
    in.forced = std::wcstol(source.GetServerValue(L"ForceUpdate").c_str(), nullptr, 10) > 0;
    return in;
}

std::string UpdateRequestUrl(const UpdateCheckInputs& inputs) {
    std::string base = WStringToUtf8(inputs.baseUrl);
    if (!IsWebAddress(base)) return {};
    return JoinAddress(base, "update") + "?version=" + EscapeFormValue(WStringToUtf8(inputs.currentVersion)) +
           "&verinfo=" + EscapeFormValue(WStringToUtf8(inputs.versionInfo));
}

bool ReadUpdateAnswer(const std::string& body, UpdateOutcome& outcome) {
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    std::istringstream in(body);
    // jsoncpp throws on input nested beyond its limit: that is a malformed answer too, and must
    // not leave the worker that reads it.
    try {
        if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) return false;
    } catch (const Json::Exception&) {
        return false;
    }
    const Json::Value& version = root["version"];
    if (!version.isString()) return false;
    std::wstring latest = Utf8ToWString(version.asString());
    if (latest.empty() || !IsVersionText(latest)) return false;
    outcome.latestVersion = latest;
    // The page is opened in a browser: only a web address is taken.
    const Json::Value& page = root["page"];
    outcome.pageUrl.clear();
    if (page.isString() && IsWebAddress(page.asString())) outcome.pageUrl = Utf8ToWString(page.asString());
    return true;
}

bool CUpdateCheck::Start(UpdateCheckInputs inputs, bool manual, Deliver deliver) {
    if (inputs.baseUrl.empty()) {
        if (IsRunning()) return false;
        if (deliver) deliver(CheckUpdate(inputs, manual));
        return true;
    }
    return worker_.Start([inputs = std::move(inputs), manual, deliver = std::move(deliver)](const auto& abort) {
        UpdateOutcome outcome = CheckUpdate(inputs, manual, &abort);
        if (outcome.state != UpdateState::Aborted && deliver) deliver(std::move(outcome));
    });
}

}  // namespace pressa::online

using pressa::online::UpdateOutcome;
using pressa::online::UpdateState;

UpdateOutcome CheckUpdate(const pressa::online::UpdateCheckInputs& inputs, bool manual,
                          const std::atomic<bool>* abort) {
    UpdateOutcome outcome;
    outcome.manual = manual;
    outcome.forced = inputs.forced;
    outcome.currentVersion = inputs.currentVersion;
    if (inputs.baseUrl.empty()) {
        outcome.state = UpdateState::NoAddress;
        return outcome;
    }
    outcome.state = UpdateState::Failed;
    std::string url = pressa::online::UpdateRequestUrl(inputs);
    if (url.empty()) {
        outcome.errorText = L"Error:not a web address,CheckUpdate";
        return outcome;
    }

    pressa::online::CAbortableRequest<CCurlHttpQuery> query(url.c_str(), inputs.connectTimeoutMs, inputs.totalTimeoutMs,
                                                            abort);
    if (!inputs.caFile.empty()) query.SetCaFile(inputs.caFile);
    if (!query.Request()) {
        if (query.Aborted()) outcome.state = UpdateState::Aborted;
        outcome.errorText = query.GetErrorText();
        return outcome;
    }
    if (!pressa::online::ReadUpdateAnswer(query.GetResponse(), outcome)) {
        outcome.errorText = L"Error:malformed answer,CheckUpdate";
        return outcome;
    }
    auto order = pressa::online::CompareVersions(outcome.latestVersion, inputs.currentVersion);
    if (!order) {
        outcome.errorText = L"Error:malformed current version,CheckUpdate";
        return outcome;
    }
    outcome.state = *order > 0 ? UpdateState::NewVersion : UpdateState::UpToDate;
    return outcome;
}
