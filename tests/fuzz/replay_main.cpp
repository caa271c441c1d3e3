// Replays saved inputs through a fuzz entry point without the fuzzing engine, so that the
// normal (g++, sanitizer) build runs every corpus as a test: each argument is a file or a
// folder of files, fed one by one in name order. An input that runs longer than the time
// limit stops the run, as the fuzzer's -timeout would.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

const char* g_current = "";

void OnAlarm(int) {
    static const char kText[] = "replay: timeout on input ";
    ssize_t ignored = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    ignored = ::write(STDERR_FILENO, g_current, std::strlen(g_current));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    _exit(70);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned timeout = 25;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("-timeout=", 0) == 0) {
            timeout = static_cast<unsigned>(std::atoi(arg.c_str() + 9));
            continue;
        }
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::recursive_directory_iterator(arg, ec))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            inputs.emplace_back(arg);
        } else {
            std::fprintf(stderr, "replay: no such input %s\n", arg.c_str());
            return 2;
        }
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    ::signal(SIGALRM, OnAlarm);
    for (const auto& path : inputs) {
        std::string bytes = pressa::fuzz::ReadFile(path);
        std::string name = path.string();
        g_current = name.c_str();
        ::alarm(timeout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ::alarm(0);
    }
    std::printf("replay: %zu inputs passed\n", inputs.size());
    return inputs.empty() ? 3 : 0;
}
