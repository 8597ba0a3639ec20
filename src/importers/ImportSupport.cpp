#include "importers/ImportSupport.h"

#include "com/AutomationError.h"
#include "common/QELPublic.h"
#include "importers/ValueTests.h"

namespace qelimport {

void AppendHeaderLine(std::string& text, std::int32_t column, std::string_view expected, std::string_view closing) {
    text += kHeaderLineStart;
    text += std::to_string(column);
    text += kHeaderLineMiddle;
    text += expected;
    text += closing;
    text += kLineEnd;
}

void AppendRowLine(std::string& text, std::int32_t row, std::int32_t column, std::string_view problem) {
    text += kRowLineStart;
    text += std::to_string(row);
    text += kRowLineMiddle;
    text += std::to_string(column);
    text += problem;
    text += kLineEnd;
}

void ReportCurrentError(const char* source) noexcept {
    try {
        ReportError(com::currentError(source));
    } catch (...) {
        // A reporter that cannot be reached leaves nobody to tell; the operation
        // still ends with False.
    }
}

void AppendHeaderMismatches(std::string& text, const Worksheet& sheet, std::span<const nvx::Key> header,
                            std::int32_t lastColumn, std::string_view closing) {
    for (std::int32_t c = 1; c <= lastColumn; ++c) {
        const std::string& expected = header[static_cast<std::size_t>(c)].text();
        if (!TrimmedEquals(sheet.Cells(1, c), expected)) AppendHeaderLine(text, c, expected, closing);
    }
}

const nvx::Key& RowNoKey() {
    static const nvx::Key key("RowNo");
    return key;
}

}  // namespace qelimport
