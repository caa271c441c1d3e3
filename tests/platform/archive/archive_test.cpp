/*
 * Exercises the archive layer: CFileManger detects zip containers by their content and lists
 * entries for exact and folder lookups, and Bit7zDelegate measures, extracts and packs zip
 * archives. Fixtures are written at test time with WriteZip and checked with ReadZip or the TreeOf
 * listing. CodeOfExtract turns a thrown BitException into its posix code, so extraction cases
 * compare plain numbers such as 0, EPERM, EFBIG and EACCES. Refused extractions must leave the
 * target empty. Packing cases check the method of each entry, replacement of an existing output
 * only on completion, skipped links, filters, and errors reported through a callback or thrown. A
 * reader must be set running before Cread, and a delegate's cancel flag and callback apply to its
 * later calls.
 */
#include "platform/archive/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/platform/archive/zip_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::archive::ExtractLimits;
using pressa::test::ReadZip;
using pressa::test::TempDir;
using pressa::test::WriteZip;
using pressa::test::ZipEntryDef;

namespace {

// W is pressa::test::WidePath under a short name; every path handed to the archive classes goes
// through it, so non-ASCII bytes reach them unchanged.
constexpr auto W = pressa::test::WidePath;

// Every file below the folder, by relative path, with its contents.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        // Paths are relative to root and use forward slashes, so keys match zip entry names such
        // as "word/media/image1.png" on any platform.
        const std::string rel = e.path().lexically_relative(root).generic_string();
        // Folders get a trailing slash and empty contents, so an empty folder still appears and a
        // folder key cannot collide with a file of the same name.
        out[e.is_directory() ? rel + "/" : rel] = e.is_directory() ? "" : pressa::test::read_file(e.path());
    }
    return out;
}

// Returns 0 when extraction finishes, otherwise the posix code the BitException carries; limits,
// when given, are set on the delegate before extracting. Each thrown error must also have a
// non-empty message, checked here so every caller gets that check.
int CodeOfExtract(const fs::path& zipPath, const fs::path& target, const ExtractLimits* limits = nullptr) {
    Bit7zDelegate delegate(L"Pressa", Bit7ZHandleType::Default);
    if (limits) delegate.SetExtractLimits(*limits);
    try {
        delegate.ExtractLift(W(zipPath), W(target), bit7z::BitFormat::Zip);
    } catch (const bit7z::BitException& e) {
        EXPECT_NE(e.what(), std::string());
        return e.posixCode();
    }
    return 0;
}

// Six entries shaped like an Office package: a non-empty folder entry (word/media/), an empty one
// (customXml/), a 5000-byte compressible part and 3000 random bytes under a picture name. Several
// tests below count on this exact mix.
const std::vector<ZipEntryDef> kPackage = {
    {"[Content_Types].xml", "<Types/>"},
    {"word/document.xml", std::string(5000, 'w')},
    {"word/media/image1.png", pressa::test::RandomBytes(3000)},
    {"word/media/", "", ZipEntryDef::Folder},
    {"docProps/core.xml", "<core/>"},
    {"customXml/", "", ZipEntryDef::Folder},
};

TEST(ArchiveReader, DetectsOnlyZipContainers) {
    TempDir dir;
    WriteZip(dir / "a.docx", kPackage);
    dir.write("text.docx", "this is not an archive");
    // Besides the real archive, a plain text file and a file with other leading bytes both carry
    // the .docx name; with the missing name, all three must give null rather than throw.
    dir.write("gzip.docx", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8) + "payload");
    CFileManger reader(L"Pressa");
    const bit7z::BitInFormat* format = reader.getFileType(W(dir / "a.docx"), FileTypeMode::ByContent, false);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->value(), 1);
    for (const char* name : {"text.docx", "gzip.docx", "missing.docx"})
        EXPECT_EQ(reader.getFileType(W(dir / name), FileTypeMode::ByContent, false), nullptr) << name;
}

