#pragma once
// An extension library installed the way a setup would: copied with the fake Pressa.exe into
// a folder of its own below Program Files (a name with blanks) and loaded from there.
#include <windows.h>

#include <string>

namespace pressa::test {

struct LibraryUnderTest {
    std::wstring folder;  // with its trailing '\'
    std::wstring path;
    HMODULE module = nullptr;
    HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(STDAPICALLTYPE* canUnloadNow)() = nullptr;
    HRESULT(STDAPICALLTYPE* registerServer)() = nullptr;
    HRESULT(STDAPICALLTYPE* unregisterServer)() = nullptr;
    HRESULT(STDAPICALLTYPE* install)(BOOL, LPCWSTR) = nullptr;

    // An object of the library's class through its class factory.
    HRESULT Create(REFCLSID clsid, REFIID riid, void** ppv, IUnknown* outer = nullptr) const;
};

// "PressaCmdExt" or "PressaMenuExt", installed and loaded once per process.
const LibraryUnderTest& Library(const std::wstring& name);

}  // namespace pressa::test
