// The zip-based formats (.xlsx, .xlsm, .ods) on Windows. Their Linux reader stands on
// libzip and expat, which Debian does not build for mingw-w64; this build recognises
// such a file and refuses it with a clear reason instead of taking it for text. (It
// follows the declarations of zipxml's headers, which the readers above it include.)
#include <cstring>
#include <utility>

#include "excel/xls/XlsError.h"
#include "excel/zipxml/PartBuffer.h"
#include "excel/zipxml/XmlParser.h"
#include "excel/zipxml/ZipArchive.h"

namespace zipxml {

namespace {
[[noreturn]] void unsupported() {
    throw xls::XlsError(xls::ErrorKind::NotAWorkbook,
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

// Plain heap blocks here.
PartBuffer::PartBuffer(std::size_t capacity) : data_(capacity ? new char[capacity] : nullptr), capacity_(capacity) {}
PartBuffer::~PartBuffer() { release(); }
PartBuffer::PartBuffer(PartBuffer&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), capacity_(std::exchange(o.capacity_, 0)), mapped_(0) {}
PartBuffer& PartBuffer::operator=(PartBuffer&& o) noexcept {
    if (this != &o) {
        release();
        data_ = std::exchange(o.data_, nullptr);
        capacity_ = std::exchange(o.capacity_, 0);
    }
    return *this;
}
void PartBuffer::grow(std::size_t capacity, std::size_t keep) {
    if (capacity <= capacity_) return;
    PartBuffer bigger(capacity);
    if (keep > 0) std::memcpy(bigger.data_, data_, keep);
    *this = std::move(bigger);
}
void PartBuffer::release() {
    delete[] data_;
    data_ = nullptr;
    capacity_ = 0;
}

const char* Attributes::find(std::string_view, std::string_view) const { return nullptr; }
XmlStream::XmlStream(XmlHandler&, bool) : state_(nullptr) { unsupported(); }
XmlStream::~XmlStream() = default;
void XmlStream::feed(const char*, std::size_t, bool, std::string_view) { unsupported(); }
void parsePart(const ZipArchive&, std::string_view, XmlHandler&, bool) { unsupported(); }
void parseBytes(std::string_view, XmlHandler&) { unsupported(); }

}  // namespace zipxml
