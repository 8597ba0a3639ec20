// libcrypto, loaded when a workbook's stream is first decrypted: the library is several
// megabytes relocated at every start (some 21,000 relocations), and an import of a workbook
// that is not encrypted never needs it. The zip library and the .xlsx writer load it in turn
// when they are loaded.
//
// Its forwarders (see ondemand/Library.h), held to openssl/evp.h: a function newly used
// elsewhere needs its line here, or the link fails naming it.
#include <openssl/evp.h>

#include "ondemand/Library.h"

QEL_ON_DEMAND_LIBRARY("the cryptography library")

extern "C" {

// One forwarder a line, as the formatter would not keep them.
// clang-format off
const EVP_MD* EVP_md5(void) QEL_FORWARD(EVP_md5)
const EVP_MD* EVP_sha1(void) QEL_FORWARD(EVP_sha1)
int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type, ENGINE* impl) QEL_FORWARD(EVP_Digest, data, count, md, size, type, impl)
// clang-format on

}  // extern "C"
