// The crash-catch library and its loader: the three failures of loading, a child process that
// crashes and leaves a record, and a later start that hands the record to an uploader.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "services/crash_loader.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Shown {
    std::wstring text;
    std::wstring title;
};

struct ChildResult {
    int status = -1;
    std::string out;
};

// Runs the child program with PRESSA_DATA_DIR set to `dataDir`; the sanitizers' own fatal
// signal handlers are switched off in it, so that the catcher's handlers are the ones to run.
ChildResult RunChild(const std::string& mode, const fs::path& dataDir) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        if (kv.rfind("PRESSA_DATA_DIR=", 0) == 0 || kv.rfind("ASAN_OPTIONS=", 0) == 0) continue;
        env.push_back(kv);
    }
    env.push_back("PRESSA_DATA_DIR=" + dataDir.string());
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : std::string()) +
                  "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0");
    std::vector<char*> envp;
    for (auto& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);

    std::string program = CRASHCATCH_CHILD, library = CRASHCATCH_LIBRARY;
    std::vector<char*> argv{program.data(), library.data(), const_cast<char*>(mode.c_str()), nullptr};

    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    ChildResult r;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        ADD_FAILURE() << "cannot start " << program;
        return r;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, &r.status, 0);
    return r;
}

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
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message);
        EXPECT_EQ(shown[0].title, L"提示");
        EXPECT_EQ(loader.module != nullptr, c.module);
        EXPECT_EQ(loader.exportFunction != nullptr, c.exportFunction);
        EXPECT_EQ(loader.catchInterface, nullptr);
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
        pressa::test::TempDir data("pressa-crash");

        ChildResult crash = RunChild(c.mode, data.path());
        ASSERT_TRUE(WIFSIGNALED(crash.status)) << "status " << crash.status;
        EXPECT_EQ(WTERMSIG(crash.status), c.signal);

        auto records = Records(data.path());
        ASSERT_EQ(records.size(), 1u);
        std::string record = pressa::test::read_file(records[0]);
        EXPECT_NE(record.find(c.line), std::string::npos) << record;
        EXPECT_NE(record.find("backtrace:\n"), std::string::npos) << record;
        struct stat st{};
        ASSERT_EQ(stat(records[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
        ASSERT_EQ(stat((data.path() / "crash").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);

        ChildResult next = RunChild("deliver", data.path());
        ASSERT_TRUE(WIFEXITED(next.status));
        EXPECT_EQ(WEXITSTATUS(next.status), 0);
        EXPECT_NE(next.out.find("OnCrash code=" + std::to_string(c.signal) + " "), std::string::npos) << next.out;
        EXPECT_NE(next.out.find(record), std::string::npos) << next.out;
        EXPECT_TRUE(Records(data.path()).empty());

        ChildResult again = RunChild("deliver", data.path());
        EXPECT_EQ(again.out.find("OnCrash"), std::string::npos) << again.out;
    }
}

}  // namespace
