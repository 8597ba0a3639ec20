#pragma once
// A worksheet's rows read straight from a chunk's bytes into its sheet handler, ahead of the
// XML parser. The rows are the bulk of a large workbook and a very regular XML: elements
// with a few short attributes, short texts, now and then an entity or a character
// reference. The scanner checks what it reads as the XML parser would (names, white space
// between attributes, quotes, no attribute twice, end tags that match, the predefined
// entities and references to characters XML allows, UTF-8 well-formed, no "]]>" in text)
// and gives the handler the same calls the parser's reading gives. Whatever it does not
// read (namespace declarations, comments, CDATA, names or attribute values beyond ASCII,
// the end of the rows' container and what follows it) it leaves to the parser: at the
// rows' own level it stops there and the parser reads on from that byte; inside an element
// it gives up and the chunk is read again by the parser alone.
#include <cstddef>
#include <string_view>

namespace xlsx {

class SheetHandler;

class RowScanner {
public:
    explicit RowScanner(SheetHandler& handler) : h_(handler) {}

    struct Result {
        std::size_t stop;  // the bytes before it were read; the rest is the parser's
        bool clean;        // false: it gave up inside an element (the handler heard part of it)
    };
    // `body`: the content of the rows' container from the start of one of its elements, in
    // UTF-8, behind opening tags the handler has already been given.
    Result scan(std::string_view body);

    // Whether a part that begins with `header` is read as UTF-8: no byte-order mark of
    // another encoding, and an XML declaration that names UTF-8 or no encoding.
    static bool utf8Header(std::string_view header);

private:
    SheetHandler& h_;
};

}  // namespace xlsx
