#include "excel/book/FileBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "excel/cells/ReadError.h"

namespace book {

using cells::ErrorKind;
using cells::ReadError;

FileBytes::FileBytes(const std::string& path) {
    // Non-blocking, so that a named pipe given as a path is refused rather than waited on.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw ReadError(ErrorKind::FileNotFound, "no such file: " + path);
        if (errno == EISDIR) throw ReadError(ErrorKind::NotAFile, "not a regular file: " + path);
        throw ReadError(ErrorKind::ReadFailed, "cannot read " + path);
    }
    struct stat st;
    ErrorKind fail = ErrorKind::ReadFailed;
    const char* why = nullptr;
    if (::fstat(fd, &st) != 0)
        why = "cannot read the file";
    else if (!S_ISREG(st.st_mode))
        fail = ErrorKind::NotAFile, why = "not a regular file";
    else if (st.st_size == 0)
        fail = ErrorKind::EmptyFile, why = "the file is empty";
    else if (st.st_size > (std::int64_t{1} << 32))
        fail = ErrorKind::TooLarge, why = "the file is larger than 4 GB";
    if (!why) {
        size_ = static_cast<std::size_t>(st.st_size);
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED)
            why = "cannot map the file";
        else
            data_ = static_cast<std::uint8_t*>(p);
    }
    ::close(fd);
    if (why) throw ReadError(fail, std::string(why) + ": " + path);
}

FileBytes::~FileBytes() {
    if (data_) ::munmap(data_, size_);
}

void FileBytes::release(std::span<const std::uint8_t> part) const {
    if (part.empty() || part.data() < data_ || part.data() + part.size() > data_ + size_) return;
    // A private mapping that is never written: dropped pages come back from the file.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(part.data()) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(part.data()) + part.size()) & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

std::string fileStem(const std::string& path) {
    std::string stem = path;
    if (auto slash = stem.find_last_of('/'); slash != std::string::npos) stem = stem.substr(slash + 1);
    // The dot > 0 test keeps a name such as ".csv" whole; "a.tar.gz" loses its last extension and
    // becomes "a.tar".
    if (auto dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
    return stem;
}

}  // namespace book
