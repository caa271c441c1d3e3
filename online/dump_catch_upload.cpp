/*
 * Adapts the crash catcher's callbacks to a crash-report outbox and an abortable upload worker.
 * OnCrash turns the exception record into text and saves it only when the upload address is
 * usable. StartUpload later walks the outbox's pending reports on the worker, sends each with the
 * worker's abort flag and removes a report only once it is uploaded. The destructor aborts the
 * worker before the inputs and outbox it reads go away.
 */
#include "online/dump_catch_upload.h"

#include <cinttypes>
#include <cstdio>

#include "services/system_name.h"
#include "services/text.h"

using pressa::online::CrashReportOutbox;
using pressa::online::CrashUploadOutcome;
using pressa::online::CrashUploadState;

CBLLDumpCatchUpload::CBLLDumpCatchUpload(pressa::online::CrashUploadInputs inputs, std::string outboxFolder)
    : inputs_(std::move(inputs)), outbox_(std::move(outboxFolder)) {}

CBLLDumpCatchUpload::~CBLLDumpCatchUpload() { worker_.Abort(); }

// Usable means CrashUploadUrl yields a non-empty address for the endpoint; both saving and
// uploading depend on this one test.
bool CBLLDumpCatchUpload::Sends() const { return !pressa::online::CrashUploadUrl(inputs_.endpoint).empty(); }

std::string CBLLDumpCatchUpload::ExceptionText(const EXCEPTION_POINTERS* info, const char* crashText) {
    std::string text = crashText ? crashText : "";
    if (!info || !info->ExceptionRecord) return text;
    const EXCEPTION_RECORD& r = *info->ExceptionRecord;
    const std::string system = WStringToUtf8(GetWindowsVersionName());
    // The address at the pointer's width: 16 hexadecimal digits on a 64-bit system.
    char address[32];
    std::snprintf(address, sizeof address, "%0*" PRIxPTR, static_cast<int>(sizeof(uintptr_t) * 2),
                  reinterpret_cast<uintptr_t>(r.ExceptionAddress));
    char head[64], tail[64];
    std::snprintf(head, sizeof head, "ExceptionCode:0x%08x,ExceptionFlags:0x%08x,SysName:", r.ExceptionCode,
                  r.ExceptionFlags);
    std::snprintf(tail, sizeof tail, ",NumberParameters:0x%08x\n\n\n", r.NumberParameters);
    return text + head + system + ",ExceptionAddress:0x" + address + tail;
}

void CBLLDumpCatchUpload::OnCrash(EXCEPTION_POINTERS* info, const char* crashText) {
    if (Sends()) outbox_.Save(ExceptionText(info, crashText));
}

bool CBLLDumpCatchUpload::StartUpload(Deliver deliver) {
    if (!Sends() || outbox_.Pending().empty()) return false;
    // The pending list is read again on the worker, so a report saved between the check above and
    // this run is sent too.
    return worker_.Start([this, deliver = std::move(deliver)](const std::atomic<bool>& abort) {
        for (const std::string& path : outbox_.Pending()) {
            std::string report;
            if (!CrashReportOutbox::Read(path, report)) continue;  // gone meanwhile
            CrashUploadOutcome outcome = pressa::online::UploadCrashReport(inputs_, report, &abort);
            outcome.reportPath = path;
            // An aborted upload returns without delivering anything, so the report stays saved and
            // no outcome arrives after the destructor's abort.
            if (outcome.state == CrashUploadState::Aborted) return;
            if (outcome.state == CrashUploadState::Uploaded) CrashReportOutbox::Remove(path);
            // Every other outcome is delivered, but only Uploaded lets the loop go on; a failure
            // leaves this report and the later ones for the next run.
            const bool goOn = outcome.state == CrashUploadState::Uploaded;
            if (deliver) deliver(std::move(outcome));
            if (!goOn) return;
        }
    });
}
