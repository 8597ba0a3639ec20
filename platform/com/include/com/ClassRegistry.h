#pragma once
// The class registry: ProgID (and optional class identifier) to factory. Every
// server the component reaches is created through it, so a test replaces a server by
// registering another factory under the same ProgID.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "com/Object.h"

namespace com {

using Factory = std::function<ObjectPtr()>;
// Asked for a class the registry does not hold: a ProgID, or a class identifier in
// braces. Returns none when it has no such class either. On Windows it is the system's
// own class registration, so the component creates foreign servers the same way.
using FallbackFactory = std::function<ObjectPtr(std::string_view progIdOrClsid)>;

class ClassRegistry {
public:
    static ClassRegistry& instance();

    // Registers (or replaces) a class. ProgIDs compare without regard to ASCII case.
    void add(std::string_view progId, Factory factory, std::string_view clsid = {});
    void remove(std::string_view progId);
    bool contains(std::string_view progId) const;
    std::optional<Factory> find(std::string_view progId) const;
    std::string clsidOf(std::string_view progId) const;

    // A new object of the class; 429 when the ProgID is unknown or its factory fails
    // without an automation error of its own.
    ObjectPtr create(std::string_view progId) const;
    ObjectPtr createByClsid(std::string_view clsid) const;

    // Installs (or, with an empty function, removes) the fallback for unknown classes.
    void setFallback(FallbackFactory fallback);

private:
    struct Entry {
        Factory factory;
        std::string clsid;
    };
    std::map<std::string, Entry, std::less<>> classes_;  // key: lower-case ProgID
    FallbackFactory fallback_;
};

inline ObjectPtr createObject(std::string_view progId) { return ClassRegistry::instance().create(progId); }

// Registers a class for the lifetime of the object and restores what was there before.
class ScopedClass {
public:
    ScopedClass(std::string progId, Factory factory);
    ~ScopedClass();
    ScopedClass(const ScopedClass&) = delete;
    ScopedClass& operator=(const ScopedClass&) = delete;

private:
    std::string progId_;
    std::optional<Factory> previous_;
    std::string previousClsid_;
};

// Unregisters a class for the lifetime of the object (to test "not registered").
class ScopedAbsence {
public:
    explicit ScopedAbsence(std::string progId);
    ~ScopedAbsence();
    ScopedAbsence(const ScopedAbsence&) = delete;
    ScopedAbsence& operator=(const ScopedAbsence&) = delete;

private:
    std::string progId_;
    std::optional<Factory> previous_;
    std::string previousClsid_;
};

}  // namespace com
