/*
 * Gives each fuzz process one private scratch folder and the file helpers built on it. The folder
 * is made on the first call to Scratch, under /dev/shm when that is a writable directory and under
 * the system temporary folder otherwise, and removed with everything in it when static objects are
 * destroyed at exit. WriteScratchFile and ClearScratch both go through Scratch, so either may be
 * the first call. Fail prints its text to stderr and aborts, and FUZZ_CHECK calls it with the
 * failed condition's text.
 */
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace pressa::fuzz {
namespace {

struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string tmpl = (base / "pressa-fuzz-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, which is why the template is a mutable string; no
        // target can run without the folder, so failure aborts.
        if (!::mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = tmpl;
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing during exit.
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::filesystem::path& Scratch() {
    // A function-local static is built once, on first use, and destroyed at normal exit.
    static ScratchFolder folder;
    return folder.path;
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = (Scratch() / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    // Testing the stream after close catches a failed open, write or final flush alike.
    if (!out) Fail("the scratch file could not be written", path);
    return path;
}

void ClearScratch() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Scratch(), ec)) {
        // Extraction may leave folders without write or search permission behind.
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
        std::filesystem::remove_all(entry.path(), ec);
    }
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Fail(std::string_view what, std::string_view detail) {
    // %.*s takes an explicit length, since a string_view need not end in a zero byte.
    std::fprintf(stderr, "FUZZ CHECK FAILED: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace pressa::fuzz
