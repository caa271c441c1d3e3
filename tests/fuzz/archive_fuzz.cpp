// The archive layer on any file, the way the Office modules use it: type check, listing, size
// and extraction under small limits. Whatever the archive says, nothing is written outside the
// target folder, no link is made, and no more is written than the limits allow.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive/archive.h"
#include "services/text.h"
#include "tests/fuzz/fuzz_support.h"

using pressa::archive::ExtractLimits;

namespace fs = std::filesystem;

namespace {

// The 8 MiB cap (8 << 20 = 8,388,608 bytes) is both the extraction limit handed to the delegate
// and the bound CheckTree holds the output folder to, so the two must stay equal.
constexpr uint64_t kMaxTotal = 8ull << 20;

// Holds after every input: the run folder contains only in.zip and out, and out holds no symbolic
// link and at most kMaxTotal bytes of regular files summed over every depth. An iteration error
// ends the walk quietly, so whatever lies past it is not counted.
void CheckTree(const fs::path& run) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(run, ec)) {
        std::string name = e.path().filename().string();
        FUZZ_CHECK(name == "in.zip" || name == "out", "extraction wrote beside its folder: " + name);
    }
    uint64_t total = 0;
    for (auto it = fs::recursive_directory_iterator(run / "out", fs::directory_options::none, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        FUZZ_CHECK(!it->is_symlink(), "extraction made a link: " + it->path().string());
        if (it->is_regular_file()) total += it->file_size();
    }
    FUZZ_CHECK(total <= kMaxTotal, "extraction wrote beyond its limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Empties the scratch folder first, so that files left by the previous input cannot be taken
    // for this one's output.
    pressa::fuzz::ClearScratch();
    const fs::path run = pressa::fuzz::Scratch() / "run";
    fs::create_directories(run / "out");
    // The input lands in run/in.zip, the one name beside out that CheckTree accepts.
    const std::string zip = pressa::fuzz::WriteScratchFile("run/in.zip", data, size);
    const std::wstring wzip = Utf8ToWString(zip);

    CFileManger manager(L"Pressa");
    const bit7z::BitInFormat* format = manager.getFileType(wzip, FileTypeMode::ByContent, true);
    // Input whose content is not recognised as an archive format ends the run with nothing
    // checked.
    if (!format) return 0;
    Bit7zDelegate delegate(L"Pressa", Bit7ZHandleType::Default);
    try {
        manager.Cread(wzip, format, delegate.get7zLib(), 0, L"");
        std::vector<FileInfo*> hits;
        manager.find(L"[Content_Types].xml", CFileManger::kFindExact, true, hits);
        manager.find(L"word/", CFileManger::kFindUnder, true, hits);
        for (const FileInfo* hit : hits) FUZZ_CHECK(hit != nullptr, "a null hit");
    } catch (const bit7z::BitException& e) {
        // A failure while reading or searching is allowed, but only as an exception that carries a
        // nonzero code.
        FUZZ_CHECK(e.posixCode() != 0, "an exception without a code");
    }
    // Only that the size query does not crash is checked; its result and its exceptions are
    // dropped.
    try {
        (void)delegate.GetArchiveSize(wzip, bit7z::BitFormat::Zip);
    } catch (const bit7z::BitException&) {}
    ExtractLimits limits;
    limits.maxTotalBytes = kMaxTotal;
    // 1ull << 20 is 1,048,576 bytes, an eighth of the total cap.
    limits.ratioFloorBytes = 1ull << 20;
    delegate.SetExtractLimits(limits);
    try {
        delegate.ExtractLift(wzip, Utf8ToWString((run / "out").string()), bit7z::BitFormat::Zip);
    } catch (const bit7z::BitException& e) {
        FUZZ_CHECK(e.posixCode() != 0 && *e.what() != '\0', "an exception without a code or text");
    }
    // Runs whether extraction finished or threw, so a partial extraction is held to the same
    // rules.
    CheckTree(run);
    return 0;
}
