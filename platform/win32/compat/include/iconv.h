#pragma once
// The part of iconv(3) the reader uses (8-bit code pages and GB18030 to UTF-8), on the
// Windows conversion functions: the reader's own sources build unchanged.
#include <cstddef>

using iconv_t = void*;

// Converter from the code page named `from` ("CP936", "GB18030", "ASCII", "MACINTOSH",
// ...) to `to`, which must be "UTF-8"; (iconv_t)-1 with errno EINVAL otherwise.
iconv_t iconv_open(const char* to, const char* from);
// As iconv(3): converts whole characters while input and room last; -1 with errno
// E2BIG (no room), EILSEQ (a byte sequence the code page does not define, left at
// *in) or EINVAL (a character cut at the end of the input). A null `in` resets.
std::size_t iconv(iconv_t cd, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft);
int iconv_close(iconv_t cd);
