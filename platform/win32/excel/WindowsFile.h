#pragma once
// A workbook file opened and mapped read-only through the Windows API, with the
// refusals the reader makes on Linux: no such file, not a regular file, unreadable,
// empty, too large. Paths are UTF-8 and opened as Unicode.
#include <cstddef>
#include <cstdint>
#include <string>

namespace win32file {

struct Mapping {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Throws cells::ReadError.
Mapping mapReadOnly(const std::string& path, std::uint64_t maxSize);
void unmap(const Mapping& m);
// Takes the pages of a part of a view out of the process's working set (they stay mapped).
void trim(const Mapping& part);

}  // namespace win32file
