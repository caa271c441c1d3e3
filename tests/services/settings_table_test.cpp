// The settings table: how each kind of row reads, keeps to its range and writes, through a real
// settings file in the test's data folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "services/ini.h"
#include "services/settings_table.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace pressa::services;

// One member of every kind, each with a row of its own rule.
struct Record {
    // Each default is what a member keeps when its key is missing; some rows also fall back to it
    // for refused values.
    std::wstring folder = L"/home/";
    int32_t plain = 7;
    int32_t offered = 3;
    int32_t ranged = 50;
    int32_t clamped = 10;
    double scale = 1.0;
    // Matches the fallback given to the target row, so "wide zero", "negative" and "garbage"
    // compare equal to the defaults.
    int64_t target = 204800;
    // Kept only when the key is missing; stored text that is not a number reads as 0.0.
    double quality = 256.0;
};

// 4095 × 1048576 = 4293918720, just below 2^32, so the cap lies beyond int32 and needs the wide
// row.
constexpr int64_t kMaxTarget = 4095LL * 1024 * 1024;

// From the cases below: offered rows keep values outside 0..8, ranged rows reset out-of-range
// values to their default of 50, clamped rows clamp, and percent rows store an integer percent but
// hold a fraction. A stored 29 becomes 0.29, 0 becomes 0.01 and 250 becomes 1.0. Wide rows cap at
// kMaxTarget, and zero, negative or garbage values take the 204800 fallback.
constexpr SettingRow<Record> kRows[] = {
    TextSetting(L"folder", &Record::folder),
    NumberSetting(L"plain", &Record::plain),
    OfferedSetting(L"offered", &Record::offered, 0, 8),
    RangedSetting(L"ranged", &Record::ranged, 50, 1, 100),
    ClampedSetting(L"clamped", &Record::clamped, 1, 49999),
    ClampedPercentSetting(L"scale", &Record::scale, 1, 100),
    CappedWideSetting(L"target", &Record::target, 204800, 1, kMaxTarget),
    DecimalSetting(L"quality", &Record::quality),
};

class SettingsTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes what an earlier run left, so each test starts with no stored keys.
        fs::remove(File());
        file_.SetFile(File().wstring());
        file_.section = L"SECTION";
    }
    static fs::path File() { return pressa::test::data_dir() / "settings_table_test.ini"; }

    // A record read from the file holding `value` under `key` (nothing stored for null).
    Record Loaded(const wchar_t* key, const wchar_t* value) {
        // The file is removed and set again for each case, so the one key written below is all
        // that is stored.
        fs::remove(File());
        file_.SetFile(File().wstring());
        if (value) {
            EXPECT_TRUE(file_.WriteString(key, value));
        }
        Record r;
        // Reading and range checking are separate steps; the second test calls only the first.
        ReadSettingRows(file_, r, kRows);
        ApplySettingRanges(r, kRows);
        return r;
    }

    CFileIni file_;
};

TEST_F(SettingsTableTest, EachKindReadsAndKeepsToItsRange) {
    const Record defaults;
    struct Case {
        const char* name;
        const wchar_t* key;
        const wchar_t* stored;  // null: the key is missing
        Record expected;
    };
    // Builds the expected record as the defaults with one member changed.
    auto with = [&](auto Record::*member, auto value) {
        Record r = defaults;
        r.*member = value;
        return r;
    };
    const Case cases[] = {
        {"text", L"folder", L"/tmp/out/", with(&Record::folder, std::wstring(L"/tmp/out/"))},
        {"text missing", L"folder", nullptr, defaults},
        {"text empty", L"folder", L"", defaults},

        {"plain any number", L"plain", L"-70000", with(&Record::plain, -70000)},
        {"plain garbage", L"plain", L"abc", with(&Record::plain, 0)},
        {"plain leading digits", L"plain", L"12abc", with(&Record::plain, 12)},
        {"plain missing", L"plain", nullptr, defaults},

        {"offered inside", L"offered", L"5", with(&Record::offered, 5)},
        {"offered low edge", L"offered", L"0", with(&Record::offered, 0)},
        {"offered high edge", L"offered", L"8", with(&Record::offered, 8)},
        {"offered above stays", L"offered", L"12", with(&Record::offered, 12)},
        {"offered below stays", L"offered", L"-1", with(&Record::offered, -1)},
        {"offered garbage", L"offered", L"x", with(&Record::offered, 0)},
        {"offered missing", L"offered", nullptr, defaults},

        {"ranged low edge", L"ranged", L"1", with(&Record::ranged, 1)},
        {"ranged high edge", L"ranged", L"100", with(&Record::ranged, 100)},
        {"ranged below", L"ranged", L"0", with(&Record::ranged, 50)},
        {"ranged above", L"ranged", L"101", with(&Record::ranged, 50)},
        {"ranged garbage", L"ranged", L"abc", with(&Record::ranged, 50)},
        {"ranged missing", L"ranged", nullptr, defaults},

        {"clamped inside", L"clamped", L"800", with(&Record::clamped, 800)},
        {"clamped below", L"clamped", L"0", with(&Record::clamped, 1)},
        {"clamped above", L"clamped", L"70000", with(&Record::clamped, 49999)},
        {"clamped high edge", L"clamped", L"49999", with(&Record::clamped, 49999)},
        {"clamped garbage", L"clamped", L"abc", with(&Record::clamped, 1)},
        {"clamped missing", L"clamped", nullptr, defaults},

        {"percent inside", L"scale", L"29", with(&Record::scale, 0.29)},
        {"percent low edge", L"scale", L"1", with(&Record::scale, 0.01)},
        {"percent below", L"scale", L"0", with(&Record::scale, 0.01)},
        {"percent above", L"scale", L"250", with(&Record::scale, 1.0)},
        {"percent garbage", L"scale", L"abc", with(&Record::scale, 0.01)},
        {"percent missing", L"scale", nullptr, defaults},

        {"wide inside", L"target", L"102400", with(&Record::target, int64_t{102400})},
        {"wide beyond 32 bits", L"target", L"3221225472", with(&Record::target, int64_t{3221225472})},
        {"wide high edge", L"target", L"4293918720", with(&Record::target, kMaxTarget)},
        {"wide above", L"target", L"4294967396", with(&Record::target, kMaxTarget)},
        {"wide beyond 64 bits", L"target", L"99999999999999999999999", with(&Record::target, kMaxTarget)},
        {"wide low edge", L"target", L"1", with(&Record::target, int64_t{1})},
        {"wide zero", L"target", L"0", defaults},
        {"wide negative", L"target", L"-5", defaults},
        {"wide garbage", L"target", L"abc", defaults},
        {"wide missing", L"target", nullptr, defaults},

        {"decimal", L"quality", L"128.5", with(&Record::quality, 128.5)},
        {"decimal with blanks and plus", L"quality", L" +64.25kb", with(&Record::quality, 64.25)},
        {"decimal garbage", L"quality", L"abc", with(&Record::quality, 0.0)},
        {"decimal missing", L"quality", nullptr, defaults},
    };
    // Every member is compared in every case, so a row that read or changed another member's key
    // would show up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Record r = Loaded(c.key, c.stored);
        EXPECT_EQ(r.folder, c.expected.folder);
        EXPECT_EQ(r.plain, c.expected.plain);
        EXPECT_EQ(r.offered, c.expected.offered);
        EXPECT_EQ(r.ranged, c.expected.ranged);
        EXPECT_EQ(r.clamped, c.expected.clamped);
        // Percent values are a division by 100, so they are compared as doubles within rounding.
        EXPECT_DOUBLE_EQ(r.scale, c.expected.scale);
        EXPECT_EQ(r.target, c.expected.target);
        EXPECT_DOUBLE_EQ(r.quality, c.expected.quality);
    }
}

