#pragma once
// A zip archive of stored (uncompressed) members, made in memory, for tests and fuzzing
// that need a package whose parts they write themselves: local headers, the central
// directory and its end record, each member's CRC-32; no data descriptors, no zip64.
#include <zlib.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

inline void putLe16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void putLe32(std::string& s, unsigned long v) {
    putLe16(s, static_cast<unsigned>(v & 0xFFFF));
    putLe16(s, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

// `members`: (name, bytes) pairs of anything a string_view is made from, in the order
// the archive is to hold them.
template <class Members>
std::string storedZip(const Members& members) {
    std::string out, central;
    unsigned count = 0;
    for (const auto& [memberName, memberData] : members) {
        const std::string_view name(memberName), data(memberData);
        const unsigned long crc =
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        const unsigned long offset = out.size();
        putLe32(out, 0x04034b50);
        putLe16(out, 10), putLe16(out, 0), putLe16(out, 0), putLe16(out, 0), putLe16(out, 0);
        putLe32(out, crc), putLe32(out, data.size()), putLe32(out, data.size());
        putLe16(out, static_cast<unsigned>(name.size())), putLe16(out, 0);
        out.append(name);
        out.append(data);
        putLe32(central, 0x02014b50);
        putLe16(central, 20), putLe16(central, 10);
        for (int i = 0; i < 4; ++i) putLe16(central, 0);
        putLe32(central, crc), putLe32(central, data.size()), putLe32(central, data.size());
        putLe16(central, static_cast<unsigned>(name.size()));
        for (int i = 0; i < 4; ++i) putLe16(central, 0);
        putLe32(central, 0), putLe32(central, offset);
        central.append(name);
        ++count;
    }
    const unsigned long at = out.size();
    out += central;
    putLe32(out, 0x06054b50);
    putLe16(out, 0), putLe16(out, 0);
    putLe16(out, count), putLe16(out, count);
    putLe32(out, central.size()), putLe32(out, at);
    putLe16(out, 0);
    return out;
}

// The same for a list written in place: {{"mimetype", type}, {"content.xml", body}}.
inline std::string storedZip(const std::vector<std::pair<std::string, std::string_view>>& members) {
    return storedZip<std::vector<std::pair<std::string, std::string_view>>>(members);
}

}  // namespace test_support
