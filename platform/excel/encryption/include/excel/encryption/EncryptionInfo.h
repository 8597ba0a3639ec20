#pragma once
// The EncryptionInfo stream of an encrypted package: which of the two kinds of encryption
// it is and what a password is checked and turned into a key with. Standard encryption
// (versions 2.2 to 4.2): an AES key from SHA-1, and a verifier. Agile encryption (4.4): an
// XML descriptor naming the cipher and hash of the package's key and of the password's.
#include <cstdint>
#include <string>

#include "excel/encryption/Crypto.h"
#include "excel/xls/Bytes.h"

namespace encryption {

struct StandardEncryption {
    std::uint32_t keyBytes = 16;
    ByteString salt, encryptedVerifier, encryptedVerifierHash;
};

// The cipher and hash of one key: the package's key data, or the password's key encryptor.
struct AgileKey {
    std::string cipher, chaining, hash;
    std::uint32_t keyBits = 0, blockSize = 0, hashSize = 0, saltSize = 0;
    ByteString salt;
};

struct AgileEncryption {
    AgileKey keyData;
    AgileKey password;
    std::uint32_t spinCount = 0;
    ByteString encryptedVerifierHashInput, encryptedVerifierHashValue, encryptedKeyValue;
    // The package's data integrity: an HMAC key and the HMAC of the whole EncryptedPackage
    // stream, both encrypted with the package's key; empty where the descriptor has none.
    ByteString encryptedHmacKey, encryptedHmacValue;
};

struct EncryptionInfo {
    bool agile = false;
    StandardEncryption standard;
    AgileEncryption agileInfo;

    // Throws cells::ReadError: PasswordProtected for a kind or cipher we cannot open,
    // Damaged for a stream that is broken.
    static EncryptionInfo parse(xls::Bytes stream);
};

}  // namespace encryption
