/*
 * Helpers behind the settings tables: stored numbers are parsed and formatted the same way in
 * every locale, a loaded number is brought into range by its row's rule, and a module's settings
 * are bound to config.ini under the data folder.
 */
#include "services/settings_table.h"

#include <charconv>
#include <cmath>
#include <cwctype>

#include "services/global_setting.h"
#include "services/paths.h"

namespace pressa::services {

int32_t WholePercent(double fraction) { return static_cast<int32_t>(std::lround(fraction * 100.0)); }

int64_t LeadingInt64(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        // Stops before the value could pass INT64_MAX: "9223372036854775807" yields
        // 922337203685477580, because 922337203685477580 exceeds (INT64_MAX - 9) / 10 and its last
        // digit is never added.
        if (value > (INT64_MAX - 9) / 10) break;
        value = value * 10 + (text[i] - L'0');
    }
    return negative ? -value : value;
}

double LeadingDecimal(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    // std::from_chars takes a leading '-' but not '+', so '+' is skipped here; from_chars ignores
    // the locale.
    if (i < text.size() && text[i] == L'+') ++i;
    std::string narrow;
    // Only ASCII characters are copied. from_chars stops at the first character that cannot
    // continue the number and leaves value at 0 when nothing parses.
    for (; i < text.size() && text[i] < 0x80; ++i) narrow.push_back(static_cast<char>(text[i]));
    double value = 0.0;
    std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    return value;
}

std::wstring SixDecimals(double value) {
    char buf[128];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    // Fixed notation of a very large value, such as 1e200, does not fit 128 characters; such a
    // value is written as zero.
    if (res.ec != std::errc()) return L"0.000000";
    return std::wstring(buf, res.ptr);
}

int64_t BringIntoRange(int64_t value, OutOfRange rule, int64_t def, int64_t min, int64_t max) {
    if (value >= min && value <= max) return value;
    switch (rule) {
        case OutOfRange::ToDefault:
            return def;
        case OutOfRange::ToBound:
            return value < min ? min : max;
        case OutOfRange::ToDefaultOrMax:
            return value < min ? def : max;
        case OutOfRange::Kept:
        // These rules leave an out-of-range value unchanged.
        case OutOfRange::AsStored:
            break;
    }
    return value;
}

std::wstring ModuleSettingsFolder(const std::wstring& module) {
    try {
        return GetDataFolder() + module + L"/";
    } catch (const DataFolderError&) {
        return {};
    }
}

void BindModuleSettingsFile(CFileIni& settings, const std::wstring& module, WithoutDataFolder rule) {
    // Under Throw, GetDataFolder is called directly so that its DataFolderError reaches the
    // caller; otherwise an empty folder leaves the settings unbound.
    const std::wstring folder =
        rule == WithoutDataFolder::Throw ? GetDataFolder() + module + L"/" : ModuleSettingsFolder(module);
    if (folder.empty()) return;
    EnsureFolder(folder);
    settings.SetFile(folder + L"config.ini");
}

}  // namespace pressa::services
