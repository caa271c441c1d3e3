/*
 * Builds zip fixtures with libzip from entry definitions: files, folders, Unix symbolic links,
 * AES-256 encrypted entries and entries forced to be stored. It also reads an archive back into a
 * map from name to data and method, asks python3's zipfile module to test an archive, converts
 * paths to wide text and back through the codepage helpers, and makes repeatable random bytes. A
 * libzip failure discards the archive and throws std::runtime_error with libzip's message.
 */
#include "tests/platform/archive/zip_fixtures.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "platform/os/codepage.h"
#include "tests/support/run_program.h"

namespace pressa::test {

namespace {

// The message is built before zip_discard frees the archive; pending changes are dropped, so
// nothing is written.
[[noreturn]] void Fail(zip_t* za, const std::string& what) {
    std::string text = what + ": " + zip_strerror(za);
    zip_discard(za);
    throw std::runtime_error(text);
}

}  // namespace

void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntryDef>& entries) {
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) throw std::runtime_error("zip_open " + path.string());
    for (const auto& e : entries) {
        if (e.kind == ZipEntryDef::Folder) {
            if (zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) Fail(za, e.name);
            continue;
        }
        // The archive keeps the source until it is closed, so it gets its own copy.
        void* copy = std::malloc(e.data.size() + 1);
        std::memcpy(copy, e.data.data(), e.data.size());
        zip_source_t* src = zip_source_buffer(za, copy, e.data.size(), 1);
        if (!src) Fail(za, e.name);
        zip_int64_t index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // When zip_file_add fails the source is still owned here, so it is freed before
            // failing.
            zip_source_free(src);
            Fail(za, e.name);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (e.store && zip_set_file_compression(za, i, ZIP_CM_STORE, 0) != 0) Fail(za, e.name);
        if (e.kind == ZipEntryDef::Link &&
            zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16) != 0)
            Fail(za, e.name);
        if (e.kind == ZipEntryDef::Encrypted && zip_file_set_encryption(za, i, ZIP_EM_AES_256, "secret") != 0)
            Fail(za, e.name);
    }
    if (zip_close(za) != 0) Fail(za, "zip_close " + path.string());
}

std::map<std::string, ZipEntryRead> ReadZip(const std::filesystem::path& path) {
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!za) throw std::runtime_error("not a zip: " + path.string());
    std::map<std::string, ZipEntryRead> out;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0) Fail(za, "stat");
        ZipEntryRead entry;
        entry.method = st.comp_method;
        // Folder entries have size 0, so they keep empty data and are never opened.
        entry.data.resize(st.size);
        if (st.size > 0) {
            zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
            if (!f) Fail(za, st.name);
            zip_int64_t n = zip_fread(f, entry.data.data(), st.size);
            zip_fclose(f);
            if (n != zip_int64_t(st.size)) Fail(za, st.name);
        }
        // Entries are keyed by name, so a repeated name keeps only the last one read.
        out[st.name] = std::move(entry);
    }
    zip_discard(za);
    return out;
}

bool ZipfileTestPasses(const std::filesystem::path& path) {
    return RunProgram({"python3", "-m", "zipfile", "-t", path.string()}, {.out = Output::Null, .err = Output::Null})
        .Ok();
}

std::wstring WidePath(const std::filesystem::path& path) { return pressa::os::NameBytesToWide(path.string()); }

std::filesystem::path PathOf(const std::wstring& path) { return pressa::os::WideToNameBytes(path); }

std::string RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string out(count, '\0');
    // The fixed seed gives the same bytes on every call with the same arguments, so tests can
    // compare against a second call.
    for (auto& c : out) c = static_cast<char>(gen() & 0xff);
    return out;
}

}  // namespace pressa::test
