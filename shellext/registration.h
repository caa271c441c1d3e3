#pragma once
// What each extension library writes below the classes root when it registers, as data, and
// the rules that write and remove it. The Windows side supplies the registry.
#include <string>
#include <vector>

namespace pressa::shellext {

enum class ExtensionLibrary { kCmdExt, kMenuExt };

struct LibraryIdentity {
    const wchar_t* handlerName;       // key name below ContextMenuHandlers / shell
    const wchar_t* clsid;             // the creatable class
    const wchar_t* classDescription;  // default value of the class key
    const wchar_t* interfaceId;       // the empty dual interface, also the AppID string
    const wchar_t* typeLibId;
    const wchar_t* projectName;  // string resource 100
};
const LibraryIdentity& IdentityOf(ExtensionLibrary library);

enum class KeyRule {
    kNoRemove,     // shared parent: created when missing, never deleted
    kForceRemove,  // deleted with everything below before it is written, and on removal
    kRemove,       // created when missing, deleted with everything below on removal
};

struct RegValue {
    std::wstring name;  // empty: the key's default value
    std::wstring data;  // "%MODULE%" stands for the library's full path
};

struct RegKey {
    std::wstring path;  // below the classes root, '\'-separated
    KeyRule rule;
    std::vector<RegValue> values;
};

const std::vector<RegKey>& RegistrationKeys(ExtensionLibrary library);

// Win32 error numbers the rules rely on.
inline constexpr long kRegistryOk = 0;
inline constexpr long kRegistryNotFound = 2;  // ERROR_FILE_NOT_FOUND

// The registry below one classes root (machine-wide or the user's).
class RegistryWriter {
public:
    virtual ~RegistryWriter() = default;
    // Creates the key and any missing parents; an existing key is kept.
    virtual long CreateKey(const std::wstring& path) = 0;
    virtual long SetString(const std::wstring& path, const std::wstring& name, const std::wstring& data) = 0;
    // Deletes the key with everything below it; kRegistryNotFound when it does not exist.
    virtual long DeleteTree(const std::wstring& path) = 0;
};

// Writes the keys in order; stops at and returns the first error.
long ApplyRegistration(const std::vector<RegKey>& keys, const std::wstring& modulePath, RegistryWriter& registry);
// Deletes every key that is not a shared parent, deepest first; keys already gone are no
// error. Returns the first error, after trying every key.
long RemoveRegistration(const std::vector<RegKey>& keys, RegistryWriter& registry);

// Whether DllInstall's command line asks for per-user registration: "user" in any letter
// case and nothing else.
bool IsPerUserCommandLine(const wchar_t* commandLine);

}  // namespace pressa::shellext
