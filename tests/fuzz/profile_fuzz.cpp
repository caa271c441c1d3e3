// The settings-file layer on hostile files: reading any file never fails, and writing a value
// back changes no value that could be read before. The names to read are taken from the file
// itself (section headers and keys), so the fuzzer needs no structure of its own.
#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/codepage.h"
#include "platform/os/profile.h"
#include "services/ini.h"
#include "services/text.h"
#include "tests/fuzz/fuzz_support.h"

using pressa::services::LeadingInt;
using pressa::services::Utf16leToWString;

namespace {

using pressa::fuzz::Fail;

const std::wstring kMissing = L"<missing>\x01";

std::wstring DecodeForNames(const std::string& bytes) {
    std::wstring text;
    auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) return Utf16leToWString(std::string_view(bytes).substr(2));
    if (bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        std::string swapped = bytes.substr(2);
        for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
        return Utf16leToWString(swapped);
    }
    pressa::os::Utf8ToUtf32(bytes, text, false);
    return text;
}

std::wstring Trimmed(std::wstring s) {
    while (!s.empty() && (s.front() == L' ' || s.front() == L'\t')) s.erase(s.begin());
    while (!s.empty() && (s.back() == L' ' || s.back() == L'\t')) s.pop_back();
    return s;
}

std::wstring Folded(const std::wstring& s) {
    std::wstring f = Trimmed(s);
    for (auto& c : f) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return f;
}

struct Name {
    std::wstring section, key;
    bool Same(const Name& o) const { return Folded(section) == Folded(o.section) && Folded(key) == Folded(o.key); }
};

// Section names and keys as a careless reader would see them; at most a few of each.
std::vector<Name> NamesIn(const std::wstring& text) {
    std::vector<std::wstring> sections{L"Setting"}, keys{L"Version"};
    size_t start = 0;
    while (start < text.size() && sections.size() < 6 && keys.size() < 8) {
        size_t nl = text.find(L'\n', start);
        std::wstring line = Trimmed(text.substr(start, nl == std::wstring::npos ? std::wstring::npos : nl - start));
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (!line.empty() && line.front() == L'[') {
            sections.push_back(
                line.substr(1, line.find(L']') == std::wstring::npos ? std::wstring::npos : line.find(L']') - 1));
        } else if (size_t eq = line.find(L'='); eq != std::wstring::npos) {
            keys.push_back(line.substr(0, eq));
        }
        if (nl == std::wstring::npos) break;
        start = nl + 1;
    }
    std::vector<Name> names;
    for (const auto& s : sections)
        for (const auto& k : keys) names.push_back({s, k});
    return names;
}

std::wstring Read(const Name& n, const std::string& path) {
    std::wstring value;
    size_t length = pressa::os::GetPrivateProfileString(n.section, n.key, kMissing, value, path);
    if (length != value.size()) Fail("the answered length is not the value's", WStringToUtf8(n.key));
    return value;
}

std::vector<std::wstring> ReadAll(const std::vector<Name>& names, const std::string& path) {
    std::vector<std::wstring> values;
    for (const auto& n : names) values.push_back(Read(n, path));
    return values;
}

// After a write of `changed` (null: nothing changed), every other name reads as before.
void ExpectOthersKept(const std::vector<Name>& names, const std::vector<std::wstring>& before, const std::string& path,
                      const Name* changed) {
    auto after = ReadAll(names, path);
    for (size_t i = 0; i < names.size(); ++i) {
        if (changed && names[i].Same(*changed)) continue;
        if (after[i] != before[i])
            Fail("a write changed another entry", WStringToUtf8(L"[" + names[i].section + L"] " + names[i].key +
                                                                L": '" + before[i] + L"' -> '" + after[i] + L"'"));
    }
}

bool Writable(const std::wstring& s) {
    return std::none_of(s.begin(), s.end(), [](wchar_t c) { return (c >= 0 && c < 0x20 && c != L'\t') || c == 0x7F; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return -1;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = pressa::fuzz::WriteScratchFile("settings.ini", data, size);
    auto names = NamesIn(DecodeForNames(bytes));
    auto before = ReadAll(names, path);

    // The settings object reads what the profile functions read.
    CFileIni ini;
    if (ini.SetFile(Utf8ToWString(path)) != 1) Fail("an existing file was not taken as existing");
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].key.find(L'\0') != std::wstring::npos) continue;  // a C string ends there
        ini.section = names[i].section;
        std::wstring value = ini.GetString(names[i].key.c_str(), kMissing);
        std::wstring expected = before[i].empty() ? kMissing : before[i];
        if (value != expected) Fail("CFileIni reads another value than the profile functions");
        int n = ini.GetInt(names[i].key.c_str(), -7);
        if (!before[i].empty() && before[i] != kMissing && n != LeadingInt(before[i]))
            Fail("GetInt differs from LeadingInt");
    }

    // Writing back what was read leaves every value as it was; so does a refused write.
    for (size_t i = 0; i < names.size() && i < 12; ++i) {
        // A value holding a zero cannot be handed back as a C string.
        if (before[i] == kMissing || before[i].find(L'\0') != std::wstring::npos) continue;
        bool written = pressa::os::WritePrivateProfileString(names[i].section, names[i].key, before[i].c_str(), path);
        if (written && Read(names[i], path) != before[i])
            Fail("a value written back reads differently",
                 WStringToUtf8(names[i].key + L": '" + before[i] + L"' -> '" + Read(names[i], path) + L"'"));
        ExpectOthersKept(names, before, path, nullptr);
    }

    // A new value (taken from the file, so quotes, blanks and odd characters come along) reads
    // back as written and touches nothing else; removing it leaves the others too.
    const Name& target = names[size % names.size()];
    std::wstring text = DecodeForNames(bytes);
    std::wstring value = text.substr(0, std::min<size_t>(text.size(), 40));
    value = value.substr(0, value.find(L'\0'));  // handed over as a C string
    if (pressa::os::WritePrivateProfileString(target.section, target.key, value.c_str(), path)) {
        if (!Writable(value)) Fail("a value with control characters was stored");
        std::wstring got = Read(target, path);
        if (got != value) Fail("a new value reads differently", WStringToUtf8(L"'" + value + L"' -> '" + got + L"'"));
        ExpectOthersKept(names, before, path, &target);
        if (!pressa::os::WritePrivateProfileString(target.section, target.key, nullptr, path))
            Fail("a stored key could not be removed");
        if (Read(target, path) != kMissing) Fail("a removed key still reads");
        ExpectOthersKept(names, before, path, &target);
    } else if (Writable(value) && !Trimmed(target.key).empty() && Writable(target.key) && Writable(target.section) &&
               target.section.find(L']') == std::wstring::npos && target.key.find(L'=') == std::wstring::npos &&
               Trimmed(target.key).front() != L'[') {
        Fail("a valid write was refused", WStringToUtf8(target.key));
    }
    return 0;
}
