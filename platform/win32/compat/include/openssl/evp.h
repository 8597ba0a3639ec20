#pragma once
// The one-shot digests of OpenSSL's EVP interface that the reader uses (MD5, SHA-1),
// on the Windows CNG (BCrypt) API: the reader's own sources build unchanged.
#include <cstddef>

struct evp_md_st;
using EVP_MD = evp_md_st;
struct engine_st;
using ENGINE = engine_st;

const EVP_MD* EVP_md5();
const EVP_MD* EVP_sha1();
// 1 on success, 0 on failure; *size (when given) receives the digest's length.
int EVP_Digest(const void* data, std::size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
               ENGINE* impl);
