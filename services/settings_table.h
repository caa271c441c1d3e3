#pragma once
// A module's settings as one table: each row binds a key of the settings file to a member of
// a settings record, says how the file stores it and what a loaded number outside its range
// becomes. Reading, range checks and writing follow the rows in order, so a table also fixes
// the order in which a new file receives its keys.
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "services/ini.h"

namespace pressa::services {

// What a loaded number outside its row's range becomes.
enum class OutOfRange {
    Kept,            // the row has no range
    AsStored,        // kept as stored: the range is what the pages offer, and the users of the
                     // value treat one outside it themselves
    ToDefault,       // the row's default
    ToBound,         // the nearer bound
    ToDefaultOrMax,  // below min the row's default, above max the max
};

// How the file stores a row's value.
enum class SettingKind {
    Text,     // a text, read whole whatever its length
    Number,   // a 32-bit number, "%d"
    Percent,  // a fraction (1.0 is 100 %) stored as its whole percent, "%d"; its range is in percent
    Wide,     // a 64-bit number stored as its decimal text
    Decimal,  // a number with a fraction stored with six decimals, read in every locale alike
};

// One option: the member pointer of its kind is set, the others are null (Percent and Decimal
// both use `real`).
template <class Record>
struct SettingRow {
    const wchar_t* key;
    SettingKind kind;
    std::wstring Record::*text;
    int32_t Record::*number;
    double Record::*real;
    int64_t Record::*wide;
    OutOfRange outOfRange;
    int64_t def;
    int64_t min;
    int64_t max;
};

template <class Record>
constexpr SettingRow<Record> TextSetting(const wchar_t* key, std::wstring Record::*member) {
    return {key, SettingKind::Text, member, nullptr, nullptr, nullptr, OutOfRange::Kept, 0, 0, 0};
}

// A number taken as stored.
template <class Record>
constexpr SettingRow<Record> NumberSetting(const wchar_t* key, int32_t Record::*member) {
    return {key, SettingKind::Number, nullptr, member, nullptr, nullptr, OutOfRange::Kept, 0, 0, 0};
}

// A number taken as stored, whose pages offer min..max.
template <class Record>
constexpr SettingRow<Record> OfferedSetting(const wchar_t* key, int32_t Record::*member, int32_t min, int32_t max) {
    return {key, SettingKind::Number, nullptr, member, nullptr, nullptr, OutOfRange::AsStored, min, min, max};
}

// A number that goes back to `def` when it is below min or above max.
template <class Record>
constexpr SettingRow<Record> RangedSetting(const wchar_t* key, int32_t Record::*member, int32_t def, int32_t min,
                                           int32_t max) {
    return {key, SettingKind::Number, nullptr, member, nullptr, nullptr, OutOfRange::ToDefault, def, min, max};
}

// A number below min or above max is brought to that bound.
template <class Record>
constexpr SettingRow<Record> ClampedSetting(const wchar_t* key, int32_t Record::*member, int32_t min, int32_t max) {
    return {key, SettingKind::Number, nullptr, member, nullptr, nullptr, OutOfRange::ToBound, min, min, max};
}

// A fraction whose whole percent below min or above max is brought to that bound.
template <class Record>
constexpr SettingRow<Record> ClampedPercentSetting(const wchar_t* key, double Record::*member, int32_t min,
                                                   int32_t max) {
    return {key, SettingKind::Percent, nullptr, nullptr, member, nullptr, OutOfRange::ToBound, min, min, max};
}

// A 64-bit number: one below min goes back to `def`, one above max is brought down to max.
template <class Record>
constexpr SettingRow<Record> CappedWideSetting(const wchar_t* key, int64_t Record::*member, int64_t def, int64_t min,
                                               int64_t max) {
    return {key, SettingKind::Wide, nullptr, nullptr, nullptr, member, OutOfRange::ToDefaultOrMax, def, min, max};
}

// A number with a fraction taken as stored.
template <class Record>
constexpr SettingRow<Record> DecimalSetting(const wchar_t* key, double Record::*member) {
    return {key, SettingKind::Decimal, nullptr, nullptr, member, nullptr, OutOfRange::Kept, 0, 0, 0};
}

template <class Record>
using SettingRows = std::span<const SettingRow<std::type_identity_t<Record>>>;

// The range a ranged row allows; the first row bound to `member` answers. A member without a
// ranged row answers the whole range of its type. A Percent row answers whole percents.
struct SettingRange {
    int32_t min;
    int32_t max;
};
struct WideSettingRange {
    int64_t min;
    int64_t max;
};

template <class Record, class Member>
constexpr const SettingRow<Record>* RangedRowOf(SettingRows<Record> rows, Member Record::*member) {
    for (const auto& row : rows) {
        if (row.outOfRange == OutOfRange::Kept) continue;
        if constexpr (std::is_same_v<Member, int32_t>) {
            if (row.number == member) return &row;
        } else if constexpr (std::is_same_v<Member, double>) {
            if (row.real == member) return &row;
        } else if constexpr (std::is_same_v<Member, int64_t>) {
            if (row.wide == member) return &row;
        }
    }
    return nullptr;
}

template <class Record>
constexpr SettingRange RangeOf(SettingRows<Record> rows, int32_t Record::*member) {
    const SettingRow<Record>* row = RangedRowOf<Record>(rows, member);
    if (!row) return {INT32_MIN, INT32_MAX};
    return {static_cast<int32_t>(row->min), static_cast<int32_t>(row->max)};
}

template <class Record>
constexpr SettingRange RangeOf(SettingRows<Record> rows, double Record::*member) {
    const SettingRow<Record>* row = RangedRowOf<Record>(rows, member);
    if (!row) return {INT32_MIN, INT32_MAX};
    return {static_cast<int32_t>(row->min), static_cast<int32_t>(row->max)};
}

template <class Record>
constexpr WideSettingRange RangeOf(SettingRows<Record> rows, int64_t Record::*member) {
    const SettingRow<Record>* row = RangedRowOf<Record>(rows, member);
    if (!row) return {INT64_MIN, INT64_MAX};
    return {row->min, row->max};
}

// The stored forms of the kinds beyond text and 32-bit numbers.
int32_t WholePercent(double fraction);
// The leading decimal integer of a text (blanks, an optional sign, digits), 0 when none; a
// number beyond 64 bits stops at its last digit that fits.
int64_t LeadingInt64(const std::wstring& text);
// The leading decimal number of a text (blanks, an optional '+', digits with a point), 0 when
// none; the same in every locale.
double LeadingDecimal(const std::wstring& text);
// "%f": six decimals and a point, whatever the locale.
std::wstring SixDecimals(double value);
// `value` brought into min..max by `rule`.
int64_t BringIntoRange(int64_t value, OutOfRange rule, int64_t def, int64_t min, int64_t max);

// Reads every row from the file's current section into `record`, each defaulting to the
// member's current value (a missing or empty value keeps it). Ranges are not applied.
template <class Record>
void ReadSettingRows(const CFileIni& file, Record& record, SettingRows<Record> rows) {
    for (const auto& row : rows) {
        switch (row.kind) {
            case SettingKind::Text:
                record.*row.text = file.GetString(row.key, record.*row.text);
                break;
            case SettingKind::Number:
                record.*row.number = file.GetInt(row.key, record.*row.number);
                break;
            case SettingKind::Percent:
                record.*row.real = file.GetInt(row.key, WholePercent(record.*row.real)) / 100.0;
                break;
            case SettingKind::Wide:
                if (const std::wstring text = file.GetString(row.key, L""); !text.empty())
                    record.*row.wide = LeadingInt64(text);
                break;
            case SettingKind::Decimal:
                if (const std::wstring text = file.GetString(row.key, L""); !text.empty())
                    record.*row.real = LeadingDecimal(text);
                break;
        }
    }
}

// A settings object that holds its own members.
template <class Settings>
void ReadSettingRows(Settings& settings, SettingRows<Settings> rows) {
    ReadSettingRows(static_cast<const CFileIni&>(settings), settings, rows);
}

// Brings every ranged number into its range by its row's rule.
template <class Record>
void ApplySettingRanges(Record& record, SettingRows<Record> rows) {
    for (const auto& row : rows) {
        if (row.outOfRange == OutOfRange::Kept || row.outOfRange == OutOfRange::AsStored) continue;
        auto bring = [&row](int64_t value) { return BringIntoRange(value, row.outOfRange, row.def, row.min, row.max); };
        switch (row.kind) {
            case SettingKind::Number:
                record.*row.number = static_cast<int32_t>(bring(record.*row.number));
                break;
            case SettingKind::Percent: {
                const int32_t percent = WholePercent(record.*row.real);
                // A fraction inside the range stays as it is, not rounded to its percent.
                if (const int64_t brought = bring(percent); brought != percent) record.*row.real = brought / 100.0;
                break;
            }
            case SettingKind::Wide:
                record.*row.wide = bring(record.*row.wide);
                break;
            case SettingKind::Text:
            case SettingKind::Decimal:
                break;
        }
    }
}

// Writes every row of `record` to the file's current section; failures are not reported.
template <class Record>
void WriteSettingRows(CFileIni& file, const Record& record, SettingRows<Record> rows) {
    for (const auto& row : rows) {
        switch (row.kind) {
            case SettingKind::Text:
                file.WriteString(row.key, (record.*row.text).c_str());
                break;
            case SettingKind::Number:
                file.WriteInt(row.key, record.*row.number);
                break;
            case SettingKind::Percent:
                file.WriteInt(row.key, WholePercent(record.*row.real));
                break;
            case SettingKind::Wide:
                file.WriteString(row.key, std::to_wstring(record.*row.wide).c_str());
                break;
            case SettingKind::Decimal:
                file.WriteString(row.key, SixDecimals(record.*row.real).c_str());
                break;
        }
    }
}

template <class Settings>
void WriteSettingRows(Settings& settings, SettingRows<Settings> rows) {
    WriteSettingRows(static_cast<CFileIni&>(settings), settings, rows);
}

// When a settings object first reads its file.
enum class SettingsFirstRead {
    WhenBuilt,  // its constructor reads it
    ByLoad,     // nothing is read until its owner calls Load
};

// What binding a module's settings does when the data folder cannot be named.
enum class WithoutDataFolder {
    Throw,        // the DataFolderError reaches the caller
    StayUnbound,  // no file: reads give the defaults and writes go nowhere
};

// The data folder + module + "/", or empty when the data folder cannot be named.
std::wstring ModuleSettingsFolder(const std::wstring& module);
// Makes the module folder (one level, under the data folder) and binds the settings to its
// "config.ini", which is created empty when missing.
void BindModuleSettingsFile(CFileIni& settings, const std::wstring& module, WithoutDataFolder rule);

}  // namespace pressa::services
