/*
 * Installs an extension library as the header describes and gives the tests its COM entry points.
 * Install copies the built library and the fake Pressa.exe into a folder named after this process
 * and the library, loads the copy and resolves its five exports. Library keeps one such
 * installation per name for the rest of the process, so all tests of a library share one loaded
 * module and any state it holds. Create reaches objects through the exported DllGetClassObject and
 * the class factory rather than through registration.
 */
#include "tests/shellext/wine/library_under_test.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <map>

namespace pressa::test {

namespace {

// Returns the running program's folder, keeping its trailing backslash.
std::wstring ExeFolder() {
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    std::wstring path(buffer, length);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// GetProcAddress yields a generic procedure pointer, and passing through void* converts it to the
// export's real type. A missing export gives null.
template <class Fn>
Fn Export(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

LibraryUnderTest Install(const std::wstring& name) {
    LibraryUnderTest library;
    wchar_t programFiles[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE);
    library.folder =
        std::wstring(programFiles) + L"\\Pressa Test " + std::to_wstring(GetCurrentProcessId()) + L" " + name + L"\\";
    SHCreateDirectoryExW(nullptr, library.folder.c_str(), nullptr);
    // The built libraries sit one folder above the test program, and the fake program sits in a
    // fake subfolder there.
    const std::wstring built = ExeFolder() + L"..\\";
    library.path = library.folder + name + L".dll";
    // Uses EXPECT rather than ASSERT because the function returns a value. The FALSE argument lets
    // the copy replace an existing file.
    EXPECT_TRUE(CopyFileW((built + name + L".dll").c_str(), library.path.c_str(), FALSE)) << "copy " << name;
    EXPECT_TRUE(CopyFileW((built + L"fake\\Pressa.exe").c_str(), (library.folder + L"Pressa.exe").c_str(), FALSE));
    library.module = LoadLibraryW(library.path.c_str());
    EXPECT_NE(library.module, nullptr) << "load " << name;
    // A failed load returns with every export pointer still null.
    if (!library.module) return library;
    library.getClassObject = Export<decltype(library.getClassObject)>(library.module, "DllGetClassObject");
    library.canUnloadNow = Export<decltype(library.canUnloadNow)>(library.module, "DllCanUnloadNow");
    library.registerServer = Export<decltype(library.registerServer)>(library.module, "DllRegisterServer");
    library.unregisterServer = Export<decltype(library.unregisterServer)>(library.module, "DllUnregisterServer");
    library.install = Export<decltype(library.install)>(library.module, "DllInstall");
    return library;
}

}  // namespace

HRESULT LibraryUnderTest::Create(REFCLSID clsid, REFIID riid, void** ppv, IUnknown* outer) const {
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    // The outer object is passed through for aggregation, and the factory is released right after
    // it makes this one instance.
    hr = factory->CreateInstance(outer, riid, ppv);
    factory->Release();
    return hr;
}

// Installs only on the first request for a name. std::map keeps references it has returned valid
// while later names are added, and nothing is ever unloaded.
const LibraryUnderTest& Library(const std::wstring& name) {
    static std::map<std::wstring, LibraryUnderTest> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end()) it = loaded.emplace(name, Install(name)).first;
    return it->second;
}

}  // namespace pressa::test