TEST_F(SettingsTableTest, WritesEachKindInItsStoredForm) {
    Record r;
    r.folder = L"/tmp/输出/";
    r.plain = -3;
    // 0.29f widens to about 0.28999999, and 100 × that is 28.999999. The expected text "29"
    // therefore shows the percent is rounded, not truncated.
    r.scale = 0.29f;  // single precision, as a page computes it
    // This is above kMaxTarget, yet it is written unchanged.
    r.target = 5'000'000'000LL;
    r.quality = 128.5;
    WriteSettingRows(file_, r, kRows);
    const struct {
        const wchar_t* key;
        const wchar_t* text;
    } expected[] = {
        {L"folder", L"/tmp/输出/"}, {L"plain", L"-3"}, {L"offered", L"3"},         {L"ranged", L"50"},
        {L"clamped", L"10"},        {L"scale", L"29"}, {L"target", L"5000000000"}, {L"quality", L"128.500000"},
    };
    // The "<missing>" fallback makes an unwritten key fail the check. Unchanged defaults such as
    // offered, ranged and clamped are written too, and a decimal is written with six places.
    for (const auto& e : expected) EXPECT_EQ(file_.GetString(e.key, L"<missing>"), e.text);

    // What was written reads back the same (the target is above the range: brought down).
    Record again;
    // Only ReadSettingRows runs here, with no ApplySettingRanges, and the target is expected back
    // at 5'000'000'000.
    ReadSettingRows(file_, again, kRows);
    EXPECT_EQ(again.folder, r.folder);
    EXPECT_EQ(again.plain, -3);
    // The text "29" reads back as 0.29, so the single-precision error from the write is gone.
    EXPECT_DOUBLE_EQ(again.scale, 0.29);
    EXPECT_EQ(again.target, 5'000'000'000LL);
    EXPECT_DOUBLE_EQ(again.quality, 128.5);
}

TEST_F(SettingsTableTest, RangeOfAnswersTheRowsRange) {
    constexpr SettingRows<Record> rows = kRows;
    // RangeOf finds a row by its member pointer at compile time. For the scale row it answers the
    // stored percent bounds, not the fraction.
    static_assert(RangeOf(rows, &Record::offered).min == 0 && RangeOf(rows, &Record::offered).max == 8);
    static_assert(RangeOf(rows, &Record::ranged).min == 1 && RangeOf(rows, &Record::ranged).max == 100);
    static_assert(RangeOf(rows, &Record::clamped).max == 49999);
    static_assert(RangeOf(rows, &Record::scale).min == 1 && RangeOf(rows, &Record::scale).max == 100);
    static_assert(RangeOf(rows, &Record::target).min == 1 && RangeOf(rows, &Record::target).max == kMaxTarget);
    // Rows without a range answer the whole range of their type.
    static_assert(RangeOf(rows, &Record::plain).min == INT32_MIN && RangeOf(rows, &Record::plain).max == INT32_MAX);
    // A double row without a range still answers int32 bounds.
    static_assert(RangeOf(rows, &Record::quality).max == INT32_MAX);
    // Every check above is a static_assert, so this gives the test a run-time result.
    SUCCEED();
}

}  // namespace
