#pragma once
// A part's relationships (its _rels/NAME.rels), by id, with their targets resolved to part names.
#include <map>
#include <string>

#include "excel/zipxml/ZipArchive.h"

namespace xlsx {

struct Relationship {
    std::string type;  // the last segment of the type URI: worksheet, styles, ...
    std::string target;
};

// The relationships part of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
std::string relationshipsPartOf(const std::string& part) ;

// Those the part's relationships part names (none when there is none). Throws
// cells::ReadError (Damaged) when that part cannot be read.
std::map<std::string, Relationship> relationshipsOf(const zipxml::ZipArchive& archive, const std::string& part);

}  // namespace xlsx
