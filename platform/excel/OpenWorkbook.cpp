#include "excel/OpenWorkbook.h"

#include "excel/book/FileBytes.h"
#include "excel/csv/CsvReader.h"
#include "excel/ods/OdsReader.h"
#include "excel/xls/CompoundFile.h"
#include "excel/xls/XlsError.h"
#include "excel/xlsx/XlsxReader.h"
#include "excel/zipxml/ZipArchive.h"

namespace excel {

namespace {

bool isXlsContent(std::span<const std::uint8_t> b) {
    if (xls::CompoundFile::hasSignature(b)) return true;  // also an encrypted package, which the reader refuses
    if (b.size() < 4) return false;
    std::uint16_t id = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    std::uint16_t len = static_cast<std::uint16_t>(b[2] | (b[3] << 8));
    return (id == 0x0009 || id == 0x0209 || id == 0x0409 || id == 0x0809) && len >= 4 && len <= 32;
}

std::unique_ptr<book::Book> readOther(std::span<const std::uint8_t> bytes, const std::string& path) {
    if (zipxml::ZipArchive::hasSignature(bytes)) {
        zipxml::ZipArchive archive(bytes);
        if (!xlsx::workbookPart(archive).empty()) return xlsx::read(archive);
        if (ods::isSpreadsheet(archive)) return ods::read(archive);
        throw xls::XlsError(xls::ErrorKind::NotAWorkbook, "a zip archive that is neither a workbook nor a spreadsheet");
    }
    return csv::read(bytes, csv::sheetNameFor(path));
}

}  // namespace

std::unique_ptr<book::Book> readWorkbook(std::span<const std::uint8_t> bytes, const std::string& path) {
    if (bytes.empty()) throw xls::XlsError(xls::ErrorKind::EmptyFile, "the file is empty");
    if (isXlsContent(bytes)) return book::Book::fromXls(xls::Workbook::fromBytes(bytes, book::fileStem(path)));
    return readOther(bytes, path);
}

std::unique_ptr<book::Book> openWorkbook(const std::string& path) {
    {
        book::FileBytes file(path);
        if (!isXlsContent(file.bytes())) return readOther(file.bytes(), path);
    }
    // The .xls reader maps the file itself and reads its stream in place.
    return book::Book::fromXls(xls::Workbook::open(path));
}

}  // namespace excel
