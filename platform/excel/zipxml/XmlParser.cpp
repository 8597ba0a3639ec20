#include "excel/zipxml/XmlParser.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "excel/cells/ReadError.h"

namespace zipxml {

using cells::ErrorKind;
using cells::ReadError;

// atts_ alternates names and values up to a null name. Matching the end of the namespace lets one
// suffix cover several URIs. The returned text belongs to expat and must be copied if it is needed
// after the start callback.
const char* Attributes::find(std::string_view local, std::string_view nsSuffix) const {
    for (const char** a = atts_; *a; a += 2) {
        // Comparing first keeps the index in bounds: a match shows that n has at least
        // local.size() characters. The terminator test then stops "r" from matching "ref".
        const char* n = a[0];
        // The common case first: an unqualified attribute of that name.
        if (nsSuffix.empty() && std::strncmp(n, local.data(), local.size()) == 0 && n[local.size()] == 0) return a[1];
        if (nsSuffix.empty()) continue;
        std::string_view name(n);
        if (localName(name) == local && namespaceOf(name).ends_with(nsSuffix)) return a[1];
    }
    return nullptr;
}

namespace {

struct Context {
    XML_Parser parser;
    XmlHandler* handler;
    std::exception_ptr thrown;  // nothing is thrown through expat's frames
    std::size_t depth = 0;      // elements open
    std::size_t keep = 0;       // the names of those opened at a lower depth are kept
    std::vector<std::string> outer;
};

// The reason goes to the handler because feed() takes its message from there. XML_FALSE makes the
// stop final rather than a pause that could be resumed.
void stopWith(Context& c, const char* why) {
    c.handler->fail(why);
    XML_StopParser(c.parser, XML_FALSE);
}

template <typename F>
void guarded(void* data, F&& f) {
    auto& c = *static_cast<Context*>(data);
    try {
        f(*c.handler);
    } catch (...) {
        c.thrown = std::current_exception();
        XML_StopParser(c.parser, XML_FALSE);
        return;
    }
    if (!c.handler->failure().empty()) XML_StopParser(c.parser, XML_FALSE);
}
void onStart(void* data, const XML_Char* name, const XML_Char** atts) {
    auto& c = *static_cast<Context*>(data);
    if (c.depth < c.keep) {
        c.outer.resize(c.depth);
        c.outer.emplace_back(name);
    }
    ++c.depth;
    guarded(data, [&](XmlHandler& h) { h.start(name, Attributes(atts)); });
}
void onEnd(void* data, const XML_Char* name) {
    --static_cast<Context*>(data)->depth;
    guarded(data, [&](XmlHandler& h) { h.end(name); });
}
void onText(void* data, const XML_Char* s, int len) {
    guarded(data, [&](XmlHandler& h) { h.text(s, static_cast<std::size_t>(len)); });
}
void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    // The package formats have no DTDs; one here is there to declare entities.
    stopWith(*static_cast<Context*>(data), "the document has a DTD");
}

class Parser {
public:
    Parser(XmlHandler& h, bool namespaces)
        : parser_(namespaces ? XML_ParserCreateNS(nullptr, '|') : XML_ParserCreate(nullptr)) {
        if (!parser_) throw std::bad_alloc();
        ctx_.parser = parser_;
        ctx_.handler = &h;
        XML_SetUserData(parser_, &ctx_);
        XML_SetElementHandler(parser_, onStart, onEnd);
        XML_SetCharacterDataHandler(parser_, onText);
        XML_SetStartDoctypeDeclHandler(parser_, onDoctype);
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    ~Parser() { XML_ParserFree(parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void feed(const char* p, std::size_t n, bool last, std::string_view what) {
        if (done_) return;
        while (n > 0 || last) {
            // expat copies what it is given into a buffer of its own before parsing it: in
            // pieces, that buffer stays small (and in cache) however large the input.
            int chunk = static_cast<int>(std::min<std::size_t>(n, kPiece));
            check(XML_Parse(parser_, p, chunk, last && static_cast<std::size_t>(chunk) == n), what);
            p += chunk;
            n -= static_cast<std::size_t>(chunk);
            if (n == 0) break;
        }
    }

    // Feeds `closing` as the document's end, without the handler seeing it.
    void endUnseen(std::string_view closing, std::string_view what) {
        struct Unseen : XmlHandler {
            void start(const char*, const Attributes&) override {}
            void end(const char*) override {}
            void text(const char*, std::size_t) override {}
        } unseen;
        ctx_.handler = &unseen;
        feed(closing.data(), closing.size(), true, what);
    }

    void keepOuterNames(std::size_t levels) { ctx_.keep = levels; }
    std::vector<std::string> openOuterNames() const {
        std::vector<std::string> names = ctx_.outer;
        names.resize(std::min(ctx_.depth, names.size()));
        return names;
    }

    // The whole part, inflated straight into expat's own buffer a piece at a time.
    void feed(PartReader& part, std::string_view what) {
        for (;;) {
            void* room = XML_GetBuffer(parser_, static_cast<int>(kPiece));
            if (!room) throw std::bad_alloc();
            const std::size_t n = part.read(static_cast<char*>(room), kPiece);
            check(XML_ParseBuffer(parser_, static_cast<int>(n), n == 0), what);
            if (n == 0) return;
        }
    }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 16;
    void check(XML_Status status, std::string_view what) {
        if (status != XML_STATUS_ERROR) return;
        done_ = true;
        if (ctx_.thrown) std::rethrow_exception(ctx_.thrown);
        if (!ctx_.handler->failure().empty())
            throw ReadError(ErrorKind::Damaged, std::string(what) + ": " + ctx_.handler->failure());
        throw ReadError(ErrorKind::Damaged, std::string(what) +
                                                " is not well-formed XML: " + XML_ErrorString(XML_GetErrorCode(parser_)) +
                                                " at line " + std::to_string(XML_GetCurrentLineNumber(parser_)));
    }

    XML_Parser parser_;
    Context ctx_{};
    bool done_ = false;
};

}  // namespace

struct XmlStream::State {
    State(XmlHandler& h, bool ns) : parser(h, ns) {}
    Parser parser;
};
XmlStream::XmlStream(XmlHandler& handler, bool namespaces) : state_(new State(handler, namespaces)) {}
XmlStream::~XmlStream() { delete state_; }
void XmlStream::feed(const char* data, std::size_t size, bool last, std::string_view what) {
    state_->parser.feed(data, size, last, what);
}
void XmlStream::endUnseen(std::string_view closing, std::string_view what) {
    state_->parser.endUnseen(closing, what);
}
void XmlStream::keepOuterNames(std::size_t levels) { state_->parser.keepOuterNames(levels); }
std::vector<std::string> XmlStream::openOuterNames() const { return state_->parser.openOuterNames(); }


void parsePart(const ZipArchive& archive, std::string_view part, XmlHandler& handler, bool namespaces) {
    PartReader reader(archive, part);
    Parser p(handler, namespaces);
    p.feed(reader, part);
}

}  // namespace zipxml
