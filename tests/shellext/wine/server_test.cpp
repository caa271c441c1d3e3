// Both libraries as COM servers: class objects, the unload test, IDispatch, aggregation,
// resources and registration per machine and per user.
#include <gtest/gtest.h>

#include <optional>

#include "shellext/win/guids.h"
#include "tests/shellext/wine/library_under_test.h"
#include "tests/shellext/wine/shell_fakes.h"

namespace pressa::test {
namespace {

// The expected values for one library: its identity, its registry spelling and its version
// resources.
struct ServerCase {
    const wchar_t* name;
    const CLSID* clsid;
    const IID* dualIid;
    const IID* shellIid;  // the main shell interface of the class
    const wchar_t* clsidText;
    const wchar_t* description;
    const wchar_t* typeLib;
    const wchar_t* shellex;  // spelling of the handler parent key
    bool verbKey;            // AllFilesystemObjects\shell\<name>
    const wchar_t* project;
    const wchar_t* version;
};

// Index 0 is the Explorer command library, which also registers a verb key, and index 1 is the
// context menu library. The suite names depend on this order.
const ServerCase kCases[] = {
    {L"PressaCmdExt", &CLSID_ExplorerCommandExt, &IID_IExplorerCommandExt, &IID_IExplorerCommand,
     L"{7C588EDD-64DA-4E94-86D3-36EABA70C7FF}", L"PressaCmdExt ExplorerShell Ext Class",
     L"{5AC2C367-B180-4878-A08D-F8B75B913A05}", L"shellex", true, L"LsExtShell", L"2.5.5.0"},
    {L"PressaMenuExt", &CLSID_ContextMenuExt, &IID_IContextMenuExt, &IID_IContextMenu,
     L"{ACD0927C-DF8C-4AA5-8E74-7F8747CE7212}", L"Pressa ContextMenuExt Class",
     L"{595D8E31-C2B5-4259-961D-C8DCEF02D177}", L"ShellEx", false, L"LsExt", L"2.5.0.0"},
};

// The class keys under which each library registers its context menu handler.
const wchar_t* const kFileTypes[] = {L"*", L"Directory", L"Folder", L"Drive"};
// A relative path that is used under both HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, since both
// hives have the same layout.
const std::wstring kMachine = L"Software\\Classes\\";

// Returns nullopt when the key or the value is missing, when the value is not REG_SZ, or when it
// does not fit in 2048 characters. A null name reads the key's default value.
std::optional<std::wstring> ReadString(HKEY root, const std::wstring& key, const wchar_t* name) {
    wchar_t data[2048] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    const LONG rc = RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::wstring(data);
}

bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// Fails the current test if the key cannot be created or opened for writing; an existing key is
// opened as it is.
void CreateKey(HKEY root, const std::wstring& key) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr), ERROR_SUCCESS);
    RegCloseKey(handle);
}

std::wstring ClassKey(const ServerCase& c) { return kMachine + L"CLSID\\" + c.clsidText; }
// For example, the command library with type * gives
// Software\Classes\*\shellex\ContextMenuHandlers\PressaCmdExt.
std::wstring HandlerKey(const ServerCase& c, const wchar_t* type) {
    return kMachine + type + L"\\" + c.shellex + L"\\ContextMenuHandlers\\" + c.name;
}

class ServerTest : public ::testing::TestWithParam<ServerCase> {
protected:
    // Runs once per entry of kCases, and both libraries stay loaded for the whole process.
    const ServerCase& server = GetParam();
    const LibraryUnderTest& library = Library(server.name);
};

