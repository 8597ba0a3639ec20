#pragma once
// com::Variant <-> VARIANT. Objects cross as IDispatch: one of our objects goes out as
// its dispatcher, a foreign IDispatch comes in as a DispatchObject, and each comes back
// as what it was (identity is kept both ways).
#include <windows.h>

#include <oaidl.h>

#include "com/Variant.h"

namespace win32 {

// Writes v into *out, which must be empty or cleared; *out then owns what it holds
// (BSTR, interface reference) and the caller clears it.
void toVariant(const com::Variant& v, VARIANT* out);
// The value a VARIANT holds, by value or by reference (VT_BYREF of any scalar kind,
// of a BSTR, an interface or a VARIANT). Arrays and records raise 13.
com::Variant fromVariant(const VARIANT& v);
// Stores v into the caller's variable that a VT_BYREF argument points at, converting to
// the variable's own type; a VARIANT variable takes v as it is. Raises 13 when v does
// not convert.
void storeByRef(const com::Variant& v, VARIANT& byRefArg);

// VariantClear without a call into the system for the kinds that own nothing: every
// argument and result of a call is cleared, and most are numbers.
inline void clearVariant(VARIANT* v) {
    switch (V_VT(v)) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_DATE:
    case VT_BOOL:
    case VT_ERROR: V_VT(v) = VT_EMPTY; return;
    case VT_BSTR:
        SysFreeString(V_BSTR(v));
        V_VT(v) = VT_EMPTY;
        return;
    default: VariantClear(v);
    }
}

}  // namespace win32
