#pragma once
// Runs a helper program (posix_spawn with an argument vector, never a shell), feeds it bytes
// on standard input and collects its standard output, with a ceiling on how much is taken.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pressa::audio {

struct HelperRun {
    bool started = false;    // the program could be started
    bool exitedOk = false;   // it ended by itself with status 0
    bool truncated = false;  // it produced more than the ceiling and was stopped there
    std::vector<uint8_t> output;
    std::string diagnostics;  // the start of its standard error
};

// argv[0] is looked up in PATH. Output beyond maxOutput bytes is not taken: the program is
// then killed and `truncated` set, with exactly maxOutput bytes in `output`.
HelperRun RunHelper(const std::vector<std::string>& argv, std::span<const uint8_t> input, size_t maxOutput);

}  // namespace pressa::audio
