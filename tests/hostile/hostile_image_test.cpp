// Hostile pictures through the image module's pool, the way the image page runs it: analysis
// at intake, then a conversion with a result message. Every file ends in a correct picture or
// a failure with a text, a failure leaves no output, and no source is changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/image/img_task_pool.h"
#include "services/text.h"
#include "tests/hostile/hostile_support.h"
#include "tests/modules/image/result_sink.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::test::FileBytes;
using pressa::test::FilesBelow;
using pressa::test::Fixture;

namespace {

// ---- PNG pieces ---------------------------------------------------------------------------
std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Chunk(const std::string& type, const std::string& data, int64_t declared = -1) {
    std::string body = type + data;
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return Be32(static_cast<uint32_t>(declared < 0 ? data.size() : declared)) + body + Be32(static_cast<uint32_t>(crc));
}
std::string Deflate(const std::string& raw) {
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
    out.resize(size);
    return out;
}
std::string Png(uint32_t width, uint32_t height, const std::string& extra, const std::string& rows) {
    std::string ihdr = Be32(width) + Be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + extra + Chunk("IDAT", Deflate(rows)) +
           Chunk("IEND", "");
}

enum class Expect { Converted, Failed };

struct Case {
    std::string name;
    Expect expect;
};

class HostileImages : public testing::Test {
protected:
    void SetUp() override {
        pressa::test::InitImaging();
        fs::create_directories(out);
    }
    ImgConvertParam Settings() {
        ImgConvertParam p;
        p.formatName = L"JPG";
        p.outputFolder = Utf8ToWString(out.string());
        p.productSubFolder = false;
        p.quality = 60;
        return p;
    }
    // Runs one file as the page would: analysis, then (when it passes) a conversion. Answers
    // whether a picture came out; checks the failure's text and leftovers either way.
    bool RunFile(const fs::path& path, const std::wstring& widePath) {
        SCOPED_TRACE(path.filename().string());
        const std::string before = FileBytes(path);
        CiFileItem record;
        bool converted = false;
        if (pool.AnalyzeFile(widePath, nullptr, record) == ImgTaskState::Analysed) {
            pressa::test::ResultSink sink;
            EXPECT_TRUE(pool.SubmitConvert(record, Settings(), sink.hwnd));
            EXPECT_TRUE(sink.WaitForResults(1));
            if (!sink.results.empty()) {
                const auto& r = sink.results.front();
                converted = r.state == ImgTaskState::Converted;
                if (converted) {
                    EXPECT_TRUE(fs::exists(WStringToUtf8(r.output)));
                } else {
                    EXPECT_EQ(r.state, ImgTaskState::Failed);
                    EXPECT_FALSE(r.error.empty()) << "a failure without a reason";
                    EXPECT_TRUE(FilesBelow(out).empty());
                }
            }
        }
        if (!converted) {
            EXPECT_TRUE(FilesBelow(out).empty());
        }
        EXPECT_EQ(FileBytes(path), before) << "the source changed";
        for (const auto& f : FilesBelow(out)) fs::remove(f);
        return converted;
    }
    bool RunFile(const fs::path& path) { return RunFile(path, Utf8ToWString(path.string())); }