// A foreign class is refused and the out pointer cleared, a null out pointer gives E_POINTER, and
// repeated requests return the same factory.
TEST_P(ServerTest, ClassObjectOnlyForTheLibrarysClass) {
    int stale = 0;
    void* object = &stale;  // must be cleared
    EXPECT_EQ(library.getClassObject(CLSID_ShellLink, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(library.getClassObject(*server.clsid, IID_IClassFactory, nullptr), E_POINTER);
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(library.getClassObject(*server.clsid, IID_IClassFactory, factory.outVoid()), S_OK);
    ComPtr<IClassFactory> again;
    EXPECT_EQ(library.getClassObject(*server.clsid, IID_IClassFactory, again.outVoid()), S_OK);
    EXPECT_EQ(factory.get(), again.get()) << "the class factory is made once";
}

// Starts from S_OK, so it needs no object or lock left over from an earlier test in the process. A
// lock outlives the factory pointer it was taken through, and it is lifted through a freshly
// fetched factory.
TEST_P(ServerTest, UnloadIsRefusedWhileAnObjectOrALockLives) {
    ASSERT_EQ(library.canUnloadNow(), S_OK);
    ComPtr<IUnknown> object;
    ASSERT_EQ(library.Create(*server.clsid, IID_IUnknown, object.outVoid()), S_OK);
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);
    object.reset();
    EXPECT_EQ(library.canUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(library.getClassObject(*server.clsid, IID_IClassFactory, factory.outVoid()), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.reset();
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);
    ASSERT_EQ(library.getClassObject(*server.clsid, IID_IClassFactory, factory.outVoid()), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory.reset();
    EXPECT_EQ(library.canUnloadNow(), S_OK);
}

// The type library holds one type info, the one for the dual interface, and the name Compress is
// unknown to it.
TEST_P(ServerTest, IDispatchIsAnsweredFromTheTypeLibrary) {
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(library.Create(*server.clsid, IID_IDispatch, dispatch.outVoid()), S_OK);
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.out()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, *server.dualIid));
    info->ReleaseTypeAttr(attributes);
    EXPECT_EQ(dispatch->GetTypeInfo(1, LOCALE_USER_DEFAULT, info.out()), DISP_E_BADINDEX);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Compress")};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);

    // One object behind all its interfaces.
    ComPtr<IUnknown> viaDispatch, viaShell, dual;
    ASSERT_EQ(dispatch->QueryInterface(*server.dualIid, dual.outVoid()), S_OK);
    ASSERT_EQ(dispatch->QueryInterface(*server.shellIid, viaShell.outVoid()), S_OK);
    // COM identity: IUnknown asked for from two interfaces of one object must be the same pointer.
    ComPtr<IUnknown> identityA, identityB;
    dispatch->QueryInterface(IID_IUnknown, identityA.outVoid());
    viaShell->QueryInterface(IID_IUnknown, identityB.outVoid());
    EXPECT_EQ(identityA.get(), identityB.get());
}

// An aggregated object may only be asked for IUnknown, so a request for any other interface with
// an outer object is refused.
TEST_P(ServerTest, AnAggregatedObjectCountsOnItsOuterObject) {
    OuterUnknown outer;
    ComPtr<IUnknown> refused;
    EXPECT_EQ(library.Create(*server.clsid, *server.shellIid, refused.outVoid(), &outer), CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(refused);

    // Creating the inner object must not add a reference to the outer one. Only interfaces handed
    // out later pass their counts on to it.
    ASSERT_EQ(library.Create(*server.clsid, IID_IUnknown, reinterpret_cast<void**>(&outer.inner), &outer), S_OK);
    EXPECT_EQ(outer.references, 1u) << "the inner unknown must not count on the outer object";
    IUnknown* shell = nullptr;
    ASSERT_EQ(outer.QueryInterface(*server.shellIid, reinterpret_cast<void**>(&shell)), S_OK);
    // The shell interface counts on the outer object, and the IUnknown it gives is the outer's.
    EXPECT_EQ(outer.references, 2u);
    IUnknown* identity = nullptr;
    ASSERT_EQ(shell->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    shell->Release();
    EXPECT_EQ(outer.references, 1u);
    // The inner object still lives, so the library cannot unload until the last release, which
    // returns 0.
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(library.canUnloadNow(), S_OK);
}

// Reads the version block's string table under 080404B0, and string resource 100, which holds the
// project name.
TEST_P(ServerTest, ResourcesNameTheProduct) {
    const DWORD size = GetFileVersionInfoSizeW(library.path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(library.path.c_str(), 0, size, block.data()));
    auto query = [&block](const wchar_t* name) {
        void* value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\080404B0\\") + name;
        if (!VerQueryValueW(block.data(), path.c_str(), &value, &length)) return std::wstring();
        return std::wstring(static_cast<const wchar_t*>(value));
    };
    EXPECT_EQ(query(L"ProductName"), L"砾森图片压缩软件(联运版)");
    EXPECT_EQ(query(L"FileDescription"), L"砾森图片压缩软件(联运版)");
    EXPECT_EQ(query(L"OriginalFilename"), std::wstring(server.name) + L".dll");
    EXPECT_EQ(query(L"FileVersion"), server.version);
    wchar_t project[64] = {};
    EXPECT_GT(LoadStringW(library.module, 100, project, 64), 0);
    EXPECT_STREQ(project, server.project);
}

// Registration must replace the class key as a whole, dropping subkeys it does not write, and must
// write nothing below HKEY_CURRENT_USER. Removal must delete the library's own keys and type
// library version but keep the parent keys and another handler's key.
TEST_P(ServerTest, MachineRegistrationWritesTheKeysAndRemovesOnlyItsOwn) {
    const std::wstring sibling = kMachine + L"*\\" + server.shellex + L"\\ContextMenuHandlers\\SomeoneElse";
    CreateKey(HKEY_LOCAL_MACHINE, sibling);
    CreateKey(HKEY_LOCAL_MACHINE, ClassKey(server) + L"\\LeftOver");  // from an older version

    ASSERT_EQ(library.registerServer(), S_OK);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, ClassKey(server), nullptr), server.description);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, ClassKey(server) + L"\\Programmable"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ClassKey(server) + L"\\LeftOver"));
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, ClassKey(server) + L"\\InprocServer32", nullptr), library.path);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, ClassKey(server) + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, ClassKey(server) + L"\\TypeLib", nullptr), server.typeLib);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, ClassKey(server) + L"\\Version", nullptr), L"1.0");
    for (const wchar_t* type : kFileTypes)
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, HandlerKey(server, type), nullptr), server.clsidText) << type;
    const std::wstring verb = kMachine + L"AllFilesystemObjects\\shell\\" + server.name;
    if (server.verbKey) {
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, verb, L"ExplorerCommandHandler"), server.clsidText);
    } else {
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, verb));
    }
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kMachine + L"TypeLib\\" + server.typeLib + L"\\1.0"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ClassKey(server)));

    ASSERT_EQ(library.unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ClassKey(server)));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, verb));
    // Only the library's own handler key goes; the ContextMenuHandlers parent stays for other
    // handlers.
    for (const wchar_t* type : kFileTypes) {
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, HandlerKey(server, type))) << type;
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kMachine + type + L"\\" + server.shellex + L"\\ContextMenuHandlers"))
            << type;
    }
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, sibling));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kMachine + L"CLSID"));
    if (server.verbKey) {
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kMachine + L"AllFilesystemObjects\\shell"));
    }
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kMachine + L"TypeLib\\" + server.typeLib + L"\\1.0"));
}

