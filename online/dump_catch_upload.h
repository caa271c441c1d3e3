#pragma once
// The crash-report uploader the program registers with the crash catcher. Nothing runs in the
// crashing process: the catcher writes a record there, and at the next start hands each
// record to OnCrash, on the interface thread, before it deletes it. OnCrash only keeps the
// report in the outbox; StartUpload then sends the saved reports from a worker, and removes
// each one only after the server has taken it.
#include <functional>
#include <string>

#include "online/abortable_worker.h"
#include "online/crash_report_outbox.h"
#include "online/crash_upload.h"
#include "platform/crashcatch/crash_catch.h"

class CBLLDumpCatchUpload : public CDumpCatchObserverBase {
public:
    // Gets the outcome of every report tried, on the worker (PostResultTo makes one that posts
    // it to a window).
    using Deliver = std::function<void(pressa::online::CrashUploadOutcome)>;

    explicit CBLLDumpCatchUpload(pressa::online::CrashUploadInputs inputs,
                                 std::string outboxFolder = pressa::online::CrashReportOutbox::DefaultFolder());
    // Stops an upload under way (its report stays saved) and waits for the worker.
    ~CBLLDumpCatchUpload() override;
    CBLLDumpCatchUpload(const CBLLDumpCatchUpload&) = delete;
    CBLLDumpCatchUpload& operator=(const CBLLDumpCatchUpload&) = delete;

    // Keeps the report (the crash text and, with exception information, the exception line)
    // for the upload; with no usable address nothing is kept, as nothing would be sent.
    void OnCrash(EXCEPTION_POINTERS* info, const char* crashText) override;

    // Sends the saved reports on a worker, oldest first. The first one that fails ends the
    // run and stays saved, with those after it, for the next start. False when no upload
    // started: no usable address, nothing saved, or an upload under way.
    bool StartUpload(Deliver deliver = {});
    void WaitForUpload() { worker_.Wait(); }

    // The "exception" field: the crash text, then the exception line when the record is there.
    static std::string ExceptionText(const EXCEPTION_POINTERS* info, const char* crashText);

    const pressa::online::CrashReportOutbox& outbox() const { return outbox_; }

private:
    bool Sends() const;

    const pressa::online::CrashUploadInputs inputs_;
    const pressa::online::CrashReportOutbox outbox_;
    pressa::online::CAbortableWorker worker_;  // last: stopped before what it uses goes away
};
