// The crash-report upload over HTTPS against a loopback server: what is sent, what is kept
// when the server fails or is silent, and nothing at all without an https address. The last
// case runs the real crash catcher: a child crashes, and the next start sends its report.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "online/crash_upload.h"
#include "online/dump_catch_upload.h"
#include "services/crash_loader.h"
#include "services/text.h"
#include "tests/online/local_tls_server.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pressa::online::CrashUploadInputs;
using pressa::online::CrashUploadOutcome;
using pressa::online::CrashUploadState;
using pressa::test::HttpReply;
using pressa::test::HttpRequest;
using pressa::test::LocalHttpServer;
using pressa::test::LocalTlsServer;

// Uses the loopback server's own certificate as the CA file so that TLS verification succeeds. The
// total timeout is a parameter so failing cases can end quickly, e.g. 1500 ms for a silent server.
CrashUploadInputs Inputs(const LocalTlsServer& server, uint32_t totalTimeoutMs = 10000) {
    CrashUploadInputs in;
    std::string url = server.url("/");
    in.endpoint = Utf8ToWString(url);
    in.userId = L"u-1";
    in.machineCode = L"m-2";
    in.versionInfo = L"2.5.5";
    in.caFile = server.cert();
    in.connectTimeoutMs = 5000;
    in.totalTimeoutMs = totalTimeoutMs;
    return in;
}

HttpReply Answer(int status, std::string body) { return HttpReply{status, std::move(body), "text/plain"}; }

// The outcomes a run delivered, in order.
struct Outcomes {
    // The lock lets the sink be called from the thread that runs the upload, while tests read the
    // list only after WaitForUpload.
    std::mutex mutex;
    std::vector<CrashUploadOutcome> list;
    CBLLDumpCatchUpload::Deliver sink() {
        return [this](CrashUploadOutcome o) {
            std::lock_guard<std::mutex> lock(mutex);
            list.push_back(std::move(o));
        };
    }
};

