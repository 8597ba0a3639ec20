#pragma once
// A workbook file mapped read-only, with the refusals every format shares: no such
// file, not a regular file (a named pipe is refused without waiting), unreadable, empty.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace book {

class FileBytes {
public:
    // Throws cells::ReadError saying why the file cannot be read.
    explicit FileBytes(const std::string& path);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    // Lets go of the memory of the whole pages inside `part` (a part of bytes()) that a reader
    // is done with; the file is not changed, and a page touched again is read from it again.
    void release(std::span<const std::uint8_t> part) const;

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// The name of the file without its folder and its last extension ("a/b/盘点.csv" -> "盘点").
std::string fileStem(const std::string& path);

}  // namespace book
