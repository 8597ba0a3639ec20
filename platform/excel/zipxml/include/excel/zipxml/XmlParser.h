#pragma once
// Streaming XML through expat. With namespaces resolved, an element or attribute name
// arrives as "namespace-uri|local" (just "local" when it has no namespace); without, as
// written ("x:c" or "c"), which is much cheaper for a sheet of a million cells whose
// names need no namespace to tell them apart. A document with a DTD is refused, so no
// entity is ever declared, expanded or fetched.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "excel/zipxml/ZipArchive.h"

namespace zipxml {

// The local part of a name, resolved ("uri|c") or as written ("x:c").
inline std::string_view localName(std::string_view name) {
    auto bar = name.rfind('|');
    if (bar == std::string_view::npos) bar = name.rfind(':');
    return bar == std::string_view::npos ? name : name.substr(bar + 1);
}
// The same for a name as expat passes it, without measuring it first.
inline std::string_view localName(const char* name) {
    const char* last = name;
    const char* p = name;
    for (; *p; ++p)
        if (*p == '|' || *p == ':') last = p + 1;
    return std::string_view(last, static_cast<std::size_t>(p - last));
}
// The namespace part, empty when there is none.
inline std::string_view namespaceOf(std::string_view name) {
    auto bar = name.rfind('|');
    return bar == std::string_view::npos ? std::string_view() : name.substr(0, bar);
}

// Attributes as expat passes them: name, value, name, value, ..., null.
class Attributes {
public:
    explicit Attributes(const char** atts) : atts_(atts) {}
    // The value of the attribute with this local name (and, when `nsSuffix` is given,
    // a namespace ending in it), or nullptr.
    const char* find(std::string_view local, std::string_view nsSuffix = {}) const;
    // Each attribute's name and value, in document order: one pass where several are looked up.
    template <typename F>
    void forEach(F&& f) const {
        for (const char** a = atts_; *a; a += 2) f(a[0], a[1]);
    }

private:
    const char** atts_;
};

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void start(const char* name, const Attributes& atts) = 0;
    virtual void end(const char* name) = 0;
    virtual void text(const char* s, std::size_t n) = 0;
    // A handler that finds the document unusable says why; parsing stops there and
    // the reader throws Damaged with that detail.
    void fail(std::string why) {
        if (failure_.empty()) failure_ = std::move(why);
    }
    const std::string& failure() const { return failure_; }

private:
    std::string failure_;
};

// One document fed in pieces. Throws cells::ReadError (Damaged) as parsePart does.
class XmlStream {
public:
    XmlStream(XmlHandler& handler, bool namespaces);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;
    void feed(const char* data, std::size_t size, bool last, std::string_view what);
    // Ends the document with `closing` (end tags), which the handler does not see: throws
    // as feed() does where the document and `closing` are not well-formed together.
    void endUnseen(std::string_view closing, std::string_view what);
    // From now on, the names of the elements opened at the `levels` outermost depths are kept.
    void keepOuterNames(std::size_t levels);
    // The names of the open elements at the kept depths, outermost first.
    std::vector<std::string> openOuterNames() const;

private:
    struct State;
    State* state_;
};

// Parses one part of the archive. Throws cells::ReadError: Damaged for malformed XML, a
// DTD or a handler's failure, TooLarge past the archive's bounds.
void parsePart(const ZipArchive& archive, std::string_view part, XmlHandler& handler, bool namespaces = true);

}  // namespace zipxml
