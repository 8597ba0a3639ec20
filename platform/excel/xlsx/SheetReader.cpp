#include "SheetReader.h"

#include <algorithm>
#include <memory>

#include "ChunkScanner.h"
#include "com/Progress.h"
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
using zipxml::ChunkParse;
using zipxml::ChunkQueue;
using zipxml::cutPart;
using zipxml::Fallback;
using zipxml::parseChunkXml;
using zipxml::ParseThreads;
using zipxml::partThreads;
using zipxml::plainMarkup;

using cells::CellKind;
using cells::ReadError;

namespace {

struct SheetChunk {
    std::unique_ptr<cells::Sheet> sheet;
    std::unique_ptr<cells::StringPool> strings;
    std::size_t xmlBytes = 0;
    bool usable = true;
};

SheetChunk parseSheetChunk(const Chunk& chunk, const std::string& header, const SheetContext& ctx,
                           std::uint32_t maxRows, std::uint32_t maxColumns) {
    SheetChunk r;
    r.xmlBytes = chunk.size;
    r.strings = std::make_unique<cells::StringPool>();
    r.sheet = std::make_unique<cells::Sheet>("", r.strings.get(), maxRows, maxColumns);
    if (!plainMarkup(chunk.body())) {
        r.usable = false;
        return r;
    }
    if (ctx.scanChunks && utf8Header(header)) {
        SheetHandler h(*r.sheet, *r.strings, ctx, kChunkText);
        const ChunkParse parsed = parseChunkXml(chunk, header, h, [&h](std::string_view body) {
            const auto scanned = ChunkScanner<SheetHandler>(h).scan(body);
            return scanned.clean ? scanned.stop : zipxml::kReadAgain;
        });
        if (parsed != ChunkParse::ReadAgain) {
            r.usable = parsed == ChunkParse::Parsed && !h.rowWithoutReference();
            if (r.usable) r.sheet->finish();
            return r;
        }
        // Read again from the start, by the parser alone.
        r.strings = std::make_unique<cells::StringPool>();
        r.sheet = std::make_unique<cells::Sheet>("", r.strings.get(), maxRows, maxColumns);
    }
    SheetHandler h(*r.sheet, *r.strings, ctx, kChunkText);
    r.usable = parseChunkXml(chunk, header, h) && !h.rowWithoutReference();
    if (r.usable) r.sheet->finish();  // in order, as the cells join the book's sheet
    return r;
}

void readSheetInChunks(const zipxml::ZipArchive& archive, const std::string& part, cells::Sheet& sheet,
                       cells::StringPool& pool, const SheetContext& ctx, std::uint32_t maxRows,
                       std::uint32_t maxColumns, std::size_t chunkBytes) {
    zipxml::PartReader reader(archive, part);
    bool stringsKnown = false;
    auto join = [&](SheetChunk r) {
        if (!r.usable) throw Fallback{};
        if (!stringsKnown) {
            ctx.stringsRead.get();
            stringsKnown = true;
        }
        const std::uint32_t sstFirst = ctx.strings.first, sstCount = ctx.strings.count;
        for (const cells::StoredCell c : r.sheet->cells()) {
            std::uint32_t lo = c.lo;
            if (c.kind() == CellKind::Text) {
                if (lo & kChunkText) {
                    pool.buffer() += r.strings->at(lo & ~kChunkText);
                    lo = pool.commit();
                } else if (lo & kSharedRef) {
                    lo &= ~kSharedRef;
                    lo = lo < sstCount ? sstFirst + lo : 0;
                }
            }
            sheet.add(c.row(), c.column(), c.kind(), lo, c.hi);
        }
        if (!r.sheet->cells().empty())
            com::reportProgress(com::ProgressKind::RowsLoaded, r.sheet->cells().back().row() + 1, 0);
    };
    std::string header;  // before the queue, whose chunks refer to it
    ChunkBuffers buffers(chunkBytes);
    ChunkQueue<SheetChunk> queue(*ctx.threads);
    Chunk small;
    bool cut = cutPart(
        reader, buffers, "<sheetData", "<row", header,
        [&](Chunk c) {
            queue.push(
                [c = std::make_shared<Chunk>(std::move(c)), &header, &ctx, &buffers, maxRows, maxColumns] {
                    SheetChunk r = parseSheetChunk(*c, header, ctx, maxRows, maxColumns);
                    buffers.give(std::move(c->bytes));
                    return r;
                },
                join);
        },
        small);
    if (!cut) {
        ctx.stringsRead.get();
        SheetHandler sh(sheet, pool, ctx);
        zipxml::XmlStream xml(sh, false);
        xml.feed(small.bytes.data(), small.size, true, part);
        return;
    }
    while (!queue.empty()) join(queue.pop());
}

}  // namespace

void readSheet(const zipxml::ZipArchive& archive, const std::string& part, cells::Sheet& sheet, cells::StringPool& pool,
               const SheetContext& ctx, std::uint32_t maxRows, std::uint32_t maxColumns, std::size_t chunkBytes) {
    // Cut on one core too when the chunks are scanned: the scanner reads them in well under
    // half the parser's time, which pays for the cutting and joining many times over.
    if (ctx.scanChunks || partThreads() > 1 || chunkBytes != kSheetChunkBytes) {
        try {
            readSheetInChunks(archive, part, sheet, pool, ctx, maxRows, maxColumns, chunkBytes);
            return;
        } catch (const Fallback&) {
        } catch (const ReadError&) {
            // The one-pass reading gives the error, with its place in the sheet.
        }
        sheet = cells::Sheet(sheet.name(), &pool, maxRows, maxColumns);
    }
    ctx.stringsRead.get();
    SheetHandler sh(sheet, pool, ctx);
    // Sheets are the bulk of a workbook: read without resolving namespaces, by local names.
    zipxml::parsePart(archive, part, sh, false);
}

}  // namespace xlsx
