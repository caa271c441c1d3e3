#pragma once
// What Explorer hands the extension objects, played by the tests: shell item arrays, a data
// object with a CF_HDROP, an outer object for aggregation, and a watch on the fake Pressa.exe.
#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <optional>
#include <string>
#include <vector>

namespace pressa::test {

// Holds one reference and releases it when it goes.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* adopted) : p_(adopted) {}
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases what it held first.
    T** out() {
        reset();
        return &p_;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }

private:
    T* p_ = nullptr;
};

// Frees a string the object under test allocated.
struct CoString {
    LPWSTR text = nullptr;
    ~CoString() { CoTaskMemFree(text); }
    std::wstring str() const { return text ? text : L""; }
};

// A shell item array; an item without a path has no file-system path (a virtual item).
IShellItemArray* MakeItemArray(const std::vector<std::optional<std::wstring>>& items);
inline IShellItemArray* MakeItemArray(const std::vector<std::wstring>& paths) {
    return MakeItemArray(std::vector<std::optional<std::wstring>>(paths.begin(), paths.end()));
}

// A data object offering CF_HDROP with the paths; without paths it offers no CF_HDROP.
IDataObject* MakeDropData(const std::optional<std::vector<std::wstring>>& paths);

// An outer object that aggregates an inner one and counts its own references.
class OuterUnknown : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    virtual ~OuterUnknown() = default;
    ULONG references = 1;
    IUnknown* inner = nullptr;
};

// A file of the folder under Wine's ProgramData that the libraries write their lists to.
std::wstring ListFolder();
std::vector<std::wstring> FilesIn(const std::wstring& folder);
std::string ReadBytes(const std::wstring& path);

// One start of the fake Pressa.exe: its arguments and the list it was given.
struct Launch {
    std::vector<std::wstring> arguments;
    std::string listBytes;
};

// Watches the fake Pressa.exe in a folder. Created before the start is requested.
class LaunchWatcher {
public:
    explicit LaunchWatcher(const std::wstring& programFolder);
    ~LaunchWatcher();
    LaunchWatcher(const LaunchWatcher&) = delete;
    LaunchWatcher& operator=(const LaunchWatcher&) = delete;
    // Waits until the program has recorded its next start (a long guard only against a
    // program that never starts) and reads that start's list, removing the list file.
    std::optional<Launch> Wait();

private:
    HANDLE event_;
    std::wstring record_;
    size_t seen_ = 0;
};

std::wstring Utf8ToWide(const std::string& text);

}  // namespace pressa::test
