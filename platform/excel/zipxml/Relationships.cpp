#include "excel/zipxml/Relationships.h"

#include <vector>

#include "excel/zipxml/XmlParser.h"

namespace zipxml {

namespace {

std::string folderOf(const std::string& part) {
    auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

class RelsHandler : public XmlHandler {
public:
    explicit RelsHandler(std::string folder) : folder_(std::move(folder)) {}
    Relationships byId;
    void start(const char* name, const Attributes& a) override {
        if (localName(name) != "Relationship") return;
        const char* id = a.find("Id");
        const char* type = a.find("Type");
        const char* target = a.find("Target");
        const char* mode = a.find("TargetMode");
        if (!id || !type || !target || (mode && std::string_view(mode) == "External")) return;
        std::string_view t(type);
        auto slash = t.rfind('/');
        byId[id] = {std::string(slash == std::string_view::npos ? t : t.substr(slash + 1)),
                    resolveTarget(folder_, target)};
    }
    void end(const char*) override {}
    void text(const char*, std::size_t) override {}

private:
    std::string folder_;
};

}  // namespace

std::string resolveTarget(const std::string& folder, std::string_view target) {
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

std::string relationshipsPartOf(const std::string& part) {
    std::string folder = folderOf(part);
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

Relationships relationshipsOf(const ZipArchive& archive, const std::string& part) {
    std::string rels = relationshipsPartOf(part);
    RelsHandler h(folderOf(part));
    if (archive.has(rels)) parsePart(archive, rels, h);
    return std::move(h.byId);
}

std::string officeDocument(const ZipArchive& archive) {
    for (const auto& [id, rel] : relationshipsOf(archive, ""))
        if (rel.type == "officeDocument" && archive.has(rel.target)) return rel.target;
    return {};
}

}  // namespace zipxml
