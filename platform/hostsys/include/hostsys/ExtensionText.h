#pragma once
// The caller's extension dictionary as stored in the batch row: a JSON object of its
// entries in their order. Texts stay texts, numbers numbers, booleans booleans, dates
// become "YYYY-MM-DD HH:MM:SS"; empty and null values become null, and so do error
// values. A Dictionary or Vector inside becomes an object or array (to a depth of 8;
// deeper, and any other object, null).
#include <string>
#include <string_view>

#include "com/Object.h"

namespace hostsys {

// An object other than nvx::Dictionary is read late-bound (Count, Key(i), Value(key));
// one without those members raises their automation error.
std::string extensionToJson(const com::ObjectPtr& dictionary);

// The extension's canonical form, by which a stock count is known: the same JSON with
// every object's members in the order of their names' bytes, so that neither the order
// in which a caller added the entries nor the order a host's dictionary keeps them in
// makes two counts of one. A text that is not JSON is its own canonical form.
std::string canonicalExtension(std::string_view json);

}  // namespace hostsys
