#include "excel/zipxml/NamespaceScope.h"

#include <algorithm>
#include <cstring>

namespace zipxml {

NamespaceScope::NamespaceScope(std::initializer_list<std::string_view> accepted) : accepted_(accepted) {}

bool NamespaceScope::enter(const char* name, const Attributes& attributes) {
    ++depth_;
    attributes.forEach([&](const char* n, const char* v) {
        // xmlns="..." or xmlns:p="..."; most elements have no such attribute.
        if (n[0] != 'x' || std::strncmp(n, "xmlns", 5) != 0 || (n[5] != 0 && n[5] != ':')) return;
        const std::string_view uri(v);
        const bool ok = std::find(accepted_.begin(), accepted_.end(), uri) != accepted_.end();
        bindings_.push_back({std::string(n[5] == ':' ? n + 6 : ""), ok, depth_});
        if (n[5] == 0) defaultOwn_ = ok;
    });
    return own(name);
}

bool NamespaceScope::leave(const char* name) {
    const bool ok = own(name);
    bool changed = false;
    while (!bindings_.empty() && bindings_.back().depth == depth_) {
        changed = changed || bindings_.back().prefix.empty();
        bindings_.pop_back();
    }
    if (changed) defaultOwn_ = prefixOwn({});
    if (depth_ > 0) --depth_;
    return ok;
}

bool NamespaceScope::own(const char* name) const {
    // Names without a prefix, nearly all of them, take the default namespace kept at hand.
    const char* colon = std::strchr(name, ':');
    if (!colon) return defaultOwn_;
    return prefixOwn(std::string_view(name, static_cast<std::size_t>(colon - name)));
}

bool NamespaceScope::owns(std::string_view name) const {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return defaultOwn_;
    return prefixOwn(name.substr(0, colon));
}

bool NamespaceScope::prefixOwn(std::string_view prefix) const {
    for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b)
        if (b->prefix == prefix) return b->accepted;
    // No declaration: an element of no namespace is taken as the reader's own; an undeclared
    // prefix is no namespace of ours.
    return prefix.empty();
}

}  // namespace zipxml
