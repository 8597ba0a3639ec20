// The reader's mapped file on Windows (the Linux one maps through mmap).
#include "WindowsFile.h"
#include "excel/xls/MappedFile.h"

namespace xls {

MappedFile::MappedFile(const std::string& path, std::uint64_t maxSize) {
    win32file::Mapping m = win32file::mapReadOnly(path, maxSize);
    data_ = m.data;
    size_ = m.size;
}

void MappedFile::release() {
    win32file::unmap({data_, size_});
    data_ = nullptr;
}

// Windows gives large pages only to privileged processes: no hint to give.
void adviseHugePages(void*, std::size_t) {}

}  // namespace xls
