#include "EncodingHint.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "SheetLayouts.h"
#include "com/AsciiText.h"
#include "com/Locale.h"
#include "excel/book/FileBytes.h"
#include "excel/text/TextDecoding.h"
#include "excel/text/TextReader.h"

namespace app {

namespace {

// Enough of the file for its first lines: row 1 and what the separator is told by.
constexpr std::size_t kHead = 64 << 10;

bool isChineseCodePage(const std::string& name) {
    for (const char* n : {"GB18030", "GBK", "GB2312", "CP936", "EUC-CN"})
        if (com::equalsAsciiNoCase(name, n)) return true;
    return false;
}

// Row 1 of the text's first lines read in `encoding`, trimmed, up to its last text.
std::optional<std::vector<std::string>> headerAs(std::span<const std::uint8_t> bytes, const std::string& encoding) {
    if (bytes.size() > kHead) {
        // Whole lines only: a line feed is never part of a GB18030 character.
        const auto* end = bytes.data() + kHead;
        while (end > bytes.data() && end[-1] != '\n') --end;
        if (end == bytes.data()) return std::nullopt;
        bytes = bytes.first(static_cast<std::size_t>(end - bytes.data()));
    }
    try {
        std::unique_ptr<book::Book> b = text::read(bytes, "hint", com::currentLocale(), encoding);
        const cells::Sheet& s = b->sheet(0);
        std::vector<std::string> row;
        for (std::uint32_t c = 1; c <= s.lastColumn(); ++c) {
            const cells::CellValue v = s.cell(1, c);
            row.emplace_back(v.kind == cells::CellKind::Text ? com::trimSpaces(v.text) : std::string_view());
        }
        while (!row.empty() && row.back().empty()) row.pop_back();
        return row;
    } catch (const std::exception&) {
        return std::nullopt;  // not text in that encoding
    }
}

}  // namespace

std::string encodingHint(const std::string& path, int importType, bool gsp) {
    const std::string legacy = text::legacyEncoding(com::currentLocale());
    if (isChineseCodePage(legacy)) return {};
    try {
        book::FileBytes file(path);
        if (text::encodingOf(file.bytes()) != text::Encoding::Legacy) return {};
        const std::optional<std::vector<std::string>> row1 = headerAs(file.bytes(), "GB18030");
        if (!row1) return {};
        const std::optional<SheetLayout> l = fittingLayout(importType, gsp, *row1);
        if (!l) return {};
        const bool other = l->importType != importType || (importType == 3 && l->gsp != gsp);
        const bool otherCount = other && l->importType == 3 && importType == 3;
        return "该文件不是UTF-8编码，已按本机区域设置的代码页" + legacy + "读入，表头不符；按GB18030读入时表头符合" +
               l->name + "格式" + (other ? otherCount ? "，请检查医药版标志" : "，请检查导入类型" : "") +
               "。请在中文区域设置（如LANG=zh_CN.UTF-8）下导入，或将文件另存为UTF-8编码。";
    } catch (const std::exception&) {
        return {};  // the reading said what is wrong with the file
    }
}

}  // namespace app
