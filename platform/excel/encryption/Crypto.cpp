#include "excel/encryption/Crypto.h"

// What the encrypted packages need beside the digests and the cipher, the same on every
// system: each backend (Crypto_openssl.cpp, Crypto_bcrypt.cpp) provides those.
namespace encryption {

bool sameBytes(const ByteString& a, const ByteString& b) {
    if (a.size() != b.size()) return false;
    std::uint8_t differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ |= a[i] ^ b[i];
    return differ == 0;
}

bool fromBase64(std::string_view text, ByteString& out) {
    out.clear();
    std::uint32_t acc = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (char ch : text) {
        int v;
        if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
        else if (ch == '+') v = 62;
        else if (ch == '/') v = 63;
        else if (ch == '=') { ++padding; continue; }
        else if (ch == ' ' || ch == '\r' || ch == '\n' || ch == '\t') continue;
        else return false;
        if (padding) return false;  // nothing after the padding
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    return padding <= 2;
}

}  // namespace encryption
