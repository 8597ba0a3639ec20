#pragma once
// The elements of a chunk of a large part (a worksheet's rows, the shared strings' items) read
// straight from the chunk's bytes into the part's handler, ahead of the XML parser. They are
// the bulk of a large workbook and a very regular XML: elements with a few short attributes,
// short texts, now and then an entity or a character reference. The scanner checks what it reads as the XML parser would (names, white space
// between attributes, quotes, no attribute twice, end tags that match, the predefined
// entities and references to characters XML allows, UTF-8 well-formed, no "]]>" in text)
// and gives the handler the same calls the parser's reading gives. Whatever it does not
// read (namespace declarations, comments, CDATA, names or attribute values beyond ASCII,
// the end of the elements' container and what follows it) it leaves to the parser: at the
// container's own level it stops there and the parser reads on from that byte; inside an
// element it gives up and the chunk is read again by the parser alone.
// The handler takes, beside the parser's calls, those of an element known to be of its own
// namespace: owns(name as written), startOwn(local name, attributes r, s, t: views without
// data where absent), endOwn(local name), and text(bytes, size).
#include <cstddef>
#include <string_view>

namespace xlsx {

template <class Handler>
class ChunkScanner {
public:
    explicit ChunkScanner(Handler& handler) : h_(handler) {}

    struct Result {
        std::size_t stop;  // the bytes before it were read; the rest is the parser's
        bool clean;        // false: it gave up inside an element (the handler heard part of it)
    };
    // `body`: the content of the elements' container from the start of one of them, in
    // UTF-8, behind opening tags the handler has already been given.
    Result scan(std::string_view body);

private:
    Handler& h_;
};

// Whether a part that begins with `header` is read as UTF-8: no byte-order mark of another
// encoding, and an XML declaration that names UTF-8 or no encoding.
bool utf8Header(std::string_view header);

}  // namespace xlsx
