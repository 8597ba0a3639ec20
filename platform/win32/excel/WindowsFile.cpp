#include "WindowsFile.h"

#include <windows.h>

#include "excel/cells/ReadError.h"
#include "win32/Text.h"

namespace win32file {

using cells::ErrorKind;
using cells::ReadError;

Mapping mapReadOnly(const std::string& path, std::uint64_t maxSize) {
    std::wstring wide = win32::widen(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME)
            throw cells::ReadError(cells::ErrorKind::FileNotFound, "no such file: " + path);
        throw cells::ReadError(cells::ErrorKind::ReadFailed, "cannot read " + path);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw cells::ReadError(cells::ErrorKind::NotAFile, "not a regular file: " + path);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw cells::ReadError(cells::ErrorKind::ReadFailed, "cannot read " + path);
    Mapping m;
    const char* why = nullptr;
    cells::ErrorKind kind = cells::ErrorKind::ReadFailed;
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK)
        kind = cells::ErrorKind::NotAFile, why = "not a regular file";  // a pipe or a device: refused, not waited on
    else if (!GetFileSizeEx(file, &size))
        why = "cannot read the file";
    else if (size.QuadPart == 0)
        kind = cells::ErrorKind::EmptyFile, why = "the file is empty";
    else if (static_cast<std::uint64_t>(size.QuadPart) > maxSize)
        kind = cells::ErrorKind::TooLarge, why = "the file is larger than the reader accepts";
    if (!why) {
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping) {
            void* p = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            CloseHandle(mapping);  // the view keeps the mapping
            if (p) {
                m.data = static_cast<std::uint8_t*>(p);
                m.size = static_cast<std::size_t>(size.QuadPart);
            }
        }
        if (!m.data) why = "cannot map the file";
    }
    CloseHandle(file);
    if (why) throw cells::ReadError(kind, std::string(why) + ": " + path);
    return m;
}

void unmap(const Mapping& m) {
    if (m.data) UnmapViewOfFile(m.data);
}

void trim(const Mapping& part) {
    // Unlocking pages that are not locked removes them from the working set.
    if (part.data && part.size) VirtualUnlock(part.data, part.size);
}

}  // namespace win32file
