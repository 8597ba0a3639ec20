#pragma once
// OpenDocument spreadsheets (.ods): content.xml streamed table by table. Repeated
// rows and columns are counted, not materialised: an empty run of any length costs
// nothing, and a repeated cell with a value is stored once per place it covers,
// within the grid and a bound on such copies for the whole workbook.
#include <cstddef>
#include <memory>

#include "excel/book/Book.h"
#include "excel/zipxml/ZipArchive.h"

namespace ods {

// At most this many cells come from repeating a cell or row that has a value.
inline constexpr std::size_t kMaxRepeatedCells = std::size_t{4} << 20;

// Whether the archive is an OpenDocument spreadsheet (by its mimetype, else its manifest).
bool isSpreadsheet(const zipxml::ZipArchive& archive);

// Bytes of the content a chunk read on its own thread holds (see OdsReader.cpp).
inline constexpr std::size_t kContentChunkBytes = std::size_t{512} << 10;

// Reads every table; throws cells::ReadError when the document cannot be read. A smaller
// `chunkBytes` cuts small content too (for tests).
std::unique_ptr<book::Book> read(const zipxml::ZipArchive& archive, std::size_t chunkBytes = kContentChunkBytes);

}  // namespace ods
