#pragma once
// ISA-L's gzip CRC-32 (reflected, as zip entries carry it), on zlib's crc32.
#include <cstdint>

std::uint32_t crc32_gzip_refl(std::uint32_t crc, const unsigned char* buf, std::uint64_t len);
