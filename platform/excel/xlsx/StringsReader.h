#pragma once
// The shared-strings part into the book's pool: cut into chunks parsed on several cores when
// it is large and there are cores, else in one pass.
#include <cstddef>
#include <string>

#include "SheetHandler.h"
#include "excel/cells/StringPool.h"
#include "excel/zipxml/ZipArchive.h"

namespace zipxml {
class ParseThreads;
}

namespace xlsx {

using zipxml::ParseThreads;

// `scan`: a chunk's items read by the chunk scanner ahead of the XML parser.
void readStrings(const zipxml::ZipArchive& archive, const std::string& part, cells::StringPool& pool, SharedStrings& out,
                 ParseThreads& threads, std::size_t chunkBytes, bool scan);

}  // namespace xlsx
