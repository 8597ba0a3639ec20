#include "hostsys/DatabaseUri.h"

#include <libpq-fe.h>

#include <memory>
#include <string>

#include "com/AsciiText.h"

namespace hostsys {

namespace {
// What libpq cannot read is still refused when its login part shows a password:
// "scheme://user:PW@..." up to the first '/', as libpq looks for the '@'.
bool userInfoHasPassword(std::string_view uri) {
    auto scheme = uri.find("://");
    if (scheme == std::string_view::npos) return false;
    std::string_view authority = uri.substr(scheme + 3);
    authority = authority.substr(0, authority.find('/'));
    auto at = authority.find('@');
    return at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos;
}
}  // namespace

bool namesPassword(std::string_view uri) {
    if (com::startsWithAsciiNoCase(uri, "sqlite:")) return false;
    const std::string text(uri);
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(text.c_str(), &error),
                                                                         &PQconninfoFree);
    if (error) PQfreemem(error);
    if (!options) return userInfoHasPassword(uri) || text.find("password") != std::string::npos;
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
        if (std::string_view(o->keyword) == "password" && o->val) return true;
    return false;
}

}  // namespace hostsys
