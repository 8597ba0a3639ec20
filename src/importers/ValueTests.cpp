/*
 * Decides from the type of a cell value whether it equals a text, is blank, is numeric or is a
 * date. Texts are trimmed or given to the locale's parsers, while numbers, dates and booleans are
 * judged by type alone except in TrimmedEquals. Some tests raise for values that cannot be
 * compared, others just answer false, and callers rely on that difference.
 */
#include "importers/ValueTests.h"

#include "com/AsciiText.h"
#include "com/AutomationError.h"
#include "com/Locale.h"

namespace qelimport {

bool TrimmedEquals(const com::Variant& value, std::string_view expected) {
    // Texts, which headers nearly always are, are compared in place.
    if (value.isText()) return com::trimSpaces(value.str()) == expected;
    return com::trimSpaces(com::toText(value)) == expected;
}

bool IsBlank(const com::Variant& value) {
    switch (value.type()) {
    case com::VarType::Empty: return true;
    case com::VarType::Str: return com::trimSpaces(value.str()).empty();
    case com::VarType::I2:
    case com::VarType::I4:
    case com::VarType::R8:
    case com::VarType::Date:
    case com::VarType::Bool: return false;                        // their text forms are never empty
    default: return com::trimSpaces(com::toText(value)).empty();  // raises for the others
    }
}

// A text of spaces is where this parts from IsBlank: " " is blank there but not equal to the empty
// text here.
bool EqualsEmptyText(const com::Variant& value) {
    switch (value.type()) {
    case com::VarType::Empty: return true;
    case com::VarType::Str: return value.str().empty();
    case com::VarType::Null: throw com::AutomationError(com::err::InvalidUseOfNull, "QelImport");
    case com::VarType::Error:
    case com::VarType::Object: throw com::AutomationError(com::err::TypeMismatch, "QelImport");
    default: return false;
    }
}

// An unfilled cell passes, so a caller that requires a quantity has to test for blank as well.
bool IsNumeric(const com::Variant& value) {
    switch (value.type()) {
    case com::VarType::Empty:
    case com::VarType::I2:
    case com::VarType::I4:
    case com::VarType::R8:
    case com::VarType::Bool: return true;
    case com::VarType::Str: return com::parseNumber(value.str(), com::currentLocale()).has_value();
    default: return false;
    }
}

// A plain number is no date, even one the sheet could show as a date: an R8 of 45000 fails, a Date
// value passes.
bool IsDate(const com::Variant& value) {
    switch (value.type()) {
    case com::VarType::Date: return true;
    case com::VarType::Str: return com::parseDate(value.str(), com::currentLocale()).has_value();
    default: return false;
    }
}

}  // namespace qelimport
