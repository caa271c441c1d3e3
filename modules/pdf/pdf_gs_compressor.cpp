/*
 * Compresses one PDF by running Ghostscript's pdfwrite device inside the separate helper program.
 * Run resets the per-run state, checks the input, clears the output name, builds the argument
 * vector and environment, starts the helper with pipes on its fds 1 and 3, and follows its output
 * for page progress and for damage or password markers. Cancel may be called from another thread:
 * it sets cancelFlag and wakes the loop through the eventfd, and the loop then sends SIGTERM and,
 * after a two-second grace, SIGKILL. Once the helper is reaped, its status line decides Finish's
 * branch. Finish reports through exactly one of errorCallback or finishedCallback and deletes the
 * output whenever it does not succeed.
 */
#include "modules/pdf/pdf_gs_compressor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/os/child_process.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::services::TranslateText;

using pressa::services::LeadingInt;

extern char** environ;

namespace {

constexpr int kGsFatal = -100;   // Ghostscript's "fatal internal error": the helper died
constexpr int kGsIoError = -12;  // Ghostscript's "ioerror": no output came out
// Must match the helper's status descriptor, where it writes its single "new <code>" or "run
// <code>" line. Descriptors for file names that are not UTF-8 are placed from 4 upward.
constexpr int kHelperStatusFd = 3;
// How long the helper gets after SIGTERM before SIGKILL is sent.
constexpr auto kTerminateGrace = std::chrono::milliseconds(2000);

// ParamsFor produces only 0 and 1. Values 2 to 4 are mapped here too, and any unlisted value gives
// "/default".
const char* PresetName(int presetType) {
    switch (presetType) {
        case 1:
            return "/screen";
        case 2:
            return "/ebook";
        case 3:
            return "/printer";
        case 4:
            return "/prepress";
        default:
            return "/default";
    }
}

// A path that cannot be taken for an option or a device name: relative ones are made
// absolute (without std::filesystem, whose wide conversions depend on the locale).
std::wstring Anchored(const std::wstring& path) {
    if (!path.empty() && path.front() == L'/') return path;
    char* cwd = ::getcwd(nullptr, 0);
    std::wstring folder = cwd ? PathFromOs(cwd) : std::wstring();
    std::free(cwd);
    // Without a usable working folder, the path is still kept from starting with "-": "-x.pdf"
    // becomes "./-x.pdf".
    if (folder.empty() || folder.front() != L'/') return L"./" + path;
    if (folder.back() != L'/') folder += L'/';
    return folder + path;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    // Resetting to -1 makes a second call on the same variable do nothing.
    fd = -1;
}

void DeleteIfExists(const std::wstring& path) {
    struct stat st {};
    const std::string p = PathToOs(path);
    // lstat and unlink act on the name itself, so a symlink at the output is removed rather than
    // its target, and a dangling symlink is removed too.
    if (::lstat(p.c_str(), &st) == 0) ::unlink(p.c_str());
}

bool SameFile(const std::wstring& a, const std::wstring& b) {
    struct stat sa {
    }, sb{};
    // Compares device and inode, so a hard link, a symlink or a relative spelling of the input
    // counts as the same file. Returns false whenever either name does not exist yet.
    return ::stat(PathToOs(a).c_str(), &sa) == 0 && ::stat(PathToOs(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool HasName(const char* entry, const char* name) {
    const size_t n = std::strlen(name);
    // The name must be followed directly by "=", so "TEMP" matches "TEMP=/x" but not
    // "TEMPLATE=/x".
    return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
}

// The helper's environment: ours minus GS_OPTIONS, which could switch SAFER off behind the
// argument vector; the scratch folder, when there is one, in place of the temporary folders;
// and this process, which the helper ends with.
class HelperEnvironment {
public:
    // own_ is filled completely before env_ takes pointers into its strings; changing own_
    // afterwards would invalidate those pointers.
    explicit HelperEnvironment(const std::string& scratch) {
        own_.push_back("PRESSA_GS_PARENT=" + std::to_string(::getpid()));
        if (!scratch.empty()) {
            own_.push_back("TMPDIR=" + scratch);
            own_.push_back("TEMP=" + scratch);
        }
        for (char** e = environ; e && *e; ++e) {
            // An inherited PRESSA_GS_PARENT is dropped, so the helper sees only this process's id.
            if (HasName(*e, "GS_OPTIONS") || HasName(*e, "PRESSA_GS_PARENT")) continue;
            // With a scratch folder, the outside TMPDIR, TEMP and TMP are dropped, so only the
            // scratch values remain.
            if (!scratch.empty() && (HasName(*e, "TMPDIR") || HasName(*e, "TEMP") || HasName(*e, "TMP"))) continue;
            env_.push_back(*e);
        }
        for (auto& entry : own_) env_.push_back(entry.data());
        // The terminating null pointer that an environment array needs.
        env_.push_back(nullptr);
    }
    char* const* get() { return env_.data(); }

private:
    std::vector<std::string> own_;
    std::vector<char*> env_;
};

// A folder of its own for Ghostscript's scratch files under the data folder's "temp" (its
// start-up clean-up removes what a killed run left there); removed with everything in it.
class ScratchFolder {
public:
    // On any failure path_ stays empty: no data folder, a "temp" folder that cannot be created, or
    // mkdtemp failing. HelperEnvironment then keeps the inherited temporary folders.
    ScratchFolder() {
        std::wstring data;
        try {
            data = GetDataFolder();
        } catch (const pressa::services::DataFolderError&) {
            return;
        }
        const std::string temp = PathToOs(data) + "temp";
        if (::mkdir(temp.c_str(), 0700) != 0 && errno != EEXIST) return;
        std::string pattern = temp + "/gs-XXXXXX";
        // mkdtemp replaces the XXXXXX in pattern in place and creates the folder with mode 0700.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        if (!path_.empty()) DeletePathSilently(PathFromOs(path_));
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

std::string ToUtf8String(const std::wstring& text) { return PathToOs(text); }

const wchar_t* PdfFailureText(PdfFailure failure) {
    switch (failure) {
        case PdfFailure::InputMissing:
            return L"输入文件错误";
        case PdfFailure::InputEmpty:
            return L"文件为空";
        case PdfFailure::NoInstance:
            return L"创建压缩实例错误";
        case PdfFailure::RunFailed:
            return L"压缩失败";
        case PdfFailure::Encrypted:
            return L"文件已加密。请先解密它，然后再继续操作。";
        case PdfFailure::NoPages:
            return L"源文件已损坏，没有可读取的页面";
    }
    return L"压缩失败";
}

// EFD_NONBLOCK lets the drain loops stop once the counter is empty. EFD_CLOEXEC keeps the
// descriptor out of the helper.
CPDFGsCompressor::CPDFGsCompressor() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CPDFGsCompressor::~CPDFGsCompressor() { CloseFd(wakeFd_); }

std::vector<std::string> CPDFGsCompressor::BuildArguments(const std::wstring& input, const std::wstring& output,
                                                          int presetType, int colorImageResolution) {
    std::wstring outputName;
    for (wchar_t c : Anchored(output)) {
        outputName += c;
        // A "%" in the output name is doubled because pdfwrite reads "%d" in OutputFile as a
        // page-number pattern: "out%d.pdf" is passed as "out%%d.pdf".
        if (c == L'%') outputName += L'%';
    }
    // The first element becomes Ghostscript's own argv[0] in the helper. The input must stay last
    // because Run rewrites args.back().
    return {
        "ghostscript",
        "-sDEVICE=pdfwrite",
        "-dCompatibilityLevel=1.7",
        std::string("-dPDFSETTINGS=") + PresetName(presetType),
        "-dCompressMode=3",
        ToUtf8String(L"-dColorImageResolution=" + std::to_wstring(colorImageResolution)),
        "-dNOPAUSE",
        "-dPreserveAnnots=false",
        "-dCompressPages=true",
        "-dCompressFonts=true",
        ToUtf8String(L"-sOutputFile=" + outputName),
        ToUtf8String(Anchored(input)),
    };
}

// Looks next to the running program, then in ../libexec/pressa/ beside it, then at a build path
// when one is compiled in; the first executable regular file wins. If none is found, the first
// candidate is returned unchecked, or the bare name when the program's own path is unknown.
std::string CPDFGsCompressor::FindHelper() {
    static const char kName[] = "pressa-gs-helper";
    std::vector<std::string> candidates;
    std::wstring self;
    if (GetModuleFilePath(self)) {
        const std::string folder = PathToOs(GetFolderOfPath(self));
        candidates.push_back(folder + kName);
        candidates.push_back(folder + "../libexec/pressa/" + kName);
    }
#ifdef PRESSA_GS_HELPER_BUILD_PATH
    candidates.push_back(PRESSA_GS_HELPER_BUILD_PATH);
#endif
    for (const auto& path : candidates) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0) return path;
    }
    return candidates.empty() ? std::string(kName) : candidates.front();
}

void CPDFGsCompressor::Cancel() {
    // The flag is set before the wake, so the woken loop sees it. The eventfd write wakes a poll
    // that would otherwise wait up to 250 ms.
    cancelFlag.store(true);
    const uint64_t one = 1;
    ssize_t n = ::write(wakeFd_, &one, sizeof one);
    (void)n;
}

void CPDFGsCompressor::GsStdoutParse(const char* text, int length) {
    if (!text || length <= 0) return;
    // A line split across reads waits in pendingLine_: the chunk "Page 1\nPa" parses "Page 1" and
    // keeps "Pa" for the next chunk.
    pendingLine_.append(text, static_cast<size_t>(length));
    size_t start = 0;
    for (size_t end; (end = pendingLine_.find('\n', start)) != std::string::npos; start = end + 1)
        ParseStdoutLine(pendingLine_.substr(start, end - start));
    pendingLine_.erase(0, start);
}

bool CheckPdfFile(const std::wstring& path, int& code, std::wstring& text) {
    struct stat st {};
    const std::string p = PathToOs(path);
    // A missing path, a folder or an unreadable file gives code -1 with the InputMissing text. An
    // empty regular file gives -1 with the InputEmpty text.
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(p.c_str(), R_OK) != 0) {
        code = -1;
        text = PdfFailureText(PdfFailure::InputMissing);
        return false;
    }
    if (st.st_size == 0) {
        code = -1;
        text = PdfFailureText(PdfFailure::InputEmpty);
        return false;
    }
    return true;
}

namespace {

// The plain text of a document's start and end, where its trailer and page tree's root are:
// 4 MiB of each is plenty.
std::string PdfEnds(const std::wstring& path) {
    const int fd = ::open(PathToOs(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    // A file of up to 8 MiB is read whole; a 10 MiB file gives its first 4 MiB followed by its
    // last 4 MiB. A failed read contributes an empty part.
    constexpr size_t kSpan = 4u << 20;
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        auto readAt = [&](off_t offset, size_t count) {
            std::string part(count, '\0');
            const ssize_t n = ::pread(fd, part.data(), count, offset);
            part.resize(n > 0 ? static_cast<size_t>(n) : 0);
            return part;
        };
        const auto size = static_cast<size_t>(st.st_size);
        if (size <= 2 * kSpan) text = readAt(0, size);
        else text = readAt(0, kSpan) + readAt(static_cast<off_t>(size - kSpan), kSpan);
    }
    ::close(fd);
    return text;
}

}  // namespace

// A plain substring search in those two spans; "/Encrypt" anywhere in them counts.
bool PdfDeclaresEncryption(const std::wstring& path) { return PdfEnds(path).find("/Encrypt") != std::string::npos; }

// Takes the largest /Count of any dictionary whose /Type is /Pages, clamped to 0..16777216, and
// gives zero when none is found. "<< /Type /Pages /Kids [3 0 R] /Count 12 >>" gives 12. A
// catalog's "/Pages 2 0 R" is skipped because its /Type is /Catalog.
int DeclaredPdfPageCount(const std::wstring& path) {
    const std::string text = PdfEnds(path);
    int declared = 0;
    for (size_t at = text.find("/Pages"); at != std::string::npos; at = text.find("/Pages", at + 6)) {
        // "/Type /Pages" opens a page-tree node; its /Count is in the same dictionary.
        const size_t open = text.rfind("<<", at);
        const size_t close = text.find(">>", at);
        // A "<<" more than 512 bytes before the match is not taken as the match's own dictionary.
        if (open == std::string::npos || close == std::string::npos || at - open > 512) continue;
        const std::string dict = text.substr(open, close - open);
        const size_t type = dict.find("/Type");
        const size_t count = dict.find("/Count");
        if (type == std::string::npos || count == std::string::npos) continue;
        const size_t name = dict.find_first_not_of(" \r\n\t", type + 5);
        if (name == std::string::npos || dict.compare(name, 6, "/Pages") != 0) continue;
        declared = std::max(declared, std::clamp(std::atoi(dict.c_str() + count + 6), 0, 1 << 24));
    }
    return declared;
}

// Finish passes 0 declared pages when nothing was repaired, so then the note is always empty. A
// repair with 12 pages declared and 10 written gives the first form with 12 and 10. A repair with
// no larger declared count gives the second form with the output count.
std::wstring RepairNote(bool repaired, int declaredPages, int outputPages) {
    if (!repaired && (declaredPages <= outputPages || outputPages <= 0)) return {};
    if (declaredPages > outputPages)
        return FormatWString(TranslateText(L"text", L"源文件已损坏，已修复：原有%d页，输出%d页").c_str(), declaredPages,
                             outputPages);
    return FormatWString(TranslateText(L"text", L"源文件已损坏，已修复：输出%d页").c_str(), outputPages);
}

void CPDFGsCompressor::ParseStdoutLine(std::string line) {
    // Lowercasing first makes every match below case-insensitive.
    for (auto& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Damage shows as "**** Error" lines on the standard output; the summary ("...was
    // repaired") goes to the standard error, which the helper does not pass on.
    if (line.find("**** error") != std::string::npos || line.find("was repaired") != std::string::npos ||
        line.find("were repaired") != std::string::npos)
        repaired = true;
    if (line.find("page not found") != std::string::npos) ++missingPages;
    if (line.find("requires a password") != std::string::npos) needsPassword = true;
    if (line.find("no pages will be processed") != std::string::npos) noPages = true;
    // In a line such as "processing pages 1 through 12.", the text between "through" and the next
    // dot, " 12", goes to LeadingInt to set pageCount.
    const size_t through = line.find("through");
    if (through != std::string::npos) {
        std::string rest = line.substr(through + 7);
        rest = rest.substr(0, rest.find('.'));
        pageCount = LeadingInt(Utf8ToWString(rest));
    }
    // A line starting with "page", such as "page 3", gives page 3. With pageCount 12 that is 3 /
    // 12 * 100 = 25 percent, capped at 100.
    if (line.size() >= 5 && line.compare(0, 4, "page") == 0) {
        const int page = LeadingInt(Utf8ToWString(line.substr(5)));
        // A page line before any page count has nothing to measure against.
        double percent = 0;
        if (pageCount > 0)
            percent = static_cast<double>(static_cast<float>(page) / static_cast<float>(pageCount) * 100.0f);
        if (percent > 100) percent = 100;
        if (progressCallback) progressCallback(percent, page, pageCount);
    }
}

void CPDFGsCompressor::Run(const std::wstring& input, const std::wstring& output, int presetType,
                           int colorImageResolution) {
    // Every run starts clean, so a Cancel that lands before this line is cleared along with the
    // flag.
    cancelFlag.store(false);
    uint64_t drained = 0;
    // Leftover wakes from an earlier Cancel are drained, so the first poll does not return at
    // once.
    while (::read(wakeFd_, &drained, sizeof drained) > 0) {}
    pageCount = 0;
    repaired = false;
    needsPassword = false;
    noPages = false;
    missingPages = 0;
    pendingLine_.clear();

    int refusedCode = 0;
    std::wstring refusedText;
    if (!CheckPdfFile(input, refusedCode, refusedText)) {
        if (errorCallback) errorCallback(refusedCode, refusedText, input);
        return;
    }
    // This check comes before the output is cleared below, which would otherwise empty the input
    // itself.
    if (SameFile(input, output)) {
        if (errorCallback) errorCallback(-1, PdfFailureText(PdfFailure::InputMissing), input);
        return;
    }
    std::vector<std::string> args = BuildArguments(input, output, presetType, colorImageResolution);

    // Whatever was at the output name goes; the name itself stays reserved.
    {
        const std::string out = PathToOs(output);
        struct stat st {};
        // A regular file is truncated so the name keeps its inode, and a truncate failure falls
        // back to unlink. Anything else at the name, such as a symlink, is unlinked.
        if (::lstat(out.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::truncate(out.c_str(), 0) != 0) ::unlink(out.c_str());
        } else if (::lstat(out.c_str(), &st) == 0) {
            ::unlink(out.c_str());
        }
    }

    int outPipe[2] = {-1, -1};
    int statusPipe[2] = {-1, -1};
    // O_CLOEXEC keeps this process's ends from leaking into the helper; the write ends reach it
    // through spec.fds as fds 1 and 3.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        Finish(kGsFatal, false, input, output);
        return;
    }
    if (::pipe2(statusPipe, O_CLOEXEC) != 0) {
        CloseFd(outPipe[0]);
        CloseFd(outPipe[1]);
        Finish(kGsFatal, false, input, output);
        return;
    }

    // Ghostscript drops the bytes of a file name that are not UTF-8: such a file goes in by the
    // name of a descriptor the helper inherits.
    std::vector<pressa::os::ChildFd> nameFds;
    auto byDescriptor = [&](const std::wstring& path, int flags, std::string& arg, const std::string& prefix) {
        if (PathForDisplay(path) == path) return;
        const int fd = ::open(PathToOs(path).c_str(), flags | O_CLOEXEC);
        if (fd < 0) return;  // Ghostscript reports the file it cannot open
        // Descriptors are numbered from 4. When both input and output go this way, the input gets
        // 4 and the output 5, and each argument names /proc/self/fd/4 or /proc/self/fd/5.
        const int target = kHelperStatusFd + 1 + static_cast<int>(nameFds.size());
        nameFds.push_back({target, fd, (flags & O_ACCMODE) != O_RDONLY});
        arg = prefix + "/proc/self/fd/" + std::to_string(target);
    };
    // args.back() is the input path, which BuildArguments keeps last. The output is opened without
    // O_CREAT, so it goes by descriptor only when a file is still at its name after the clearing
    // above.
    byDescriptor(input, O_RDONLY, args.back(), "");
    for (std::string& arg : args)
        if (arg.rfind("-sOutputFile=", 0) == 0) byDescriptor(output, O_WRONLY, arg, "-sOutputFile=");

    const std::string helper = helperPath.empty() ? FindHelper() : helperPath;
    // The helper's argv[0] is its own path, so its argv[1] is "ghostscript" and what follows
    // matches BuildArguments.
    pressa::os::ChildSpec spec({helper});
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.program = helper;
    spec.searchPath = false;
    // Declared before child, so the folder outlives the helper and is removed only when Run
    // returns.
    const ScratchFolder scratch;
    HelperEnvironment env(scratch.path());
    spec.environment = env.get();
    spec.fds = {{STDIN_FILENO, -1, false},
                {STDOUT_FILENO, outPipe[1]},
                {STDERR_FILENO, -1, true},
                {kHelperStatusFd, statusPipe[1]}};
    spec.fds.insert(spec.fds.end(), nameFds.begin(), nameFds.end());
    pressa::os::ChildProcess child;
    const int spawned = child.Start(spec);
    // These parent copies must close now; with a write end still open here, the reads below would
    // never see end of file.
    for (const pressa::os::ChildFd& f : nameFds) ::close(f.source);
    CloseFd(outPipe[1]);
    CloseFd(statusPipe[1]);
    if (spawned != 0) {
        CloseFd(outPipe[0]);
        CloseFd(statusPipe[0]);
        Finish(kGsFatal, false, input, output);
        return;
    }

    // Page progress until the helper closes its output, or until a cancel ends the helper.
    char buffer[4096];
    bool terminated = false;
    auto deadline = std::chrono::steady_clock::now();
    for (;;) {
        // SIGTERM is sent only once, and the grace deadline starts at that moment.
        if (cancelFlag.load() && !terminated) {
            child.Signal(SIGTERM);
            terminated = true;
            deadline = std::chrono::steady_clock::now() + kTerminateGrace;
        }
        int timeout = 250;  // also notices a cancel flag set without Cancel()
        if (terminated) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // When the grace runs out, the helper is killed and reading stops; anything still in
            // the pipe is not read.
            if (left.count() <= 0) {
                child.Signal(SIGKILL);
                break;
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // After termination only the output pipe is polled, so further wakes are ignored.
        const int ready = ::poll(fds, terminated ? 1 : 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            child.Signal(SIGKILL);
            break;
        }
        if (ready == 0) continue;
        // A wake only drains the counter and loops back to the cancel check at the top.
        if (!terminated && (fds[1].revents & POLLIN)) {
            while (::read(wakeFd_, &drained, sizeof drained) > 0) {}
            continue;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(outPipe[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // End of file (0) means every copy of the write end is closed, normally because the
            // helper exited.
            if (n <= 0) break;
            // Output that arrives after termination is read but not parsed.
            if (!terminated) GsStdoutParse(buffer, static_cast<int>(n));
        }
    }
    // A last line without a trailing newline is parsed too, unless the run was cancelled.
    if (!terminated && !pendingLine_.empty()) ParseStdoutLine(std::exchange(pendingLine_, std::string()));
    CloseFd(outPipe[0]);
    // Reaps the helper; its status write end is closed by then, so the read below ends.
    child.Wait();

    std::string status;
    for (ssize_t n; (n = ::read(statusPipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        status.append(buffer, static_cast<size_t>(n));
    }
    CloseFd(statusPipe[0]);

    // "new -12" gives created false with result -12, and "run 0" gives result 0. An empty or other
    // status, as after SIGKILL or a crash, keeps kGsFatal with created true.
    bool created = true;
    int result = kGsFatal;  // the helper ended without telling
    if (status.rfind("new ", 0) == 0) {
        created = false;
        result = std::atoi(status.c_str() + 4);
    } else if (status.rfind("run ", 0) == 0) {
        result = std::atoi(status.c_str() + 4);
    }
    Finish(result, created, input, output);
}

void CPDFGsCompressor::Finish(int result, bool created, const std::wstring& input, const std::wstring& output) {
    // A cancel wins over every other outcome: whatever the result, the output is deleted and
    // finishedCallback, not errorCallback, gets -1.
    if (cancelFlag.load()) {
        DeleteIfExists(output);
        if (finishedCallback) finishedCallback(-1, L"用户退出", input);
        return;
    }
    if (!created) {
        // A negative instance code is passed on; any other code becomes kGsFatal.
        if (errorCallback) errorCallback(result < 0 ? result : kGsFatal, PdfFailureText(PdfFailure::NoInstance), input);
        DeleteIfExists(output);
        return;
    }
    if (result == 0) {
        // A run that wrote nothing under the expected name has not succeeded.
        struct stat st {};
        if (::stat(PathToOs(output).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) result = kGsIoError;
    }
    if (result != 0) {
        if (errorCallback) errorCallback(result, PdfFailureText(PdfFailure::RunFailed), input);
        DeleteIfExists(output);
        return;
    }
    // Every page reported missing counts as no pages, as with 5 missing out of a page count of 5.
    if (pageCount > 0 && missingPages >= pageCount) noPages = true;
    // The password notice goes to the standard error: the trailer tells instead.
    if (noPages && PdfDeclaresEncryption(input)) needsPassword = true;
    if (needsPassword || noPages) {
        // -2 marks a password; a document with no readable pages gets kGsIoError.
        if (errorCallback)
            errorCallback(needsPassword ? -2 : kGsIoError,
                          PdfFailureText(needsPassword ? PdfFailure::Encrypted : PdfFailure::NoPages), input);
        DeleteIfExists(output);
        return;
    }
    // Reports a final 100 percent even when the last page line was lower, or when no page count
    // was seen (then as 0 of 0).
    if (progressCallback) progressCallback(100.0, pageCount, pageCount);
    // A repaired source may have lost pages on the way: the result says so.
    const std::wstring note = RepairNote(repaired, repaired ? DeclaredPdfPageCount(input) : 0, pageCount);
    if (finishedCallback) finishedCallback(0, note.empty() ? L"压缩成功" : note, input);
}
