#pragma once
// The crash-report upload: one report as a form of four fields, POSTed over HTTPS with the
// server's certificate verified to <crash-report address>/DoLoadLog.php. The report carries
// the user id and the machine code, so it never goes out over plain HTTP: an http:// address
// is refused. Reports are sent from a worker at the start after a crash (CBLLDumpCatchUpload).
#include <atomic>
#include <cstdint>
#include <string>

#include "services/online_info.h"

namespace pressa::online {

enum class CrashUploadState {
    NoAddress,  // no crash-report address: nothing is sent or kept
    Insecure,   // the address is not an https one: nothing is sent or kept
    Uploaded,   // the server took the report; answer holds its reply
    Failed,     // errorText says why; the report is kept for the next start
    Aborted,    // stopped because the program is ending; the report is kept
};

struct CrashUploadInputs {
    std::wstring endpoint;  // https address or bare host name; empty: no upload
    std::wstring userId;
    std::wstring machineCode;
    std::wstring versionInfo;
    std::string caFile;  // certificates to trust besides the system's; empty: the system's only
    uint32_t connectTimeoutMs = 10000;
    uint32_t totalTimeoutMs = 30000;

    static CrashUploadInputs FromSource(IOnlineInfoSource& source);
};

struct CrashUploadOutcome {
    CrashUploadState state = CrashUploadState::NoAddress;
    std::wstring answer;     // the server's reply (Uploaded)
    std::wstring errorText;  // Failed, Aborted
    std::string reportPath;  // the saved report this outcome is about, when there is one
};

// The upload address: a bare host gets https://; empty for no address or one that is not
// https (the state says which).
std::string CrashUploadUrl(const std::wstring& endpoint, CrashUploadState* refusal = nullptr);

// The form body: exception, mcode, uid and vform in this (name) order, every value escaped.
std::string CrashReportForm(const CrashUploadInputs& inputs, const std::string& exceptionText);

// Sends one report on the calling thread. `abort` may be null.
CrashUploadOutcome UploadCrashReport(const CrashUploadInputs& inputs, const std::string& exceptionText,
                                     const std::atomic<bool>* abort = nullptr);

}  // namespace pressa::online