TEST(ArchiveReader, ListsAndFindsExactNamesAndFolders) {
    TempDir dir;
    auto entries = kPackage;
    entries.push_back({"EncrytionInfo", "x"});
    entries.push_back({"words.txt", "not under word/"});
    entries.push_back({"secret.bin", "hidden", ZipEntryDef::Encrypted});
    WriteZip(dir / "a.zip", entries);

    CFileManger reader(L"Pressa");
    // The reader has to be running before Cread is called; a stopped reader makes Cread throw, as
    // checked further down.
    reader.setRunState(true);
    reader.Cread(W(dir / "a.zip"), &bit7z::BitFormat::Zip, nullptr, 1, L"");
    std::vector<FileInfo*> hits;
    // With the last flag false a match is only counted, which is why hits is still empty after
    // both lookups.
    EXPECT_EQ(reader.find(L"EncrytionInfo", CFileManger::kFindExact, false, hits), 1);
    // Exact mode needs the whole name, so the prefix "Encrytion" finds nothing.
    EXPECT_EQ(reader.find(L"Encrytion", CFileManger::kFindExact, false, hits), 0);
    EXPECT_TRUE(hits.empty());
    // Entries under the folder (a folder entry below it too), not the folder entry itself.
    EXPECT_EQ(reader.find(L"word/", CFileManger::kFindUnder, true, hits), 3);
    // The three are word/document.xml, word/media/image1.png and the folder entry word/media/;
    // words.txt shares the text "word" but not "word/".
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(reader.find(L"ppt/", CFileManger::kFindUnder, true, hits), 0);
    hits.clear();
    // The encrypted entry is listed like any other, with its flag set and its plain size of 6
    // bytes.
    ASSERT_EQ(reader.find(L"secret.bin", CFileManger::kFindExact, true, hits), 1);
    EXPECT_TRUE(hits[0]->encrypted);
    EXPECT_EQ(hits[0]->size, 6u);

    // clearAll drops the listing, so the lookup that found one entry before now finds none.
    reader.clearAll();
    EXPECT_EQ(reader.find(L"EncrytionInfo", CFileManger::kFindExact, false, hits), 0);

    // A stopped reader refuses, and a file that is no zip throws with a code.
    reader.setRunState(false);
    EXPECT_THROW(reader.Cread(W(dir / "a.zip"), &bit7z::BitFormat::Zip, nullptr, 1, L""), bit7z::BitException);
    reader.setRunState(true);
    // The file starts like a zip but holds no archive, so opening it throws with a non-zero code.
    dir.write("bad.zip", "PK but not really");
    try {
        reader.Cread(W(dir / "bad.zip"), &bit7z::BitFormat::Zip, nullptr, 1, L"");
        FAIL() << "no exception";
    } catch (const bit7z::BitException& e) {
        EXPECT_NE(e.posixCode(), 0);
    }
}

TEST(ArchiveDelegate, SizeIsTheTotalUnpackedSize) {
    TempDir dir;
    WriteZip(dir / "a.zip",
             {{"a.txt", std::string(100000, 'a')}, {"b/c.txt", "12345"}, {"d/", "", ZipEntryDef::Folder}});
    Bit7zDelegate delegate(L"Pressa", Bit7ZHandleType::Default);
    // 100000 + 5 = 100005 bytes from the two files; the folder entry adds nothing. A file that is
    // no zip throws instead of returning a size.
    EXPECT_EQ(delegate.GetArchiveSize(W(dir / "a.zip"), bit7z::BitFormat::Zip), 100005u);
    dir.write("no.zip", "nothing");
    EXPECT_THROW(delegate.GetArchiveSize(W(dir / "no.zip"), bit7z::BitFormat::Zip), bit7z::BitException);
}

TEST(ArchiveDelegate, ExtractsEveryEntryWithItsFolders) {
    TempDir dir;
    WriteZip(dir / "a.zip", kPackage);
    fs::create_directory(dir / "out");
    ASSERT_EQ(CodeOfExtract(dir / "a.zip", dir / "out"), 0);
    auto tree = TreeOf(dir / "out");
    EXPECT_EQ(tree["[Content_Types].xml"], "<Types/>");
    EXPECT_EQ(tree["word/document.xml"], std::string(5000, 'w'));
    EXPECT_EQ(tree["word/media/image1.png"], pressa::test::RandomBytes(3000));
    // The empty folder entry is created as a folder even though nothing is written inside it.
    EXPECT_EQ(tree.count("customXml/"), 1u);
}

