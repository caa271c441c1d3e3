// The Ghostscript run of one PDF document, in a process of its own so that the program can
// stop it at any moment (Ghostscript's poll callback is never called on this system) and so
// that a crash inside Ghostscript on a hostile document ends only this process.
//
// Arguments: exactly the argument vector the compressor built ("ghostscript",
// "-sDEVICE=pdfwrite", ..., the input path). The interpreter's standard output is copied to
// fd 1 as it arrives (the page progress); its standard error is dropped; its standard input
// is fd 0. The outcome is one line on fd 3: "new <code>" when no interpreter instance could
// be made, else "run <code>" with the run's result (0 for success).
//
// With PRESSA_GS_PARENT set to the starting process's id, the helper ends when that process
// ends: killed mid-run, the program must not leave Ghostscript writing on.
#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kStatusFd = 3;

int GsStdinRead(void*, char* buffer, int count) {
    int stored = 0;
    while (stored < count) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer[stored++] = c;
        if (c == '\n') break;
    }
    return stored;
}

int GsStdoutCopy(void*, const char* text, int length) {
    int left = length;
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, text, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text += n;
        left -= static_cast<int>(n);
    }
    return length;
}

int GsStderrSink(void*, const char*, int length) { return length; }

int GsPoll(void*) { return 0; }

void ReportStatus(const char* stage, int code) {
    const std::string line = std::string(stage) + " " + std::to_string(code) + "\n";
    ssize_t n = ::write(kStatusFd, line.data(), line.size());
    (void)n;
}

}  // namespace

// False when the starting process has ended already.
bool EndWithParent() {
    const char* parent = std::getenv("PRESSA_GS_PARENT");
    if (!parent) return true;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // It may have ended before the request above was made.
    return std::to_string(::getppid()) == parent;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ghostscript-arguments...\n", argv[0]);
        return 2;
    }
    if (!EndWithParent()) return 1;
    void* instance = nullptr;
    int code = gsapi_new_instance(&instance, nullptr);
    if (code < 0) {
        ReportStatus("new", code);
        return 1;
    }
    gsapi_set_stdio_with_handle(instance, GsStdinRead, GsStdoutCopy, GsStderrSink, nullptr);
    gsapi_set_poll_with_handle(instance, GsPoll, nullptr);
    // Arguments pass as the bytes they are: a file name need not be UTF-8.
    code = gsapi_set_arg_encoding(instance, GS_ARG_ENCODING_LOCAL);
    if (code == 0) code = gsapi_init_with_args(instance, argc - 1, argv + 1);
    const int exitCode = gsapi_exit(instance);
    // Quitting (also at the end of input) is how a run without -dBATCH ends.
    const int result = code != 0 && code != gs_error_Quit ? code : exitCode;
    gsapi_delete_instance(instance);
    ReportStatus("run", result);
    return result == 0 ? 0 : 1;
}
