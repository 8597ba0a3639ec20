#include "StringsReader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ChunkScanner.h"
#include "SharedStringsHandler.h"
#include "excel/cells/ReadError.h"
#include "excel/xlsx/XlsxReader.h"
#include "excel/zipxml/ChunkBuffers.h"
#include "excel/zipxml/ChunkQueue.h"
#include "excel/zipxml/ParseThreads.h"
#include "excel/zipxml/PartCutter.h"
#include "excel/zipxml/XmlParser.h"

namespace xlsx {

using zipxml::Chunk;
using zipxml::ChunkBuffers;
using zipxml::ChunkQueue;
using zipxml::cutPart;
using zipxml::Fallback;
using zipxml::ChunkParse;
using zipxml::parseChunkXml;
using zipxml::ParseThreads;
using zipxml::partThreads;
using zipxml::plainMarkup;

using cells::ReadError;

namespace {

struct StringsChunk {
    std::unique_ptr<cells::StringPool> strings;
    std::uint32_t first = 0, count = 0;
    bool usable = true;
};

StringsChunk parseStringsChunk(const Chunk& chunk, const std::string& header, bool scan) {
    StringsChunk r;
    r.strings = std::make_unique<cells::StringPool>();
    if (!plainMarkup(chunk.body())) {
        r.usable = false;
        return r;
    }
    // Room for the chunk's texts, which are never longer than their XML (an item takes at
    // least 16 bytes of it): address space only, beyond what they take.
    r.strings->reserve(chunk.size, chunk.size / 16 + 1);
    if (scan && utf8Header(header)) {
        SharedStringsHandler h(*r.strings);
        const ChunkParse parsed = parseChunkXml(chunk, header, h, [&h](std::string_view body) {
            const auto scanned = ChunkScanner<SharedStringsHandler>(h).scan(body);
            return scanned.clean ? scanned.stop : zipxml::kReadAgain;
        });
        if (parsed != ChunkParse::ReadAgain) {
            r.usable = parsed == ChunkParse::Parsed;
            r.first = h.first;
            r.count = h.count;
            return r;
        }
        // Read again from the start, by the parser alone.
        r.strings = std::make_unique<cells::StringPool>();
        r.strings->reserve(chunk.size, chunk.size / 16 + 1);
    }
    SharedStringsHandler h(*r.strings);
    r.usable = parseChunkXml(chunk, header, h);
    r.first = h.first;
    r.count = h.count;
    return r;
}

// Reads the shared strings into `pool`; false (and `pool` as it was) when the part is not
// one to cut. The strings are read in smaller chunks than a sheet: they are a tenth of it.
bool readStringsInChunks(const zipxml::ZipArchive& archive, const std::string& part, cells::StringPool& pool,
                         SharedStrings& out, ParseThreads& threads, std::size_t chunkBytes, bool scan) {
    std::string header;  // before the queue, whose chunks refer to it
    std::vector<StringsChunk> done;
    auto keep = [&](StringsChunk r) {
        if (!r.usable) throw Fallback{};
        done.push_back(std::move(r));
    };
    ChunkBuffers buffers(chunkBytes);
    ChunkQueue<StringsChunk> queue(threads);
    Chunk small;
    bool cut;
    try {
        zipxml::PartReader reader(archive, part);
        cut = cutPart(
            reader, buffers, "<sst", "<si", header,
            [&](Chunk c) {
                queue.push(
                    [c = std::make_shared<Chunk>(std::move(c)), &header, &buffers, scan] {
                        StringsChunk r = parseStringsChunk(*c, header, scan);
                        buffers.give(std::move(c->bytes));
                        return r;
                    },
                    keep);
            },
            small);
        if (cut)
            while (!queue.empty()) keep(queue.pop());
    } catch (const Fallback&) {
        return false;
    } catch (const ReadError&) {
        return false;  // the one-pass reading gives the error, with its place in the part
    }
    if (!cut) {
        SharedStringsHandler h(pool);
        zipxml::XmlStream xml(h, false);
        xml.feed(small.bytes.data(), small.size, true, part);
        out = {h.first, h.count};
        return true;
    }
    std::size_t bytes = 0, count = 0;
    for (const StringsChunk& c : done) {
        bytes += c.strings->buffer().size();
        count += c.count;
    }
    pool.reserve(bytes, count);
    for (StringsChunk& c : done) {
        for (std::uint32_t i = 0; i < c.count; ++i) {
            pool.buffer() += c.strings->at(c.first + i);
            std::uint32_t index = pool.commit();
            if (out.count++ == 0) out.first = index;
        }
    }
    return true;
}

}  // namespace

void readStrings(const zipxml::ZipArchive& archive, const std::string& part, cells::StringPool& pool,
                 SharedStrings& out, ParseThreads& threads, std::size_t chunkBytes, bool scan) {
    if (scan || partThreads() > 1 || chunkBytes != kSheetChunkBytes) {  // as a sheet is
        if (readStringsInChunks(archive, part, pool, out, threads, std::max<std::size_t>(chunkBytes / 4, 64), scan))
            return;
        out = {};
    }
    SharedStringsHandler h(pool);
    zipxml::parsePart(archive, part, h, false);
    out = {h.first, h.count};
}

}  // namespace xlsx
