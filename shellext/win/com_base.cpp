/*
 * Holds the module's shared state and the COM plumbing built on it. One lock count, changed with
 * interlocked calls, is held by every live ComObjectRoot, by outside references to a cached class
 * factory and by LockServer(TRUE). The inner unknown counts references on its owner and deletes it
 * at zero. Type information is loaded once per library and interface pair under the module
 * critical section, then kept for the process.
 */
#include "shellext/win/com_base.h"

#include <vector>

namespace pressa::shellext::win {

namespace {

LONG g_lockCount = 0;
HINSTANCE g_instance = nullptr;

}  // namespace

LONG ModuleLock() { return InterlockedIncrement(&g_lockCount); }
LONG ModuleUnlock() { return InterlockedDecrement(&g_lockCount); }
// Exchanging 0 for 0 never changes the count, so this serves as an atomic read.
LONG ModuleLockCount() { return InterlockedCompareExchange(&g_lockCount, 0, 0); }

HINSTANCE ModuleInstance() { return g_instance; }
void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }

ModuleCriticalSection::ModuleCriticalSection() { InitializeCriticalSection(&section_); }
ModuleCriticalSection::~ModuleCriticalSection() { DeleteCriticalSection(&section_); }

ModuleCriticalSection& ModuleSection() {
    static ModuleCriticalSection section;
    return section;
}

namespace {
// Made while the library loads, before any thread can race for it.
[[maybe_unused]] ModuleCriticalSection& g_sectionReady = ModuleSection();
}  // namespace

// Worked count: references_ starts at 0, the AddRef makes it 1, a granted request makes it 2, and
// the Release leaves 1 for the caller. A refused request falls back to 0 on the Release, and the
// object is deleted.
HRESULT ComObjectRoot::Bind(IUnknown* outer, REFIID riid, void** ppv) {
    outer_ = outer;
    // Hold the object while asking, so that a refused request destroys it.
    inner_.AddRef();
    const HRESULT hr = inner_.QueryInterface(riid, ppv);
    inner_.Release();
    return hr;
}

STDMETHODIMP ComObjectRoot::InnerUnknown::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    // FindInterface gives a pointer without a reference, so the AddRef below is the caller's.
    void* found = owner_->FindInterface(riid);
    if (!found) return E_NOINTERFACE;
    // Interfaces of an aggregated object count on the outer object.
    static_cast<IUnknown*>(found)->AddRef();
    *ppv = found;
    return S_OK;
}

STDMETHODIMP_(ULONG) ComObjectRoot::InnerUnknown::AddRef() { return ++owner_->references_; }

STDMETHODIMP_(ULONG) ComObjectRoot::InnerUnknown::Release() {
    const ULONG left = --owner_->references_;
    if (left == 0) delete owner_;
    return left;
}

STDMETHODIMP CachedClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

// The count starts at 1 for the cache, so only the step from 1 to 2 takes a module lock, one lock
// for all outside references together.
STDMETHODIMP_(ULONG) CachedClassFactory::AddRef() {
    const LONG count = InterlockedIncrement(&references_);
    if (count == 2) ModuleLock();
    return static_cast<ULONG>(count);
}

// Back at 1 that lock is dropped; the count stops at the cache's own reference and the factory is
// never deleted here.
STDMETHODIMP_(ULONG) CachedClassFactory::Release() {
    const LONG count = InterlockedDecrement(&references_);
    if (count == 1) ModuleUnlock();
    return static_cast<ULONG>(count);
}

STDMETHODIMP CachedClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return create_(outer, riid, ppv);
}

STDMETHODIMP CachedClassFactory::LockServer(BOOL lock) {
    if (lock) ModuleLock();
    else ModuleUnlock();
    return S_OK;
}

}  // namespace pressa::shellext::win

// Example: a 300-character path fills all 260 slots and returns 260, which is read as truncation.
// The buffer doubles to 520 and the next call returns 300, below the size. A zero return means
// failure and gives an empty string.
std::wstring GetModuleFilePath(HMODULE module) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

namespace pressa::shellext::win {

HRESULT GetTypeInfoFor(REFGUID libid, REFIID iid, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    struct Cached {
        GUID libid;
        IID iid;
        ITypeInfo* info;
    };
    // Kept until the process ends; a library holds one entry.
    static std::vector<Cached> cache;
    // Held across both lookup and load, so two threads asking for the same pair cannot both add an
    // entry.
    ScopedSection lock(ModuleSection().get());
    for (const Cached& entry : cache) {
        if (IsEqualGUID(entry.libid, libid) && IsEqualIID(entry.iid, iid)) {
            *info = entry.info;
            (*info)->AddRef();
            return S_OK;
        }
    }
    ITypeLib* library = nullptr;
    HRESULT hr = LoadRegTypeLib(libid, 1, 0, LOCALE_NEUTRAL, &library);
    // An unregistered library is read from this module's own file, and REGKIND_NONE keeps that
    // load from registering it.
    if (FAILED(hr)) {
        const std::wstring path = GetModuleFilePath(ModuleInstance());
        hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    }
    if (FAILED(hr)) return hr;
    ITypeInfo* found = nullptr;
    hr = library->GetTypeInfoOfGuid(iid, &found);
    library->Release();
    if (FAILED(hr)) return hr;
    // The reference from GetTypeInfoOfGuid stays with the cache for the process; the AddRef below
    // is the caller's.
    cache.push_back({libid, iid, found});
    found->AddRef();
    *info = found;
    return S_OK;
}

}  // namespace pressa::shellext::win
