#include "win32/VariantBridge.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "com/AutomationError.h"
#include "win32/ComRef.h"
#include "win32/Identity.h"
#include "win32/Text.h"

namespace win32 {

namespace {
[[noreturn]] void mismatch() { throw com::AutomationError(com::err::TypeMismatch, "Automation"); }

// Picks the narrowest kind that holds n: 200 becomes I2, 40000 becomes I4, and 3000000000 fits
// neither and becomes a double. Beyond 2^53 a double can no longer hold every integer exactly.
com::Variant ofInteger(long long n) {
    if (n >= std::numeric_limits<std::int16_t>::min() && n <= std::numeric_limits<std::int16_t>::max())
        return com::Variant(static_cast<std::int16_t>(n));
    if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max())
        return com::Variant(static_cast<std::int32_t>(n));
    return com::Variant(static_cast<double>(n));
}

com::Variant ofObject(IUnknown* unk) {
    if (!unk) return com::Variant::nothing();
    ComRef<IDispatch> disp;
    if (FAILED(unk->QueryInterface(IID_IDispatch, disp.outVoid())) || !disp) mismatch();
    return com::Variant(objectFor(disp.get()));
}

// The kinds a VARIANT can hold besides ours, through the system's own conversion.
com::Variant converted(const VARIANT& v) {
    VARIANT d;
    VariantInit(&d);
    // Currency and decimal values arrive here and become doubles, so digits beyond double
    // precision are lost. An R8 result owns nothing, so d needs no clearing.
    if (FAILED(VariantChangeType(&d, const_cast<VARIANT*>(&v), 0, VT_R8))) mismatch();
    return com::Variant(V_R8(&d));
}
}  // namespace

void toVariant(const com::Variant& v, VARIANT* out) {
    V_VT(out) = VT_EMPTY;  // what VariantInit does
    switch (v.type()) {
    case com::VarType::Empty: break;
    case com::VarType::Null: V_VT(out) = VT_NULL; break;
    case com::VarType::I2:
        V_VT(out) = VT_I2;
        V_I2(out) = v.i2();
        break;
    case com::VarType::I4:
        V_VT(out) = VT_I4;
        V_I4(out) = v.i4();
        break;
    case com::VarType::R8:
        V_VT(out) = VT_R8;
        V_R8(out) = v.r8();
        break;
    case com::VarType::Date:
        V_VT(out) = VT_DATE;
        V_DATE(out) = v.dateValue();
        break;
    case com::VarType::Str:
        V_BSTR(out) = allocBstr(v.str());
        V_VT(out) = VT_BSTR;
        break;
    case com::VarType::Bool:
        V_VT(out) = VT_BOOL;
        V_BOOL(out) = v.boolValue() ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case com::VarType::Error:
        V_VT(out) = VT_ERROR;
        V_ERROR(out) = v.scode();
        break;
    case com::VarType::Object:
        V_VT(out) = VT_DISPATCH;
        V_DISPATCH(out) = v.object() ? dispatchFor(v.object()) : nullptr;
        break;
    }
}

