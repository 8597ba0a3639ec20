/*
 * Maps programmatic ids, without regard to ASCII case, to factories and class ids, and creates
 * objects from them. An id without a usable factory goes to the fallback, and failing that raises
 * CannotCreateObject. ScopedClass and ScopedAbsence change the one shared registry for their
 * lifetime and then put the earlier entry back, so overlapping scopes for the same id must end in
 * reverse order.
 */
#include "com/ClassRegistry.h"

#include "com/AsciiText.h"
#include "com/AutomationError.h"

namespace com {

namespace {
std::string keyOf(std::string_view progId) { return asciiLowered(progId); }
}  // namespace

ClassRegistry& ClassRegistry::instance() {
    static ClassRegistry registry;
    return registry;
}

// Replaces an existing entry for the id, class id included.
void ClassRegistry::add(std::string_view progId, Factory factory, std::string_view clsid) {
    classes_[keyOf(progId)] = Entry{std::move(factory), std::string(clsid)};
}

void ClassRegistry::remove(std::string_view progId) { classes_.erase(keyOf(progId)); }

bool ClassRegistry::contains(std::string_view progId) const { return classes_.count(keyOf(progId)) != 0; }

// Returns a copy, which stays usable after the entry is replaced or removed.
std::optional<Factory> ClassRegistry::find(std::string_view progId) const {
    auto it = classes_.find(keyOf(progId));
    if (it == classes_.end()) return std::nullopt;
    return it->second.factory;
}

std::string ClassRegistry::clsidOf(std::string_view progId) const {
    auto it = classes_.find(keyOf(progId));
    return it == classes_.end() ? std::string() : it->second.clsid;
}

void ClassRegistry::setFallback(FallbackFactory fallback) { fallback_ = std::move(fallback); }

ObjectPtr ClassRegistry::create(std::string_view progId) const {
    // Lowered on the stack: the edition flag creates two servers per read of it.
    char lowered[64];
    std::string longKey;
    std::string_view key;
    // Ids of up to 64 characters are lowered without a heap allocation; longer ones go through
    // keyOf. Both must lower alike, or a registered class would not be found.
    if (progId.size() <= sizeof lowered) {
        for (std::size_t i = 0; i < progId.size(); ++i) lowered[i] = asciiLower(progId[i]);
        key = std::string_view(lowered, progId.size());
    } else {
        longKey = keyOf(progId);
        key = longKey;
    }
    auto it = classes_.find(key);
    // The fallback is asked only when no factory is registered, so registered classes take
    // precedence. It gets the id as the caller wrote it, not lowered.
    if ((it == classes_.end() || !it->second.factory) && fallback_)
        if (ObjectPtr obj = fallback_(progId)) return obj;
    if (it == classes_.end() || !it->second.factory)
        throw AutomationError(err::CannotCreateObject, "Automation",
                              describe(err::CannotCreateObject) + "：" + std::string(progId));
    Factory factory = it->second.factory;  // a factory may re-register classes
    ObjectPtr obj = factory();
    if (!obj)
        throw AutomationError(err::CannotCreateObject, "Automation",
                              describe(err::CannotCreateObject) + "：" + std::string(progId));
    return obj;
}

ObjectPtr ClassRegistry::createByClsid(std::string_view clsid) const {
    // Entries without a class id are skipped, so an empty clsid matches none of them.
    for (const auto& [key, entry] : classes_)
        if (!entry.clsid.empty() && keyOf(entry.clsid) == keyOf(clsid)) return create(key);
    if (fallback_)
        if (ObjectPtr obj = fallback_(clsid)) return obj;
    throw AutomationError(err::CannotCreateObject, "Automation");
}

ScopedClass::ScopedClass(std::string progId, Factory factory) : progId_(std::move(progId)) {
    auto& reg = ClassRegistry::instance();
    previous_ = reg.find(progId_);
    previousClsid_ = reg.clsidOf(progId_);
    // Keeps the class id already registered, so createByClsid reaches the substitute too.
    reg.add(progId_, std::move(factory), previousClsid_);
}

ScopedClass::~ScopedClass() {
    auto& reg = ClassRegistry::instance();
    // With no earlier entry the id is removed, leaving the registry as it was found.
    if (previous_)
        reg.add(progId_, *previous_, previousClsid_);
    else
        reg.remove(progId_);
}

ScopedAbsence::ScopedAbsence(std::string progId) : progId_(std::move(progId)) {
    auto& reg = ClassRegistry::instance();
    previous_ = reg.find(progId_);
    previousClsid_ = reg.clsidOf(progId_);
    // This hides only the registered entry; a fallback, if set, is still asked for the id.
    reg.remove(progId_);
}

ScopedAbsence::~ScopedAbsence() {
    if (previous_) ClassRegistry::instance().add(progId_, *previous_, previousClsid_);
}

}  // namespace com
