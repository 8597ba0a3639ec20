#pragma once
// The digests and the block cipher the encrypted packages use: through libcrypto on Linux
// (Crypto_openssl.cpp, loaded when a package is first decrypted), through CNG's BCrypt on
// Windows (Crypto_bcrypt.cpp); both give the same results and the same errors, and wipe
// the key schedules and digest states they hold once done. A name the format gives that
// is not one of these makes the package one we cannot open: a password we do not know.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace encryption {

using ByteString = std::vector<std::uint8_t>;

// A digest by the format's name ("SHA1", "SHA256", "SHA384", "SHA512", "MD5").
class Digest {
public:
    // Throws cells::ReadError (PasswordProtected) for a name not listed above.
    explicit Digest(std::string_view name);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    std::size_t size() const { return size_; }
    // The digest of the pieces one after another.
    ByteString of(std::initializer_list<std::pair<const std::uint8_t*, std::size_t>> pieces);
    ByteString of(const ByteString& a) { return of({{a.data(), a.size()}}); }
    ByteString of(const ByteString& a, const ByteString& b) { return of({{a.data(), a.size()}, {b.data(), b.size()}}); }
    // The HMAC of `size` bytes at `data` with this digest and `key`.
    ByteString hmac(const ByteString& key, const std::uint8_t* data, std::size_t size) const;

private:
    const void* md_;  // the backend's algorithm (an EVP_MD; the BCrypt algorithm's name and size)
    void* ctx_;       // the backend's digest state, reused: a key is a hundred thousand digests
    std::size_t size_;
};

// AES with a key of 16, 24 or 32 bytes, without padding: ECB, or CBC from an IV of 16 bytes.
// Decrypts whole blocks of `in` into `out` (the same size, which may be `in` itself). Throws
// cells::ReadError: PasswordProtected for another key size, Damaged for data that is not
// whole blocks.
void aesDecrypt(const ByteString& key, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t size);

// Whether two byte strings are the same, in a time that does not depend on where they differ.
bool sameBytes(const ByteString& a, const ByteString& b);

// Base64 as the agile descriptor writes it; false for anything else.
bool fromBase64(std::string_view text, ByteString& out);

}  // namespace encryption
