#pragma once
// What the fuzz entry points share: a private scratch folder, file helpers and a check that
// stops the run with a message when a property of the code under test does not hold.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pressa::fuzz {

// A folder of this process, removed at exit; on /dev/shm when there is one, so that the
// targets that go through files stay fast.
const std::filesystem::path& Scratch();
// Writes bytes to a file below the scratch folder and answers its path.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);
// Removes everything below the scratch folder (the folder itself stays).
void ClearScratch();
// Every file below a folder holds its bytes.
std::string ReadFile(const std::filesystem::path& path);

// Aborts with the text when a property fails (the fuzzer saves the input as a crash).
[[noreturn]] void Fail(std::string_view what, std::string_view detail = {});

}  // namespace pressa::fuzz

#define FUZZ_CHECK(cond, detail)                            \
    do {                                                    \
        if (!(cond)) ::pressa::fuzz::Fail(#cond, (detail)); \
    } while (0)
