#pragma once
// The part of ISA-L's inflate interface the package reader uses, on zlib (Debian's
// zlib for mingw-w64): ISA-L is built for Linux only, and the reader's own sources
// build unchanged. A raw deflate stream, as in a zip entry.
#include <cstdint>

#include <zlib.h>

inline constexpr int ISAL_DECOMP_OK = 0;
inline constexpr int ISAL_INVALID_BLOCK = -1;
inline constexpr int ISAL_BLOCK_NEW_HDR = 0;
inline constexpr int ISAL_BLOCK_FINISH = 8;

struct inflate_state {
    inflate_state() = default;
    ~inflate_state();
    inflate_state(const inflate_state&) = delete;
    inflate_state& operator=(const inflate_state&) = delete;

    std::uint8_t* next_in = nullptr;
    std::uint32_t avail_in = 0;
    std::uint8_t* next_out = nullptr;
    std::uint32_t avail_out = 0;
    std::uint64_t total_out = 0;
    int block_state = ISAL_BLOCK_NEW_HDR;

    z_stream zlib{};
    bool started = false;
};

void isal_inflate_init(inflate_state* state);
// Inflates from next_in to next_out as far as either goes; ISAL_DECOMP_OK, or
// ISAL_INVALID_BLOCK for data that is not a deflate stream. block_state becomes
// ISAL_BLOCK_FINISH at the stream's end.
int isal_inflate(inflate_state* state);
