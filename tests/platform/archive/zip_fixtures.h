#pragma once
// Zip archives and Office-like packages written at test time with libzip, a reader that
// gives back every entry, and python3's check of a result.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pressa::test {

struct ZipEntryDef {
    enum Kind { File, Folder, Link, Encrypted };
    std::string name;
    std::string data;  // file contents, or a link's target
    Kind kind = File;
    bool store = false;
};

// Writes the entries in order; throws std::runtime_error when libzip refuses.
void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntryDef>& entries);

struct ZipEntryRead {
    std::string data;
    uint16_t method = 0;  // ZIP_CM_STORE 0, ZIP_CM_DEFLATE 8
};
// Every entry by name (folder entries with empty data); throws when the file is no zip.
std::map<std::string, ZipEntryRead> ReadZip(const std::filesystem::path& path);

// python3's zipfile test of the archive: true when every entry reads back with its CRC.
bool ZipfileTestPasses(const std::filesystem::path& path);

// A path as wide text (every byte kept, whatever the locale), and back.
std::wstring WidePath(const std::filesystem::path& path);
std::filesystem::path PathOf(const std::wstring& path);

// Incompressible bytes (a fixed-seed generator), for entries that must not deflate.
std::string RandomBytes(size_t count, uint32_t seed = 7);

}  // namespace pressa::test
