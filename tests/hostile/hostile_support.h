#pragma once
// What the hostile-file suites share: the bytes of a file (to show a source is untouched) and
// the files a folder holds (to show a failure left nothing behind).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pressa::test {

inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file below the folder (none when it is missing).
inline std::vector<std::filesystem::path> FilesBelow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    return files;
}

}  // namespace pressa::test
