// The digests, HMAC and AES the encrypted packages use, against published test vectors
// (FIPS 180 and RFC 1321 digests, RFC 2202 / RFC 4231 HMACs, FIPS 197 and SP 800-38A AES),
// with the errors each refusal gives; and the packages of other writers decrypted to the
// same bytes. Built into the Linux tests (libcrypto) and the Windows ones (BCrypt), so both
// backends are held to the same answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "excel/cells/ReadError.h"
#include "excel/encryption/Crypto.h"
#include "excel/encryption/EncryptedPackage.h"

namespace fs = std::filesystem;
using encryption::ByteString;

namespace {

ByteString bytes(std::string_view text) { return ByteString(text.begin(), text.end()); }

ByteString unhex(std::string_view hex) {
    ByteString out;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return out;
}

std::string hex(const ByteString& b) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t c : b) s += {d[c >> 4], d[c & 15]};
    return s;
}

const std::string kFips448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

TEST(Crypto, DigestsMatchTheirTestVectors) {
    struct Case {
        const char* name;
        std::string message;
        const char* digest;
    } cases[] = {
        {"MD5", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"MD5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"SHA1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"SHA-1", kFips448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"SHA256", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"SHA256", kFips448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"sha384", "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {"SHA512", "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {"SHA512", "",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
         "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of \"" + c.message + "\"");
        encryption::Digest d(c.name);
        EXPECT_EQ(d.size(), std::string_view(c.digest).size() / 2);
        const ByteString m = bytes(c.message);
        EXPECT_EQ(hex(d.of(m)), c.digest);
        // The same digest again from the reused state, the message in two pieces.
        const std::size_t half = m.size() / 2;
        EXPECT_EQ(hex(d.of({{m.data(), half}, {m.data() + half, m.size() - half}})), c.digest);
    }
}

TEST(Crypto, HmacsMatchTheirTestVectors) {
    const ByteString jefe = bytes("Jefe"), want = bytes("what do ya want for nothing?");
    const ByteString longKey(131, 0xaa), longData = bytes("Test Using Larger Than Block-Size Key - Hash Key First");
    struct Case {
        const char* name;
        const ByteString& key;
        const ByteString& data;
        const char* mac;
    } cases[] = {
        {"MD5", jefe, want, "750c783e6ab0b503eaa86e310a5db738"},
        {"SHA1", jefe, want, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {"SHA256", jefe, want, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"SHA384", jefe, want,
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649"},
        {"SHA512", jefe, want,
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
         "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        // A key longer than the digest's block is hashed first.
        {"SHA256", longKey, longData, "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"SHA512", longKey, longData,
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
         "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " key of " + std::to_string(c.key.size()) + " bytes");
        encryption::Digest d(c.name);
        EXPECT_EQ(hex(d.hmac(c.key, c.data.data(), c.data.size())), c.mac);
    }
}

TEST(Crypto, AesDecryptsTheStandardsExamples) {
    const std::string iv = "000102030405060708090a0b0c0d0e0f";
    const std::string plain38a =
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
    struct Case {
        const char* what;
        std::string key, iv, cipher, plain;
    } cases[] = {
        {"FIPS 197 C.1 (AES-128)", "000102030405060708090a0b0c0d0e0f", "", "69c4e0d86a7b0430d8cdb78070b4c55a",
         "00112233445566778899aabbccddeeff"},
        {"FIPS 197 C.2 (AES-192)", "000102030405060708090a0b0c0d0e0f1011121314151617", "",
         "dda97ca4864cdfe06eaf70a0ec0d7191", "00112233445566778899aabbccddeeff"},
        {"FIPS 197 C.3 (AES-256)", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
         "8ea2b7ca516745bfeafc49904b496089", "00112233445566778899aabbccddeeff"},
        {"SP 800-38A F.1.2 (ECB-AES128)", "2b7e151628aed2a6abf7158809cf4f3c", "",
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4",
         plain38a},
        {"SP 800-38A F.2.2 (CBC-AES128)", "2b7e151628aed2a6abf7158809cf4f3c", iv,
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7",
         plain38a},
        {"SP 800-38A F.2.6 (CBC-AES256)", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", iv,
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b",
         plain38a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ByteString key = unhex(c.key), ivBytes = unhex(c.iv), cipher = unhex(c.cipher);
        const std::uint8_t* chain = c.iv.empty() ? nullptr : ivBytes.data();
        ByteString out(cipher.size());
        encryption::aesDecrypt(key, chain, cipher.data(), out.data(), cipher.size());
        EXPECT_EQ(hex(out), c.plain);
        // In place, as the packages' segments are not: the output may be the input itself.
        ByteString inPlace = cipher;
        encryption::aesDecrypt(key, chain, inPlace.data(), inPlace.data(), inPlace.size());
        EXPECT_EQ(hex(inPlace), c.plain);
        // The IV is the caller's and stays as it was.
        if (chain) {
            EXPECT_EQ(hex(ivBytes), c.iv);
        }
    }
}

TEST(Crypto, RefusalsSayWhetherThePackageIsLockedOrDamaged) {
    using cells::ErrorKind;
    auto kindOf = [](auto&& call) -> std::optional<ErrorKind> {
        try {
            call();
        } catch (const cells::ReadError& e) {
            return e.kind();
        }
        return std::nullopt;
    };
    // A hash the format may name but that we do not read: a package we cannot open.
    for (const char* name : {"SHA224", "RIPEMD160", "SHA3-256", ""})
        EXPECT_EQ(kindOf([&] { encryption::Digest d(name); }), ErrorKind::PasswordProtected) << name;
    const ByteString block(32, 0x5a);
    ByteString out(32);
    const std::uint8_t iv[16] = {};
    for (std::size_t keySize : {0u, 8u, 20u, 64u})
        EXPECT_EQ(kindOf([&] { encryption::aesDecrypt(ByteString(keySize, 1), iv, block.data(), out.data(), 16); }),
                  ErrorKind::PasswordProtected)
            << keySize;
    // Data that is not whole blocks is damaged, with or without a chain.
    for (const std::uint8_t* chain : {iv, static_cast<const std::uint8_t*>(nullptr)})
        EXPECT_EQ(kindOf([&] { encryption::aesDecrypt(ByteString(16, 1), chain, block.data(), out.data(), 31); }),
                  ErrorKind::Damaged);
    // Nothing to decrypt is no error.
    EXPECT_EQ(kindOf([&] { encryption::aesDecrypt(ByteString(32, 1), iv, block.data(), out.data(), 0); }),
              std::nullopt);
}

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Crypto, OurPackagesDecryptToTheWorkbookTheyHold) {
    // Agile (AES-256, CBC, SHA-512, with its HMAC) and standard (AES-128, ECB, SHA-1)
    // encryption of values.xlsx with the default password; a changed byte or another
    // password is refused as on Linux.
    const fs::path formats = fs::path(QEL_FIXTURES_DIR).parent_path() / "formats";
    const std::vector<std::uint8_t> plain = fileBytes(formats / "values.xlsx");
    ASSERT_FALSE(plain.empty()) << formats;
    for (const char* file : {"default_password_agile.xlsx", "default_password_standard.xlsx"})
        EXPECT_TRUE(encryption::decryptPackage(fileBytes(formats / file)) == plain) << file;
    struct Refused {
        const char* file;
        cells::ErrorKind kind;
    } refused[] = {
        {"other_password_agile.xlsx", cells::ErrorKind::PasswordProtected},
        {"integrity_broken_agile.xlsx", cells::ErrorKind::Damaged},
    };
    for (const Refused& r : refused) {
        try {
            encryption::decryptPackage(fileBytes(formats / r.file));
            ADD_FAILURE() << r.file << " opened";
        } catch (const cells::ReadError& e) {
            EXPECT_EQ(e.kind(), r.kind) << r.file << ": " << e.what();
        }
    }
}

TEST(Crypto, OtherWritersPackagesDecryptToTheSameBytes) {
    // The modern corpus's packages, encrypted by another writer with the password
    // "password": every AES key size, both kinds, MD5 to SHA-512. The digest of each
    // decrypted package is the one the Linux build gives.
    const fs::path corpus = QEL_MODERN_CORPUS_DIR;
    if (!fs::exists(corpus)) GTEST_SKIP() << "no modern corpus at " << corpus;
    // Those of one writer hold one workbook, transitional or strict.
    const char* transitional = "e53488d783046be5efbafc47db52fbecddf28664d7387a6537b22e25bb3c2c6b";
    const char* strict = "ea0c4f027c62159ce21255912a03f6e3e66228079ece577f1d73bd98b5bfd350";
    struct Case {
        const char* file;
        const char* sha256;
    } cases[] = {
        {"edr-agile_AES128_MD5_CBC_pwd_password.xlsx", transitional},
        {"edr-agile_AES128_SHA384_CBC_pwd_password.xlsx", transitional},
        {"edr-agile_AES128_SHA512_CBC_pwd_password.xlsx", transitional},
        {"edr-agile_AES192_SHA512_CBC_pwd_password.xlsx", transitional},
        {"edr-agile_AES256_SHA512_CBC_pwd_password.xlsx", transitional},
        {"edr-strict-agile_AES128_SHA1_CBC_pwd_password.xlsx", strict},
        {"edr-standard_AES128_SHA1_ECB_pwd_password.xlsx", transitional},
        {"edr-standard_AES192_SHA1_ECB_pwd_password.xlsx", transitional},
        {"edr-standard_AES256_SHA1_ECB_pwd_password.xlsx", transitional},
    };
    encryption::Digest sha256("SHA256");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::uint8_t> file = fileBytes(corpus / c.file);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(hex(sha256.of(encryption::decryptPackage(file, "password"))), c.sha256);
        // Not with the default password: the clerk would have to give theirs.
        try {
            encryption::decryptPackage(file);
            ADD_FAILURE() << "opened with the default password";
        } catch (const cells::ReadError& e) {
            EXPECT_EQ(e.kind(), cells::ErrorKind::PasswordProtected) << e.what();
        }
    }
}

}  // namespace
