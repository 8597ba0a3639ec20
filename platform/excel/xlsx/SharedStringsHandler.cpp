#include "SharedStringsHandler.h"

#include "excel/xlsx/XlsxReader.h"

namespace xlsx {

using zipxml::Attributes;
using zipxml::localName;

void SharedStringsHandler::start(const char* name, const Attributes& a) {
    if (!scope_.enter(name, a)) return;
    startOwn(localName(name), {}, {}, {});
}

void SharedStringsHandler::startOwn(std::string_view local, std::string_view, std::string_view, std::string_view) {
    if (named(local, "si")) {
        inSi_ = true;
        text_.clear();
    } else if (inSi_) {
        run_.start(local);
    }
}

void SharedStringsHandler::end(const char* name) {
    if (!scope_.leave(name)) return;
    endOwn(localName(name));
}

void SharedStringsHandler::endOwn(std::string_view local) {
    if (named(local, "si") && inSi_) {
        inSi_ = false;
        unescapeInPlace(text_);
        pool_.buffer() += text_;
        std::uint32_t index = pool_.commit();
        if (count++ == 0) first = index;
    } else if (inSi_) {
        run_.end(local);
    }
}

}  // namespace xlsx
