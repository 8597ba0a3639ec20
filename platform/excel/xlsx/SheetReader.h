#pragma once
// A worksheet part into its sheet: cut into chunks parsed on several cores and joined in
// order when it is large and there are cores, else in one pass.
#include <cstddef>
#include <cstdint>
#include <string>

#include "SheetHandler.h"
#include "excel/cells/Sheet.h"
#include "excel/cells/StringPool.h"
#include "excel/zipxml/ZipArchive.h"

namespace xlsx {

void readSheet(const zipxml::ZipArchive& archive, const std::string& part, cells::Sheet& sheet, cells::StringPool& pool,
               const SheetContext& ctx, std::uint32_t maxRows, std::uint32_t maxColumns, std::size_t chunkBytes);

}  // namespace xlsx
