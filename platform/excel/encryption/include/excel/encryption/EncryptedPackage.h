#pragma once
// Office Open XML packages encrypted with a password: a compound file whose EncryptionInfo
// stream says how, and whose EncryptedPackage stream holds the package (its size, then
// its bytes encrypted). Excel encrypts a workbook that has only a password to modify with
// its default password and opens it without asking; so do we. Any other password is one
// the clerk would have to give, and the package stays refused as password-protected.
#include <cstdint>
#include <string>
#include <vector>

#include "excel/xls/Bytes.h"
#include "excel/xls/Decryptor.h"

namespace encryption {

// Whether `file` is a compound file holding an encrypted package.
bool isEncryptedPackage(xls::Bytes file);

// The package's bytes, decrypted with `password`. Throws cells::ReadError:
// PasswordProtected when the password does not open it or the encryption is one we do
// not read, Damaged when its streams are broken or, once the password has opened it, an
// agile package's bytes do not give the HMAC its descriptor holds.
std::vector<std::uint8_t> decryptPackage(xls::Bytes file,
                                         const std::string& password = xls::kDefaultWorkbookPassword);

}  // namespace encryption
