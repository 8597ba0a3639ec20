#include "CommandLineText.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "com/AsciiText.h"

namespace app {

namespace {

constexpr std::string_view kUtf8 = "UTF-8";

// The locale name that decides LC_CTYPE, as the C library picks it.
std::string_view ctypeLocaleName() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* v = std::getenv(name); v && *v) return v;
    return "C";
}

// "zh_CN.GB18030@modifier" -> "GB18030"; nothing when the name carries none.
std::string_view codeSetOfName(std::string_view name) {
    auto dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    std::string_view cs = name.substr(dot + 1);
    return cs.substr(0, cs.find('@'));
}

bool isAsciiOnlyCodeSet(std::string_view cs) {
    return com::equalsAsciiNoCase(cs, "ANSI_X3.4-1968") || com::equalsAsciiNoCase(cs, "ASCII") ||
        com::equalsAsciiNoCase(cs, "US-ASCII");
}

class Converter {
public:
    explicit Converter(const std::string& from) : cd_(iconv_open("UTF-8", from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::optional<std::string> run(std::string_view bytes) {
        std::string out(bytes.size() * 4 + 4, '\0');
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char* o = out.data();
        std::size_t outLeft = out.size();
        // Four UTF-8 bytes per input byte at most: the output never runs short.
        if (iconv(cd_, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string localeCodeSet() {
    // Asked, then put back: nothing else of the process changes with it.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current ? current : "C";
    std::string cs;
    if (std::setlocale(LC_CTYPE, "")) cs = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, saved.c_str());
    // A locale the C library has not generated: its name still says what the terminal sends.
    if (cs.empty() || isAsciiOnlyCodeSet(cs)) {
        std::string_view named = codeSetOfName(ctypeLocaleName());
        cs = named.empty() ? std::string(kUtf8) : std::string(named);
    }
    if (isAsciiOnlyCodeSet(cs)) cs = kUtf8;
    return cs;
}

std::optional<std::string> decodeText(std::string_view bytes, const std::string& codeSet) {
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    if (ascii) return std::string(bytes);  // the same in every code set a locale names
    Converter conv(codeSet);
    if (!conv.ok()) {
        // A code set the converter does not know: only UTF-8 can be trusted.
        Converter utf8{std::string(kUtf8)};
        return utf8.run(bytes);
    }
    return conv.run(bytes);
}

DecodedCommandLine decodeCommandLine(int argc, char** argv, const std::string& codeSet) {
    DecodedCommandLine r;
    for (int i = 1; i < argc; ++i) {
        std::optional<std::string> text = decodeText(argv[i], codeSet);
        if (text) {
            r.args.push_back(std::move(*text));
            continue;
        }
        const std::string where = (i > 1 && !r.args.empty() && r.args.back().rfind("-", 0) == 0)
            ? "the value of " + r.args.back()
            : "argument " + std::to_string(i);
        r.error = where + " is not valid text in the locale's code set (" + codeSet + ")";
        r.args.clear();
        return r;
    }
    return r;
}

}  // namespace app
