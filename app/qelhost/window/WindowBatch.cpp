#include "qelhost/WindowBatch.h"

#include <windows.h>

#include <iostream>
#include <ostream>

namespace qelhost {

namespace {

std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    std::wstring w(
        static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0)),
        L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()));
    return w;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    std::string s(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()),
                                                               nullptr, 0, nullptr, nullptr)),
                  '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), static_cast<int>(s.size()), nullptr,
                        nullptr);
    return s;
}

// Lines as the batch prints them: CR LF becomes LF, and the text ends with one.
std::string asLines(const std::wstring& text) {
    std::string out;
    const std::string s = narrow(text);
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

// The first shown member of a group ("lblTitle(3)") or a single control.
const std::wstring* shown(const ShownStep& s, const std::wstring& group) {
    for (auto& [name, text] : s.texts)
        if (name == group || name.rfind(group + L"(", 0) == 0) return &text;
    return nullptr;
}

}  // namespace

WindowBatch::WindowBatch(const std::string& file, const std::string& sheet)
    : driver_(wide(file), sheet.empty() ? std::nullopt : std::optional<std::wstring>(wide(sheet))) {
    // The wizard's thread stays in its window when the driver gives up: what was shown
    // and why it stopped are printed at once, and the run ends failed.
    driver_.onGiveUp([](const DriveResult& r) {
        print(r, std::cout, std::cerr);
        ExitProcess(3);
    });
}

void WindowBatch::print(const DriveResult& r, std::ostream& out, std::ostream& err) {
    for (const std::wstring& m : r.messages) err << "系统提示: " << asLines(m);
    for (const ShownStep& s : r.steps) {
        out << "[" << s.step << "] ";
        if (const std::wstring* title = shown(s, L"lblTitle")) out << narrow(*title);
        out << "\n";
        if (const std::wstring* note = shown(s, L"lblNote")) out << asLines(*note);
        for (const wchar_t* box : {L"txtErr", L"Text2", L"txtEnd"})
            if (const std::wstring* result = shown(s, box)) out << asLines(*result);
    }
    out.flush();
    if (!r.failure.empty()) err << "qelhost: " << narrow(r.failure) << std::endl;
}

bool WindowBatch::finish(std::ostream& out, std::ostream& err) {
    const DriveResult r = driver_.finish();
    print(r, out, err);
    return r.failure.empty();
}

}  // namespace qelhost
