// The crash catcher library. Handlers run with the process in an unknown state: they use only
// async-signal-safe calls (open, write, close, clock_gettime, getpid, sigaction, raise) plus
// backtrace/backtrace_symbols_fd, whose library is loaded before the handlers go in.
#include "platform/crashcatch/crash_catch.h"

#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// C linkage and default visibility keep the entry point's plain name visible, so it can be looked
// up by the name the header gives.
#define CRASHCATCH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Size of g_folder with its terminating zero; SetReportFolder refuses any folder of kFolderMax - 1
// characters or more.
constexpr size_t kFolderMax = 4096;
// Used both to build record names and to recognise them in PendingRecords; sizeof counts the
// terminating zero, hence the "- 1" wherever they are used.
constexpr const char kPrefix[] = "crash-";
constexpr const char kSuffix[] = ".txt";

char g_folder[kFolderMax];  // written before the handlers go in, read-only after
// Set by the first handler run and never cleared, so at most one record is written per process.
volatile sig_atomic_t g_handling = 0;
// Handlers run here (SA_ONSTACK), so a crash from an exhausted stack still has room to write its
// record.
alignas(16) char g_altStack[64 * 1024];

// ---- async-signal-safe output ---------------------------------------------------------------

size_t Length(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

void WriteAll(int fd, const char* s, size_t n) {
    // write may take fewer bytes than asked, so it loops; EINTR retries, and any other error
    // silently drops the rest.
    while (n > 0) {
        ssize_t w = write(fd, s, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        s += w;
        n -= static_cast<size_t>(w);
    }
}

void WriteText(int fd, const char* s) { WriteAll(fd, s, Length(s)); }

// Formats into `out` (at least 24 bytes), answers the length.
size_t FormatUnsigned(char* out, unsigned long long v, unsigned base) {
    // Digits come out least significant first and are reversed into `out`; e.g. 255 in base 16
    // gives 'f','f', length 2. The largest 64-bit value takes 20 decimal digits, within 24.
    char tmp[24];
    size_t n = 0;
    do {
        unsigned d = static_cast<unsigned>(v % base);
        tmp[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        v /= base;
    } while (v && n < sizeof tmp);
    for (size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}

void WriteDec(int fd, long long v) {
    char buf[24];
    if (v < 0) {
        WriteAll(fd, "-", 1);
        v = -v;
    }
    WriteAll(fd, buf, FormatUnsigned(buf, static_cast<unsigned long long>(v), 10));
}

void WriteHex(int fd, uintptr_t v) {
    char buf[24];
    WriteAll(fd, "0x", 2);
    WriteAll(fd, buf, FormatUnsigned(buf, v, 16));
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// Reads the saved program counter on x86_64 and aarch64; 0 elsewhere or without a context, and
// WriteRecord then falls back to the fault address.
uintptr_t InstructionAddress(void* uctx) {
    if (!uctx) return 0;
    auto* uc = static_cast<ucontext_t*>(uctx);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

void WriteRecord(int sig, siginfo_t* info, void* uctx) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // Room for the folder plus "/", "crash-", two numbers of up to 20 digits, "-" and ".txt" with
    // its zero: 53 bytes past the folder.
    char path[kFolderMax + 64];
    size_t n = Length(g_folder);
    std::memcpy(path, g_folder, n);
    std::memcpy(path + n, "/", 1);
    n += 1;
    std::memcpy(path + n, kPrefix, sizeof kPrefix - 1);
    n += sizeof kPrefix - 1;
    // The name is crash-<seconds>-<pid>.txt; e.g. tv_sec 12 and pid 34 give crash-12-34.txt.
    n += FormatUnsigned(path + n, static_cast<unsigned long long>(now.tv_sec), 10);
    path[n++] = '-';
    n += FormatUnsigned(path + n, static_cast<unsigned long long>(getpid()), 10);
    std::memcpy(path + n, kSuffix, sizeof kSuffix);  // with its terminating zero

    // O_EXCL never overwrites an existing file and O_NOFOLLOW refuses a symlink; on failure no
    // record is written but OnSignal still re-raises.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    uintptr_t pc = InstructionAddress(uctx);
    uintptr_t fault = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    WriteText(fd, "signal: ");
    WriteDec(fd, sig);
    WriteText(fd, " (");
    WriteText(fd, SignalName(sig));
    WriteText(fd, ")\ncode: ");
    WriteDec(fd, info ? info->si_code : 0);
    WriteText(fd, "\naddress: ");
    WriteHex(fd, pc ? pc : fault);
    WriteText(fd, "\nfault address: ");
    WriteHex(fd, fault);
    WriteText(fd, "\npid: ");
    WriteDec(fd, getpid());
    WriteText(fd, "\ntime: ");
    WriteDec(fd, now.tv_sec);
    WriteText(fd, "\nbacktrace:\n");
    // backtrace_symbols_fd writes straight to the file without allocating, unlike
    // backtrace_symbols.
    void* frames[64];
    int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    close(fd);
}

void OnSignal(int sig, siginfo_t* info, void* uctx) {
    // SA_RESETHAND has put the default action back already. A crash while a record is being
    // written ends the process without a second record.
    if (!g_handling) {
        g_handling = 1;
        WriteRecord(sig, info, uctx);
    }
    // Raised again with the default action: the process ends as it would have without us.
    raise(sig);
}

bool InstallHandlers() {
    // Loads the unwinder now, so that backtrace() does not allocate inside a handler.
    void* warm[4];
    backtrace(warm, 4);

    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = OnSignal;
    // SA_SIGINFO supplies info and uctx; SA_RESETHAND restores the default action before the
    // handler runs, which is what the re-raise in OnSignal relies on.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    bool ok = true;
    // sigaction is evaluated before `ok`, so every signal is attempted even after one fails; the
    // result is false if any failed.
    for (int sig : kSignals) ok = sigaction(sig, &sa, nullptr) == 0 && ok;
    return ok;
}

// ---- delivery at the next start (ordinary code) ---------------------------------------------

std::string ReadWhole(const std::string& path) {
    std::string text;
    // An unopenable file gives an empty text; a read error ends the loop with what was read so
    // far.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

unsigned long long FieldValue(const std::string& text, const char* key) {
    std::string k = std::string("\n") + key + ": ";
    // The leading newline lets the first line match too, and makes "address" match only its own
    // line, not "fault address". Base 0 reads "0x4005d0" as hex and "11" as decimal; a missing key
    // gives 0.
    std::string padded = "\n" + text;
    size_t at = padded.find(k);
    if (at == std::string::npos) return 0;
    return std::strtoull(padded.c_str() + at + k.size(), nullptr, 0);
}

std::vector<std::string> PendingRecords(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        // More than 10 characters means something lies between "crash-" and ".txt"; this also
        // skips "." and "..".
        if (n.size() > sizeof kPrefix + sizeof kSuffix - 2 && n.rfind(kPrefix, 0) == 0 &&
            n.compare(n.size() - (sizeof kSuffix - 1), sizeof kSuffix - 1, kSuffix) == 0)
            names.push_back(n);
    }
    closedir(dir);
    // crash-<seconds>-<pid>: order by time, then pid, as numbers.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // e.g. crash-12-34.txt gives (12, 34), so crash-9-… sorts before crash-10-…, which a
        // string order would reverse.
        auto key = [](const std::string& s) {
            char* end = nullptr;
            unsigned long long t = std::strtoull(s.c_str() + sizeof kPrefix - 1, &end, 10);
            unsigned long long p = end && *end == '-' ? std::strtoull(end + 1, nullptr, 10) : 0;
            return std::make_pair(t, p);
        };
        return key(a) < key(b);
    });
    return names;
}

class Manager final : public pressa::crashcatch::IDumpCatchMgr {
public:
    void RegisterObserver(CDumpCatchObserverBase* observer) override {
        observer_ = observer;
        // Records are only found once SetReportFolder has set the folder, so it must be called
        // before registering.
        if (!observer || !g_folder[0]) return;
        const std::string folder = g_folder;
        for (const auto& name : PendingRecords(folder)) {
            const std::string path = folder + "/" + name;
            std::string text = ReadWhole(path);
            EXCEPTION_RECORD record;
            record.ExceptionCode = static_cast<uint32_t>(FieldValue(text, "signal"));
            record.ExceptionFlags = static_cast<uint32_t>(FieldValue(text, "code"));
            record.ExceptionAddress = reinterpret_cast<void*>(static_cast<uintptr_t>(FieldValue(text, "address")));
            EXCEPTION_POINTERS pointers;
            pointers.ExceptionRecord = &record;
            // `text` and `record` live only for this call; the file is removed after OnCrash
            // returns.
            observer->OnCrash(&pointers, text.c_str());
            unlink(path.c_str());
        }
    }

private:
    CDumpCatchObserverBase* observer_ = nullptr;
};

class Export final : public pressa::crashcatch::IDumpCatchExport {
public:
    pressa::crashcatch::IDumpCatchMgr* GetDumpCatchMgr() override { return &manager_; }

    bool SetReportFolder(const char* folder) override {
        // Checked up front so the copy into g_folder, zero included, always fits.
        if (!folder || !*folder || Length(folder) >= kFolderMax - 1) return false;
        std::string f = folder;
        while (f.size() > 1 && f.back() == '/') f.pop_back();
        if (mkdir(f.c_str(), 0700) != 0 && errno != EEXIST) return false;
        struct stat st {};
        // Only a directory owned by the effective user is accepted, whether just created or
        // already there.
        if (stat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
        // The folder is in place before InstallHandlers runs, as WriteRecord reads it without
        // locking.
        std::memcpy(g_folder, f.c_str(), f.size() + 1);
        // With handlers pointing into this library it must never be unmapped.
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&OnSignal), &self) && self.dli_fname)
            dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return InstallHandlers();
    }

private:
    Manager manager_;
};

}  // namespace

CRASHCATCH_EXPORT pressa::crashcatch::IDumpCatchExport* getBLLDumpCatchMgrExportInterface() {
    // Built on the first call and shared by every later caller; the manager it holds lives as long
    // as the process.
    static Export instance;
    return &instance;
}
