#include "excel/xls/Decryptor.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <vector>

namespace xls {

namespace {

constexpr std::size_t MD5_DIGEST_LENGTH = 16, SHA_DIGEST_LENGTH = 20;

void digest(const EVP_MD* md, const std::uint8_t* data, std::size_t n, std::uint8_t* out) {
    if (EVP_Digest(data, n, out, nullptr, md, nullptr) != 1) throw cells::ReadError(cells::ErrorKind::Damaged, "digest failed");
}
void MD5(const std::uint8_t* data, std::size_t n, std::uint8_t* out) { digest(EVP_md5(), data, n, out); }
void SHA1(const std::uint8_t* data, std::size_t n, std::uint8_t* out) { digest(EVP_sha1(), data, n, out); }

// RC4 is written out here: OpenSSL 3 hides it behind the legacy provider, and the
// cipher is a dozen lines.
class Rc4 {
public:
    // Shuffles the table with the key, repeating it over all 256 steps. len must not be zero
    // because of the modulo.
    void init(const std::uint8_t* key, std::size_t len) {
        for (int i = 0; i < 256; ++i) s_[i] = static_cast<std::uint8_t>(i);
        std::uint8_t j = 0;
        for (int i = 0; i < 256; ++i) {
            j = static_cast<std::uint8_t>(j + s_[i] + key[i % len]);
            std::swap(s_[i], s_[j]);
        }
        i_ = j_ = 0;
    }
    // XORs data with the next n keystream bytes, so the same call encrypts or decrypts. The state
    // moves on by n, which makes the order of calls matter.
    void apply(std::uint8_t* data, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            i_ = static_cast<std::uint8_t>(i_ + 1);
            j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
            std::swap(s_[i_], s_[j_]);
            data[k] ^= s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
        }
    }
    // RC4 cannot jump ahead, so unwanted keystream is generated into a scratch buffer and dropped.
    void skip(std::size_t n) {
        std::uint8_t buf[256];
        while (n) {
            std::size_t k = std::min<std::size_t>(n, sizeof buf);
            std::memset(buf, 0, k);
            apply(buf, k);
            n -= k;
        }
    }

private:
    std::uint8_t s_[256];
    std::uint8_t i_ = 0, j_ = 0;
};

std::u16string utf16(const std::string& ascii) {
    std::u16string s;
    for (unsigned char c : ascii) s.push_back(c);
    return s;
}

// Each password byte becomes one unit, low byte first: "ab" gives 61 00 62 00.
std::vector<std::uint8_t> utf16le(const std::string& password) {
    std::vector<std::uint8_t> out;
    for (char16_t c : utf16(password)) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// RC4 re-keyed every 1024 bytes of the stream, from a per-block key.
class BlockRc4 : public Decryptor {
public:
    // Splits the range where the key changes: 100 bytes at offset 1000 take 24 from block 0 and 76
    // from block 1. Going back within a block means keying again, since RC4 runs only forwards.
    // The record's start and size play no part here.
    void decrypt(std::uint8_t* data, std::size_t size, std::size_t streamOffset, std::size_t, std::size_t) override {
        while (size) {
            std::size_t block = streamOffset / 1024, within = streamOffset % 1024;
            if (!keyed_ || block != block_ || within < pos_) {
                key(block);
                pos_ = 0;
            }
            if (within > pos_) rc4_.skip(within - pos_);
            std::size_t n = std::min(size, 1024 - within);
            rc4_.apply(data, n);
            pos_ = within + n;
            data += n;
            size -= n;
            streamOffset += n;
        }
    }
    void key(std::size_t block) {
        auto k = blockKey(static_cast<std::uint32_t>(block));
        rc4_.init(k.data(), k.size());
        block_ = block;
        keyed_ = true;
    }
    virtual std::vector<std::uint8_t> blockKey(std::uint32_t block) const = 0;

protected:
    Rc4 rc4_;

private:
    std::size_t block_ = 0, pos_ = 0;
    bool keyed_ = false;
};

class StandardRc4 : public BlockRc4 {
public:
    // Hashes the password, then hashes 16 repeats of the first 5 bytes of that result followed by
    // the salt, 16 * 21 = 336 bytes. Only 5 bytes of the outcome are kept as the base of the block
    // keys.
    StandardRc4(const std::string& password, const std::uint8_t salt[16]) {
        auto pw = utf16le(password);
        std::uint8_t h0[MD5_DIGEST_LENGTH];
        MD5(pw.data(), pw.size(), h0);
        std::vector<std::uint8_t> buf;
        for (int i = 0; i < 16; ++i) {
            buf.insert(buf.end(), h0, h0 + 5);
            buf.insert(buf.end(), salt, salt + 16);
        }
        std::uint8_t h1[MD5_DIGEST_LENGTH];
        MD5(buf.data(), buf.size(), h1);
        std::memcpy(base_, h1, 5);
    }
    // The block number is hashed in with the base, so each block has its own key. All 16 digest
    // bytes are used, although the base has only 5.
    std::vector<std::uint8_t> blockKey(std::uint32_t block) const override {
        std::uint8_t in[9];
        std::memcpy(in, base_, 5);
        put32(in + 5, block);
        std::uint8_t out[MD5_DIGEST_LENGTH];
        MD5(in, sizeof in, out);
        return {out, out + 16};
    }
    bool verify(const std::uint8_t verifier[16], const std::uint8_t hash[16]) {
        std::uint8_t buf[32];
        std::memcpy(buf, verifier, 16);
        std::memcpy(buf + 16, hash, 16);
        key(0);
        // The hash was encrypted straight after the verifier, so both are decrypted in one run of
        // the keystream. The password is right if the MD5 of the plain verifier equals the plain
        // hash.
        rc4_.apply(buf, 32);
        std::uint8_t check[MD5_DIGEST_LENGTH];
        MD5(buf, 16, check);
        return std::memcmp(check, buf + 16, 16) == 0;
    }

private:
    std::uint8_t base_[5];
};

class CryptoApiRc4 : public BlockRc4 {
public:
    // The salt goes before the password and the two are hashed once. keyBits must be a multiple of
    // 8 from 40 to 128, which fromFilePass checks.
    CryptoApiRc4(const std::string& password, Bytes salt, std::size_t keyBits) : keyBytes_(keyBits / 8) {
        std::vector<std::uint8_t> in(salt.begin(), salt.end());
        auto pw = utf16le(password);
        in.insert(in.end(), pw.begin(), pw.end());
        SHA1(in.data(), in.size(), h0_);
    }
    std::vector<std::uint8_t> blockKey(std::uint32_t block) const override {
        std::uint8_t in[SHA_DIGEST_LENGTH + 4];
        std::memcpy(in, h0_, SHA_DIGEST_LENGTH);
        put32(in + SHA_DIGEST_LENGTH, block);
        std::uint8_t out[SHA_DIGEST_LENGTH];
        SHA1(in, sizeof in, out);
        // At most 16 of the 20 digest bytes are taken, given that limit on keyBits.
        std::vector<std::uint8_t> k(out, out + keyBytes_);
        // A 40-bit key is used as 128 bits with the rest zero.
        if (keyBytes_ == 5) k.resize(16, 0);
        return k;
    }
    bool verify(Bytes verifier, Bytes hash) {
        std::vector<std::uint8_t> buf(verifier.begin(), verifier.end());
        buf.insert(buf.end(), hash.begin(), hash.end());
        key(0);
        rc4_.apply(buf.data(), buf.size());
        std::uint8_t check[SHA_DIGEST_LENGTH];
        SHA1(buf.data(), verifier.size(), check);
        // The length test comes first so that the comparison does not read past the end of buf.
        return hash.size() >= SHA_DIGEST_LENGTH &&
            std::memcmp(check, buf.data() + verifier.size(), SHA_DIGEST_LENGTH) == 0;
    }

private:
    std::size_t keyBytes_;
    std::uint8_t h0_[SHA_DIGEST_LENGTH];
};

std::uint16_t rotl16(std::uint16_t v, unsigned n) { return static_cast<std::uint16_t>((v << n) | (v >> (16 - n))); }
std::uint8_t rotl8(std::uint8_t v, unsigned n) { return static_cast<std::uint8_t>((v << n) | (v >> (8 - n))); }

// Only the first 15 bytes count, so longer passwords that share them give the same key and hash.
std::string xorPasswordBytes(const std::string& password) { return password.substr(0, 15); }

class XorObfuscation : public Decryptor {
public:
    explicit XorObfuscation(const std::string& password) {
        static const std::uint8_t kFill[] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                             0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};
        std::string pw = xorPasswordBytes(password);
        for (std::size_t i = 0; i < 16; ++i)
            key_[i] = i < pw.size() ? static_cast<std::uint8_t>(pw[i]) : kFill[i - pw.size()];
        std::uint16_t k = xorPasswordKey(password);
        // Even positions take the low byte of the password key and odd ones the high byte.
        for (std::size_t i = 0; i < 16; ++i) {
            key_[i] ^= static_cast<std::uint8_t>((i & 1) ? (k >> 8) : k);
            key_[i] = rotl8(key_[i], 2);
        }
    }
    void decrypt(std::uint8_t* data, std::size_t size, std::size_t streamOffset, std::size_t recordStart,
                 std::size_t recordSize) override {
        // The key position of a record's first byte is its end offset mod 16.
        std::size_t idx = (recordStart + recordSize + (streamOffset - recordStart)) % 16;
        for (std::size_t i = 0; i < size; ++i) {
            // The rotation has to come before the XOR, because the key applies to the rotated
            // byte.
            data[i] = static_cast<std::uint8_t>(rotl8(data[i], 3) ^ key_[idx]);
            idx = (idx + 1) % 16;
        }
    }

private:
    std::uint8_t key_[16];
};

}  // namespace

