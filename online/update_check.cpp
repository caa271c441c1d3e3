/*
 * Gathers the update check's inputs from the online info source and decides the outcome from them
 * alone, with no network call. Only https addresses count: a non-https update address gives
 * NoSource, while a non-https download page only leaves pageUrl empty and the versions are still
 * compared.
 */
#include "online/update_check.h"

#include <cwchar>

#include "online/version_compare.h"
#include "online/web_address.h"
#include "services/text.h"

using pressa::services::OnlineEndpoint;

namespace pressa::online {

namespace {

// Updates come only over TLS: any other address counts as none.
std::wstring SecureOrEmpty(const std::wstring& url) {
    return IsSecureWebAddress(WStringToUtf8(url)) ? url : std::wstring();
}

}  // namespace

UpdateCheckInputs UpdateCheckInputs::FromSource(IOnlineInfoSource& source) {
    UpdateCheckInputs in;
    in.sourceUrl = source.GetEndpoint(OnlineEndpoint::Service);
    in.currentVersion = source.GetCurrentVersion();
    in.latestVersion = source.GetLatestVersion();
    in.pageUrl = source.GetOfficialSite();
    if (in.pageUrl.empty()) in.pageUrl = source.GetEndpoint(OnlineEndpoint::OfficialSite);
    // Read as a leading decimal number: empty or other text is 0.
    in.forced = std::wcstol(source.GetServerValue(L"ForceUpdate").c_str(), nullptr, 10) > 0;
    return in;
}

}  // namespace pressa::online

using pressa::online::UpdateOutcome;
using pressa::online::UpdateState;

UpdateOutcome CheckUpdate(const pressa::online::UpdateCheckInputs& inputs, bool manual) {
    UpdateOutcome outcome;
    outcome.manual = manual;
    outcome.forced = inputs.forced;
    outcome.currentVersion = inputs.currentVersion;
    outcome.latestVersion = inputs.latestVersion;
    // The source address is tested before anything else, so a NoSource outcome carries both
    // versions but never a page address.
    if (pressa::online::SecureOrEmpty(inputs.sourceUrl).empty()) {
        outcome.state = UpdateState::NoSource;
        return outcome;
    }
    outcome.pageUrl = pressa::online::SecureOrEmpty(inputs.pageUrl);
    // IsNewerVersion is false when either text is not a version: latest "2.x" against current
    // "2.5" gives UpToDate, while "2.10" against "2.9" gives NewVersion.
    outcome.state = pressa::online::IsNewerVersion(inputs.latestVersion, inputs.currentVersion)
                        ? UpdateState::NewVersion
                        : UpdateState::UpToDate;
    return outcome;
}
