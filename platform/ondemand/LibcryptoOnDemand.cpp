// libcrypto, loaded when a workbook's stream or an encrypted package is first decrypted: the library is several
// megabytes relocated at every start (some 21,000 relocations), and an import of a workbook
// that is not encrypted never needs it. The zip library and the .xlsx writer load it in turn
// when they are loaded.
//
// Its forwarders (see ondemand/Library.h), held to openssl/evp.h and the one-call HMAC: a
// function newly used elsewhere needs its line here, or the link fails naming it.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "ondemand/Library.h"

QEL_ON_DEMAND_LIBRARY("the cryptography library")

extern "C" {

// One forwarder a line, as the formatter would not keep them.
// clang-format off
const EVP_MD* EVP_md5(void) QEL_FORWARD(EVP_md5)
const EVP_MD* EVP_sha1(void) QEL_FORWARD(EVP_sha1)
int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type, ENGINE* impl) QEL_FORWARD(EVP_Digest, data, count, md, size, type, impl)
const EVP_MD* EVP_sha256(void) QEL_FORWARD(EVP_sha256)
const EVP_MD* EVP_sha384(void) QEL_FORWARD(EVP_sha384)
const EVP_MD* EVP_sha512(void) QEL_FORWARD(EVP_sha512)
int EVP_MD_get_size(const EVP_MD* md) QEL_FORWARD(EVP_MD_get_size, md)
EVP_MD_CTX* EVP_MD_CTX_new(void) QEL_FORWARD(EVP_MD_CTX_new)
void EVP_MD_CTX_free(EVP_MD_CTX* ctx) QEL_FORWARD(EVP_MD_CTX_free, ctx)
int EVP_DigestInit_ex(EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl) QEL_FORWARD(EVP_DigestInit_ex, ctx, type, impl)
int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* d, size_t cnt) QEL_FORWARD(EVP_DigestUpdate, ctx, d, cnt)
int EVP_DigestFinal_ex(EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s) QEL_FORWARD(EVP_DigestFinal_ex, ctx, md, s)
const EVP_CIPHER* EVP_aes_128_ecb(void) QEL_FORWARD(EVP_aes_128_ecb)
const EVP_CIPHER* EVP_aes_192_ecb(void) QEL_FORWARD(EVP_aes_192_ecb)
const EVP_CIPHER* EVP_aes_256_ecb(void) QEL_FORWARD(EVP_aes_256_ecb)
const EVP_CIPHER* EVP_aes_128_cbc(void) QEL_FORWARD(EVP_aes_128_cbc)
const EVP_CIPHER* EVP_aes_192_cbc(void) QEL_FORWARD(EVP_aes_192_cbc)
const EVP_CIPHER* EVP_aes_256_cbc(void) QEL_FORWARD(EVP_aes_256_cbc)
EVP_CIPHER_CTX* EVP_CIPHER_CTX_new(void) QEL_FORWARD(EVP_CIPHER_CTX_new)
void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* c) QEL_FORWARD(EVP_CIPHER_CTX_free, c)
int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX* c, int pad) QEL_FORWARD(EVP_CIPHER_CTX_set_padding, c, pad)
int EVP_DecryptInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key, const unsigned char* iv) QEL_FORWARD(EVP_DecryptInit_ex, ctx, cipher, impl, key, iv)
int EVP_DecryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl) QEL_FORWARD(EVP_DecryptUpdate, ctx, out, outl, in, inl)
int EVP_DecryptFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* outm, int* outl) QEL_FORWARD(EVP_DecryptFinal_ex, ctx, outm, outl)
unsigned char* HMAC(const EVP_MD* evp_md, const void* key, int key_len, const unsigned char* data, size_t data_len, unsigned char* md, unsigned int* md_len) QEL_FORWARD(HMAC, evp_md, key, key_len, data, data_len, md, md_len)
// clang-format on

}  // extern "C"
