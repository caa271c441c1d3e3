#pragma once
// A small in-process COM layer: the module lock count, a reference-counted object base that
// can be aggregated, a cached class factory and IDispatch answered from a type library.
#include <windows.h>

#include <oaidl.h>
#include <unknwn.h>

#include <new>
#include <string>

namespace pressa::shellext::win {

// The module lock count: every live object and every LockServer(TRUE) holds one.
LONG ModuleLock();
LONG ModuleUnlock();
LONG ModuleLockCount();

// The library's module handle, recorded by DllMain.
HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

// A process-wide critical section for one-time creations (class factories, type info).
class ModuleCriticalSection {
public:
    ModuleCriticalSection();
    ~ModuleCriticalSection();
    ModuleCriticalSection(const ModuleCriticalSection&) = delete;
    ModuleCriticalSection& operator=(const ModuleCriticalSection&) = delete;
    CRITICAL_SECTION* get() { return &section_; }

private:
    CRITICAL_SECTION section_;
};
ModuleCriticalSection& ModuleSection();

class ScopedSection {
public:
    explicit ScopedSection(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
    ~ScopedSection() { LeaveCriticalSection(section_); }
    ScopedSection(const ScopedSection&) = delete;
    ScopedSection& operator=(const ScopedSection&) = delete;

private:
    CRITICAL_SECTION* section_;
};

// Base of the libraries' objects. Objects are apartment-threaded, so the count is a plain
// counter. When aggregated, every interface delegates to the outer object and the outer
// object holds the inner, non-delegating unknown.
class ComObjectRoot {
public:
    ComObjectRoot(const ComObjectRoot&) = delete;
    ComObjectRoot& operator=(const ComObjectRoot&) = delete;

    // Right after construction: binds the outer unknown (or none) and hands out the first
    // interface. A failed request destroys the object.
    HRESULT Bind(IUnknown* outer, REFIID riid, void** ppv);

protected:
    ComObjectRoot() : inner_(this) { ModuleLock(); }
    virtual ~ComObjectRoot() { ModuleUnlock(); }

    // The object's interface for riid, not yet referenced, or nullptr. IUnknown is answered
    // by the base.
    virtual void* FindInterface(REFIID riid) = 0;

    IUnknown* ControllingUnknown() { return outer_ ? outer_ : &inner_; }

private:
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(ComObjectRoot* owner) : owner_(owner) {}
        virtual ~InnerUnknown() = default;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;

    private:
        ComObjectRoot* owner_;
    };

    ULONG references_ = 0;
    IUnknown* outer_ = nullptr;
    InnerUnknown inner_;
};

// The concrete object: the IUnknown of every interface of T goes to the controlling unknown.
template <class T>
class ComObject final : public T {
public:
    using T::T;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return this->ControllingUnknown()->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return this->ControllingUnknown()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return this->ControllingUnknown()->Release(); }
};

// Creates a T, aggregated when outer is given (then only IUnknown may be asked for), and
// returns the requested interface; object, when given, receives the C++ object.
template <class T>
HRESULT CreateComObject(IUnknown* outer, REFIID riid, void** ppv, T** object = nullptr) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (object) *object = nullptr;
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    auto* created = new (std::nothrow) ComObject<T>();
    if (!created) return E_OUTOFMEMORY;
    const HRESULT hr = created->Bind(outer, riid, ppv);
    if (SUCCEEDED(hr) && object) *object = created;
    return hr;
}

using CreateInstanceFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

// The class factory of a library's creatable class, made once and kept for the process. A
// reference beyond the cache's own keeps the module locked, as does LockServer(TRUE).
class CachedClassFactory final : public IClassFactory {
public:
    explicit CachedClassFactory(CreateInstanceFn create) : create_(create) {}
    virtual ~CachedClassFactory() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    LONG references_ = 1;  // the cache's own
    CreateInstanceFn create_;
};

// Type information of an interface from the library's type library: the registered one,
// else the one in the library file itself. Cached for the process.
HRESULT GetTypeInfoFor(REFGUID libid, REFIID iid, ITypeInfo** info);

// IDispatch of Itf answered from the type library.
template <class Itf, const IID& kIid, const GUID& kLibId>
class DispatchImpl : public Itf {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        return GetTypeInfoFor(kLibId, kIid, info);
    }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* info = nullptr;
        HRESULT hr = GetTypeInfoFor(kLibId, kIid, &info);
        if (FAILED(hr)) return hr;
        hr = info->GetIDsOfNames(names, count, ids);
        info->Release();
        return hr;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* info = nullptr;
        HRESULT hr = GetTypeInfoFor(kLibId, kIid, &info);
        if (FAILED(hr)) return hr;
        hr = info->Invoke(static_cast<Itf*>(this), id, flags, params, result, exception, argError);
        info->Release();
        return hr;
    }
};

}  // namespace pressa::shellext::win

// Full path of a module's file, whole however long; empty when it cannot be had.
std::wstring GetModuleFilePath(HMODULE module);
