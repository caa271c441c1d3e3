// The format table and the mode and level names.
#include <gtest/gtest.h>

#include <algorithm>

#include "modules/image/image_options.h"
#include "services/text.h"

using pressa::services::SetTextTranslator;

namespace {

TEST(ImageOptions, OnlyLevelZeroIsTranslated) {
    // The names are built with the instance, on its first use: this test comes first.
    SetTextTranslator([](const wchar_t*, const wchar_t* text) {
        // The translator renames only the level-0 name and returns every other text unchanged, so
        // levels 1 and 2 and the mode names keep their source text.
        return std::wstring(text) == L"普通压缩" ? std::wstring(L"Normal") : std::wstring(text);
    });
    auto& opt = CiImageOptions::GetInstance();
    EXPECT_EQ(opt.fastLevelNames.at(0), L"Normal");
    EXPECT_EQ(opt.fastLevelNames.at(1), L"极限压缩");
    EXPECT_EQ(opt.fastLevelNames.at(2), L"保证画质");
    EXPECT_EQ(opt.modeNames.size(), 4u);
    EXPECT_EQ(opt.modeNames.at(3), L"指定大小(报考专用)");
}

// The 83 rows split into 55 readable and writable, 26 read-only, 1 write-only and 1 with neither
// flag. That gives 81 readable (55+26) and 56 writable (55+1).
TEST(ImageOptions, TableCounts) {
    auto& opt = CiImageOptions::GetInstance();
    const auto& rows = opt.GetFormats();
    ASSERT_EQ(rows.size(), 83u);
    int rw = 0, r = 0, w = 0, none = 0;
    for (const auto& row : rows) {
        if (row.readable && row.writable) ++rw;
        else if (row.readable) ++r;
        else if (row.writable) ++w;
        else ++none;
        // extUpper must equal ext with each character passed through towupper.
        std::wstring upper = row.ext;
        for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
        EXPECT_EQ(row.extUpper, upper);
    }
    EXPECT_EQ(rw, 55);
    EXPECT_EQ(r, 26);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(none, 1);
    EXPECT_EQ(opt.GetReadableFormats().size(), 81u);
    EXPECT_EQ(opt.GetWritableFormats().size(), 56u);
    // Rows are sorted by ascending id with gaps, and none of the listed ids appears.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.id < b.id; }));
    for (int missing : {4, 12, 19, 27, 31, 38, 45, 49, 54})
        EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [&](auto& row) { return row.id == missing; }));
    // Asking again builds nothing new.
    EXPECT_EQ(&opt.GetFormats(), &rows);
    EXPECT_EQ(opt.GetFormats().size(), 83u);
}

// Ids not in the table (4 and -1) return the same row as asking for 92: id 92, empty extensions
// and both flags 0. The remaining cases cover read-write, write-only (brf) and read-only (svg)
// rows.
TEST(ImageOptions, FindFormat) {
    struct Case {
        int id;
        const wchar_t* ext;
        const wchar_t* upper;
        int readable;
        int writable;
        int gotId;
    };
    const Case cases[] = {
        {32, L"jpg", L"JPG", 1, 1, 32}, {6, L"bmp", L"BMP", 1, 1, 6},   {62, L"png", L"PNG", 1, 1, 62},
        {7, L"brf", L"BRF", 0, 1, 7},   {25, L"gif", L"GIF", 0, 0, 25}, {78, L"svg", L"SVG", 1, 0, 78},
        {4, L"", L"", 0, 0, 92},        {92, L"", L"", 0, 0, 92},       {-1, L"", L"", 0, 0, 92},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.id);
        ImageFormatRow row = CiImageOptions::GetInstance().FindFormat(tc.id);
        EXPECT_EQ(row.id, tc.gotId);
        EXPECT_EQ(row.ext, tc.ext);
        EXPECT_EQ(row.extUpper, tc.upper);
        EXPECT_EQ(row.readable, tc.readable);
        EXPECT_EQ(row.writable, tc.writable);
    }
}

// The readable map has one entry per readable row, keyed and valued by the lowercase extension.
// Lookups are case-sensitive, so "JPG" and "Png" miss, and the non-readable gif and brf are
// absent.
TEST(ImageOptions, ReadableMapAndWritableRows) {
    auto map = CiImageOptions::GetInstance().GetReadableMap();
    EXPECT_EQ(map.size(), 81u);
    for (const wchar_t* absent : {L"gif", L"brf", L"JPG", L"Png"}) EXPECT_EQ(map.count(absent), 0u) << absent;
    for (const wchar_t* present : {L"jpg", L"heic", L"svg", L"cr2", L"png64"}) EXPECT_EQ(map.at(present), present);
    // The first four writable rows are aai, art, bmp and brf, in that order. Neither gif nor svg
    // appears among them.
    auto writable = CiImageOptions::GetInstance().GetWritableFormats();
    ASSERT_GE(writable.size(), 4u);
    EXPECT_EQ(writable[0].ext, L"aai");
    EXPECT_EQ(writable[1].ext, L"art");
    EXPECT_EQ(writable[2].ext, L"bmp");
    EXPECT_EQ(writable[3].ext, L"brf");
    for (const auto& row : writable) {
        EXPECT_NE(row.ext, L"gif");
        EXPECT_NE(row.ext, L"svg");
    }
}

}  // namespace
