// The digests, HMAC and AES of Crypto.h on libcrypto's EVP interface: the Linux build's
// backend (libcrypto is loaded at the first call). OpenSSL cleanses its digest and cipher
// contexts when they are freed.
#include "excel/encryption/Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>

#include "com/AsciiText.h"
#include "excel/cells/ReadError.h"

namespace encryption {

using cells::ErrorKind;
using cells::ReadError;

Digest::Digest(std::string_view name) {
    const EVP_MD* md = nullptr;
    if (com::equalsAsciiNoCase(name, "SHA1") || com::equalsAsciiNoCase(name, "SHA-1"))
        md = EVP_sha1();
    else if (com::equalsAsciiNoCase(name, "SHA256"))
        md = EVP_sha256();
    else if (com::equalsAsciiNoCase(name, "SHA384"))
        md = EVP_sha384();
    else if (com::equalsAsciiNoCase(name, "SHA512"))
        md = EVP_sha512();
    else if (com::equalsAsciiNoCase(name, "MD5"))
        md = EVP_md5();
    if (!md) throw ReadError(ErrorKind::PasswordProtected, "an encryption hash we do not know: " + std::string(name));
    md_ = md;
    ctx_ = EVP_MD_CTX_new();
    if (!ctx_) throw std::bad_alloc();
    size_ = static_cast<std::size_t>(EVP_MD_get_size(md));
}

Digest::~Digest() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

ByteString Digest::of(std::initializer_list<std::pair<const std::uint8_t*, std::size_t>> pieces) {
    auto* ctx = static_cast<EVP_MD_CTX*>(ctx_);
    ByteString out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    bool ok = EVP_DigestInit_ex(ctx, static_cast<const EVP_MD*>(md_), nullptr) == 1;
    for (const auto& [p, size] : pieces) ok = ok && EVP_DigestUpdate(ctx, p, size) == 1;
    ok = ok && EVP_DigestFinal_ex(ctx, out.data(), &n) == 1;
    if (!ok) throw ReadError(ErrorKind::Damaged, "a digest failed");
    out.resize(n);
    return out;
}

ByteString Digest::hmac(const ByteString& key, const std::uint8_t* data, std::size_t size) const {
    ByteString out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    if (!HMAC(static_cast<const EVP_MD*>(md_), key.data(), static_cast<int>(key.size()), data, size, out.data(), &n))
        throw ReadError(ErrorKind::Damaged, "an HMAC failed");
    out.resize(n);
    return out;
}

void aesDecrypt(const ByteString& key, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t size) {
    const EVP_CIPHER* cipher = nullptr;
    switch (key.size()) {
    case 16: cipher = iv ? EVP_aes_128_cbc() : EVP_aes_128_ecb(); break;
    case 24: cipher = iv ? EVP_aes_192_cbc() : EVP_aes_192_ecb(); break;
    case 32: cipher = iv ? EVP_aes_256_cbc() : EVP_aes_256_ecb(); break;
    default: throw ReadError(ErrorKind::PasswordProtected, "an AES key of " + std::to_string(key.size()) + " bytes");
    }
    if (size % 16) throw ReadError(ErrorKind::Damaged, "encrypted data that is not whole cipher blocks");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw std::bad_alloc();
    int n = 0, last = 0;
    bool ok = EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), iv) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1;
    // EVP_DecryptUpdate takes an int: a large package goes in pieces of whole blocks.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t at = 0; ok && at < size; at += kPiece) {
        const int piece = static_cast<int>(std::min(kPiece, size - at));
        ok = EVP_DecryptUpdate(ctx.get(), out + at, &n, in + at, piece) == 1 && n == piece;
    }
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), out + size, &last) == 1 && last == 0;
    if (!ok) throw ReadError(ErrorKind::Damaged, "decryption failed");
}

}  // namespace encryption
