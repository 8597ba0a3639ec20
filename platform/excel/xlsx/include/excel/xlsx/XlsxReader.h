#pragma once
// Office Open XML workbooks (.xlsx, .xlsm; transitional or strict): the package's
// relationships lead to the workbook, its sheets, shared strings and styles; each
// sheet is streamed cell by cell into the book. Macros and everything else in the
// package are never looked at.
#include <cstddef>
#include <memory>
#include <string>

#include "excel/book/Book.h"
#include "excel/zipxml/ZipArchive.h"

namespace xlsx {

// The name of the workbook part when the archive is such a workbook, else empty.
std::string workbookPart(const zipxml::ZipArchive& archive);

// A sheet of more than this much XML is cut into chunks at row boundaries and the chunks
// are parsed on several cores (see XlsxReader.cpp). Small enough that the chunks' buffers
// come round again while a large sheet is read, and that the last chunk's parse, which
// nothing else overlaps, is short.
inline constexpr std::size_t kSheetChunkBytes = std::size_t{512} << 10;

// Reads every worksheet; throws cells::ReadError when the package cannot be read.
// `chunkBytes` other than the default (tests use a few bytes, to cut every sheet at
// every row) is used even on one core. A chunk's rows (or shared strings) are read by a
// scanner of their own ahead of the XML parser; `scanChunks` false leaves them to the parser
// alone (the tests compare the two readings).
std::unique_ptr<book::Book> read(const zipxml::ZipArchive& archive, std::size_t chunkBytes = kSheetChunkBytes,
                                 bool scanChunks = true);

// Text of the format with its _xHHHH_ escapes undone (_x000D_ is a carriage return).
void unescapeInPlace(std::string& text);

}  // namespace xlsx