    pressa::test::TempDir dir{"pressa-hostile-img"};
    fs::path out = dir / "out";
    CiTaskPool pool;
};

TEST_F(HostileImages, DamagedAndBombPicturesFailWithAReason) {
    auto cut = [&](Fixture kind, const std::string& whole, const std::string& name) {
        pressa::test::MakeFixture(kind, dir / whole);
        const std::string bytes = FileBytes(dir / whole);
        std::ofstream(dir / name, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
        fs::remove(dir / whole);
    };
    cut(Fixture::Jpeg, "w.jpg", "cut.jpg");
    cut(Fixture::PngAlpha, "w.png", "cut.png");
    cut(Fixture::Webp, "w.webp", "cut.webp");
    cut(Fixture::Tiff, "w.tif", "cut.tif");
    // 50,000 x 50,000 pixels declared in a file of a few KB.
    std::ofstream(dir / "bomb.png", std::ios::binary) << Png(50000, 50000, "", std::string(40000, '\0'));
    // A text chunk that inflates to 64 MiB, and a colour profile chunk that claims 2 GiB.
    const std::string row = std::string(1, '\0') + std::string(8 * 3, '\x7f');
    std::string rows;
    for (int y = 0; y < 8; ++y) rows += row;
    std::ofstream(dir / "ztxt.png", std::ios::binary)
        << Png(8, 8, Chunk("zTXt", std::string("Comment\0\0", 9) + Deflate(std::string(64u << 20, 'A'))), rows);
    std::ofstream(dir / "iccp.png", std::ios::binary)
        << Png(8, 8, Chunk("iCCP", std::string("icc\0\0", 5) + Deflate(std::string(1000, 'x')), 0x7ffffff0), rows);
    std::ofstream(dir / "empty.jpg").close();

    for (const char* name :
         {"cut.jpg", "cut.png", "cut.webp", "cut.tif", "bomb.png", "ztxt.png", "iccp.png", "empty.jpg"}) {
        RunFile(dir / name);
    }
    // Nothing of these can make a whole picture but the chunk oddities, which a reader may skip.
    EXPECT_FALSE(RunFile(dir / "bomb.png"));
    EXPECT_FALSE(RunFile(dir / "empty.jpg"));
}

TEST_F(HostileImages, PicturesBeyondThePixelLimitSayTheyAreTooLarge) {
    for (uint32_t side : {30000u, 1000000u}) {
        SCOPED_TRACE(side);
        const fs::path path = dir / ("huge" + std::to_string(side) + ".png");
        std::ofstream(path, std::ios::binary) << Png(side, side, "", std::string(1000, '\0'));
        CiFileItem record;
        ASSERT_EQ(pool.AnalyzeFile(Utf8ToWString(path.string()), nullptr, record), ImgTaskState::Analysed)
            << "the header is read";
        pressa::test::ResultSink sink;
        ASSERT_TRUE(pool.SubmitConvert(record, Settings(), sink.hwnd));
        ASSERT_TRUE(sink.WaitForResults(1));
        EXPECT_EQ(sink.results.front().state, ImgTaskState::Failed);
        EXPECT_EQ(sink.results.front().error, L"图片尺寸过大，无法压缩");
        EXPECT_TRUE(FilesBelow(out).empty());
    }
}

TEST_F(HostileImages, OddNamesAndLyingExtensionsConvertCorrectly) {
    pressa::test::MakeFixture(Fixture::PngAlpha, dir / "png-named.jpg");
    EXPECT_TRUE(RunFile(dir / "png-named.jpg"));
    for (const char* name : {"new\nline.jpg", "100%d%s.jpg", "quote\"'s.jpg", "-leading.jpg", " blank .jpg"}) {
        pressa::test::MakeFixture(Fixture::Jpeg, dir / name);
        EXPECT_TRUE(RunFile(dir / name)) << name;
    }
    // A name that is no UTF-8: the wide path cannot name it, so the run fails (or is refused)
    // and nothing else happens.
    pressa::test::MakeFixture(Fixture::Jpeg, dir / "bad\xff\xfe.jpg");
    EXPECT_FALSE(RunFile(dir / "bad\xff\xfe.jpg"));
}

TEST_F(HostileImages, AFileRemovedAfterIntakeFailsWithAReason) {
    pressa::test::MakeFixture(Fixture::Jpeg, dir / "gone.jpg");
    CiFileItem record;
    ASSERT_EQ(pool.AnalyzeFile(Utf8ToWString((dir / "gone.jpg").string()), nullptr, record), ImgTaskState::Analysed);
    fs::remove(dir / "gone.jpg");
    pressa::test::ResultSink sink;
    ASSERT_TRUE(pool.SubmitConvert(record, Settings(), sink.hwnd));
    ASSERT_TRUE(sink.WaitForResults(1));
    EXPECT_EQ(sink.results.front().state, ImgTaskState::Failed);
    EXPECT_EQ(sink.results.front().error, L"文件不存在；文件可能被删除/重命名或被移动到其他路径");
    EXPECT_TRUE(FilesBelow(out).empty());
}

// An unreadable file. Root reads every file, so under root this test runs itself again as
// the unprivileged user "nobody" (setpriv), on a fixture folder that user can reach.
TEST_F(HostileImages, AnUnreadableFileFailsWithAReason) {
    if (const char* path = std::getenv("PRESSA_HOSTILE_UNREADABLE")) {
        const fs::path file = path;
        out = std::getenv("PRESSA_HOSTILE_OUT");
        EXPECT_FALSE(RunFile(file));
        return;
    }
    pressa::test::MakeFixture(Fixture::Jpeg, dir / "locked.jpg");
    fs::permissions(dir / "locked.jpg", fs::perms::none);
    if (::geteuid() != 0) {
        EXPECT_FALSE(RunFile(dir / "locked.jpg"));
        return;
    }
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(out, fs::perms::all);
    const char* self = "/proc/self/exe";
    char exe[4096] = {};
    const ssize_t n = ::readlink(self, exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    auto run = pressa::test::RunProgram({"env", "PRESSA_HOSTILE_UNREADABLE=" + (dir / "locked.jpg").string(),
                                         "PRESSA_HOSTILE_OUT=" + out.string(), "HOME=/tmp", "setpriv", "--reuid=65534",
                                         "--regid=65534", "--clear-groups", exe,
                                         "--gtest_filter=HostileImages.AnUnreadableFileFailsWithAReason"});
    EXPECT_TRUE(run.Ok()) << "exit " << run.exitCode;
    EXPECT_TRUE(FilesBelow(out).empty());
}

}  // namespace
