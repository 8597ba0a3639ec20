// A workbook file's bytes on Windows (the Linux one maps through mmap).
#include "WindowsFile.h"
#include "excel/book/FileBytes.h"

namespace book {

FileBytes::FileBytes(const std::string& path) {
    win32file::Mapping m = win32file::mapReadOnly(path, std::uint64_t{1} << 32);
    data_ = m.data;
    size_ = m.size;
}

FileBytes::~FileBytes() { win32file::unmap({data_, size_}); }

// A read-only view of a file: the system takes its pages out of the working set as it
// needs the room and reads them from the file again when touched, so there is nothing to
// let go of by hand.
void FileBytes::release(std::span<const std::uint8_t>) const {}

std::string fileStem(const std::string& path) {
    std::string stem = path;
    if (auto slash = stem.find_last_of("/\\"); slash != std::string::npos) stem = stem.substr(slash + 1);
    if (auto dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
    return stem;
}

}  // namespace book
