#pragma once
// A foreign IDispatch as a com::Object: the component calls it as it calls its own
// objects. Each member name is looked up once; arguments go as VARIANTs in the order
// IDispatch wants (last first), by-reference ones as VT_BYREF|VT_VARIANT whose new
// values are copied back after the call.
#include <windows.h>

#include <oaidl.h>

#include <string>
#include <vector>

#include "com/Object.h"
#include "win32/ComRef.h"

namespace win32 {

class DispatchObject final : public com::Object {
public:
    // Takes a reference of its own, released with the object. Never copied: a copy
    // would be a second owner of that reference.
    explicit DispatchObject(IDispatch* disp);
    ~DispatchObject() override;
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    com::DispId getIdsOfNames(std::string_view name) const override;
    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    // A text result is converted into `result`'s own room.
    void invokeInto(com::DispId id, com::InvokeKind kind, com::Args args, com::Variant& result) override;
    std::string_view className() const override { return "Automation"; }

    IDispatch* dispatch() const { return disp_.get(); }

private:
    // The call through IDispatch::Invoke; `result` is the callee's, for the caller to clear.
    void call(com::DispId id, com::InvokeKind kind, com::Args args, VARIANT& result);
    struct Named {
        std::string name;
        com::DispId id;
    };
    ComRef<IDispatch> disp_;
    // The members looked up so far; an object is called by a handful of names, so they
    // are searched in order.
    mutable std::vector<Named> ids_;
};

}  // namespace win32
