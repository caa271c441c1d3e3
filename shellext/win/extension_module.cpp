/*
 * Implements the COM entry points of one extension library on top of the registration helpers and
 * the type library stored in the module's own file. DllGetClassObject hands out one class factory,
 * created on first request under the module lock and kept until the module object is destroyed.
 * Registration writes the library's keys through RegistryRoot, either under the machine classes
 * root or under the current user's Software\Classes, and then registers the type library.
 * Unregistration removes both. DllInstall chooses per-user mode from its command line before
 * either path runs.
 */
#include "shellext/win/extension_module.h"

#include <oleauto.h>

#include <string>

namespace pressa::shellext::win {

namespace {

// The registry below one classes root.
class RegistryRoot final : public RegistryWriter {
public:
    // With perUser false, the predefined HKEY_CLASSES_ROOT is used and never closed. Otherwise
    // HKCU\Software\Classes is opened or created, and owned_ records that the destructor must
    // close it. A failure is kept in status_, which callers check before any write.
    explicit RegistryRoot(bool perUser) {
        if (!perUser) {
            root_ = HKEY_CLASSES_ROOT;
            status_ = ERROR_SUCCESS;
        } else {
            status_ = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &root_, nullptr);
            owned_ = status_ == ERROR_SUCCESS;
        }
    }
    ~RegistryRoot() override {
        if (owned_) RegCloseKey(root_);
    }
    LONG status() const { return status_; }

    long CreateKey(const std::wstring& path) override {
        HKEY key = nullptr;
        // Opens or creates the key only so that it exists; the handle is closed at once and the
        // Win32 code is returned unchanged.
        const LONG rc = RegCreateKeyExW(root_, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        if (rc == ERROR_SUCCESS) RegCloseKey(key);
        return rc;
    }
    long SetString(const std::wstring& path, const std::wstring& name, const std::wstring& data) override {
        HKEY key = nullptr;
        LONG rc = RegCreateKeyExW(root_, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        if (rc != ERROR_SUCCESS) return rc;
        // An empty name writes the key's default value. The byte count includes the terminating
        // null: data of 5 characters gives (5 + 1) * 2 = 12 bytes.
        rc = RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return rc;
    }
    // RegDeleteTreeW removes the key together with all its subkeys and values.
    long DeleteTree(const std::wstring& path) override { return RegDeleteTreeW(root_, path.c_str()); }

private:
    HKEY root_ = nullptr;
    LONG status_ = ERROR_SUCCESS;
    bool owned_ = false;
};

// Runs the registration with the system default locale, as the type library calls expect.
class SystemLocaleScope {
public:
    // The caller's thread locale is saved before the switch and restored by the destructor, so the
    // change lasts only for the scope.
    SystemLocaleScope() : saved_(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
    ~SystemLocaleScope() { SetThreadLocale(saved_); }
    SystemLocaleScope(const SystemLocaleScope&) = delete;
    SystemLocaleScope& operator=(const SystemLocaleScope&) = delete;

private:
    LCID saved_;
};

HRESULT FromRegistry(long rc) { return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc); }

using RegisterForUserFn = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
using UnregisterForUserFn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

// The per-user type-library functions, where the system has them.
template <class Fn>
Fn FindOleAutomation(const char* name) {
    // Asks only for an already loaded oleaut32 and does not load it. A null result, whether the
    // module or the export is missing, makes the callers use the machine-wide functions.
    HMODULE oleaut = GetModuleHandleW(L"oleaut32.dll");
    return oleaut ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(oleaut, name))) : nullptr;
}

}  // namespace

CExtensionModule::CExtensionModule(ExtensionLibrary library, const CLSID& clsid, const GUID& libid,
                                   CreateInstanceFn create)
    : library_(library), clsid_(clsid), libid_(libid), create_(create) {
    // DllMain reports this flag on process attach, and DllGetClassObject refuses to serve a class
    // object without it.
    initialised_ = true;
}

CExtensionModule::~CExtensionModule() {
    // The module object owns factory_; when no class object was ever requested, the pointer is
    // null and the delete does nothing.
    delete factory_;
    initialised_ = false;
}

BOOL CExtensionModule::DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // The instance is recorded on every notification, not only on attach.
    SetModuleInstance(instance);
    if (reason == DLL_PROCESS_ATTACH) return initialised_ ? TRUE : FALSE;
    return TRUE;
}

