#include "excel/zipxml/PartCutter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "excel/cells/ReadError.h"

namespace zipxml {

using cells::ReadError;

namespace {

// Whether `s` has the start tag `tag` ("<row") at `at`.
bool startTagAt(std::string_view s, std::size_t at, std::string_view tag) {
    if (at + tag.size() >= s.size() || s.compare(at, tag.size(), tag) != 0) return false;
    char next = s[at + tag.size()];
    return next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r';
}

// Where the document's opening tags end, just after the start tag `container` ("<sheetData
// ...>"); npos when not in `s`.
std::size_t headerEnd(std::string_view s, std::string_view container) {
    std::size_t rootStart = std::string_view::npos;
    for (std::size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
        if (i + 1 < s.size() && s[i + 1] != '?' && s[i + 1] != '!') {
            rootStart = i;
            break;
        }
    }
    if (rootStart == std::string_view::npos) return std::string_view::npos;
    std::size_t at = s.find(container, rootStart);
    while (at != std::string_view::npos && !startTagAt(s, at, container)) at = s.find(container, at + 1);
    if (at == std::string_view::npos) return at;
    std::size_t close = s.find('>', at);
    if (close == std::string_view::npos || s[close - 1] == '/') return std::string_view::npos;
    return close + 1;
}

// The start of the last start tag `tag` in `s` after `from`, or npos.
std::size_t lastTagStart(std::string_view s, std::size_t from, std::string_view tag) {
    for (std::size_t at = s.size(); at > from + 1;) {
        --at;
        if (s[at] != '<') continue;  // a byte test per byte: the chunk is mostly not tags
        if (startTagAt(s, at, tag)) return at;
    }
    return std::string_view::npos;
}

}  // namespace

bool plainMarkup(std::string_view body) {
    // '!' and '?' are rare in a sheet's XML, '<' is every few bytes: look for the rare one.
    for (char mark : {'!', '?'}) {
        for (std::size_t at = body.find(mark); at != std::string_view::npos; at = body.find(mark, at + 1))
            if (at > 0 && body[at - 1] == '<') return false;
    }
    return true;
}

namespace {
struct NoHandler : XmlHandler {
    void start(const char*, const Attributes&) override {}
    void end(const char*) override {}
    void text(const char*, std::size_t) override {}
};
}  // namespace

bool parseChunkXml(const Chunk& chunk, const std::string& header, XmlHandler& h) {
    try {
        // A chunk is cut where the elements the header opens are open, and no other: one
        // that ends elsewhere, inside a tag, or where it has closed one of those and opened
        // another in its place, does not join with the next into the part as written (which
        // may not be well-formed). So a chunk before the last must be ended, unseen by the
        // handler, by the header's end tags alone.
        XmlStream xml(h, false);
        std::vector<std::string> outline;
        if (chunk.first) {
            NoHandler none;
            XmlStream opening(none, false);
            opening.keepOuterNames(std::string::npos);
            opening.feed(header.data(), header.size(), false, "a part");
            outline = opening.openOuterNames();
        } else {
            xml.keepOuterNames(std::string::npos);
            xml.feed(header.data(), header.size(), false, "a part");
            outline = xml.openOuterNames();
            xml.keepOuterNames(0);
        }
        xml.feed(chunk.bytes.data(), chunk.size, chunk.last, "a part");
        if (!chunk.last) {
            std::string closing;
            for (auto name = outline.rbegin(); name != outline.rend(); ++name) closing += "</" + *name + ">";
            xml.endUnseen(closing, "a part");
        }
    } catch (const ReadError&) {
        return false;
    }
    return true;
}

ChunkParse parseChunkXml(const Chunk& chunk, const std::string& header, XmlHandler& h, const ReadAhead& readAhead) {
    try {
        XmlStream xml(h, false);
        // The handler hears the opening tags from the parser (the first chunk's are its own
        // first bytes), then the body from the reader ahead and the parser after it.
        xml.keepOuterNames(std::string::npos);
        xml.feed(header.data(), header.size(), false, "a part");
        const std::vector<std::string> outline = xml.openOuterNames();
        xml.keepOuterNames(0);
        const std::string_view body = chunk.body();
        const std::size_t read = readAhead(body);
        if (read == kReadAgain) return ChunkParse::ReadAgain;
        xml.feed(body.data() + read, body.size() - read, chunk.last, "a part");
        if (!chunk.last) {
            std::string closing;
            for (auto name = outline.rbegin(); name != outline.rend(); ++name) closing += "</" + *name + ">";
            xml.endUnseen(closing, "a part");
        }
    } catch (const ReadError&) {
        return ChunkParse::NotWellFormed;
    }
    return ChunkParse::Parsed;
}

bool cutPart(PartReader& reader, ChunkBuffers& buffers, std::string_view container, std::string_view item,
             std::string& header, const std::function<void(Chunk)>& launch, Chunk& small) {
    const std::size_t chunkBytes = buffers.bytes();
    // A piece longer than this (many megabytes of one row) is not worth cutting around.
    const std::size_t longest = 4 * chunkBytes + 65536;
    ChunkBytes buf = buffers.take(chunkBytes);
    std::size_t have = 0, want = chunkBytes, bodyFrom = 0;
    std::size_t searched = 0;  // buf[0, searched) was searched for a cut in vain
    bool first = true, ended = false;
    for (;;) {
        while (have < want && !ended) {
            if (buf.capacity() < want) buf.grow(want + (want >> 1), have);
            std::size_t n = reader.read(buf.data() + have, want - have);
            if (n == 0) ended = true;
            have += n;
        }
        if (ended) break;
        std::string_view got(buf.data(), have);
        if (first && header.empty()) {
            bodyFrom = headerEnd(got, container);
            if (bodyFrom == std::string::npos) {
                if (have > longest) throw Fallback{};  // opening tags beyond any real document's
                want = have + chunkBytes;
                continue;
            }
            // From the part's first byte: its XML declaration names the encoding every chunk
            // is parsed in.
            header = std::string(got.substr(0, bodyFrom));
        }
        // Only what came since the last search is searched again (each search runs from the end).
        std::size_t cut =
            lastTagStart(got, std::max(bodyFrom, searched >= item.size() ? searched - item.size() : 0), item);
        if (cut == std::string_view::npos) {
            if (have > longest) throw Fallback{};
            searched = have;
            want = have + chunkBytes;
            continue;
        }
        ChunkBytes next = buffers.take(have - cut);
        std::memcpy(next.data(), buf.data() + cut, have - cut);
        Chunk chunk;
        chunk.bytes = std::move(buf);
        chunk.size = cut;
        chunk.bodyFrom = bodyFrom;
        chunk.first = first;
        buf = std::move(next);
        have -= cut;
        want = chunkBytes;
        searched = 0;
        bodyFrom = 0;
        first = false;
        launch(std::move(chunk));
    }
    Chunk rest;
    rest.bytes = std::move(buf);
    rest.size = have;
    rest.first = first;
    rest.last = true;
    if (first) {
        small = std::move(rest);
        return false;
    }
    launch(std::move(rest));
    return true;
}

}  // namespace zipxml
