#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>

inflate_state::~inflate_state() {
    if (started) inflateEnd(&zlib);
}

void isal_inflate_init(inflate_state* s) {
    if (s->started) inflateEnd(&s->zlib);
    s->zlib = z_stream{};
    s->started = inflateInit2(&s->zlib, -MAX_WBITS) == Z_OK;
    s->total_out = 0;
    s->block_state = ISAL_BLOCK_NEW_HDR;
}

int isal_inflate(inflate_state* s) {
    if (!s->started) return ISAL_INVALID_BLOCK;
    if (s->block_state == ISAL_BLOCK_FINISH) return ISAL_DECOMP_OK;
    z_stream& z = s->zlib;
    z.next_in = s->next_in;
    z.avail_in = s->avail_in;
    z.next_out = s->next_out;
    z.avail_out = s->avail_out;
    const uInt before = z.avail_out;
    int r = inflate(&z, Z_NO_FLUSH);
    s->total_out += before - z.avail_out;
    s->next_in = z.next_in;
    s->avail_in = z.avail_in;
    s->next_out = z.next_out;
    s->avail_out = z.avail_out;
    if (r == Z_STREAM_END) {
        s->block_state = ISAL_BLOCK_FINISH;
        return ISAL_DECOMP_OK;
    }
    // Z_BUF_ERROR: no progress possible until more input or room comes.
    return r == Z_OK || r == Z_BUF_ERROR ? ISAL_DECOMP_OK : ISAL_INVALID_BLOCK;
}

std::uint32_t crc32_gzip_refl(std::uint32_t crc, const unsigned char* buf, std::uint64_t len) {
    uLong c = crc;
    while (len > 0) {
        const uInt n = static_cast<uInt>(std::min<std::uint64_t>(len, 1u << 30));
        c = crc32(c, buf, n);
        buf += n;
        len -= n;
    }
    return static_cast<std::uint32_t>(c);
}
