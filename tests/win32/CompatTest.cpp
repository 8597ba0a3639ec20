// The reader's system interfaces on the Windows API: iconv over the code-page
// conversions (whole input, room running out, a bad byte, a character cut at the end)
// and the digests over CNG, against their published test vectors.
#include <windows.h>

#include <gtest/gtest.h>
#include <iconv.h>
#include <openssl/evp.h>

#include <cerrno>
#include <string>

namespace {

std::string hex(const unsigned char* p, unsigned n) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < n; ++i) s += {d[p[i] >> 4], d[p[i] & 15]};
    return s;
}

TEST(Digest, Md5AndSha1MatchTheirTestVectors) {
    unsigned char out[20];
    unsigned n = 0;
    ASSERT_EQ(EVP_Digest("abc", 3, out, &n, EVP_md5(), nullptr), 1);
    EXPECT_EQ(hex(out, n), "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_EQ(EVP_Digest("abc", 3, out, &n, EVP_sha1(), nullptr), 1);
    EXPECT_EQ(hex(out, n), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

struct Conversion {
    const char* from;
    std::string in;
    std::size_t room;
    std::size_t result;  // 0 or (size_t)-1
    int error;
    std::string out;
    std::size_t left;  // input bytes left
};

TEST(Iconv, ConvertsWholeCharactersAndSaysWhyItStopped) {
    const std::size_t fail = static_cast<std::size_t>(-1);
    const Conversion cases[] = {
        {"CP936",
         "\xc9\xcc\xc6\xb7"
         "A",
         64, 0, 0, "商品A", 0},
        {"GB18030", "\xc9\xcc\xc6\xb7", 64, 0, 0, "商品", 0},
        {"CP936", "\xc9\xcc\xc6\xb7", 4, fail, E2BIG, "商", 2},  // room for one character only
        {"CP936", "A\xc9", 64, fail, EINVAL, "A", 1},            // a character cut at the end
        {"CP1252",
         "\x80"
         "1",
         64, 0, 0, "€1", 0},
        {"CP936", "A\xff\x41", 64, fail, EILSEQ, "A", 2},  // a byte the code page lacks
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.in);
        iconv_t cd = iconv_open("UTF-8", c.from);
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
        std::string in = c.in, out(c.room, '\0');
        char* src = in.data();
        char* dst = out.data();
        std::size_t srcLeft = in.size(), dstLeft = out.size();
        errno = 0;
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        EXPECT_EQ(r, c.result);
        if (r == fail) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(dst - out.data())), c.out);
        EXPECT_EQ(srcLeft, c.left);
        iconv_close(cd);
    }
    EXPECT_EQ(iconv_open("UTF-8", "NO-SUCH-PAGE"), reinterpret_cast<iconv_t>(-1));
    EXPECT_EQ(iconv_open("UTF-16", "CP936"), reinterpret_cast<iconv_t>(-1));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
