#pragma once
// The DLL module of an extension library: its entry point, class object, unload test and
// registration, per machine or per user.
#include <windows.h>

#include "shellext/registration.h"
#include "shellext/win/com_base.h"

namespace pressa::shellext::win {

class CExtensionModule {
public:
    CExtensionModule(ExtensionLibrary library, const CLSID& clsid, const GUID& libid, CreateInstanceFn create);
    virtual ~CExtensionModule();
    CExtensionModule(const CExtensionModule&) = delete;
    CExtensionModule& operator=(const CExtensionModule&) = delete;

    BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
    HRESULT DllCanUnloadNow();
    HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv);
    HRESULT DllRegisterServer();
    HRESULT DllUnregisterServer();
    HRESULT DllInstall(BOOL install, LPCWSTR commandLine);

    bool perUser() const { return perUser_; }

private:
    HRESULT RegisterTypeLibrary();
    HRESULT UnregisterTypeLibrary();

    ExtensionLibrary library_;
    const CLSID& clsid_;
    const GUID& libid_;
    CreateInstanceFn create_;
    CachedClassFactory* factory_ = nullptr;
    bool initialised_ = false;
    bool perUser_ = false;
};

}  // namespace pressa::shellext::win
