/*
 * Describes the registry keys of the two extension libraries as ordered lists and applies or
 * removes them through a RegistryWriter. Each list puts a parent key before its children, so
 * writing in order creates parents first and removing in reverse deletes the deepest keys first.
 * Key rules decide what is cleared before writing and what is deleted on removal; %MODULE% in
 * value data becomes the library's path when written.
 */
#include "shellext/registration.h"

#include <cwctype>

namespace pressa::shellext {

namespace {

const LibraryIdentity kCmdExt = {
    L"PressaCmdExt",
    L"{7C588EDD-64DA-4E94-86D3-36EABA70C7FF}",
    L"PressaCmdExt ExplorerShell Ext Class",
    L"{360F7498-3445-4F49-89E7-733364544B25}",
    L"{5AC2C367-B180-4878-A08D-F8B75B913A05}",
    L"LsExtShell",
};

const LibraryIdentity kMenuExt = {
    L"PressaMenuExt",
    L"{ACD0927C-DF8C-4AA5-8E74-7F8747CE7212}",
    L"Pressa ContextMenuExt Class",
    L"{696F4964-D440-4DB2-B118-A4F964481297}",
    L"{595D8E31-C2B5-4259-961D-C8DCEF02D177}",
    L"LsExt",
};

const std::wstring kModuleToken = L"%MODULE%";

// The class key and its subkeys, common to both libraries.
void AddClassKeys(std::vector<RegKey>& keys, const LibraryIdentity& id) {
    const std::wstring cls = std::wstring(L"CLSID\\") + id.clsid;
    // CLSID is shared with every other class, so it is only ensured, never deleted. The class key
    // itself is cleared before writing, so no subkeys from an earlier registration remain.
    keys.push_back({L"CLSID", KeyRule::kNoRemove, {}});
    keys.push_back({cls, KeyRule::kForceRemove, {{L"", id.classDescription}}});
    keys.push_back({cls + L"\\Programmable", KeyRule::kForceRemove, {}});
    keys.push_back(
        {cls + L"\\InprocServer32", KeyRule::kRemove, {{L"", kModuleToken}, {L"ThreadingModel", L"Apartment"}}});
    keys.push_back({cls + L"\\TypeLib", KeyRule::kRemove, {{L"", id.typeLibId}}});
    keys.push_back({cls + L"\\Version", KeyRule::kRemove, {{L"", L"1.0"}}});
}

// <type>\<shellex>\ContextMenuHandlers\<handler> = CLSID for files, folders and drives.
void AddHandlerKeys(std::vector<RegKey>& keys, const LibraryIdentity& id, const wchar_t* shellex) {
    // Each type adds four keys: three shared parents, then the handler key. Both libraries
    // register under all four types.
    for (const wchar_t* type : {L"*", L"Directory", L"Folder", L"Drive"}) {
        const std::wstring base = std::wstring(type) + L"\\" + shellex;
        keys.push_back({type, KeyRule::kNoRemove, {}});
        keys.push_back({base, KeyRule::kNoRemove, {}});
        keys.push_back({base + L"\\ContextMenuHandlers", KeyRule::kNoRemove, {}});
        keys.push_back({base + L"\\ContextMenuHandlers\\" + id.handlerName, KeyRule::kForceRemove, {{L"", id.clsid}}});
    }
}

std::vector<RegKey> BuildCmdExtKeys() {
    std::vector<RegKey> keys;
    AddClassKeys(keys, kCmdExt);
    // Besides the context-menu handlers, this library registers a shell verb that names it as the
    // ExplorerCommandHandler for all file system objects.
    keys.push_back({L"AllFilesystemObjects", KeyRule::kNoRemove, {}});
    keys.push_back({L"AllFilesystemObjects\\shell", KeyRule::kNoRemove, {}});
    keys.push_back({std::wstring(L"AllFilesystemObjects\\shell\\") + kCmdExt.handlerName,
                    KeyRule::kRemove,
                    {{L"ExplorerCommandHandler", kCmdExt.clsid}}});
    AddHandlerKeys(keys, kCmdExt, L"shellex");
    return keys;
}

std::vector<RegKey> BuildMenuExtKeys() {
    std::vector<RegKey> keys;
    AddClassKeys(keys, kMenuExt);
    // ShellEx differs from the other library's shellex only in letter case, which registry key
    // names ignore, so both reach the same keys.
    AddHandlerKeys(keys, kMenuExt, L"ShellEx");
    return keys;
}

std::wstring Substitute(const std::wstring& data, const std::wstring& modulePath) {
    std::wstring out = data;
    // The next search starts after the inserted path, so a path that itself contains %MODULE% is
    // not expanded again.
    for (size_t at = out.find(kModuleToken); at != std::wstring::npos;
         at = out.find(kModuleToken, at + modulePath.size()))
        out.replace(at, kModuleToken.size(), modulePath);
    return out;
}

}  // namespace

const LibraryIdentity& IdentityOf(ExtensionLibrary library) {
    return library == ExtensionLibrary::kCmdExt ? kCmdExt : kMenuExt;
}

const std::vector<RegKey>& RegistrationKeys(ExtensionLibrary library) {
    // Both lists are built on the first call; function-local statics are initialized once, even
    // with concurrent callers.
    static const std::vector<RegKey> cmd = BuildCmdExtKeys();
    static const std::vector<RegKey> menu = BuildMenuExtKeys();
    return library == ExtensionLibrary::kCmdExt ? cmd : menu;
}

long ApplyRegistration(const std::vector<RegKey>& keys, const std::wstring& modulePath, RegistryWriter& registry) {
    for (const RegKey& key : keys) {
        if (key.rule == KeyRule::kForceRemove) {
            // A key that does not exist yet is not an error. Any other failure stops the run and
            // leaves the keys written so far in place.
            const long rc = registry.DeleteTree(key.path);
            if (rc != kRegistryOk && rc != kRegistryNotFound) return rc;
        }
        if (const long rc = registry.CreateKey(key.path); rc != kRegistryOk) return rc;
        for (const RegValue& value : key.values)
            if (const long rc = registry.SetString(key.path, value.name, Substitute(value.data, modulePath));
                rc != kRegistryOk)
                return rc;
    }
    return kRegistryOk;
}

long RemoveRegistration(const std::vector<RegKey>& keys, RegistryWriter& registry) {
    long first = kRegistryOk;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        // Shared parents are skipped. After a failure the remaining keys are still tried, but only
        // the first error is reported.
        if (it->rule == KeyRule::kNoRemove) continue;
        const long rc = registry.DeleteTree(it->path);
        if (rc != kRegistryOk && rc != kRegistryNotFound && first == kRegistryOk) first = rc;
    }
    return first;
}

bool IsPerUserCommandLine(const wchar_t* commandLine) {
    if (!commandLine) return false;
    static const wchar_t kUser[] = L"user";
    size_t i = 0;
    // Compares letter by letter after towlower: "USER" and "User" pass, while "use", "users" and
    // an empty line fail.
    for (; kUser[i] != L'\0'; ++i) {
        if (commandLine[i] == L'\0') return false;
        if (std::towlower(static_cast<wint_t>(commandLine[i])) != static_cast<wint_t>(kUser[i])) return false;
    }
    return commandLine[i] == L'\0';
}

}  // namespace pressa::shellext
