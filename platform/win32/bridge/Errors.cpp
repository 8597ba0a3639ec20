#include "win32/Errors.h"

#include "win32/ComRef.h"
#include "win32/Text.h"

namespace win32 {

namespace {
constexpr std::uint32_t kVbFacility = 0x800A0000u;

struct Known {
    HRESULT hr;
    std::int32_t number;
};
// Dispatch failures and the run-time error a VB client raises for each.
constexpr Known kKnown[] = {
    {DISP_E_UNKNOWNNAME, com::err::MemberNotFound},
    {DISP_E_MEMBERNOTFOUND, com::err::MemberNotFound},
    {DISP_E_TYPEMISMATCH, com::err::TypeMismatch},
    {DISP_E_PARAMNOTOPTIONAL, com::err::ArgumentNotOptional},
    {DISP_E_BADPARAMCOUNT, com::err::WrongArgumentCount},
    {DISP_E_OVERFLOW, com::err::Overflow},
    {DISP_E_BADINDEX, com::err::SubscriptOutOfRange},
    {E_OUTOFMEMORY, com::err::OutOfMemory},
    {E_INVALIDARG, com::err::InvalidCall},
    {REGDB_E_CLASSNOTREG, com::err::CannotCreateObject},
    {CO_E_CLASSSTRING, com::err::CannotCreateObject},
    {E_POINTER, com::err::ObjectNotSet},
};

std::string systemText(HRESULT hr) {
    wchar_t* buf = nullptr;
    // The system allocates the buffer, hence LocalFree below. Inserts are ignored because no
    // arguments are supplied for placeholders in the message.
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text = buf ? narrow(buf, n) : std::string();
    LocalFree(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}
}  // namespace

// Numbers from 1 to 65535 go into the low half, so 13 becomes 0x800A000D. Zero would read as
// success and becomes E_FAIL; other values pass through unchanged.
HRESULT hresultOf(std::int32_t number) {
    if (number > 0 && number <= 0xFFFF) return static_cast<HRESULT>(kVbFacility | static_cast<std::uint32_t>(number));
    if (number == 0) return E_FAIL;
    return static_cast<HRESULT>(number);
}

// 0x800A000D gives 13 again. A code without an entry in kKnown comes back as its own value, by
// which errorOf recognises that there was no mapping.
std::int32_t numberOf(HRESULT hr) {
    auto u = static_cast<std::uint32_t>(hr);
    if ((u & 0xFFFF0000u) == kVbFacility) return static_cast<std::int32_t>(u & 0xFFFFu);
    for (const Known& k : kKnown)
        if (k.hr == hr) return k.number;
    return static_cast<std::int32_t>(hr);
}

void fill(EXCEPINFO& info, const com::AutomationError& e) {
    info = EXCEPINFO{};
    info.scode = hresultOf(e.number());
    // scode is already set, so when the strings cannot be allocated the error still keeps its
    // number.
    try {
        info.bstrSource = allocBstr(e.source());
        info.bstrDescription = allocBstr(e.description());
    } catch (...) {}
}

com::AutomationError errorOf(HRESULT hr, EXCEPINFO* info, const std::string& source) {
    if (hr == DISP_E_EXCEPTION && info) {
        // The callee may postpone filling in the structure; its fields must not be read before
        // this.
        if (info->pfnDeferredFillIn) info->pfnDeferredFillIn(info);
        // A callee may set wCode instead of scode: 1004 becomes 0x800A03EC. With neither set,
        // E_FAIL stands in.
        HRESULT code =
            info->scode ? info->scode : (info->wCode ? static_cast<HRESULT>(kVbFacility | info->wCode) : E_FAIL);
        std::string src = info->bstrSource ? narrow(info->bstrSource) : source;
        std::string desc = narrow(info->bstrDescription);
        SysFreeString(info->bstrSource);
        SysFreeString(info->bstrDescription);
        SysFreeString(info->bstrHelpFile);
        *info = EXCEPINFO{};
        std::int32_t number = numberOf(code);
        if (desc.empty()) return com::AutomationError(number, src);
        return com::AutomationError(number, src, desc);
    }
    std::int32_t number = numberOf(hr);
    // Only an unmapped HRESULT goes on to ask the system for its message text.
    if (number != static_cast<std::int32_t>(hr)) return com::AutomationError(number, source);
    std::string text = systemText(hr);
    return text.empty() ? com::AutomationError(number, source) : com::AutomationError(number, source, text);
}

com::AutomationError errorOfCall(HRESULT hr, const std::string& source) {
    ComRef<IErrorInfo> ei;
    if (GetErrorInfo(0, ei.out()) == S_OK && ei) {
        EXCEPINFO info{};
        info.scode = hr;
        ei->GetSource(&info.bstrSource);
        ei->GetDescription(&info.bstrDescription);
        return errorOf(DISP_E_EXCEPTION, &info, source);
    }
    return errorOf(hr, nullptr, source);
}

HRESULT reportToCaller(const com::AutomationError& e, const GUID& iid) {
    ComRef<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.out()))) {
        // widen may throw (no memory): the reference is released all the same.
        std::wstring src = widen(e.source()), desc = widen(e.description());
        create->SetGUID(iid);
        create->SetSource(src.data());
        create->SetDescription(desc.data());
        ComRef<IErrorInfo> ei;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, ei.outVoid()))) SetErrorInfo(0, ei.get());
    }
    return hresultOf(e.number());
}

// To be called inside a catch block, as the exception itself is not passed in.
HRESULT trapInto(EXCEPINFO* info, const std::string& source) {
    com::AutomationError e = com::currentError(source);
    if (!info) return hresultOf(e.number());
    fill(*info, e);
    return DISP_E_EXCEPTION;
}

}  // namespace win32
