#pragma once
// The value tests the importers share: trim, blank, numeric and date, following the
// conventions of the current locale (com::currentLocale). They never change a value:
// the importers store cells as read.
#include <string_view>

#include "com/Variant.h"

namespace qelimport {

// The trimmed (com::trimSpaces) text form of the value equals `expected`, ordinally. Raises as
// com::toText does for a value with no text form (an error value, null).
bool TrimmedEquals(const com::Variant& value, std::string_view expected);

// The trimmed text form is empty: an empty cell, a zero-length text, a text of spaces.
// Raises as com::toText does for a value with no text form.
bool IsBlank(const com::Variant& value);

// The untrimmed value compared with the empty text: only an empty cell and a
// zero-length text are equal to it. An error value or null cannot be compared (13, 94).
bool EqualsEmptyText(const com::Variant& value);

// Empty, a number, a boolean, or a text that reads completely as a number in the
// current locale. A zero-length text, a date and an error value fail.
bool IsNumeric(const com::Variant& value);

// A date, or a text that reads as a date, a time or both in the current locale.
bool IsDate(const com::Variant& value);

}  // namespace qelimport