// The endpoint ends in a slash, and the report is posted to DoLoadLog.php under it as a form with
// fields in the order exception, mcode, uid, vform. The report text is percent-encoded, e.g. the
// colon as %3A, the space as %20 and the newline as %0A.
TEST(UploadCrashReport, PostsTheFormOverVerifiedTls) {
    LocalTlsServer server([](const HttpRequest&) { return Answer(200, "收到"); });
    CrashUploadOutcome o = pressa::online::UploadCrashReport(Inputs(server), "signal: 11\n");
    EXPECT_EQ(o.state, CrashUploadState::Uploaded) << WStringToUtf8(o.errorText);
    EXPECT_EQ(o.answer, L"收到");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/DoLoadLog.php");
    EXPECT_EQ(requests[0].headers["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, "exception=signal%3A%2011%0A&mcode=m-2&uid=u-1&vform=2.5.5");

    // A server whose certificate is not trusted gets nothing.
    CrashUploadInputs untrusted = Inputs(server);
    // Without the server's certificate the connection is not trusted, so the call fails with an
    // error text and the server's request count stays at one.
    untrusted.caFile.clear();
    o = pressa::online::UploadCrashReport(untrusted, "signal: 11\n");
    EXPECT_EQ(o.state, CrashUploadState::Failed);
    EXPECT_FALSE(o.errorText.empty());
    EXPECT_EQ(server.requests().size(), 1u);
}

class CrashUploader : public ::testing::Test {
protected:
    // A report saved as the catcher's delivery at start-up would save it.
    static void Deliver(CBLLDumpCatchUpload& uploader, const char* text) {
        // Only the exception code is filled in. 11 shows up in the sent body as
        // ExceptionCode:0x0000000b, written as eight hex digits.
        EXCEPTION_RECORD record;
        record.ExceptionCode = 11;
        EXCEPTION_POINTERS pointers;
        pointers.ExceptionRecord = &record;
        uploader.OnCrash(&pointers, text);
    }

    pressa::test::TempDir dir_{"pressa-outbox"};
    std::string outbox_ = (dir_ / "outbox").string();
};

// Whatever the server does, the single saved report leads to exactly one request and one outcome.
// The file is deleted only on Uploaded, and a silent server fails once the 1500 ms total timeout
// passes.
TEST_F(CrashUploader, AReportIsRemovedOnlyOnceTheServerHasTakenIt) {
    struct Case {
        const char* name;
        bool silent;
        int status;
        CrashUploadState state;
    } cases[] = {
        {"taken", false, 200, CrashUploadState::Uploaded},
        {"server error", false, 500, CrashUploadState::Failed},
        {"silent server", true, 0, CrashUploadState::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A default-constructed handler makes the server take the request but never answer.
        LocalTlsServer server(c.silent ? LocalHttpServer::Handler()
                                       : [&](const HttpRequest&) { return Answer(c.status, "answer"); });
        CBLLDumpCatchUpload uploader(Inputs(server, 1500), outbox_);
        Deliver(uploader, "signal: 11\n");
        auto saved = uploader.outbox().Pending();
        ASSERT_EQ(saved.size(), 1u);

        Outcomes outcomes;
        ASSERT_TRUE(uploader.StartUpload(outcomes.sink()));
        uploader.WaitForUpload();
        ASSERT_EQ(outcomes.list.size(), 1u);
        EXPECT_EQ(outcomes.list[0].state, c.state) << WStringToUtf8(outcomes.list[0].errorText);
        EXPECT_EQ(outcomes.list[0].reportPath, saved[0]);
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_NE(server.requests()[0].body.find("ExceptionCode%3A0x0000000b"), std::string::npos);
        EXPECT_EQ(fs::exists(saved[0]), c.state != CrashUploadState::Uploaded);
        if (c.state == CrashUploadState::Uploaded) {
            EXPECT_EQ(outcomes.list[0].answer, L"answer");
        }
        // Clearing the outbox keeps this case's kept report from being sent in the next case.
        fs::remove_all(outbox_);
    }
}

// With two saved reports and a failing server, the first failure ends the run, so only one request
// is made and both reports stay. A new uploader over the same outbox, as at the next start, then
// sends both.
TEST_F(CrashUploader, AFailureEndsTheRunAndAllReportsWaitForTheNextStart) {
    int status = 500;
    LocalTlsServer server([&](const HttpRequest&) { return Answer(status, "x"); });
    {
        CBLLDumpCatchUpload uploader(Inputs(server), outbox_);
        Deliver(uploader, "first\n");
        Deliver(uploader, "second\n");
        ASSERT_EQ(uploader.outbox().Pending().size(), 2u);
        ASSERT_TRUE(uploader.StartUpload());
        uploader.WaitForUpload();
        EXPECT_EQ(server.requests().size(), 1u);  // the second one is not tried after a failure
        EXPECT_EQ(uploader.outbox().Pending().size(), 2u);
    }
    status = 200;  // the server is back at the next start
    CBLLDumpCatchUpload uploader(Inputs(server), outbox_);
    Outcomes outcomes;
    ASSERT_TRUE(uploader.StartUpload(outcomes.sink()));
    uploader.WaitForUpload();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // rfind at position 0 tests that the body starts with the given text. Requests 1 and 2 are the
    // second run's, sent oldest first.
    EXPECT_EQ(requests[1].body.rfind("exception=first%0A", 0), 0u);  // oldest first
    EXPECT_EQ(requests[2].body.rfind("exception=second%0A", 0), 0u);
    ASSERT_EQ(outcomes.list.size(), 2u);
    EXPECT_TRUE(uploader.outbox().Pending().empty());
    EXPECT_FALSE(uploader.StartUpload());  // nothing left to send
}

// An empty endpoint or a plain http one makes OnCrash keep nothing and StartUpload refuse. A
// direct upload reports NoAddress or Insecure respectively.
TEST_F(CrashUploader, WithoutAnHttpsAddressNothingIsKeptOrSent) {
    LocalTlsServer server([](const HttpRequest&) { return Answer(200, "x"); });
    std::string plain = server.url("/");
    // Replacing the first five characters turns the https scheme into http.
    plain.replace(0, 5, "http");  // the same server over plain HTTP
    for (const std::wstring& endpoint : {std::wstring(), Utf8ToWString(plain)}) {
        CrashUploadInputs in = Inputs(server);
        in.endpoint = endpoint;
        CBLLDumpCatchUpload uploader(in, outbox_);
        Deliver(uploader, "signal: 11\n");
        EXPECT_TRUE(uploader.outbox().Pending().empty());
        EXPECT_FALSE(uploader.StartUpload());
        CrashUploadOutcome direct = pressa::online::UploadCrashReport(in, "signal: 11\n");
        EXPECT_EQ(direct.state, endpoint.empty() ? CrashUploadState::NoAddress : CrashUploadState::Insecure);
    }
    // A report saved while an address was set is not sent once it is gone either.
    {
        CBLLDumpCatchUpload uploader(Inputs(server), outbox_);
        Deliver(uploader, "signal: 11\n");
    }
    CrashUploadInputs none = Inputs(server);
    none.endpoint.clear();
    CBLLDumpCatchUpload uploader(none, outbox_);
    EXPECT_FALSE(uploader.StartUpload());
    EXPECT_EQ(uploader.outbox().Pending().size(), 1u);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CrashUploader, GoingAwayStopsTheUploadAndKeepsTheReport) {
    // A silent server with a 60 s total timeout means the run can only end by being stopped.
    LocalTlsServer silent{LocalHttpServer::Handler()};
    Outcomes outcomes;
    std::vector<std::string> saved;
    {
        CBLLDumpCatchUpload uploader(Inputs(silent, 60000), outbox_);
        Deliver(uploader, "signal: 11\n");
        saved = uploader.outbox().Pending();
        ASSERT_TRUE(uploader.StartUpload(outcomes.sink()));
        while (silent.requests().empty()) std::this_thread::yield();
        EXPECT_FALSE(uploader.StartUpload());  // one run at a time
    }
    // Leaving the scope destroyed the uploader mid-run. No outcome was delivered, and the saved
    // report is still on disk.
    EXPECT_TRUE(outcomes.list.empty());  // stopped, not timed out
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(fs::exists(saved[0]));
}

// Runs the crash catcher's test child with the sanitizers' own fatal-signal handlers off, so
// that the catcher's handlers are the ones to run.
pressa::test::ProgramRun RunCrashingChild() {
    // Any existing ASAN_OPTIONS are kept, with the handler switches appended after a colon.
    // PRESSA_DATA_DIR points the child at this test's data directory, where its crash record must
    // appear.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const pressa::test::ChildEnvironment env(
        {"PRESSA_DATA_DIR=" + pressa::test::data_dir().string(),
         std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : std::string()) +
             "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0",
         "TSAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"});
    // The child is given the catcher library and the crash-segv argument, and its output is
    // discarded.
    return pressa::test::RunProgram({CRASHCATCH_CHILD, CRASHCATCH_LIBRARY, "crash-segv"},
                                    {.out = pressa::test::Output::Null, .environment = env.get()});
}

// A child that dies by SIGSEGV leaves a record in the crash folder. Registering the uploader as
// the catcher's observer moves that record into the outbox, and one upload then sends it.
TEST_F(CrashUploader, TheNextStartSendsTheReportOfACrash) {
    ASSERT_EQ(RunCrashingChild().signal, SIGSEGV);
    const fs::path records = pressa::test::data_dir() / "crash";
    ASSERT_FALSE(fs::is_empty(records));

    LocalTlsServer server([](const HttpRequest&) { return Answer(200, "ok"); });
    CCrashwardenDll catcher(CRASHCATCH_LIBRARY, [](const std::wstring&, const std::wstring&) {});
    ASSERT_TRUE(catcher.Load());
    CBLLDumpCatchUpload uploader(Inputs(server), outbox_);
    catcher.catchInterface->GetDumpCatchMgr()->RegisterObserver(&uploader);
    EXPECT_TRUE(fs::is_empty(records));  // the catcher's record is now ours to keep
    ASSERT_EQ(uploader.outbox().Pending().size(), 1u);

    ASSERT_TRUE(uploader.StartUpload());
    uploader.WaitForUpload();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The body must begin with the encoded text "signal: 11 (SIGSEGV)", the parentheses written as
    // %28 and %29.
    EXPECT_EQ(requests[0].body.rfind("exception=signal%3A%2011%20%28SIGSEGV%29", 0), 0u) << requests[0].body;
    EXPECT_NE(requests[0].body.find("ExceptionCode%3A0x0000000b"), std::string::npos);
    EXPECT_TRUE(uploader.outbox().Pending().empty());
}

}  // namespace
