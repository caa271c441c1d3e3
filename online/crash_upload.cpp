/*
 * Turns the online settings into a single HTTPS form POST carrying one crash report.
 * UploadCrashReport builds the address with CrashUploadUrl and returns at once if it is refused.
 * Otherwise it sends the body from CrashReportForm through an abortable POST and maps the result
 * onto the outcome's state.
 */
#include "online/crash_upload.h"

#include <map>

#include "online/abortable_request.h"
#include "online/web_address.h"
#include "services/text.h"

using pressa::services::OnlineEndpoint;

namespace pressa::online {

CrashUploadInputs CrashUploadInputs::FromSource(IOnlineInfoSource& source) {
    // Only the address and the three identity texts come from the source; caFile and the time-outs
    // keep their defaults.
    CrashUploadInputs in;
    in.endpoint = source.GetEndpoint(OnlineEndpoint::CrashReport);
    in.userId = source.GetUserId();
    in.machineCode = source.GetMachineCode();
    in.versionInfo = source.GetVersionInfo();
    return in;
}

std::string CrashUploadUrl(const std::wstring& endpoint, CrashUploadState* refusal) {
    auto refuse = [refusal](CrashUploadState state) {
        if (refusal) *refusal = state;
        return std::string();
    };
    std::string base = WStringToUtf8(endpoint);
    if (base.empty()) return refuse(CrashUploadState::NoAddress);
    if (base.find("://") == std::string::npos) base = "https://" + base;
    if (!IsSecureWebAddress(base)) return refuse(CrashUploadState::Insecure);
    return JoinAddress(base, "DoLoadLog.php");
}

std::string CrashReportForm(const CrashUploadInputs& inputs, const std::string& exceptionText) {
    // The std::map orders fields by name, so the body is always exception=…&mcode=…&uid=…&vform=…,
    // with '&' only between fields.
    const std::map<std::string, std::string> fields = {
        {"exception", exceptionText},
        {"mcode", WStringToUtf8(inputs.machineCode)},
        {"uid", WStringToUtf8(inputs.userId)},
        {"vform", WStringToUtf8(inputs.versionInfo)},
    };
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += name + "=" + EscapeFormValue(value);
    }
    return body;
}

CrashUploadOutcome UploadCrashReport(const CrashUploadInputs& inputs, const std::string& exceptionText,
                                     const std::atomic<bool>* abort) {
    CrashUploadOutcome outcome;
    std::string url = CrashUploadUrl(inputs.endpoint, &outcome.state);
    // On refusal, CrashUploadUrl has already written the state into the outcome.
    if (url.empty()) return outcome;

    CAbortableRequest<CCurlHttpPost> post(url.c_str(), inputs.connectTimeoutMs, inputs.totalTimeoutMs, abort);
    if (!inputs.caFile.empty()) post.SetCaFile(inputs.caFile);
    post.SetBody(CrashReportForm(inputs, exceptionText));
    if (!post.Request()) {
        // An abort raised by the progress callback comes back as its own libcurl code, which tells
        // a stop apart from a network failure.
        outcome.state = post.Aborted() ? CrashUploadState::Aborted : CrashUploadState::Failed;
        outcome.errorText = post.GetErrorText();
        return outcome;
    }
    outcome.state = CrashUploadState::Uploaded;
    outcome.answer = Utf8ToWString(post.GetResponse());
    return outcome;
}

}  // namespace pressa::online
