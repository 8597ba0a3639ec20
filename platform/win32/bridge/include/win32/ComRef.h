#pragma once
// Owns one reference to a COM interface, as Bstr owns one BSTR: released when the owner
// goes, on every path out, including an exception. Moves, never copies: a copy would
// be a second owner of the same reference.
#include <unknwn.h>

#include <utility>

namespace win32 {

template <class T>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference the caller already owns (an out-parameter filled by COM).
    explicit ComRef(T* adopted) : p_(adopted) {}
    // A reference of its own to an interface someone else owns.
    static ComRef share(T* p) {
        if (p) p->AddRef();
        return ComRef(p);
    }
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For a call that fills an interface pointer: drops what is held first.
    T** out() {
        reset();
        return &p_;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    // Hands the reference to the caller (an out-parameter of ours).
    T* release() { return std::exchange(p_, nullptr); }
    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

private:
    T* p_ = nullptr;
};

}  // namespace win32
