#include "win32/UnavailableObject.h"

namespace win32 {

// Every name is known, so the call itself (not the name lookup, 438) raises the reason.
com::DispId UnavailableObject::getIdsOfNames(std::string_view) const { return 1; }

com::Variant UnavailableObject::invoke(com::DispId, com::InvokeKind, com::Args) { throw why_; }

}  // namespace win32
