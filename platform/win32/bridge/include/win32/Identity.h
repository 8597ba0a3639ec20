#pragma once
// Object identity across the boundary: the same object always crosses as the same
// interface pointer, and comes back as the object it was.
#include <windows.h>

#include <oaidl.h>

#include "com/Object.h"

namespace win32 {

// The IDispatch of one of our objects (AddRef'd; the caller releases it). A foreign
// object that came in through objectFor goes back out as its own IDispatch.
IDispatch* dispatchFor(const com::ObjectPtr& obj);
// The object behind an IDispatch: our own object when the dispatcher is one of this
// module's, otherwise the one DispatchObject that wraps this foreign object.
com::ObjectPtr objectFor(IDispatch* disp);

// A module whose classes have dual interfaces of their own makes their dispatchers
// here (returning null for any other object); dispatchFor asks it first.
using DispatcherMaker = IDispatch* (*)(const com::ObjectPtr& obj);
void setDispatcherMaker(DispatcherMaker maker);

}  // namespace win32
