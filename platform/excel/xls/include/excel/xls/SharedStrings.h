#pragma once
// The shared-string table (SST) of a BIFF8 workbook, whose strings run on across
// CONTINUE records: a string's characters may break at a record boundary, and the
// next record then starts with a new flags byte saying whether they are 8 or 16 bit.
#include <cstdint>
#include <vector>

#include "excel/xls/Bytes.h"
#include "excel/xls/StringPool.h"

namespace xls {

// Reads the strings of the SST body and its CONTINUE bodies into `pool`, and returns
// how many it read. The count in the record is only a hint: reading stops where the
// data ends, and a string cut short keeps the characters that are there.
std::uint32_t readSharedStrings(const std::vector<Bytes>& segments, StringPool& pool);

// Reads one BIFF8 unicode string (16-bit count, flags, optional rich-text and
// phonetic sizes) from a record body; used by LABEL, FORMAT and the like.
// Returns false when the body is too short for it.
bool readBiff8String(Bytes body, std::size_t pos, bool countIs16, std::string& out, std::size_t* end = nullptr);

}  // namespace xls

namespace xls {
// A BIFF8 string (16-bit count and flags) whose characters may run on into the
// following segments, as a STRING record's do into its CONTINUE records.
void readContinuedString(const std::vector<Bytes>& segments, std::string& out);
}  // namespace xls
