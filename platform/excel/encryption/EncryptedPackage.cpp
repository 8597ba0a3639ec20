#include "excel/encryption/EncryptedPackage.h"

#include <algorithm>
#include <cstring>

#include "excel/cells/ReadError.h"
#include "excel/encryption/Crypto.h"
#include "excel/encryption/EncryptionInfo.h"
#include "excel/xls/CompoundFile.h"

namespace encryption {

using cells::ErrorKind;
using cells::ReadError;

namespace {

[[noreturn]] void wrongPassword() {
    throw ReadError(ErrorKind::PasswordProtected, "the package is encrypted with a password other than the default one");
}

// The password as the key derivation takes it: UTF-16LE, from our UTF-8.
ByteString utf16le(const std::string& password) {
    ByteString out;
    for (std::size_t i = 0; i < password.size();) {
        const auto c = static_cast<unsigned char>(password[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t u = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n && i + k < password.size(); ++k)
            u = (u << 6) | (static_cast<unsigned char>(password[i + k]) & 0x3F);
        i += n;
        auto unit = [&](char32_t v) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        };
        if (u >= 0x10000) {
            unit(0xD800 + ((u - 0x10000) >> 10));
            unit(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            unit(u);
        }
    }
    return out;
}

ByteString le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// H0 = H(salt + password), then H(i + H) for each of the spins.
ByteString spunHash(Digest& h, const ByteString& salt, const std::string& password, std::uint32_t spins) {
    ByteString hash = h.of(salt, utf16le(password));
    for (std::uint32_t i = 0; i < spins; ++i) {
        std::uint8_t counter[4] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                                   static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 24)};
        hash = h.of({{counter, 4}, {hash.data(), hash.size()}});
    }
    return hash;
}

// A digest cut or padded (with 0x36) to `size` bytes.
ByteString fitted(ByteString b, std::size_t size, std::uint8_t pad) {
    b.resize(size, pad);
    return b;
}

// --- Standard encryption: AES-ECB, the key from SHA-1 spun 50,000 times.
ByteString standardKey(const StandardEncryption& s, const std::string& password) {
    Digest sha1("SHA1");
    ByteString h = spunHash(sha1, s.salt, password, 50000);
    h = sha1.of(h, le32(0));
    std::uint8_t buf1[64], buf2[64];
    std::memset(buf1, 0x36, sizeof buf1);
    std::memset(buf2, 0x5C, sizeof buf2);
    for (std::size_t i = 0; i < h.size(); ++i) {
        buf1[i] ^= h[i];
        buf2[i] ^= h[i];
    }
    ByteString x = sha1.of({{buf1, 64}});
    ByteString x2 = sha1.of({{buf2, 64}});
    x.insert(x.end(), x2.begin(), x2.end());
    x.resize(s.keyBytes);
    return x;
}

ByteString openStandard(const StandardEncryption& s, const std::string& password, xls::Bytes data) {
    ByteString key = standardKey(s, password);
    ByteString verifier(16), hash(32);
    aesDecrypt(key, nullptr, s.encryptedVerifier.data(), verifier.data(), 16);
    aesDecrypt(key, nullptr, s.encryptedVerifierHash.data(), hash.data(), 32);
    Digest sha1("SHA1");
    ByteString check = sha1.of(verifier);
    if (!std::equal(check.begin(), check.end(), hash.begin())) wrongPassword();
    ByteString out(data.size() - data.size() % 16);
    aesDecrypt(key, nullptr, data.data(), out.data(), out.size());
    return out;
}

// --- Agile encryption: the password gives the key that decrypts the package's own key;
// the package is decrypted in segments of 4096 bytes, each with an IV of its own.
constexpr std::size_t kSegment = 4096;
const ByteString kVerifierInputBlock = {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
const ByteString kVerifierValueBlock = {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
const ByteString kKeyValueBlock = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};
const ByteString kIntegrityKeyBlock = {0x5f, 0xb2, 0xad, 0x01, 0x0c, 0xb9, 0xe1, 0xf6};
const ByteString kIntegrityValueBlock = {0xa0, 0x67, 0x7f, 0x02, 0xb2, 0x2c, 0x84, 0x33};

ByteString decrypted(const ByteString& key, const ByteString& iv, const ByteString& data) {
    ByteString out(data.size());
    aesDecrypt(key, iv.data(), data.data(), out.data(), data.size());
    return out;
}

// The HMAC over the whole EncryptedPackage stream (its size and its segments) that the
// descriptor's data integrity holds, its key and value encrypted with the package's key, each
// from an IV of the package key's salt and a block of its own.
void checkIntegrity(const AgileEncryption& a, const ByteString& key, xls::Bytes stream) {
    if (a.encryptedHmacKey.empty() && a.encryptedHmacValue.empty()) return;  // none written
    const AgileKey& kd = a.keyData;
    Digest h(kd.hash);
    auto ivFor = [&](const ByteString& block) { return fitted(h.of(kd.salt, block), kd.blockSize, 0x36); };
    ByteString hmacKey = decrypted(key, ivFor(kIntegrityKeyBlock), a.encryptedHmacKey);
    ByteString expected = decrypted(key, ivFor(kIntegrityValueBlock), a.encryptedHmacValue);
    // The key is as long as the hash, as Excel writes it, or (as the format's text has it)
    // as the salt; its padding to whole blocks is not part of it.
    hmacKey.resize(hmacKey.size() >= kd.hashSize ? kd.hashSize : std::min<std::size_t>(hmacKey.size(), kd.saltSize));
    expected.resize(kd.hashSize);
    if (!sameBytes(h.hmac(hmacKey, stream.data(), stream.size()), expected))
        throw ReadError(ErrorKind::Damaged, "the encrypted package fails its integrity check");
}

ByteString openAgile(const AgileEncryption& a, const std::string& password, xls::Bytes stream, xls::Bytes data) {
    const AgileKey& pk = a.password;
    Digest h(pk.hash);
    const ByteString spun = spunHash(h, pk.salt, password, a.spinCount);
    auto keyFor = [&](const ByteString& block) { return fitted(h.of(spun, block), pk.keyBits / 8, 0x36); };
    const ByteString iv = fitted(pk.salt, pk.blockSize, 0x36);
    ByteString input = decrypted(keyFor(kVerifierInputBlock), iv, a.encryptedVerifierHashInput);
    ByteString value = decrypted(keyFor(kVerifierValueBlock), iv, a.encryptedVerifierHashValue);
    input.resize(pk.saltSize);
    ByteString check = h.of(input);
    if (value.size() < check.size() || !std::equal(check.begin(), check.end(), value.begin())) wrongPassword();
    ByteString key = decrypted(keyFor(kKeyValueBlock), iv, a.encryptedKeyValue);
    key.resize(a.keyData.keyBits / 8);
    checkIntegrity(a, key, stream);  // after the password's check: a wrong password says so

    const AgileKey& kd = a.keyData;
    Digest segmentHash(kd.hash);
    ByteString out(data.size() - data.size() % 16);
    for (std::size_t at = 0, segment = 0; at < out.size(); at += kSegment, ++segment) {
        ByteString segmentIv = fitted(segmentHash.of(kd.salt, le32(static_cast<std::uint32_t>(segment))), kd.blockSize, 0x36);
        aesDecrypt(key, segmentIv.data(), data.data() + at, out.data() + at, std::min(kSegment, out.size() - at));
    }
    return out;
}

}  // namespace

bool isEncryptedPackage(xls::Bytes file) {
    if (!xls::CompoundFile::hasSignature(file)) return false;
    try {
        xls::CompoundFile cf(file);
        return cf.hasRootStream({"EncryptionInfo"}) && cf.hasRootStream({"EncryptedPackage"});
    } catch (const ReadError&) {
        return false;  // the .xls reader says what is wrong with it
    }
}

std::vector<std::uint8_t> decryptPackage(xls::Bytes file, const std::string& password) {
    xls::CompoundFile cf(file);
    auto infoStream = cf.readRootStream({"EncryptionInfo"});
    if (!infoStream || cf.lastReadTruncated()) throw ReadError(ErrorKind::Damaged, "the encryption information is cut short");
    const EncryptionInfo info = EncryptionInfo::parse(*infoStream);
    auto package = cf.readRootStream({"EncryptedPackage"});
    if (!package || cf.lastReadTruncated()) throw ReadError(ErrorKind::Damaged, "the encrypted package is cut short");
    xls::Cursor c(*package, "the encrypted package");
    const std::uint64_t low = c.u32(), high = c.u32();
    const std::uint64_t size = low | (high << 32);
    const xls::Bytes data = c.rest();
    ByteString plain = info.agile ? openAgile(info.agileInfo, password, *package, data) : openStandard(info.standard, password, data);
    if (size > plain.size()) throw ReadError(ErrorKind::Damaged, "the encrypted package is shorter than it says");
    plain.resize(static_cast<std::size_t>(size));
    return plain;
}

}  // namespace encryption
