#pragma once
// A folder under the system temporary folder, removed with everything in it when the
// object goes away.
#include <filesystem>
#include <string>

namespace pressa::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "pressa-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes bytes to a file below the folder (creating parent folders) and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& p);

// The data folder every test process runs with (PRESSA_DATA_DIR), made by the test main.
const std::filesystem::path& data_dir();

}  // namespace pressa::test
