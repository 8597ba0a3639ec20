#include "excel/writer/WorkbookData.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace excel::writer {

double fittingWidth(const std::string& s) {
    double w = 0;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length, so i steps over whole characters. One ASCII letter plus
        // one three-byte character counts 3.
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Three- and four-byte sequences are the CJK and full-width ranges in practice.
        w += n >= 3 ? 2 : 1;
        i += n;
    }
    return std::max(8.0, w + 2);
}

bool cutToCell(std::string& text) {
    if (text.size() <= kCellTextUnits) return false;  // no more units than bytes
    std::size_t units = 0, at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t need = bytes == 4 ? 2 : 1;
        if (units + need > kCellTextUnits) {
            text.resize(at);
            return true;
        }
        units += need;
        at += bytes;
    }
    return false;
}

std::vector<CutText> writeWorkbook(const WorkbookData& book, const std::string& path) {
    std::string ext;
    if (auto dot = path.rfind('.'); dot != std::string::npos && path.find('/', dot) == std::string::npos)
        ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "xls") return writeXls(book, path);
    if (ext == "xlsx") return writeXlsx(book, path);
    throw std::runtime_error("文件扩展名须为 .xls 或 .xlsx：" + path);
}

}  // namespace excel::writer
