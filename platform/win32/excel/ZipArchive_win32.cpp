// The zip-based formats (.xlsx, .xlsm, .ods) on Windows. Their Linux reader stands on
// libzip and expat, which Debian does not build for mingw-w64; this build recognises
// such a file and refuses it with a clear reason instead of taking it for text. (It
// follows the declarations of zipxml's headers, which the readers above it include.)
#include "excel/cells/ReadError.h"
#include "excel/zipxml/XmlParser.h"
#include "excel/zipxml/ZipArchive.h"

namespace zipxml {

namespace {
[[noreturn]] void unsupported() {
    throw cells::ReadError(cells::ErrorKind::NotAWorkbook,
                        "this Windows build reads .xls and .csv workbooks; .xlsx, .xlsm and .ods are read on Linux");
}
}  // namespace

bool ZipArchive::hasSignature(std::span<const std::uint8_t> b) {
    return b.size() >= 4 && b[0] == 'P' && b[1] == 'K' &&
        ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8));
}
ZipArchive::ZipArchive(std::span<const std::uint8_t>, ExpansionBounds) { unsupported(); }
ZipArchive::~ZipArchive() = default;
bool ZipArchive::has(std::string_view) const { unsupported(); }
void ZipArchive::stream(std::string_view, const std::function<void(const char*, std::size_t)>&) const { unsupported(); }
std::string ZipArchive::read(std::string_view, std::size_t) const { unsupported(); }
long ZipArchive::locate(std::string_view) const { unsupported(); }

struct PartReader::State {};
PartReader::PartReader(const ZipArchive&, std::string_view) { unsupported(); }
PartReader::~PartReader() = default;
std::size_t PartReader::read(char*, std::size_t) { unsupported(); }
std::uint64_t PartReader::declaredSize() const { unsupported(); }

const char* Attributes::find(std::string_view, std::string_view) const { return nullptr; }
XmlStream::XmlStream(XmlHandler&, bool) : state_(nullptr) { unsupported(); }
XmlStream::~XmlStream() = default;
void XmlStream::feed(const char*, std::size_t, bool, std::string_view) { unsupported(); }
void parsePart(const ZipArchive&, std::string_view, XmlHandler&, bool) { unsupported(); }

}  // namespace zipxml
