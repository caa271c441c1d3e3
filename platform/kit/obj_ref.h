#pragma once
// Reference counting for kit objects that several owners share (skins, style pools, drop
// targets, resource providers, windows between their parent and the code that holds them).
#include <utility>

namespace SOUI {

struct IObjRef {
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual void OnFinalRelease() = 0;

protected:
    virtual ~IObjRef() = default;
};

template <class T>
class TObjRefImpl : public T {
public:
    long AddRef() override { return ++refCount_; }
    long Release() override {
        long n = --refCount_;
        if (n == 0) this->OnFinalRelease();
        return n;
    }
    void OnFinalRelease() override { delete this; }
    long GetRefCount() const { return refCount_; }

protected:
    long refCount_ = 1;
};

// Holds one reference; assigning a raw pointer takes a new reference.
template <class T>
class SAutoRefPtr {
public:
    SAutoRefPtr() = default;
    SAutoRefPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    SAutoRefPtr(const SAutoRefPtr& o) : SAutoRefPtr(o.p_) {}
    SAutoRefPtr(SAutoRefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~SAutoRefPtr() {
        if (p_) p_->Release();
    }
    SAutoRefPtr& operator=(T* p) {
        if (p) p->AddRef();
        if (p_) p_->Release();
        p_ = p;
        return *this;
    }
    SAutoRefPtr& operator=(const SAutoRefPtr& o) { return *this = o.p_; }
    SAutoRefPtr& operator=(SAutoRefPtr&& o) noexcept {
        if (this != &o) {
            if (p_) p_->Release();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    // Takes over a reference the caller already owns (a freshly created object).
    void Attach(T* p) {
        if (p_) p_->Release();
        p_ = p;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    operator T*() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace SOUI
