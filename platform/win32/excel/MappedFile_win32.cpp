// The reader's mapped file on Windows (the Linux one maps through mmap).
#include "WindowsFile.h"
#include "excel/xls/MappedFile.h"

namespace xls {

MappedFile::MappedFile(const std::string& path, std::uint64_t maxSize) {
    win32file::Mapping m = win32file::mapReadOnly(path, maxSize);
    data_ = m.data;
    size_ = m.size;
}

void MappedFile::prefetch(std::size_t offset, std::size_t size) const {
    if (offset >= size_) return;
    if (size > size_ - offset) size = size_ - offset;
    // Touch each page once: the system reads the range in ahead of the reader's pass.
    constexpr std::size_t kPage = 4096;
    volatile std::uint8_t sink = 0;
    for (std::size_t at = offset; at < offset + size; at += kPage) sink = sink + data_[at];
}

void MappedFile::dropPages(std::size_t offset, std::size_t size) const {
    if (offset >= size_) return;
    if (size > size_ - offset) size = size_ - offset;
    win32file::trim({data_ + offset, size});
}

void MappedFile::release() {
    win32file::unmap({data_, size_});
    data_ = nullptr;
}

}  // namespace xls
