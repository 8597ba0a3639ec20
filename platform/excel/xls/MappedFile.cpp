#include "excel/xls/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "excel/xls/XlsError.h"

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
        if (errno == ENOENT || errno == ENOTDIR) throw XlsError(ErrorKind::FileNotFound, "no such file: " + path);
        if (errno == EISDIR) throw XlsError(ErrorKind::NotAFile, "not a regular file: " + path);
        throw XlsError(ErrorKind::ReadFailed, "cannot read " + path);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) throw XlsError(ErrorKind::ReadFailed, "cannot read " + path);
    if (!S_ISREG(st.st_mode)) throw XlsError(ErrorKind::NotAFile, "not a regular file: " + path);
    if (st.st_size == 0) throw XlsError(ErrorKind::EmptyFile, "the file is empty");
    if (static_cast<std::uint64_t>(st.st_size) > maxSize)
        throw XlsError(ErrorKind::TooLarge, "the file is larger than the reader accepts");
    size_ = static_cast<std::size_t>(st.st_size);
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (p == MAP_FAILED) throw XlsError(ErrorKind::ReadFailed, "cannot map the file");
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

void MappedFile::release() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
}

void adviseHugePages(void* p, std::size_t bytes) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    if (bytes < 2 * kHuge) return;
    auto begin = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace xls
