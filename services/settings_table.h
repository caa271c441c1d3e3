#pragma once
// A module's settings as one table: each row binds a key of the settings file to a member of
// the settings object and says what a loaded number outside its range becomes. Reading,
// range checks and writing follow the rows in order, so a table also fixes the order in which
// a new file receives its keys.
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "services/ini.h"

namespace pressa::services {

// What a loaded number outside its row's range becomes.
enum class OutOfRange {
    Kept,       // the row has no range
    ToDefault,  // the row's default
    ToBound,    // the nearer bound
};

// One option. Exactly one of `text` and `number` is set.
template <class Settings>
struct SettingRow {
    const wchar_t* key;
    std::wstring Settings::*text;
    int32_t Settings::*number;
    OutOfRange outOfRange;
    int32_t def;
    int32_t min;
    int32_t max;
};

// A text, read whole whatever its length.
template <class Settings>
constexpr SettingRow<Settings> TextSetting(const wchar_t* key, std::wstring Settings::*member) {
    return {key, member, nullptr, OutOfRange::Kept, 0, 0, 0};
}

// A number taken as stored.
template <class Settings>
constexpr SettingRow<Settings> NumberSetting(const wchar_t* key, int32_t Settings::*member) {
    return {key, nullptr, member, OutOfRange::Kept, 0, 0, 0};
}

// A number that goes back to `def` when it is below min or above max.
template <class Settings>
constexpr SettingRow<Settings> RangedSetting(const wchar_t* key, int32_t Settings::*member, int32_t def, int32_t min,
                                             int32_t max) {
    return {key, nullptr, member, OutOfRange::ToDefault, def, min, max};
}

// A number below min or above max is brought to that bound.
template <class Settings>
constexpr SettingRow<Settings> ClampedSetting(const wchar_t* key, int32_t Settings::*member, int32_t min, int32_t max) {
    return {key, nullptr, member, OutOfRange::ToBound, min, min, max};
}

template <class Settings>
using SettingRows = std::span<const SettingRow<std::type_identity_t<Settings>>>;

// The range a ranged row allows; the first row bound to `member` answers. A member without a
// ranged row answers the whole int32_t range.
struct SettingRange {
    int32_t min;
    int32_t max;
};
template <class Settings>
constexpr SettingRange RangeOf(SettingRows<Settings> rows, int32_t Settings::*member) {
    for (const auto& row : rows)
        if (row.number == member && row.outOfRange != OutOfRange::Kept) return {row.min, row.max};
    return {INT32_MIN, INT32_MAX};
}

// Reads every row from the current section, each defaulting to the member's current value (a
// missing or empty value keeps it). Ranges are not applied.
template <class Settings>
void ReadSettingRows(Settings& settings, SettingRows<Settings> rows) {
    const CFileIni& file = settings;
    for (const auto& row : rows) {
        if (row.text) settings.*row.text = file.GetString(row.key, settings.*row.text);
        else settings.*row.number = file.GetInt(row.key, settings.*row.number);
    }
}

// Brings every ranged number into its range by its row's rule.
template <class Settings>
void ApplySettingRanges(Settings& settings, SettingRows<Settings> rows) {
    for (const auto& row : rows) {
        if (!row.number || row.outOfRange == OutOfRange::Kept) continue;
        int32_t& value = settings.*row.number;
        if (value >= row.min && value <= row.max) continue;
        if (row.outOfRange == OutOfRange::ToDefault) value = row.def;
        else value = value < row.min ? row.min : row.max;
    }
}

// Writes every row to the current section; failures are not reported.
template <class Settings>
void WriteSettingRows(Settings& settings, SettingRows<Settings> rows) {
    CFileIni& file = settings;
    for (const auto& row : rows) {
        if (row.text) file.WriteString(row.key, (settings.*row.text).c_str());
        else file.WriteInt(row.key, settings.*row.number);
    }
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
