#pragma once
// UTF-8 (our texts) to UTF-16 (Windows and BSTR) and back.
#include <windows.h>

#include <oleauto.h>

#include <string>
#include <string_view>

namespace win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(const wchar_t* utf16, std::size_t length);
// The same into `out`, whose room is reused: a text read call after call costs no allocation.
void narrowInto(const wchar_t* utf16, std::size_t length, std::string& out);
inline std::string narrow(const std::wstring& s) { return narrow(s.data(), s.size()); }
// A BSTR's length in characters, read from the byte count that precedes its text (what
// SysStringLen returns, without the call); a null BSTR is the empty text.
inline std::size_t bstrLength(BSTR b) {
    return b ? *(reinterpret_cast<const UINT32*>(b) - 1) / sizeof(OLECHAR) : 0;
}
// A BSTR's text; a null BSTR is the empty text, as automation treats it.
inline std::string narrow(BSTR b) { return narrow(b, bstrLength(b)); }
// A new BSTR the caller owns; throws std::bad_alloc when none can be had.
BSTR allocBstr(std::string_view utf8);

// Owns one BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::string_view utf8) : b_(allocBstr(utf8)) {}
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return b_; }
    BSTR* out() {
        SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }
    BSTR release() {
        BSTR r = b_;
        b_ = nullptr;
        return r;
    }

private:
    BSTR b_ = nullptr;
};

// The text form of a GUID, in braces, upper case.
std::string guidText(const GUID& g);

}  // namespace win32
