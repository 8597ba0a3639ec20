#include "Relationships.h"

#include <string_view>
#include <vector>

#include "excel/zipxml/XmlParser.h"

namespace xlsx {

using zipxml::Attributes;
using zipxml::localName;

namespace {

// The folder of a part name ("xl/workbook.xml" -> "xl/").
std::string folderOf(const std::string& part) {
    auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target resolved against the folder of its source part.
std::string resolve(const std::string& folder, std::string_view target) {
    std::string path =
        !target.empty() && target.front() == '/' ? std::string(target.substr(1)) : folder + std::string(target);
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string seg = path.substr(at, slash - at);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        at = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

class RelsHandler : public zipxml::XmlHandler {
public:
    explicit RelsHandler(std::string folder) : folder_(std::move(folder)) {}
    std::map<std::string, Relationship> byId;
    void start(const char* name, const Attributes& a) override {
        if (localName(name) != "Relationship") return;
        const char* id = a.find("Id");
        const char* type = a.find("Type");
        const char* target = a.find("Target");
        const char* mode = a.find("TargetMode");
        if (!id || !type || !target || (mode && std::string_view(mode) == "External")) return;
        std::string_view t(type);
        auto slash = t.rfind('/');
        byId[id] = {std::string(slash == std::string_view::npos ? t : t.substr(slash + 1)), resolve(folder_, target)};
    }
    void end(const char*) override {}
    void text(const char*, std::size_t) override {}

private:
    std::string folder_;
};

}  // namespace

// The relationships part of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
std::string relationshipsPartOf(const std::string& part) {
    std::string folder = folderOf(part);
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

std::map<std::string, Relationship> relationshipsOf(const zipxml::ZipArchive& archive, const std::string& part) {
    std::string rels = relationshipsPartOf(part);
    RelsHandler h(folderOf(part));
    if (archive.has(rels)) zipxml::parsePart(archive, rels, h);
    return std::move(h.byId);
}

}  // namespace xlsx
