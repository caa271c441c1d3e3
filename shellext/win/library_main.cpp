// Entry points of an extension library. Built once per library: with PRESSA_CMD_EXT for
// PressaCmdExt (the Explorer command handler), without it for PressaMenuExt (the classic
// context-menu handler).
#include <windows.h>

#include <objbase.h>

#include "shellext/win/extension_module.h"
#include "shellext/win/guids.h"

#ifdef PRESSA_CMD_EXT
#include "shellext/win/explorer_command.h"
#else
#include "shellext/win/context_menu.h"
#endif

using pressa::shellext::ExtensionLibrary;
using pressa::shellext::win::CExtensionModule;

namespace {

#ifdef PRESSA_CMD_EXT
// When PRESSA_CMD_EXT is defined, the module is bound to the Explorer command handler's CLSID,
// type library and factory function.
class CLsExtShellModule final : public CExtensionModule {
public:
    CLsExtShellModule()
        : CExtensionModule(ExtensionLibrary::kCmdExt, CLSID_ExplorerCommandExt, LIBID_LsExtShellLib,
                           &CExplorerCommandExt::CreateInstance) {}
};
// The only module object of the DLL. Being a namespace-scope global, it is constructed before
// DllMain is called, so initialised_ is already true at process attach.
CLsExtShellModule g_module;
#else
// Without PRESSA_CMD_EXT, the same binding uses the context-menu handler's identities.
class CLsExtModule final : public CExtensionModule {
public:
    CLsExtModule()
        : CExtensionModule(ExtensionLibrary::kMenuExt, CLSID_ContextMenuExt, LIBID_LsExtLib,
                           &CContextMenuExt::CreateInstance) {}
};
CLsExtModule g_module;
#endif

}  // namespace

// Each exported entry point forwards to g_module, so all state lives in that one object.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return g_module.DllMain(instance, reason, reserved);
}

STDAPI DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    return g_module.DllGetClassObject(clsid, riid, ppv);
}

STDAPI DllRegisterServer() { return g_module.DllRegisterServer(); }

STDAPI DllUnregisterServer() { return g_module.DllUnregisterServer(); }

STDAPI DllInstall(BOOL install, LPCWSTR commandLine) { return g_module.DllInstall(install, commandLine); }
