// The digests, HMAC and AES of Crypto.h on CNG's BCrypt (bcrypt.dll, in every Windows since
// Vista): the Windows build's backend, with the libcrypto one's results and errors. The
// digest states and key schedules live in buffers of ours, handed to BCrypt and wiped when
// it is done with them, as libcrypto cleanses its contexts when they are freed.
#include "excel/encryption/Crypto.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "com/AsciiText.h"
#include "excel/cells/ReadError.h"

namespace encryption {

using cells::ErrorKind;
using cells::ReadError;

namespace {

// A digest as BCrypt names it, and its size.
struct Algorithm {
    const wchar_t* name;
    std::size_t size;
};

const Algorithm kMd5{BCRYPT_MD5_ALGORITHM, 16};
const Algorithm kSha1{BCRYPT_SHA1_ALGORITHM, 20};
const Algorithm kSha256{BCRYPT_SHA256_ALGORITHM, 32};
const Algorithm kSha384{BCRYPT_SHA384_ALGORITHM, 48};
const Algorithm kSha512{BCRYPT_SHA512_ALGORITHM, 64};

// BCrypt takes a ULONG for every length: longer data goes in pieces of this size.
constexpr std::size_t kPiece = std::size_t{1} << 30;

// An algorithm provider, closed when done.
class Provider {
public:
    Provider(const wchar_t* name, ULONG flags) {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, name, nullptr, flags))) handle_ = nullptr;
    }
    ~Provider() {
        if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    BCRYPT_ALG_HANDLE get() const { return handle_; }
    // The size of the object (digest state or key schedule) the provider keeps in a buffer
    // of ours; 0 when it cannot say.
    ULONG objectLength() const {
        DWORD length = 0;
        ULONG got = 0;
        if (!handle_ ||
            !BCRYPT_SUCCESS(BCryptGetProperty(handle_, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&length),
                                              sizeof length, &got, 0)))
            return 0;
        return length;
    }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// A buffer BCrypt keeps a secret state in, wiped before it is freed.
class SecretBuffer {
public:
    explicit SecretBuffer(std::size_t size) : bytes_(size) {}
    ~SecretBuffer() { wipe(); }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    PUCHAR data() { return bytes_.data(); }
    ULONG size() const { return static_cast<ULONG>(bytes_.size()); }
    void wipe() {
        if (!bytes_.empty()) SecureZeroMemory(bytes_.data(), bytes_.size());
    }

private:
    ByteString bytes_;
};

// A hash object on a buffer of ours: destroyed, then the buffer wiped, at the end of the scope.
class Hash {
public:
    Hash(BCRYPT_ALG_HANDLE alg, SecretBuffer& object, const ByteString* secret) : object_(object) {
        // A zero-length secret still needs a pointer: HMAC with an empty key is defined.
        UCHAR none = 0;
        PUCHAR key = secret ? (secret->empty() ? &none : const_cast<PUCHAR>(secret->data())) : nullptr;
        const ULONG keySize = secret ? static_cast<ULONG>(secret->size()) : 0;
        if (!BCRYPT_SUCCESS(BCryptCreateHash(alg, &handle_, object.data(), object.size(), key, keySize, 0)))
            handle_ = nullptr;
    }
    ~Hash() {
        if (handle_) BCryptDestroyHash(handle_);
        object_.wipe();
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    bool add(const std::uint8_t* data, std::size_t size) {
        if (!handle_) return false;
        for (std::size_t at = 0; at < size; at += kPiece) {
            const ULONG piece = static_cast<ULONG>(std::min(kPiece, size - at));
            if (!BCRYPT_SUCCESS(BCryptHashData(handle_, const_cast<PUCHAR>(data + at), piece, 0))) return false;
        }
        return true;
    }
    bool finish(ByteString& out) {
        return handle_ && BCRYPT_SUCCESS(BCryptFinishHash(handle_, out.data(), static_cast<ULONG>(out.size()), 0));
    }

private:
    BCRYPT_HASH_HANDLE handle_ = nullptr;
    SecretBuffer& object_;
};

// What a Digest keeps: its provider and the buffer its hash objects live in, one at a time.
struct DigestState {
    Provider provider;
    SecretBuffer object;
    explicit DigestState(const Algorithm& a) : provider(a.name, 0), object(provider.objectLength()) {}
};

// AES in one chaining mode, opened once for the process: opening a provider is the costly
// part, and a package's segments are decrypted one by one. A provider whose mode is set is
// only read afterwards, by any thread; it is never closed (the process's end does that).
BCRYPT_ALG_HANDLE aesProvider(bool cbc, ULONG& objectLength) {
    struct Opened {
        BCRYPT_ALG_HANDLE handle = nullptr;
        ULONG objectLength = 0;
        explicit Opened(const wchar_t* mode) {
            if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
                handle = nullptr;
                return;
            }
            const ULONG modeBytes = static_cast<ULONG>((std::wcslen(mode) + 1) * sizeof(wchar_t));
            DWORD length = 0;
            ULONG got = 0;
            if (!BCRYPT_SUCCESS(BCryptSetProperty(handle, BCRYPT_CHAINING_MODE,
                                                  reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode)), modeBytes,
                                                  0)) ||
                !BCRYPT_SUCCESS(BCryptGetProperty(handle, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&length),
                                                  sizeof length, &got, 0))) {
                BCryptCloseAlgorithmProvider(handle, 0);
                handle = nullptr;
                return;
            }
            objectLength = length;
        }
    };
    static const Opened withCbc(BCRYPT_CHAIN_MODE_CBC), withEcb(BCRYPT_CHAIN_MODE_ECB);
    const Opened& opened = cbc ? withCbc : withEcb;
    objectLength = opened.objectLength;
    return opened.handle;
}

