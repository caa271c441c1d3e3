#include "tests/shellext/wine/shell_fakes.h"

#include <shlwapi.h>

#include <cstring>

namespace pressa::test {

namespace {

// Plain reference counting for the fakes.
template <class Itf>
class Fake : public Itf {
public:
    // Only a reference to the IID is stored, so the argument must outlive the object; the callers
    // here pass the global IID constants.
    explicit Fake(const IID& iid) : iid_(iid) {}
    virtual ~Fake() = default;
    // Only IUnknown and the configured IID succeed, and both hand back the same pointer. Success
    // adds a reference, which the caller must release.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *ppv = static_cast<Itf*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --references_;
        // After delete this, only the local copy of the count is touched.
        if (left == 0) delete this;
        return left;
    }

private:
    const IID& iid_;
    // Starts at one, so the object returned by new already holds its creator's reference and a
    // single Release frees it.
    ULONG references_ = 1;
};

class FakeItem final : public Fake<IShellItem> {
public:
    explicit FakeItem(std::optional<std::wstring> path) : Fake(IID_IShellItem), path_(std::move(path)) {}
    // The out pointers are cleared even on E_NOTIMPL, so a caller never reads an uninitialised
    // value.
    STDMETHODIMP BindToHandler(IBindCtx*, REFGUID, REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetParent(IShellItem** parent) override {
        *parent = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetDisplayName(SIGDN form, LPWSTR* name) override {
        *name = nullptr;
        // An item made from nullopt has no file-system path and fails here with E_INVALIDARG, just
        // as any form other than SIGDN_FILESYSPATH does.
        if (form != SIGDN_FILESYSPATH || !path_) return E_INVALIDARG;
        // SHStrDupW allocates with CoTaskMemAlloc; the caller frees the string, for example
        // through CoString.
        return SHStrDupW(path_->c_str(), name);
    }
    STDMETHODIMP GetAttributes(SFGAOF, SFGAOF* attributes) override {
        *attributes = 0;
        return E_NOTIMPL;
    }
    STDMETHODIMP Compare(IShellItem*, SICHINTF, int*) override { return E_NOTIMPL; }

private:
    std::optional<std::wstring> path_;
};

class FakeItemArray final : public Fake<IShellItemArray> {
public:
    explicit FakeItemArray(std::vector<std::optional<std::wstring>> items)
        : Fake(IID_IShellItemArray), items_(std::move(items)) {}
    STDMETHODIMP BindToHandler(IBindCtx*, REFGUID, REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetPropertyStore(GETPROPERTYSTOREFLAGS, REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetPropertyDescriptionList(REFPROPERTYKEY, REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetAttributes(SIATTRIBFLAGS, SFGAOF, SFGAOF* attributes) override {
        *attributes = 0;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetCount(DWORD* count) override {
        *count = static_cast<DWORD>(items_.size());
        return S_OK;
    }
    STDMETHODIMP GetItemAt(DWORD index, IShellItem** item) override {
        *item = nullptr;
        // With two items, index 2 is already out of range.
        if (index >= items_.size()) return E_INVALIDARG;
        *item = new FakeItem(items_[index]);
        return S_OK;
    }
    STDMETHODIMP EnumItems(IEnumShellItems** items) override {
        *items = nullptr;
        return E_NOTIMPL;
    }

private:
    std::vector<std::optional<std::wstring>> items_;
};

class FakeDropData final : public Fake<IDataObject> {
public:
    explicit FakeDropData(std::optional<std::vector<std::wstring>> paths)
        : Fake(IID_IDataObject), paths_(std::move(paths)) {}
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        // Fails when the object was built without paths, when the format is not CF_HDROP, or when
        // the requested media exclude HGLOBAL.
        if (!paths_ || format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
        // DROPFILES followed by the wide paths, each zero-terminated, and a closing zero.
        std::wstring list;
        // For {L"C:\\a", L"D:\\b"} the list is 5 + 5 wide characters plus the closing zero, 11 in
        // all, so bytes = sizeof(DROPFILES) + 22. An empty vector still yields the single closing
        // zero.
        for (const std::wstring& path : *paths_) list += path + L'\0';
        list += L'\0';
        const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
        // GMEM_ZEROINIT leaves the DROPFILES fields that are not set below (pt, fNC) at zero.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (!memory) return E_OUTOFMEMORY;
        auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
        // pFiles is the byte offset of the list from the start of the block, which here is
        // directly after the header. fWide marks the list as UTF-16.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        std::memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        // With pUnkForRelease null, the receiver owns the HGLOBAL and frees it, for example
        // through ReleaseStgMedium.
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override {
        // Unlike GetData, this checks only the clipboard format, not the storage medium.
        return paths_ && format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC** formats) override {
        *formats = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** advise) override {
        *advise = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    std::optional<std::vector<std::wstring>> paths_;
};

// Every tab splits and empty fields are kept: "a\t\tb" gives {"a", "", "b"}, "" gives {""}, and a
// trailing tab adds an empty last field.
std::vector<std::wstring> SplitTabs(const std::wstring& line) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find(L'\t', start);
        parts.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
        if (tab == std::wstring::npos) return parts;
        start = tab + 1;
    }
}

}  // namespace

IShellItemArray* MakeItemArray(const std::vector<std::optional<std::wstring>>& items) {
    // The caller receives the object's single reference.
    return new FakeItemArray(items);
}

IDataObject* MakeDropData(const std::optional<std::vector<std::wstring>>& paths) { return new FakeDropData(paths); }

// IUnknown is answered by the outer object and counted on its own counter. Every other IID goes to
// the inner object, so an aggregated inner object's interfaces are reached through the outer one.
STDMETHODIMP OuterUnknown::QueryInterface(REFIID riid, void** ppv) {
    if (IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) return {};
    // The first call measures the result and the second fills it. Because an explicit length is
    // passed, neither count includes a terminator.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::wstring ListFolder() {
    // Found on its own here rather than through the code under test.
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(L"ProgramData", buffer, 32768);
    // The folder ends in a backslash, so file names can be appended directly.
    return std::wstring(buffer, length) + L"\\Pressa\\temp\\";
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    // The folder is expected to end in a backslash. Directories, including "." and "..", are left
    // out of the result.
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

std::string ReadBytes(const std::wstring& path) {
    // FILE_SHARE_WRITE lets the open succeed while another process still holds the file open for
    // writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

LaunchWatcher::LaunchWatcher(const std::wstring& programFolder)
    : event_(CreateEventW(nullptr, FALSE, FALSE, L"Local\\PressaFakeLaunch")),
      record_(programFolder + L"launches.txt") {
    // Starts recorded before construction are skipped, which is why the watcher must exist before
    // the start is requested.
    seen_ = ReadBytes(record_).size();
}

LaunchWatcher::~LaunchWatcher() { CloseHandle(event_); }

std::optional<Launch> LaunchWatcher::Wait() {
    // 120000 ms is two minutes.
    constexpr DWORD kGuardMs = 120000;
    // A timeout or a failed wait gives nullopt without consuming anything.
    if (WaitForSingleObject(event_, kGuardMs) != WAIT_OBJECT_0) return std::nullopt;
    const std::string all = ReadBytes(record_);
    const size_t end = all.find('\n', seen_);
    // If the line has no newline yet, seen_ stays put and nullopt is returned.
    if (end == std::string::npos) return std::nullopt;
    const std::string line = all.substr(seen_, end - seen_);
    // Each successful Wait consumes exactly one line, so the next Wait reads the following start.
    seen_ = end + 1;
    Launch launch;
    // The record is UTF-8 with tab-separated fields; the second field is the list's file name
    // inside ListFolder.
    launch.arguments = SplitTabs(Utf8ToWide(line));
    if (launch.arguments.size() >= 2) {
        const std::wstring list = ListFolder() + launch.arguments[1];
        launch.listBytes = ReadBytes(list);
        // Removing the list keeps later scans of the folder from counting it again.
        DeleteFileW(list.c_str());
    }
    return launch;
}

}  // namespace pressa::test
