#pragma once
// The command line as the component's text (UTF-8): every argument decoded from the code
// set of the user's locale, so that a GB18030 or GBK terminal's input arrives as the same
// text a UTF-8 one sends, and bytes that are text in no such form never reach a database.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The code set the locale of the environment names for its characters (LC_ALL, LC_CTYPE,
// LANG): the C library's answer when it has that locale, otherwise the code set written
// in the locale's name ("zh_CN.GB18030"). The C and POSIX locales, which name none beyond
// ASCII, count as UTF-8, as terminals send there today.
std::string localeCodeSet();

// The bytes decoded from `codeSet` to UTF-8; nothing when they are not text in it.
std::optional<std::string> decodeText(std::string_view bytes, const std::string& codeSet);

struct DecodedCommandLine {
    std::vector<std::string> args;  // without the program name
    std::string error;              // set when an argument did not decode
};

// Decodes argv[1..argc-1]. An argument that does not decode is named in the error by the
// option it is the value of (or its position), and is never repeated there.
DecodedCommandLine decodeCommandLine(int argc, char** argv, const std::string& codeSet);

}  // namespace app
