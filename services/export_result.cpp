/*
 * Resets and records run failures under the mutex, grouping failed paths by reason text.
 */
#include "services/export_result.h"

using pressa::services::kReasonCompressFailed;

void CExportResult::Clear() {
    std::lock_guard guard(lock);
    reasons.clear();
    successCount = 0;
    failureCount = 0;
    cancelCount = 0;
}

void CExportResult::AddFailure(std::wstring path, std::wstring reason, int code) {
    std::lock_guard guard(lock);
    // E.g. code 5 with reason "x" is filed under kReasonCompressFailed; only code -1 keeps its own
    // reason.
    const bool own = code == -1 && !reason.empty();
    reasons[own ? std::move(reason) : std::wstring(kReasonCompressFailed)].push_back(std::move(path));
    ++failureCount;
}
