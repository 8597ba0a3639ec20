#pragma once
// Reading a large part on several cores.
// Parsing the XML is most of the work. A large sheet is cut, as its part inflates, into
// chunks of about kSheetChunkBytes at a row's start tag, and the shared strings likewise
// at an item's (<si>): the part is inflated straight into each chunk's own buffer, and
// only the start of the element that runs past the cut is copied to the next. Each chunk
// is parsed in place by a parser of its own behind a copy of the document's opening tags,
// on its own thread, which frees the chunk's bytes as soon as it is parsed; the chunks'
// cells or texts join the book in order. At most twice as many chunks as threads are held
// at once, so memory stays a few chunks plus the cells. Whatever does not fit the plan (a
// comment, CDATA or processing instruction, where a tag may be text; a row without its
// number; a chunk that does not parse) sends the part to the plain one-pass reading.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "excel/zipxml/ChunkBuffers.h"
#include "excel/zipxml/ChunkBytes.h"
#include "excel/zipxml/XmlParser.h"
#include "excel/zipxml/ZipArchive.h"

namespace zipxml {

// Thrown where a part does not fit the plan: it is read in one pass instead.
struct Fallback {};

// A comment, CDATA section or processing instruction may hold a tag as text: such a part
// is not cut. Each begins with one of these in the chunk it starts in.
bool plainMarkup(std::string_view body);

// Feeds a chunk to a parser of its own; false when it does not parse.
bool parseChunkXml(const Chunk& chunk, const std::string& header, XmlHandler& h);

// Reads what it can of a chunk's body ahead of the parser, into the handler the parser
// feeds: how many bytes it read, ending at the body's own level, or kReadAgain where it gave
// up inside an element (the handler heard part of it: the chunk is to be read anew).
using ReadAhead = std::function<std::size_t(std::string_view body)>;
inline constexpr std::size_t kReadAgain = static_cast<std::size_t>(-1);
enum class ChunkParse { Parsed, NotWellFormed, ReadAgain };
// The same, the body's first bytes read by `readAhead` and the rest by the parser, which
// checks that the header, the rest and the header's end tags are well-formed together.
ChunkParse parseChunkXml(const Chunk& chunk, const std::string& header, XmlHandler& h, const ReadAhead& readAhead);

// Reads the part into chunks of about `chunkBytes` cut before `item` tags ("<row") after
// the start tag `container` ("<sheetData"), each handed to `launch` as it is cut; `header`
// gets the part up to the end of that start tag, its XML declaration with it, so that every
// chunk is parsed in the encoding the part declares. False, with the whole part in `small`,
// when it ends before the first cut: one pass over it is all it takes. Throws Fallback for
// a part not to cut.
bool cutPart(PartReader& reader, ChunkBuffers& buffers, std::string_view container, std::string_view item,
             std::string& header, const std::function<void(Chunk)>& launch, Chunk& small);

}  // namespace zipxml
