#pragma once
// A package part's relationships (its _rels/NAME.rels part): by id, the kind of part each
// leads to and where it is in the package. External targets are left out.
#include <map>
#include <string>
#include <string_view>

#include "excel/zipxml/ZipArchive.h"

namespace zipxml {

struct Relationship {
    std::string type;    // the last segment of the type URI: worksheet, styles, officeDocument, ...
    std::string target;  // a part name, resolved against the source part's folder
};

using Relationships = std::map<std::string, Relationship>;

// The relationships part of `part` ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels";
// "" -> "_rels/.rels").
std::string relationshipsPartOf(const std::string& part);

// The relationships of `part` ("" for the package's own, _rels/.rels); none when the
// package has no such part. Throws cells::ReadError as parsePart does.
Relationships relationshipsOf(const ZipArchive& archive, const std::string& part);

// The part the package's officeDocument relationship leads to, when the package has it;
// else empty.
std::string officeDocument(const ZipArchive& archive);

// A relationship target resolved against a folder ("xl/", "../x.bin" -> "x.bin").
std::string resolveTarget(const std::string& folder, std::string_view target);

}  // namespace zipxml
