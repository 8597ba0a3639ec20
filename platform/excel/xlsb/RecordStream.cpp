#include "excel/xlsb/RecordStream.h"

#include <algorithm>
#include <cstring>

#include "excel/cells/ReadError.h"

namespace xlsb {

namespace {
// What is read from the part at a time; a record longer than this grows the buffer.
constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
}  // namespace

RecordStream::RecordStream(const zipxml::ZipArchive& archive, std::string_view part)
    : reader_(std::make_unique<zipxml::PartReader>(archive, part)), part_(part) {
    own_.resize(kChunkBytes);
    data_ = own_.data();
}

RecordStream::RecordStream(xls::Bytes bytes, std::string_view part)
    : part_(part), data_(bytes.data()), end_(bytes.size()), ended_(true) {}

void RecordStream::damaged(const std::string& why) const {
    cells::damaged("part " + part_ + " is damaged: " + why + " at offset " + std::to_string(offset_ + pos_));
}

bool RecordStream::fill(std::size_t n) {
    if (end_ - pos_ >= n) return true;
    if (!reader_) return false;
    // What is left moves to the front; the buffer doubles only when it is full of bytes
    // that have come, so it is never more than twice what the part has given.
    if (pos_ > 0) {
        std::memmove(own_.data(), own_.data() + pos_, end_ - pos_);
        offset_ += pos_;
        end_ -= pos_;
        pos_ = 0;
    }
    while (end_ < n && !ended_) {
        if (end_ == own_.size()) own_.resize(own_.size() * 2);
        std::size_t got = reader_->read(reinterpret_cast<char*>(own_.data()) + end_, own_.size() - end_);
        if (got == 0) ended_ = true;
        end_ += got;
    }
    data_ = own_.data();
    return end_ - pos_ >= n;
}

// A record header: the type in one or two bytes, the size in one to four, seven bits to
// a byte, low bits first; a byte's high bit says another follows.
bool RecordStream::header(std::uint16_t& id, std::uint32_t& size) {
    if (!fill(6) && end_ == pos_) return false;  // the part ends between records
    const std::uint8_t* p = data_ + pos_;
    const std::size_t avail = end_ - pos_;
    std::size_t i = 0;
    std::uint32_t type = p[i++];
    if (type & 0x80) {
        if (i == avail) damaged("a record header is cut short");
        std::uint8_t b = p[i++];
        if (b & 0x80) damaged("a record type runs past two bytes");
        type = (type & 0x7F) | (std::uint32_t{b} << 7);
    }
    std::uint32_t s = 0;
    for (int k = 0;; ++k) {
        if (i == avail) damaged("a record header is cut short");
        std::uint8_t b = p[i++];
        s |= std::uint32_t{b & 0x7Fu} << (7 * k);
        if (!(b & 0x80)) break;
        if (k == 3) damaged("a record size runs past four bytes");
    }
    pos_ += i;
    id = static_cast<std::uint16_t>(type);
    size = s;
    return true;
}

xls::Bytes RecordStream::body(std::uint32_t size) {
    if (!fill(size)) damaged("a record of " + std::to_string(size) + " bytes runs past the end of the part");
    xls::Bytes b(data_ + pos_, size);
    pos_ += size;
    return b;
}

void RecordStream::skip(std::uint32_t size) {
    while (size > 0) {
        if (pos_ == end_ && !fill(1)) damaged("a record runs past the end of the part");
        std::size_t n = std::min<std::size_t>(size, end_ - pos_);
        pos_ += n;
        size -= static_cast<std::uint32_t>(n);
    }
}

}  // namespace xlsb