// Works from the last byte to the first. For each bit, base rotates left and is XORed with 0x1020
// if its low bit is then set, so the first step turns 0x8000 into 0x0001 and then 0x1021. Set
// password bits mix the current base into key. end goes through the same steps whatever the bits
// are, so it depends only on the length.
std::uint16_t xorPasswordKey(const std::string& password) {
    std::string pw = xorPasswordBytes(password);
    if (pw.empty()) return 0;
    std::uint16_t key = 0, base = 0x8000, end = 0xFFFF;
    for (std::size_t n = pw.size(); n-- > 0;) {
        std::uint8_t c = static_cast<std::uint8_t>(pw[n]) & 0x7F;
        // c has seven bits, so the eighth round only advances base and end.
        for (int bit = 0; bit < 8; ++bit) {
            base = rotl16(base, 1);
            if (base & 1) base ^= 0x1020;
            if (c & 1) key ^= base;
            c >>= 1;
            end = rotl16(end, 1);
            if (end & 1) end ^= 0x1020;
        }
    }
    return static_cast<std::uint16_t>(key ^ end);
}

// Combines the length, a constant and each byte rotated within 15 bits by its position counted
// from 1. For "a": 1 ^ 0xCE4B = 0xCE4A, 0x61 rotated by 1 is 0xC2, and the result is 0xCE88. An
// empty password gives 0.
std::uint16_t xorPasswordHash(const std::string& password) {
    std::string pw = xorPasswordBytes(password);
    std::uint16_t hash = static_cast<std::uint16_t>(pw.size());
    if (!pw.empty()) hash ^= 0xCE4B;
    for (std::size_t i = 0; i < pw.size(); ++i) {
        std::uint16_t c = static_cast<std::uint8_t>(pw[i]);
        // The fifteenth byte gets 15 % 15 = 0 and stays unrotated.
        unsigned rot = static_cast<unsigned>((i + 1) % 15);
        c = static_cast<std::uint16_t>(((c << rot) | (c >> (15 - rot))) & 0x7FFF);
        hash ^= c;
    }
    return hash;
}

