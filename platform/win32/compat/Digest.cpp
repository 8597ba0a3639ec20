/*
 * Provides one-shot MD5 and SHA-1 digests through Windows CNG behind OpenSSL's EVP function names.
 * EVP_md5 and EVP_sha1 return pointers to static descriptors, which callers never free. EVP_Digest
 * uses the descriptor to open the provider, hash the data and close everything again.
 */
#include <windows.h>

#include <bcrypt.h>

#include "openssl/evp.h"

struct evp_md_st {
    const wchar_t* algorithm;
    unsigned int size;
};

namespace {
// The size must equal the algorithm's digest length, as BCryptFinishHash rejects any other.
const evp_md_st kMd5{BCRYPT_MD5_ALGORITHM, 16};
const evp_md_st kSha1{BCRYPT_SHA1_ALGORITHM, 20};
}  // namespace

const EVP_MD* EVP_md5() { return &kMd5; }
const EVP_MD* EVP_sha1() { return &kSha1; }

int EVP_Digest(const void* data, std::size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
               ENGINE*) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, type->algorithm, nullptr, 0))) return 0;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The chain stops at the first failure; hash stays null if creation failed, hence the check
    // before destroying it.
    bool ok = BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0)) &&
        BCRYPT_SUCCESS(
                  BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(count), 0)) &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, md, type->size, 0));
    if (hash) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(alg, 0);
    if (ok && size) *size = type->size;
    return ok ? 1 : 0;
}
