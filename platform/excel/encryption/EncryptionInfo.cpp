#include "excel/encryption/EncryptionInfo.h"

#include <charconv>
#include <cstring>

#include "com/AsciiText.h"
#include "excel/cells/ReadError.h"
#include "excel/zipxml/XmlParser.h"

namespace encryption {

using cells::ErrorKind;
using cells::ReadError;

namespace {

[[noreturn]] void cannotOpen(const std::string& why) { throw ReadError(ErrorKind::PasswordProtected, why); }

// The largest spin count a password's key is asked for: Excel writes 100,000, and a
// hostile descriptor must not keep the reader hashing for hours.
constexpr std::uint32_t kMostSpins = 10'000'000;

StandardEncryption parseStandard(xls::Cursor& c) {
    StandardEncryption s;
    c.u32();  // flags
    const std::uint32_t headerSize = c.u32();
    xls::Cursor header(c.take(headerSize), "the encryption header");
    const std::uint32_t flags = header.u32();
    header.u32();  // size extra
    const std::uint32_t algorithm = header.u32(), hash = header.u32(), keyBits = header.u32();
    // An algorithm of 0 leaves it to the flags: fAES (0x20) is AES.
    const bool aes = algorithm == 0x660E || algorithm == 0x660F || algorithm == 0x6610 || (algorithm == 0 && (flags & 0x20));
    if (!aes) cannotOpen("not an AES encryption");
    if (hash != 0 && hash != 0x8004) cannotOpen("not a SHA-1 key");
    if (keyBits != 128 && keyBits != 192 && keyBits != 256) cannotOpen("an AES key of an unusable size");
    s.keyBytes = keyBits / 8;
    const std::uint32_t saltSize = c.u32();
    if (saltSize != 16) cannotOpen("an unusable salt size");
    xls::Bytes salt = c.take(16), verifier = c.take(16);
    c.u32();  // the verifier hash's size: 20, in 32 bytes of cipher blocks
    xls::Bytes verifierHash = c.take(32);
    s.salt.assign(salt.begin(), salt.end());
    s.encryptedVerifier.assign(verifier.begin(), verifier.end());
    s.encryptedVerifierHash.assign(verifierHash.begin(), verifierHash.end());
    return s;
}

std::uint32_t number(const char* text) {
    std::uint32_t v = 0;
    if (!text) return 0;
    auto end = text + std::strlen(text);
    auto r = std::from_chars(text, end, v);
    if (r.ec != std::errc() || r.ptr != end) return 0;
    return v;
}

ByteString base64(const char* text) {
    ByteString out;
    if (!text || !fromBase64(text, out)) throw ReadError(ErrorKind::Damaged, "a value of the encryption descriptor is not base64");
    return out;
}

void readKey(const zipxml::Attributes& a, AgileKey& k) {
    auto text = [&](const char* name) {
        const char* v = a.find(name);
        return std::string(v ? v : "");
    };
    k.cipher = text("cipherAlgorithm");
    k.chaining = text("cipherChaining");
    k.hash = text("hashAlgorithm");
    k.keyBits = number(a.find("keyBits"));
    k.blockSize = number(a.find("blockSize"));
    k.hashSize = number(a.find("hashSize"));
    k.saltSize = number(a.find("saltSize"));
    k.salt = base64(a.find("saltValue"));
}

class DescriptorHandler : public zipxml::XmlHandler {
public:
    AgileEncryption info;
    bool keyData = false, passwordKey = false;
    void start(const char* name, const zipxml::Attributes& a) override {
        std::string_view local = zipxml::localName(name);
        if (local == "keyData") {
            readKey(a, info.keyData);
            keyData = true;
        } else if (local == "dataIntegrity") {
            info.encryptedHmacKey = base64(a.find("encryptedHmacKey"));
            info.encryptedHmacValue = base64(a.find("encryptedHmacValue"));
        } else if (local == "keyEncryptor") {
            const char* uri = a.find("uri");
            inPasswordEncryptor_ = uri && std::string_view(uri).ends_with("/keyEncryptor/password");
        } else if (local == "encryptedKey" && inPasswordEncryptor_ && !passwordKey) {
            readKey(a, info.password);
            info.spinCount = number(a.find("spinCount"));
            info.encryptedVerifierHashInput = base64(a.find("encryptedVerifierHashInput"));
            info.encryptedVerifierHashValue = base64(a.find("encryptedVerifierHashValue"));
            info.encryptedKeyValue = base64(a.find("encryptedKeyValue"));
            passwordKey = true;
        }
    }
    void end(const char* name) override {
        if (zipxml::localName(name) == "keyEncryptor") inPasswordEncryptor_ = false;
    }
    void text(const char*, std::size_t) override {}

private:
    bool inPasswordEncryptor_ = false;
};

void checkAgileKey(const AgileKey& k, const char* what) {
    if (!com::equalsAsciiNoCase(k.cipher, "AES")) cannotOpen(std::string(what) + " is not encrypted with AES");
    if (!com::equalsAsciiNoCase(k.chaining, "ChainingModeCBC")) cannotOpen(std::string(what) + " is not chained by CBC");
    if (k.keyBits != 128 && k.keyBits != 192 && k.keyBits != 256) cannotOpen(std::string(what) + " has an unusable key size");
    if (k.blockSize != 16) cannotOpen(std::string(what) + " has an unusable block size");
    if (k.salt.empty()) throw ReadError(ErrorKind::Damaged, std::string(what) + " has no salt");
    Digest hash(k.hash);  // a hash we do not know refuses the package here
    if (k.hashSize != hash.size()) throw ReadError(ErrorKind::Damaged, std::string(what) + " names a wrong hash size");
}

AgileEncryption parseAgile(xls::Cursor& c) {
    c.u32();  // reserved
    xls::Bytes xml = c.rest();
    DescriptorHandler h;
    zipxml::XmlStream(h, true).feed(reinterpret_cast<const char*>(xml.data()), xml.size(), true, "the encryption descriptor");
    if (!h.keyData || !h.passwordKey) cannotOpen("the package is not encrypted with a password");
    checkAgileKey(h.info.keyData, "the package's key");
    checkAgileKey(h.info.password, "the password's key");
    if (h.info.spinCount > kMostSpins) throw ReadError(ErrorKind::Damaged, "a spin count beyond any writer's");
    if (h.info.encryptedVerifierHashInput.size() % 16 || h.info.encryptedVerifierHashValue.size() % 16 ||
        h.info.encryptedKeyValue.size() % 16 || h.info.encryptedKeyValue.size() * 8 < h.info.keyData.keyBits ||
        h.info.encryptedVerifierHashInput.size() < h.info.password.saltSize ||
        h.info.encryptedVerifierHashValue.size() < h.info.password.hashSize)
        throw ReadError(ErrorKind::Damaged, "the password's verifier is not whole cipher blocks");
    const auto& i = h.info;
    if ((!i.encryptedHmacKey.empty() || !i.encryptedHmacValue.empty()) &&
        (i.encryptedHmacKey.size() % 16 || i.encryptedHmacValue.size() % 16 ||
         i.encryptedHmacKey.size() < i.keyData.saltSize || i.encryptedHmacValue.size() < i.keyData.hashSize))
        throw ReadError(ErrorKind::Damaged, "the package's integrity check is not whole cipher blocks of its hash");
    return h.info;
}

}  // namespace

EncryptionInfo EncryptionInfo::parse(xls::Bytes stream) {
    xls::Cursor c(stream, "the encryption information");
    const std::uint16_t major = c.u16(), minor = c.u16();
    EncryptionInfo info;
    if (major == 4 && minor == 4) {
        info.agile = true;
        info.agileInfo = parseAgile(c);
    } else if (major >= 2 && major <= 4 && minor == 2) {
        info.standard = parseStandard(c);
    } else {
        cannotOpen("an encryption version we do not know: " + std::to_string(major) + "." + std::to_string(minor));
    }
    return info;
}

}  // namespace encryption