TEST(ArchiveDelegate, RefusesEntriesThatWouldLandOutsideTheFolder) {
    struct Case {
        const char* label;
        ZipEntryDef entry;
    };
    // Each case pairs a harmless entry with one whose path leaves the target: by parent steps, by
    // an absolute path, by a backslash separator, or as a Unix symbolic link whose data is its
    // target.
    const Case cases[] = {
        {"parent", {"../evil.txt", "x"}},
        {"deep parent", {"a/b/../../../evil.txt", "x"}},
        {"absolute", {"/tmp/evil.txt", "x"}},
        {"backslash parent", {"..\\evil.txt", "x"}},
        {"symbolic link", {"link", "/etc/passwd", ZipEntryDef::Link}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        WriteZip(dir / "a.zip", {{"word/document.xml", "fine"}, c.entry});
        // The target sits two levels below the temporary folder, so an escaping entry would land
        // at jobs/evil.txt or evil.txt, where the checks below look.
        fs::create_directories(dir / "jobs/out");
        EXPECT_EQ(CodeOfExtract(dir / "a.zip", dir / "jobs/out"), EPERM);
        // Judged before anything is written: not even the harmless entry is there.
        EXPECT_TRUE(fs::is_empty(dir / "jobs/out"));
        EXPECT_FALSE(fs::exists(dir / "jobs/evil.txt"));
        EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    }
}

TEST(ArchiveDelegate, StopsAtTheSizeAndRatioCaps) {
    TempDir dir;
    // 4 MiB of zeros packs to a few KiB: far beyond a ratio of 100.
    WriteZip(dir / "bomb.zip", {{"word/document.xml", std::string(4 << 20, '\0')}});
    // 2 MiB of random bytes barely compress, so this archive's ratio stays near 1 while its total
    // is over 1 MiB.
    WriteZip(dir / "plain.zip", {{"word/media/a.bin", pressa::test::RandomBytes(2 << 20)}});

    struct Case {
        const char* label;
        const char* zip;
        ExtractLimits limits;
        int code;
    };
    // The first limit caps the total unpacked size (16ull << 30 is 16 GiB, 1 << 20 is 1 MiB), the
    // second is the ratio, and the third is the size below which the ratio is not judged. The bomb
    // unpacks to 4 MiB: over a 1 MiB floor its ratio fails with EFBIG, under an 8 MiB floor it
    // passes.
    const Case cases[] = {
        {"defaults take a small archive", "bomb.zip", ExtractLimits{}, 0},
        {"ratio above the floor", "bomb.zip", ExtractLimits{16ull << 30, 100.0, 1 << 20}, EFBIG},
        {"ratio below the floor", "bomb.zip", ExtractLimits{16ull << 30, 100.0, 8 << 20}, 0},
        {"total above the cap", "plain.zip", ExtractLimits{1 << 20, 100.0, 1 << 20}, EFBIG},
        {"incompressible data passes", "plain.zip", ExtractLimits{16ull << 30, 100.0, 1 << 20}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir out;
        EXPECT_EQ(CodeOfExtract(dir / c.zip, out.path(), &c.limits), c.code);
        if (c.code != 0) {
            // A refusal leaves the target empty, so the caps are judged before any entry is
            // written.
            EXPECT_TRUE(fs::is_empty(out.path()));
        }
    }
}

TEST(ArchiveDelegate, AnEntryLongerThanItDeclaresIsCutOff) {
    TempDir dir;
    const std::string body(200000, 'z');
    WriteZip(dir / "a.zip", {{"word/document.xml", body}});
    // Lower the declared size in the local header (offset 22) and the central directory
    // (offset 24) to 1000 bytes.
    std::string bytes = pressa::test::read_file(dir / "a.zip");
    // Writes 1000 as four bytes in host order over the size field at the given offset.
    auto patch = [&](size_t at) {
        const uint32_t size = 1000;
        std::memcpy(&bytes[at], &size, 4);
    };
    // The only entry's local header begins the file, so 22 is an absolute offset.
    patch(22);
    // The central directory record is found by its signature, and its size field lies 24 bytes
    // into it.
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    patch(central + 24);
    dir.write("lying.zip", bytes);

    TempDir out;
    // Extraction must report an error and write at most the declared 1000 bytes. With an error
    // code, file_size gives the largest value on failure, so a missing file also fails this check.
    EXPECT_NE(CodeOfExtract(dir / "lying.zip", out.path()), 0);
    std::error_code ec;
    EXPECT_LE(fs::file_size(out / "word/document.xml", ec), 1000u);
}

TEST(ArchiveDelegate, AnEncryptedEntryListsButDoesNotExtract) {
    // Encrypted entries need libzip built with AES-256; without it WriteZip cannot make the
    // fixture.
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1)) GTEST_SKIP() << "libzip without AES";
    TempDir dir;
    WriteZip(dir / "a.zip", {{"word/document.xml", "fine"}, {"word/secret.xml", "hidden", ZipEntryDef::Encrypted}});
    Bit7zDelegate delegate(L"Pressa", Bit7ZHandleType::Default);
    // 10 = 4 bytes of "fine" plus 6 of "hidden": the size still counts the encrypted entry.
    EXPECT_EQ(delegate.GetArchiveSize(W(dir / "a.zip"), bit7z::BitFormat::Zip), 10u);
    TempDir out;
    EXPECT_EQ(CodeOfExtract(dir / "a.zip", out.path()), EACCES);
}