// A key schedule on a buffer of ours: destroyed, then the buffer wiped, at the end of the scope.
class Key {
public:
    Key(BCRYPT_ALG_HANDLE alg, ULONG objectLength, const ByteString& secret) : object_(objectLength) {
        if (!alg ||
            !BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(alg, &handle_, object_.data(), object_.size(),
                                                       const_cast<PUCHAR>(secret.data()),
                                                       static_cast<ULONG>(secret.size()), 0)))
            handle_ = nullptr;
    }
    ~Key() {
        if (handle_) BCryptDestroyKey(handle_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    BCRYPT_KEY_HANDLE get() const { return handle_; }

private:
    SecretBuffer object_;  // wiped after the key is destroyed
    BCRYPT_KEY_HANDLE handle_ = nullptr;
};

}  // namespace

Digest::Digest(std::string_view name) {
    const Algorithm* a = nullptr;
    if (com::equalsAsciiNoCase(name, "SHA1") || com::equalsAsciiNoCase(name, "SHA-1"))
        a = &kSha1;
    else if (com::equalsAsciiNoCase(name, "SHA256"))
        a = &kSha256;
    else if (com::equalsAsciiNoCase(name, "SHA384"))
        a = &kSha384;
    else if (com::equalsAsciiNoCase(name, "SHA512"))
        a = &kSha512;
    else if (com::equalsAsciiNoCase(name, "MD5"))
        a = &kMd5;
    if (!a) throw ReadError(ErrorKind::PasswordProtected, "an encryption hash we do not know: " + std::string(name));
    md_ = a;
    ctx_ = new DigestState(*a);
    size_ = a->size;
}

Digest::~Digest() { delete static_cast<DigestState*>(ctx_); }

ByteString Digest::of(std::initializer_list<std::pair<const std::uint8_t*, std::size_t>> pieces) {
    auto* state = static_cast<DigestState*>(ctx_);
    ByteString out(size_);
    bool ok;
    {
        Hash hash(state->provider.get(), state->object, nullptr);
        ok = true;
        for (const auto& [p, size] : pieces) ok = ok && hash.add(p, size);
        ok = ok && hash.finish(out);
    }
    if (!ok) throw ReadError(ErrorKind::Damaged, "a digest failed");
    return out;
}

ByteString Digest::hmac(const ByteString& key, const std::uint8_t* data, std::size_t size) const {
    const auto* a = static_cast<const Algorithm*>(md_);
    Provider provider(a->name, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    SecretBuffer object(provider.objectLength());
    ByteString out(size_);
    bool ok;
    {
        Hash hash(provider.get(), object, &key);
        ok = hash.add(data, size) && hash.finish(out);
    }
    if (!ok) throw ReadError(ErrorKind::Damaged, "an HMAC failed");
    return out;
}

void aesDecrypt(const ByteString& key, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t size) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        throw ReadError(ErrorKind::PasswordProtected, "an AES key of " + std::to_string(key.size()) + " bytes");
    if (size % 16) throw ReadError(ErrorKind::Damaged, "encrypted data that is not whole cipher blocks");
    ULONG objectLength = 0;
    BCRYPT_ALG_HANDLE alg = aesProvider(iv != nullptr, objectLength);
    Key k(alg, objectLength, key);
    bool ok = k.get() != nullptr;
    // The chain is carried from piece to piece by hand: each piece's last cipher block,
    // kept before an in-place decryption overwrites it, is the next one's IV.
    UCHAR chain[16] = {}, next[16] = {};
    if (iv) std::memcpy(chain, iv, sizeof chain);
    for (std::size_t at = 0; ok && at < size; at += kPiece) {
        const ULONG piece = static_cast<ULONG>(std::min(kPiece, size - at));
        if (iv) std::memcpy(next, in + at + piece - 16, sizeof next);
        ULONG written = 0;
        ok = BCRYPT_SUCCESS(BCryptDecrypt(k.get(), const_cast<PUCHAR>(in + at), piece, nullptr, iv ? chain : nullptr,
                                          iv ? sizeof chain : 0, out + at, piece, &written, 0)) &&
            written == piece;
        if (iv) std::memcpy(chain, next, sizeof chain);
    }
    SecureZeroMemory(chain, sizeof chain);
    SecureZeroMemory(next, sizeof next);
    if (!ok) throw ReadError(ErrorKind::Damaged, "decryption failed");
}

}  // namespace encryption