std::unique_ptr<Decryptor> Decryptor::fromFilePass(Bytes body, bool biff8, const std::string& password) {
    Cursor c(body, "FILEPASS");
    std::uint16_t type = biff8 ? c.u16() : 0;
    if (type == 0) {
        std::uint16_t key = c.u16(), hash = c.u16();
        if (key != xorPasswordKey(password) || hash != xorPasswordHash(password)) return nullptr;
        return std::make_unique<XorObfuscation>(password);
    }
    if (type != 1) throw cells::ReadError(cells::ErrorKind::PasswordProtected, "unknown encryption type");
    std::uint16_t major = c.u16();
    c.u16();  // minor
    if (major == 1) {
        Bytes salt = c.take(16), verifier = c.take(16), hash = c.take(16);
        auto d = std::make_unique<StandardRc4>(password, salt.data());
        if (!d->verify(verifier.data(), hash.data())) return nullptr;
        return d;
    }
    if (major >= 2 && major <= 4) {
        c.u32();  // flags
        std::uint32_t headerSize = c.u32();
        Cursor header(c.take(headerSize), "encryption header");
        header.u32();  // flags
        header.u32();  // size extra
        std::uint32_t algId = header.u32();
        header.u32();  // hash algorithm
        std::uint32_t keyBits = header.u32();
        if (keyBits == 0) keyBits = 40;
        if (algId != 0 && algId != 0x6801) throw cells::ReadError(cells::ErrorKind::PasswordProtected, "not an RC4 encryption");
        if (keyBits < 40 || keyBits > 128 || keyBits % 8)
            throw cells::ReadError(cells::ErrorKind::PasswordProtected, "unusable key size");
        std::uint32_t saltSize = c.u32();
        if (saltSize != 16) throw cells::ReadError(cells::ErrorKind::PasswordProtected, "unusable salt size");
        Bytes salt = c.take(16), verifier = c.take(16);
        std::uint32_t hashSize = c.u32();
        if (hashSize != 20) throw cells::ReadError(cells::ErrorKind::PasswordProtected, "unusable verifier size");
        Bytes hash = c.take(20);
        auto d = std::make_unique<CryptoApiRc4>(password, salt, keyBits);
        if (!d->verify(verifier, hash)) return nullptr;
        return d;
    }
    throw cells::ReadError(cells::ErrorKind::PasswordProtected, "unknown RC4 encryption version");
}

}  // namespace xls
