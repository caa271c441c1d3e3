// What the extension libraries write below the classes root, against a registry in memory.
#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <set>

#include "shellext/registration.h"

using pressa::shellext::ApplyRegistration;
using pressa::shellext::ExtensionLibrary;
using pressa::shellext::IdentityOf;
using pressa::shellext::IsPerUserCommandLine;
using pressa::shellext::kRegistryNotFound;
using pressa::shellext::kRegistryOk;
using pressa::shellext::RegistrationKeys;
using pressa::shellext::RegistryWriter;
using pressa::shellext::RemoveRegistration;

namespace pressa::test {
namespace {

// Lowers each character with towlower, so that key paths and value names compare without letter
// case, as in the registry.
std::wstring Fold(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// Keys compared without letter case, as the registry does; values per key.
class MemoryRegistry final : public RegistryWriter {
public:
    // Creates every ancestor key along with the path, so a parent such as CLSID stays after a
    // subtree below it is deleted. When the path equals failOn, the call returns 5 and creates
    // nothing.
    long CreateKey(const std::wstring& path) override {
        if (path == failOn) return 5;  // ERROR_ACCESS_DENIED
        for (size_t at = path.find(L'\\'); at != std::wstring::npos; at = path.find(L'\\', at + 1))
            keys[Fold(path.substr(0, at))];
        keys[Fold(path)];
        return kRegistryOk;
    }
    // Writing a value first creates its key, so the call fails with the same code as CreateKey
    // when that key is failOn. An empty name stands for the key's default value.
    long SetString(const std::wstring& path, const std::wstring& name, const std::wstring& data) override {
        if (const long rc = CreateKey(path); rc != kRegistryOk) return rc;
        keys[Fold(path)][Fold(name)] = data;
        return kRegistryOk;
    }
    // Removes the key and every key whose folded path starts with it plus a backslash, so a
    // sibling whose name merely begins the same way survives. A missing key returns
    // kRegistryNotFound.
    long DeleteTree(const std::wstring& path) override {
        const std::wstring folded = Fold(path);
        if (!keys.count(folded)) return kRegistryNotFound;
        for (auto it = keys.begin(); it != keys.end();)
            it = it->first == folded || it->first.rfind(folded + L"\\", 0) == 0 ? keys.erase(it) : std::next(it);
        return kRegistryOk;
    }
    bool Has(const std::wstring& path) const { return keys.count(Fold(path)) > 0; }
    // Returns the marker (no key) or (no value) in place of data, so a single comparison tells an
    // absent key from an absent value.
    std::wstring Value(const std::wstring& path, const std::wstring& name = L"") const {
        const auto key = keys.find(Fold(path));
        if (key == keys.end()) return L"(no key)";
        const auto value = key->second.find(Fold(name));
        return value == key->second.end() ? L"(no value)" : value->second;
    }

    // Maps a folded key path to that key's values, stored as folded value name to data; a key
    // without values still has an entry.
    std::map<std::wstring, std::map<std::wstring, std::wstring>> keys;
    // Path whose creation is refused with code 5.
    std::wstring failOn;
};

const std::wstring kModule = L"C:\\Program Files\\X\\Lib.dll";

// The expected identity and layout of one extension library: its handler key name, the letter case
// of its shellex folder, and whether it also registers an Explorer command verb.
struct LibraryCase {
    ExtensionLibrary library;
    const wchar_t* clsid;
    const wchar_t* description;
    const wchar_t* typeLib;
    const wchar_t* handler;
    const wchar_t* shellex;
    bool verb;
};
const LibraryCase kLibraries[] = {
    {ExtensionLibrary::kCmdExt, L"{7C588EDD-64DA-4E94-86D3-36EABA70C7FF}", L"PressaCmdExt ExplorerShell Ext Class",
     L"{5AC2C367-B180-4878-A08D-F8B75B913A05}", L"PressaCmdExt", L"shellex", true},
    {ExtensionLibrary::kMenuExt, L"{ACD0927C-DF8C-4AA5-8E74-7F8747CE7212}", L"Pressa ContextMenuExt Class",
     L"{595D8E31-C2B5-4259-961D-C8DCEF02D177}", L"PressaMenuExt", L"ShellEx", false},
};
// File system types under which each library's context menu handler is expected.
const wchar_t* const kTypes[] = {L"*", L"Directory", L"Folder", L"Drive"};

class RegistrationTest : public ::testing::TestWithParam<LibraryCase> {};

// Registration writes the class description, a Programmable key, the in-process module path with
// apartment threading, the type library and version 1.0, and a handler key under each type that
// names the class. Only a library with verb set adds an ExplorerCommandHandler under
// AllFilesystemObjects.
TEST_P(RegistrationTest, RegistrationWritesTheClassAndItsHandlers) {
    const LibraryCase& c = GetParam();
    MemoryRegistry registry;
    ASSERT_EQ(ApplyRegistration(RegistrationKeys(c.library), kModule, registry), kRegistryOk);
    const std::wstring cls = std::wstring(L"CLSID\\") + c.clsid;
    EXPECT_EQ(registry.Value(cls), c.description);
    EXPECT_TRUE(registry.Has(cls + L"\\Programmable"));
    EXPECT_EQ(registry.Value(cls + L"\\InprocServer32"), kModule);
    EXPECT_EQ(registry.Value(cls + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(registry.Value(cls + L"\\TypeLib"), c.typeLib);
    EXPECT_EQ(registry.Value(cls + L"\\Version"), L"1.0");
    for (const wchar_t* type : kTypes)
        EXPECT_EQ(registry.Value(std::wstring(type) + L"\\" + c.shellex + L"\\ContextMenuHandlers\\" + c.handler),
                  c.clsid)
            << type;
    const std::wstring verb = std::wstring(L"AllFilesystemObjects\\shell\\") + c.handler;
    // For the other library, (no key) shows that its verb key is never created.
    EXPECT_EQ(registry.Value(verb, L"ExplorerCommandHandler"), c.verb ? c.clsid : L"(no key)");
    EXPECT_EQ(IdentityOf(c.library).clsid, std::wstring(c.clsid));
}

// Removal deletes only this library's own keys. A foreign handler beside it, the unrelated open
// verb and the parent keys created on the way stay, and removing a second time still reports
// success.
TEST_P(RegistrationTest, RemovalLeavesSharedAndForeignKeys) {
    const LibraryCase& c = GetParam();
    MemoryRegistry registry;
    const std::wstring foreign = std::wstring(L"*\\") + c.shellex + L"\\ContextMenuHandlers\\SomeoneElse";
    registry.SetString(foreign, L"", L"{00000000-0000-0000-0000-000000000001}");
    registry.CreateKey(L"AllFilesystemObjects\\shell\\open");
    ASSERT_EQ(ApplyRegistration(RegistrationKeys(c.library), kModule, registry), kRegistryOk);
    ASSERT_EQ(RemoveRegistration(RegistrationKeys(c.library), registry), kRegistryOk);

    std::set<std::wstring> left;
    for (const auto& [key, values] : registry.keys) left.insert(key);
    // The expected paths are folded because MemoryRegistry stores keys folded; the class key
    // itself is gone, but CLSID remains as a parent.
    std::set<std::wstring> expected = {Fold(foreign), L"allfilesystemobjects", L"allfilesystemobjects\\shell",
                                       L"allfilesystemobjects\\shell\\open", L"clsid"};
    for (const wchar_t* type : kTypes) {
        expected.insert(Fold(type));
        expected.insert(Fold(std::wstring(type) + L"\\" + c.shellex));
        expected.insert(Fold(std::wstring(type) + L"\\" + c.shellex + L"\\ContextMenuHandlers"));
    }
    EXPECT_EQ(left, expected);
    EXPECT_EQ(RemoveRegistration(RegistrationKeys(c.library), registry), kRegistryOk) << "removing twice";
}

// After registering, neither the LocalServer32 subkey nor the stray Stale value written beforehand
// remains.
TEST_P(RegistrationTest, RegisteringAgainClearsWhatAnOlderVersionLeft) {
    const LibraryCase& c = GetParam();
    MemoryRegistry registry;
    const std::wstring cls = std::wstring(L"CLSID\\") + c.clsid;
    registry.SetString(cls + L"\\LocalServer32", L"", L"C:\\old.exe");
    registry.SetString(cls + L"\\InprocServer32", L"Stale", L"yes");
    ASSERT_EQ(ApplyRegistration(RegistrationKeys(c.library), kModule, registry), kRegistryOk);
    EXPECT_FALSE(registry.Has(cls + L"\\LocalServer32"));
    EXPECT_EQ(registry.Value(cls + L"\\InprocServer32", L"Stale"), L"(no value)");
}

// Refusing the Drive shellex key makes ApplyRegistration return that key's code, 5, and the
// handler key below it is not written.
TEST_P(RegistrationTest, AFailedKeyStopsRegistrationWithItsError) {
    const LibraryCase& c = GetParam();
    MemoryRegistry registry;
    registry.failOn = std::wstring(L"Drive\\") + c.shellex;
    EXPECT_EQ(ApplyRegistration(RegistrationKeys(c.library), kModule, registry), 5);
    EXPECT_FALSE(registry.Has(std::wstring(L"Drive\\") + c.shellex + L"\\ContextMenuHandlers\\" + c.handler));
}

// Names the two instances after their position in kLibraries, so the order of that array must stay
// as it is.
INSTANTIATE_TEST_SUITE_P(Libraries, RegistrationTest, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<LibraryCase>& testInfo) {
                             return testInfo.index == 0 ? std::string("CmdExt") : std::string("MenuExt");
                         });

// Only the exact word user, in any letter case, selects a per-user registration. A longer or
// shorter word, a leading blank, an empty string or a null pointer does not.
TEST(Registration, OnlyTheWordUserInAnyCaseMeansPerUser) {
    struct Case {
        const wchar_t* commandLine;
        bool perUser;
    };
    const Case cases[] = {
        {L"user", true}, {L"USER", true}, {L"UsEr", true},   {L"users", false},
        {L"use", false}, {L"", false},    {L" user", false}, {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPerUserCommandLine(c.commandLine), c.perUser) << (c.commandLine ? c.commandLine : L"(null)");
}

}  // namespace
}  // namespace pressa::test