TEST(ArchiveDelegate, CancelStopsExtractionWithoutAnError) {
    TempDir dir;
    WriteZip(dir / "a.zip", kPackage);
    // The flag is set before extraction even starts; the delegate reads it through the pointer, so
    // it must outlive the delegate's calls.
    std::atomic<bool> cancel{true};
    Bit7zDelegate delegate(L"Pressa", Bit7ZHandleType::Default);
    delegate.SetCancelFlag(&cancel);
    TempDir out;
    EXPECT_NO_THROW(delegate.ExtractLift(W(dir / "a.zip"), W(out.path()), bit7z::BitFormat::Zip));
    EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST(ArchivePacking, PacksAFolderAtEveryLevel) {
    TempDir dir;
    WriteZip(dir / "src.zip", kPackage);
    fs::create_directory(dir / "tree");
    ASSERT_EQ(CodeOfExtract(dir / "src.zip", dir / "tree"), 0);
    // The source entries are the reference every packed archive is compared with.
    const auto source = ReadZip(dir / "src.zip");

    for (auto level :
         {bit7z::BitCompressionLevel::None, bit7z::BitCompressionLevel::Fastest, bit7z::BitCompressionLevel::Fast,
          bit7z::BitCompressionLevel::Normal, bit7z::BitCompressionLevel::Max, bit7z::BitCompressionLevel::Ultra}) {
        SCOPED_TRACE(static_cast<int>(level));
        const fs::path out = dir / ("out" + std::to_string(static_cast<int>(level)) + ".docx");
        Bit7zDelegate delegate(L"Pressa", Bit7ZHandleType::Default);
        delegate.setCompressionLevel(level);
        ASSERT_TRUE(delegate.compressFiles(W(dir / "tree"), W(out), bit7z::BitFormat::Zip, true, L"*"));
        const auto packed = ReadZip(out);
        // The same entries with the same bytes; only the folder entry of a non-empty folder
        // is not repeated.
        for (const auto& [name, entry] : source) {
            // word/media/ has a file in it, so packing writes only the file; the empty customXml/
            // keeps its own folder entry.
            if (name == "word/media/") continue;
            ASSERT_EQ(packed.count(name), 1u) << name;
            EXPECT_EQ(packed.at(name).data, entry.data) << name;
        }
        // Six source entries less the one folder entry gives five.
        EXPECT_EQ(packed.size(), source.size() - 1);
        // A peer reader agrees (once: it is slow to start).
        if (level == bit7z::BitCompressionLevel::Ultra) {
            EXPECT_TRUE(pressa::test::ZipfileTestPasses(out));
        }
        const bool none = level == bit7z::BitCompressionLevel::None;
        // The compressible part is stored only at level None and deflated at every other level.
        EXPECT_EQ(packed.at("word/document.xml").method, none ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
        // Random bytes named as a picture are stored at every level.
        EXPECT_EQ(packed.at("word/media/image1.png").method, ZIP_CM_STORE);
    }
    // Only the outputs are left: no temporary file beside them.
    size_t files = 0;
    for (auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
    // 7 = src.zip plus the six outputs; the tree folder is not a regular file.
    EXPECT_EQ(files, 7u);
}

TEST(ArchivePacking, APictureThatStillShrinksIsDeflated) {
    TempDir dir;
    dir.write("tree/media/flat.png", std::string(100000, 'p'));
    dir.write("tree/media/noise.JPG", pressa::test::RandomBytes(100000));
    const fs::path out = dir / "out.zip";
    Bit7zDelegate delegate(L"Pressa", Bit7ZHandleType::Default);
    delegate.setCompressionLevel(bit7z::BitCompressionLevel::Normal);
    ASSERT_TRUE(delegate.compressFiles(W(dir / "tree"), W(out), bit7z::BitFormat::Zip, true, L"*"));
    const auto packed = ReadZip(out);
    // The flat picture shrinks and is deflated while the random one is stored, so the method
    // follows the data and not only the extension.
    EXPECT_EQ(packed.at("media/flat.png").method, ZIP_CM_DEFLATE);
    EXPECT_EQ(packed.at("media/noise.JPG").method, ZIP_CM_STORE);
}

TEST(ArchivePacking, ReplacesAnExistingOutputOnlyWhenComplete) {
    TempDir dir;
    dir.write("tree/a.xml", "<a/>");
    // The output already exists as an empty file, and packing replaces it.
    const fs::path out = dir.write("out.zip", "");  // a reserved, empty name
    Bit7zDelegate delegate(L"Pressa", Bit7ZHandleType::Default);
    ASSERT_TRUE(delegate.compressFiles(W(dir / "tree"), W(out), bit7z::BitFormat::Zip, true, L"*"));
    EXPECT_EQ(ReadZip(out).at("a.xml").data, "<a/>");

    // A cancel before packing leaves the old file as it was.
    dir.write("old.zip", "old bytes");
    std::atomic<bool> cancel{true};
    delegate.SetCancelFlag(&cancel);
    // With the cancel flag set, packing returns false and the existing output keeps its old bytes.
    EXPECT_FALSE(delegate.compressFiles(W(dir / "tree"), W(dir / "old.zip"), bit7z::BitFormat::Zip, true, L"*"));
    EXPECT_EQ(pressa::test::read_file(dir / "old.zip"), "old bytes");
}

TEST(ArchivePacking, SkipsLinksAndHonoursTheFilter) {
    TempDir dir;
    dir.write("tree/keep.xml", "k");
    dir.write("tree/sub/skip.txt", "s");
    dir.write("outside.txt", "secret");
    // link.xml points outside the tree and matches the filter.
    fs::create_symlink(dir / "outside.txt", dir / "tree/link.xml");
    Bit7zDelegate delegate(L"Pressa", Bit7ZHandleType::Default);
    ASSERT_TRUE(delegate.compressFiles(W(dir / "tree"), W(dir / "a.zip"), bit7z::BitFormat::Zip, true, L"*.xml"));
    auto packed = ReadZip(dir / "a.zip");
    // Only keep.xml is packed: the filter drops skip.txt, and the link is left out even though its
    // name matches.
    EXPECT_EQ(packed.size(), 1u);
    EXPECT_EQ(packed.count("keep.xml"), 1u);
    // With the fourth argument false and every name accepted, still only one entry comes out of
    // keep.xml, sub/skip.txt and the link.
    ASSERT_TRUE(delegate.compressFiles(W(dir / "tree"), W(dir / "b.zip"), bit7z::BitFormat::Zip, false, L"*"));
    packed = ReadZip(dir / "b.zip");
    EXPECT_EQ(packed.size(), 1u);
}

TEST(ArchivePacking, FailuresGoToTheCallbackOrAreThrown) {
    TempDir dir;
    dir.write("tree/a.xml", "<a/>");
    const fs::path out = dir / "missing-folder/out.zip";
    Bit7zDelegate delegate(L"Pressa", Bit7ZHandleType::Default);
    // With no callback set, failing to create an output in a folder that does not exist is thrown.
    EXPECT_THROW(delegate.compressFiles(W(dir / "tree"), W(out), bit7z::BitFormat::Zip, true, L"*"),
                 bit7z::BitException);

    int code = 0;
    std::wstring text, path;
    // Once a callback is set, failures go to it with the code, the message and the output path,
    // and compressFiles returns false instead of throwing.
    delegate.SetExceptionCallback([&](int c, const std::wstring& t, std::wstring p) {
        code = c;
        text = t;
        path = p;
    });
    EXPECT_FALSE(delegate.compressFiles(W(dir / "tree"), W(out), bit7z::BitFormat::Zip, true, L"*"));
    EXPECT_NE(code, 0);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(path, W(out));
    // The output's missing folder is not created.
    EXPECT_FALSE(fs::exists(dir / "missing-folder"));

    // A source folder that is gone is a failure too.
    code = 0;
    EXPECT_FALSE(delegate.compressFiles(W(dir / "nowhere"), W(dir / "x.zip"), bit7z::BitFormat::Zip, true, L"*"));
    EXPECT_EQ(code, ENOENT);
    EXPECT_FALSE(fs::exists(dir / "x.zip"));
}

}  // namespace