com::Variant fromVariant(const VARIANT& v) {
    VARTYPE vt = V_VT(&v);
    // Arrays must be refused before the by-reference switch, because VT_TYPEMASK strips the array
    // flag: VT_ARRAY|VT_BYREF|VT_I2 would otherwise be read as a plain VT_I2 reference.
    if (vt & (VT_ARRAY | VT_VECTOR)) mismatch();
    if (vt & VT_BYREF) {
        switch (vt & VT_TYPEMASK) {
        case VT_VARIANT: return V_VARIANTREF(&v) ? fromVariant(*V_VARIANTREF(&v)) : com::Variant();
        case VT_I2: return com::Variant(static_cast<std::int16_t>(*V_I2REF(&v)));
        case VT_I4: return com::Variant(static_cast<std::int32_t>(*V_I4REF(&v)));
        case VT_R8: return com::Variant(*V_R8REF(&v));
        case VT_DATE: return com::Variant::date(*V_DATEREF(&v));
        case VT_BSTR: return com::Variant(narrow(*V_BSTRREF(&v)));
        case VT_BOOL: return com::Variant::boolean(*V_BOOLREF(&v) != VARIANT_FALSE);
        case VT_ERROR: return com::Variant::error(*V_ERRORREF(&v));
        case VT_DISPATCH: return ofObject(*V_DISPATCHREF(&v));
        case VT_UNKNOWN: return ofObject(*V_UNKNOWNREF(&v));
        default: {
            // Any other scalar by reference: read it through the system's dereferencing copy.
            VARIANT d;
            VariantInit(&d);
            // The copy has no VT_BYREF flag, so the recursive call goes to the by-value switch
            // below. A referenced VT_UI1 of 200, for example, comes back through ofInteger as an
            // I2.
            if (FAILED(VariantCopyInd(&d, const_cast<VARIANT*>(&v)))) mismatch();
            com::Variant r = fromVariant(d);
            VariantClear(&d);
            return r;
        }
        }
    }
    switch (vt) {
    case VT_EMPTY: return {};
    case VT_NULL: return com::Variant::null();
    case VT_I2: return com::Variant(static_cast<std::int16_t>(V_I2(&v)));
    case VT_I4: return com::Variant(static_cast<std::int32_t>(V_I4(&v)));
    case VT_R8: return com::Variant(V_R8(&v));
    case VT_DATE: return com::Variant::date(V_DATE(&v));
    case VT_BSTR: return com::Variant(narrow(V_BSTR(&v)));
    case VT_BOOL: return com::Variant::boolean(V_BOOL(&v) != VARIANT_FALSE);
    case VT_ERROR: return com::Variant::error(V_ERROR(&v));
    case VT_DISPATCH: return ofObject(V_DISPATCH(&v));
    case VT_UNKNOWN: return ofObject(V_UNKNOWN(&v));
    case VT_I1: return ofInteger(V_I1(&v));
    case VT_UI1: return ofInteger(V_UI1(&v));
    case VT_UI2: return ofInteger(V_UI2(&v));
    case VT_UI4: return ofInteger(V_UI4(&v));
    case VT_INT: return ofInteger(V_INT(&v));
    case VT_UINT: return ofInteger(V_UINT(&v));
    case VT_I8: return ofInteger(V_I8(&v));
    case VT_UI8:
        // Values above the signed maximum go straight to double, since the cast to long long below
        // would make them negative.
        if (V_UI8(&v) > static_cast<ULONGLONG>(std::numeric_limits<long long>::max()))
            return com::Variant(static_cast<double>(V_UI8(&v)));
        return ofInteger(static_cast<long long>(V_UI8(&v)));
    case VT_R4: return com::Variant(static_cast<double>(V_R4(&v)));
    case VT_CY:
    case VT_DECIMAL: return converted(v);
    default: mismatch();
    }
}

void storeByRef(const com::Variant& v, VARIANT& arg) {
    VARTYPE base = V_VT(&arg) & VT_TYPEMASK;
    if (base == VT_VARIANT) {
        VARIANT* target = V_VARIANTREF(&arg);
        if (!target) return;
        VARIANT fresh;
        // The new value is complete before the old one is cleared, so a throw from toVariant
        // leaves the caller's variable untouched.
        toVariant(v, &fresh);
        VariantClear(target);
        *target = fresh;  // takes over what fresh owns
        return;
    }
    VARIANT value;
    toVariant(v, &value);
    if (V_VT(&value) != base) {
        // Converts in place, replacing what value held: an I2 of 7 bound for a VT_R8 variable
        // becomes 7.0, and Empty becomes 0 for a VT_I4 one. Null has no such conversion and ends
        // in mismatch. Since mismatch throws, value is cleared before it.
        HRESULT hr = VariantChangeType(&value, &value, 0, base);
        if (FAILED(hr)) {
            VariantClear(&value);
            mismatch();
        }
    }
    switch (base) {
    case VT_BSTR:
        // The variable's old string is freed before the pointer is replaced. Returning here skips
        // the VariantClear at the end, which would free the string just handed over.
        SysFreeString(*V_BSTRREF(&arg));
        *V_BSTRREF(&arg) = V_BSTR(&value);
        return;  // the BSTR moved to the caller's variable
    case VT_DISPATCH:
        // value already holds its own reference, so the object survives this Release even when the
        // variable held the same one. That reference then moves to the variable, again without a
        // final clear.
        if (*V_DISPATCHREF(&arg)) (*V_DISPATCHREF(&arg))->Release();
        *V_DISPATCHREF(&arg) = V_DISPATCH(&value);
        return;
    case VT_UNKNOWN:
        if (*V_UNKNOWNREF(&arg)) (*V_UNKNOWNREF(&arg))->Release();
        *V_UNKNOWNREF(&arg) = V_UNKNOWN(&value);
        return;
    // From here the target is written by width alone. Signed and unsigned kinds of one size share
    // the same bytes in the VARIANT union, so a VT_I1 of -1 is stored as 0xFF and reads back as
    // -1.
    case VT_I1:
    case VT_UI1: *static_cast<std::uint8_t*>(V_BYREF(&arg)) = V_UI1(&value); break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: *static_cast<std::uint16_t*>(V_BYREF(&arg)) = V_UI2(&value); break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    // memcpy moves the raw four bytes, so a VT_R4 keeps its float bit pattern instead of being
    // converted to an integer.
    case VT_R4: std::memcpy(V_BYREF(&arg), &V_UI4(&value), 4); break;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY: std::memcpy(V_BYREF(&arg), &V_UI8(&value), 8); break;
    case VT_DECIMAL: *V_DECIMALREF(&arg) = V_DECIMAL(&value); break;
    default: VariantClear(&value); mismatch();
    }
    VariantClear(&value);
}

}  // namespace win32
