#pragma once
// Workbook stream decryption: XOR obfuscation, RC4 and RC4 CryptoAPI, the three
// schemes a FILEPASS record can name.
#include <cstdint>
#include <memory>
#include <string>

#include "excel/xls/Bytes.h"

namespace xls {

// Excel encrypts a workbook that is only write-protected with this fixed password,
// so that it opens without asking; other readers open such files the same way.
inline constexpr char kDefaultWorkbookPassword[] = "VelvetSweatshop";

class Decryptor {
public:
    virtual ~Decryptor() = default;
    // Decrypts `data`, which sits at `streamOffset` in the workbook stream; `recordSize`
    // is the size of the whole record body the bytes belong to (XOR keys on it).
    virtual void decrypt(std::uint8_t* data, std::size_t size, std::size_t streamOffset, std::size_t recordStart,
                         std::size_t recordSize) = 0;

    // The decryptor for a FILEPASS record body, or nullptr when `password` does not
    // verify. Throws ReadError for a scheme that is not known.
    static std::unique_ptr<Decryptor> fromFilePass(Bytes body, bool biff8, const std::string& password);
};

// Exposed for tests: the XOR key and verifier a password gives.
std::uint16_t xorPasswordKey(const std::string& password);
std::uint16_t xorPasswordHash(const std::string& password);

}  // namespace xls
