// The crash-catch library and its loader: the three failures of loading, a child process that
// crashes and leaves a record, and a later start that hands the record to an uploader.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "services/crash_loader.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One message the loader passed to its display callback; the tests keep them in the order
// received.
struct Shown {
    std::wstring text;
    std::wstring title;
};

// Runs the child program with PRESSA_DATA_DIR set to `dataDir`; the sanitizers' own fatal
// signal handlers are switched off in it, so that the catcher's handlers are the ones to run.
pressa::test::ProgramRun RunChild(const std::string& mode, const fs::path& dataDir) {
    // The inherited sanitizer options are kept and the handler switches are appended after a
    // colon; with no inherited value the string starts directly with handle_segv=0.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const pressa::test::ChildEnvironment env(
        {"PRESSA_DATA_DIR=" + dataDir.string(),
         std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : std::string()) +
             "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"});
    // The child's arguments are program, library path and mode; its standard output is captured so
    // the deliver runs can be searched for what the uploader printed.
    auto r = pressa::test::RunProgram({CRASHCATCH_CHILD, CRASHCATCH_LIBRARY, mode},
                                      {.out = pressa::test::Output::Captured, .environment = env.get()});
    // A negative exit code means the child never started; the result is still returned so the
    // caller's own checks fail on it.
    if (r.exitCode < 0) ADD_FAILURE() << "cannot start " << CRASHCATCH_CHILD;
    return r;
}

// Lists the files in dataDir/crash whose names begin with "crash-" (rfind at position 0 is a
// prefix test); the error_code overload turns a missing directory into an empty list instead of an
// exception.
std::vector<fs::path> Records(const fs::path& dataDir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dataDir / "crash", ec))
        if (e.path().filename().string().rfind("crash-", 0) == 0) out.push_back(e.path());
    return out;
}

TEST(CrashLoader, EachFailureIsToldOnceAndTheFieldsFilledSoFarStay) {
    struct Case {
        const char* library;
        const wchar_t* message;
        bool module;
        bool exportFunction;
    };
    // Each case fails at a different stage of loading: the library does not open, the entry symbol
    // is missing, or the entry returns null; module and exportFunction say which handles must
    // still be set after that failure.
    const Case cases[] = {
        {"/nonexistent/libcrashwarden.so", L"无法加载DLL,libcrashwarden.so", false, false},
        {CRASHCATCH_NO_EXPORT, L"无法获取导出函数,getBLLDumpCatchMgrExportInterface", true, false},
        {CRASHCATCH_NULL_EXPORT, L"函数返回空,getBLLDumpCatchMgrExportInterface", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        std::vector<Shown> shown;
        CCrashwardenDll loader(c.library, [&](const std::wstring& text, const std::wstring& title) {
            shown.push_back({text, title});
        });
        EXPECT_FALSE(loader.Load());
        // Exactly one message per failure; an assert here so shown[0] is never read from an empty
        // vector.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message);
        EXPECT_EQ(shown[0].title, L"提示");
        EXPECT_EQ(loader.module != nullptr, c.module);
        EXPECT_EQ(loader.exportFunction != nullptr, c.exportFunction);
        EXPECT_EQ(loader.catchInterface, nullptr);
        // Reset must return 0 and clear the module handle that a failed load may have left open.
        EXPECT_EQ(loader.Reset(), 0);
        EXPECT_EQ(loader.module, nullptr);
    }
}

TEST(CrashLoader, ASecondLoadFreesTheFirstLibrary) {
    CCrashwardenDll loader(CRASHCATCH_NULL_EXPORT, [](const std::wstring&, const std::wstring&) {});
    loader.Load();
    loader.Load();
    ASSERT_NE(loader.module, nullptr);
    EXPECT_TRUE(loader.Unload());
    // Loaded twice without the first being freed, the library would still be mapped now.
    void* still = dlopen(CRASHCATCH_NULL_EXPORT, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr);
    if (still) dlclose(still);
}

TEST(CrashCatcher, ACrashLeavesARecordThatTheNextStartHandsToTheUploader) {
    struct Case {
        const char* mode;
        int signal;
        const char* line;
    };
    const Case cases[] = {
        {"crash-segv", SIGSEGV, "signal: 11 (SIGSEGV)"},
        {"crash-abort", SIGABRT, "signal: 6 (SIGABRT)"},
        {"crash-fpe", SIGFPE, "signal: 8 (SIGFPE)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fresh data directory per case, so Records sees only the record left by this crash.
        pressa::test::TempDir data("pressa-crash");

        auto crash = RunChild(c.mode, data.path());
        // The child must end by a signal rather than by exiting; the exit code is printed to help
        // when it did not.
        ASSERT_NE(crash.signal, 0) << "exit code " << crash.exitCode;
        EXPECT_EQ(crash.signal, c.signal);

        auto records = Records(data.path());
        ASSERT_EQ(records.size(), 1u);
        std::string record = pressa::test::read_file(records[0]);
        EXPECT_NE(record.find(c.line), std::string::npos) << record;
        EXPECT_NE(record.find("backtrace:\n"), std::string::npos) << record;
        struct stat st {};
        ASSERT_EQ(stat(records[0].c_str(), &st), 0);
        // No group or other permission bits, on the record and on its directory.
        EXPECT_EQ(st.st_mode & 077, 0u);
        ASSERT_EQ(stat((data.path() / "crash").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);

        // The deliver run registers an uploader that prints "OnCrash code=<signal> " and the
        // record text; the record must then be gone from the directory.
        auto next = RunChild("deliver", data.path());
        ASSERT_EQ(next.signal, 0);
        EXPECT_EQ(next.exitCode, 0);
        EXPECT_NE(next.out.find("OnCrash code=" + std::to_string(c.signal) + " "), std::string::npos) << next.out;
        EXPECT_NE(next.out.find(record), std::string::npos) << next.out;
        EXPECT_TRUE(Records(data.path()).empty());

        // A third start finds no record, so a crash is handed to the uploader only once.
        auto again = RunChild("deliver", data.path());
        EXPECT_EQ(again.out.find("OnCrash"), std::string::npos) << again.out;
    }
}

}  // namespace