// The per-user switch stays on for the rest of the process, so this runs in a process of its own.
TEST_P(ServerTest, PerUserInstallTakesTheWordUserInAnyCase) {
    // A command line of users registers for the machine, while USER in capitals switches to the
    // current user, so the word is matched whole and without regard to case.
    const std::wstring userClass = ClassKey(server);  // the same path below HKEY_CURRENT_USER
    ASSERT_EQ(library.install(TRUE, L"users"), S_OK);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, ClassKey(server))) << "\"users\" is not the per-user switch";
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClass));
    ASSERT_EQ(library.install(FALSE, L"users"), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ClassKey(server)));

    ASSERT_EQ(library.install(TRUE, L"USER"), S_OK);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, userClass + L"\\InprocServer32", nullptr), library.path);
    for (const wchar_t* type : kFileTypes)
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, HandlerKey(server, type), nullptr), server.clsidText) << type;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ClassKey(server)));
    for (const wchar_t* type : kFileTypes) EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, HandlerKey(server, type)));

    // Without a command line the switch stays as it was: removal is per user too.
    ASSERT_EQ(library.install(FALSE, nullptr), S_OK);
    // The USER switch is still on here, so this removal clears the per-user keys.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClass));
    for (const wchar_t* type : kFileTypes) EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, HandlerKey(server, type)));
}

// Names the instances by index, with 0 being the command library as kCases lists it.
INSTANTIATE_TEST_SUITE_P(Libraries, ServerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ServerCase>& testInfo) {
                             return testInfo.index == 0 ? std::string("CmdExt") : std::string("MenuExt");
                         });

}  // namespace
}  // namespace pressa::test
