#pragma once
// Automation errors across the COM boundary. A VB-style error number n travels as the
// HRESULT 0x800A0000 | n; a number that is an HRESULT already (the OLE DB codes, for one)
// travels as itself. Number, source and description go through EXCEPINFO (IDispatch)
// or the thread's error object (vtable calls).
#include <windows.h>

#include <oaidl.h>

#include <cstdint>
#include <string>

#include "com/AutomationError.h"

namespace win32 {

HRESULT hresultOf(std::int32_t number);
// The automation error number of an HRESULT (the inverse of hresultOf; the standard
// dispatch failures become the numbers a VB client sees for them).
std::int32_t numberOf(HRESULT hr);

// Fills an EXCEPINFO the caller will free.
void fill(EXCEPINFO& info, const com::AutomationError& e);
// The error a failed Invoke reported: from EXCEPINFO for DISP_E_EXCEPTION (whose strings
// are freed here), otherwise from the HRESULT alone.
com::AutomationError errorOf(HRESULT hr, EXCEPINFO* info, const std::string& source);
// The error a failed vtable call reported: the thread's error object when the callee set one.
com::AutomationError errorOfCall(HRESULT hr, const std::string& source);
// Sets the thread's error object for a vtable call and returns the HRESULT to give back.
HRESULT reportToCaller(const com::AutomationError& e, const GUID& iid);

// The error being handled (inside a catch block), as an HRESULT plus EXCEPINFO.
HRESULT trapInto(EXCEPINFO* info, const std::string& source);

}  // namespace win32
