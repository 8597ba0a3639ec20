#include "ContentTypes.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

#include "excel/cells/ReadError.h"
#include "excel/zipxml/XmlParser.h"

namespace xlsx {

using cells::ErrorKind;
using cells::ReadError;
using zipxml::Attributes;
using zipxml::localName;

namespace {

// The parts [Content_Types].xml gives a content type of their own (its Override entries),
// by the last segment of the type ("...spreadsheetml.worksheet+xml" -> "worksheet").
class ContentTypesHandler : public zipxml::XmlHandler {
public:
    std::multimap<std::string, std::string> partsByKind;
    void start(const char* name, const Attributes& a) override {
        if (localName(name) != "Override") return;
        const char* part = a.find("PartName");
        const char* type = a.find("ContentType");
        if (!part || !type) return;
        std::string_view t(type);
        if (t.ends_with("+xml")) t.remove_suffix(4);
        t = t.substr(t.rfind('.') + 1);
        partsByKind.emplace(std::string(t), std::string(*part == '/' ? part + 1 : part));
    }
    void end(const char*) override {}
    void text(const char*, std::size_t) override {}
};

// Part names in the order a person counts them: "sheet2.xml" before "sheet10.xml".
bool countedBefore(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            std::string_view x = a.substr(i, ie - i), y = b.substr(j, je - j);
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            i = ie, j = je;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i, ++j;
    }
    return a.size() - i < b.size() - j;
}

}  // namespace

zipxml::Relationships relationshipsFromContentTypes(const zipxml::ZipArchive& archive,
                                                                  const std::vector<SheetEntry>& sheets) {
    auto lost = [] { return ReadError(ErrorKind::Damaged, "the workbook's relationships are lost"); };
    if (!archive.has("[Content_Types].xml")) throw lost();
    ContentTypesHandler h;
    zipxml::parsePart(archive, "[Content_Types].xml", h);
    std::vector<std::string> worksheets;
    for (auto [at, end] = h.partsByKind.equal_range("worksheet"); at != end; ++at) worksheets.push_back(at->second);
    std::sort(worksheets.begin(), worksheets.end(), countedBefore);
    if (worksheets.empty() || worksheets.size() != sheets.size()) throw lost();
    zipxml::Relationships rels;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        auto [it, added] = rels.emplace(sheets[i].relId, zipxml::Relationship{"worksheet", worksheets[i]});
        if (!added) throw lost();  // two sheets under one relationship: no way to tell which part is whose
    }
    for (const char* kind : {"sharedStrings", "styles"}) {
        auto [at, end] = h.partsByKind.equal_range(kind);
        if (at != end && std::next(at) == end) rels.emplace(std::string("#") + kind, zipxml::Relationship{kind, at->second});
    }
    return rels;
}

}  // namespace xlsx
