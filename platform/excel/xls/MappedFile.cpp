#include "excel/xls/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "excel/cells/ReadError.h"

namespace xls {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

MappedFile::MappedFile(const std::string& path, std::uint64_t maxSize) {
    // Non-blocking, so that a named pipe given as a path is refused rather than waited on.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw cells::ReadError(cells::ErrorKind::FileNotFound, "no such file: " + path);
        if (errno == EISDIR) throw cells::ReadError(cells::ErrorKind::NotAFile, "not a regular file: " + path);
        throw cells::ReadError(cells::ErrorKind::ReadFailed, "cannot read " + path);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) throw cells::ReadError(cells::ErrorKind::ReadFailed, "cannot read " + path);
    if (!S_ISREG(st.st_mode)) throw cells::ReadError(cells::ErrorKind::NotAFile, "not a regular file: " + path);
    if (st.st_size == 0) throw cells::ReadError(cells::ErrorKind::EmptyFile, "the file is empty");
    if (static_cast<std::uint64_t>(st.st_size) > maxSize)
        throw cells::ReadError(cells::ErrorKind::TooLarge, "the file is larger than the reader accepts");
    size_ = static_cast<std::size_t>(st.st_size);
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (p == MAP_FAILED) throw cells::ReadError(cells::ErrorKind::ReadFailed, "cannot map the file");
    data_ = static_cast<std::uint8_t*>(p);
}

void MappedFile::prefetch(std::size_t offset, std::size_t size) const {
    if (!data_ || offset >= size_) return;
    size = std::min(size, size_ - offset);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t first = offset & ~(page - 1);
    void* at = data_ + first;
    std::size_t length = offset + size - first;
#ifdef MADV_POPULATE_READ
    if (::madvise(at, length, MADV_POPULATE_READ) == 0) return;
#endif
    ::madvise(at, length, MADV_WILLNEED);  // older kernels: read ahead at least
}

void MappedFile::dropPages(std::size_t offset, std::size_t size) const {
    if (!data_ || offset >= size_) return;
    size = std::min(size, size_ - offset);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t first = (offset + page - 1) & ~(page - 1);
    std::size_t last = offset + size == size_ ? size_ : (offset + size) & ~(page - 1);
    // A private mapping that was never written: its pages come back from the file.
    if (last > first) ::madvise(data_ + first, last - first, MADV_DONTNEED);
}

void MappedFile::release() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
}

}  // namespace xls