// Unloading is allowed only while ModuleLockCount reports zero; otherwise the result is S_FALSE.
HRESULT CExtensionModule::DllCanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT CExtensionModule::DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    // *ppv is cleared before any other check, so every failure leaves the caller's pointer null.
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!initialised_) return E_UNEXPECTED;
    if (!IsEqualCLSID(clsid, clsid_)) return CLASS_E_CLASSNOTAVAILABLE;
    {
        // The lock makes concurrent first calls create a single factory. The nothrow allocation
        // turns out-of-memory into a null factory_, which is reported as E_OUTOFMEMORY below.
        ScopedSection lock(ModuleSection().get());
        if (!factory_) factory_ = new (std::nothrow) CachedClassFactory(create_);
    }
    if (!factory_) return E_OUTOFMEMORY;
    const HRESULT hr = factory_->QueryInterface(riid, ppv);
    // A success that yields no interface pointer is reported as the class not being available.
    if (SUCCEEDED(hr) && !*ppv) return CLASS_E_CLASSNOTAVAILABLE;
    return hr;
}

HRESULT CExtensionModule::RegisterTypeLibrary() {
    const std::wstring path = GetModuleFilePath(ModuleInstance());
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads the library without registering it, so registration happens only through
    // the call below.
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    // The registration functions take a non-const OLECHAR*, so a writable copy of the path is
    // passed.
    std::wstring mutablePath = path;
    // In per-user mode the per-user function is used when oleaut32 exports it; in every other case
    // RegisterTypeLib is called.
    const auto forUser = perUser_ ? FindOleAutomation<RegisterForUserFn>("RegisterTypeLibForUser") : nullptr;
    hr =
        forUser ? forUser(library, mutablePath.data(), nullptr) : RegisterTypeLib(library, mutablePath.data(), nullptr);
    library->Release();
    return hr;
}

HRESULT CExtensionModule::UnregisterTypeLibrary() {
    const std::wstring path = GetModuleFilePath(ModuleInstance());
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    TLIBATTR* attributes = nullptr;
    // Unregistering needs the library's GUID, version, locale and system kind, all taken from its
    // attributes. The attributes are released before the library itself.
    hr = library->GetLibAttr(&attributes);
    if (SUCCEEDED(hr)) {
        const auto forUser = perUser_ ? FindOleAutomation<UnregisterForUserFn>("UnRegisterTypeLibForUser") : nullptr;
        hr = forUser ? forUser(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                               attributes->syskind)
                     : UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                                         attributes->lcid, attributes->syskind);
        library->ReleaseTLibAttr(attributes);
    }
    library->Release();
    return hr;
}

HRESULT CExtensionModule::DllRegisterServer() {
    SystemLocaleScope locale;
    // The locale scope is declared first, so it outlives the registry root and covers every step.
    RegistryRoot registry(perUser_);
    if (registry.status() != ERROR_SUCCESS) return FromRegistry(registry.status());
    const std::wstring modulePath = GetModuleFilePath(ModuleInstance());
    // The type library is registered only when every key was written.
    HRESULT hr = FromRegistry(ApplyRegistration(RegistrationKeys(library_), modulePath, registry));
    if (SUCCEEDED(hr)) hr = RegisterTypeLibrary();
    return hr;
}

HRESULT CExtensionModule::DllUnregisterServer() {
    SystemLocaleScope locale;
    RegistryRoot registry(perUser_);
    if (registry.status() != ERROR_SUCCESS) return FromRegistry(registry.status());
    // Both steps always run. A registry failure wins; otherwise the type-library result is
    // returned. For example, registry S_OK with a failed type library returns that failure.
    HRESULT hr = FromRegistry(RemoveRegistration(RegistrationKeys(library_), registry));
    const HRESULT typeLibrary = UnregisterTypeLibrary();
    if (SUCCEEDED(hr)) hr = typeLibrary;
    return hr;
}

HRESULT CExtensionModule::DllInstall(BOOL install, LPCWSTR commandLine) {
    // perUser_ is only ever set here and never cleared, so a per-user command line also governs
    // later registration calls on this object.
    if (commandLine && IsPerUserCommandLine(commandLine)) perUser_ = true;
    if (!install) return DllUnregisterServer();
    const HRESULT hr = DllRegisterServer();
    // A failed install is rolled back by unregistering, but the registration error is what the
    // caller gets.
    if (FAILED(hr)) DllUnregisterServer();
    return hr;
}

}  // namespace pressa::shellext::win
