#pragma once
// Turning a record's value into the value of its typed column, the same way for both
// databases, so that what one refuses the other refuses too:
//   - an empty value, a null, or a text of zero length becomes NULL; so does a text of
//     spaces only in a number or date column;
//   - number columns (NUMERIC(18,4)): numbers, booleans (True is -1), and numeric text
//     of the current locale; rounded to 4 decimals; |value| < 10^14;
//   - date columns: dates, date text of the current locale, and numbers as serial
//     dates; 1753-01-01 00:00:00 to 9999-12-31 23:59:59;
//   - text columns: text as it is, other values in their automation text form.
#include <string_view>

#include "com/Variant.h"
#include "hostsys/sql/Database.h"

namespace hostsys {

inline constexpr double kNumericLimit = 1e14;  // NUMERIC(18,4): 14 digits before the point
inline constexpr int kNumericScale = 4;
inline constexpr int kFirstYear = 1753;
inline constexpr int kLastYear = 9999;
inline constexpr std::string_view kDateRangeText = "1753-01-01至9999-12-31";

enum class ConversionProblem {
    NotConvertible,  // the value has no form the column can take
    OutOfRange,      // a number or date outside the column's range
};

struct ConversionError {
    ConversionProblem problem;
};

// Raises ConversionError.
sql::Value toColumnValue(const com::Variant& value, sql::ColumnType type);

// A number rounded to the column's scale, in exact decimal text.
sql::Decimal toDecimal(double value);

}  // namespace hostsys
