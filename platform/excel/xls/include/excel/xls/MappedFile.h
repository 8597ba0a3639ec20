#pragma once
// A workbook file mapped into memory read-only, and the memory hints the reader
// gives: the one place where the reader calls the operating system's file and
// memory functions.
#include <cstdint>
#include <string>

#include "excel/xls/Bytes.h"

namespace xls {

class MappedFile {
public:
    // Opens and maps `path`. Throws ReadError: FileNotFound, NotAFile (a folder, a
    // pipe: refused without waiting for a writer), ReadFailed, EmptyFile, or TooLarge
    // past `maxSize` bytes. Pages are read in only as they are used, so the bytes of
    // a file that nobody looks at (padding, other streams) take no memory.
    MappedFile(const std::string& path, std::uint64_t maxSize);
    ~MappedFile() { release(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    Bytes bytes() const { return {data_, size_}; }
    // Reads in the pages of [offset, offset + size) at once, for a part the reader is
    // about to go through end to end (one call beats a page fault per page).
    void prefetch(std::size_t offset, std::size_t size) const;
    // Gives back the memory of the whole pages inside [offset, offset + size), for a part
    // the reader has passed. The bytes stay mapped: a page looked at again is read in again.
    void dropPages(std::size_t offset, std::size_t size) const;
    void release();

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace xls
