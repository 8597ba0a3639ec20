#pragma once
// What [Content_Types].xml says of the parts, for a workbook whose relationships are lost.
#include <map>
#include <string>
#include <vector>

#include "WorkbookHandler.h"
#include "excel/zipxml/Relationships.h"
#include "excel/zipxml/ZipArchive.h"

namespace xlsx {

// The workbook's relationships when its relationships part is lost (damaged, or not there)
// while the parts it named are intact: the parts [Content_Types].xml says are worksheets,
// in counting order, are the sheets of the list in its order, provided there are as many
// of each; the shared strings and styles are the parts of those types. Anything less sure is
// refused as damaged, as before.
zipxml::Relationships relationshipsFromContentTypes(const zipxml::ZipArchive& archive,
                                                                  const std::vector<SheetEntry>& sheets);

}  // namespace xlsx
