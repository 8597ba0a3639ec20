#pragma once
// RK numbers: a 30-bit integer or the high 30 bits of a double, optionally divided by 100.
#include <cstdint>
#include <cstring>

namespace xls {

inline double decodeRk(std::uint32_t rk) {
    double d;
    if (rk & 2) {
        d = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return (rk & 1) ? d / 100 : d;
}

}  // namespace xls
