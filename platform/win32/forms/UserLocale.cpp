#include "forms/win32/UserLocale.h"

#include <windows.h>

#include "forms/win32/Win32Convert.h"

namespace forms::win32 {

std::string tableNameOf(std::string_view name) {
    // A sort order follows an underscore: "de-DE_phoneb".
    if (std::size_t u = name.find('_'); u != std::string_view::npos) name = name.substr(0, u);
    std::string out;
    std::size_t start = 0;
    int part = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('-', start);
        std::string_view sub = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Language first; then a four-letter script, which the table does not use; then the region.
        const bool script = part > 0 && sub.size() == 4;
        if (!sub.empty() && !script) {
            if (!out.empty()) out += '_';
            out += sub;
        }
        ++part;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::string userLocaleName() {
    wchar_t buf[LOCALE_NAME_MAX_LENGTH] = {};
    if (GetUserDefaultLocaleName(buf, LOCALE_NAME_MAX_LENGTH) <= 0) return {};
    return toUtf8(buf);
}

com::LocaleInfo installUserLocale() {
    com::LocaleInfo info = com::localeByName(tableNameOf(userLocaleName()));
    com::setCurrentLocale(info);
    return info;
}

}  // namespace forms::win32
