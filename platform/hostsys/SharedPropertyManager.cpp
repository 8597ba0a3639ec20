#include "hostsys/SharedPropertyManager.h"

#include <map>
#include <mutex>
#include <utility>

namespace hostsys {

namespace {
enum : com::DispId { kGetProperty = 1, kSetProperty = 2, kRemoveProperty = 3 };
constexpr com::Member kMembers[] = {
    {"GetProperty", kGetProperty}, {"SetProperty", kSetProperty}, {"RemoveProperty", kRemoveProperty}};

// Keys are (process id, name); a lookup by a name the caller holds builds no string.
struct ByProcessAndName {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        if (a.first != b.first) return a.first < b.first;
        return std::string_view(a.second) < std::string_view(b.second);
    }
};

struct Store {
    std::mutex mutex;
    std::map<std::pair<std::int32_t, std::string>, com::Variant, ByProcessAndName> values;
};

Store& store() {
    static Store s;
    return s;
}

using Lookup = std::pair<std::int32_t, std::string_view>;

// The process id argument: a 32-bit integer as the component passes it, or anything
// that converts to one.
std::int32_t pidOf(const com::Variant& v) { return v.type() == com::VarType::I4 ? v.i4() : com::toInt32(v); }
}  // namespace

std::shared_ptr<SharedPropertyManager> SharedPropertyManager::create() {
    // A manager holds nothing of its own (the store is the process's), so one instance
    // per thread serves every creation; making and freeing one per lookup cost more
    // than the lookup itself.
    thread_local const auto instance = std::make_shared<SharedPropertyManager>();
    return instance;
}

std::span<const com::Member> SharedPropertyManager::members() const { return kMembers; }

com::DispId SharedPropertyManager::getIdsOfNames(std::string_view name) const {
    if (name == "GetProperty") return kGetProperty;  // what every lookup asks, spelt as it is
    return Object::getIdsOfNames(name);
}

com::Variant SharedPropertyManager::get(std::int32_t pid, std::string_view name) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(Lookup(pid, name));
    return it == s.values.end() ? com::Variant() : it->second;
}

void SharedPropertyManager::set(std::int32_t pid, std::string_view name, com::Variant value) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(Lookup(pid, name));
    if (it != s.values.end())
        it->second = std::move(value);
    else
        s.values.emplace(std::make_pair(pid, std::string(name)), std::move(value));
}

void SharedPropertyManager::remove(std::int32_t pid, std::string_view name) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(Lookup(pid, name));
    if (it != s.values.end()) s.values.erase(it);
}

com::Variant SharedPropertyManager::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    (void)kind;
    std::string scratch;
    switch (id) {
    case kGetProperty: expectArgs(args, 2, 2); return get(pidOf(args[0].get()), com::textOf(args[1].get(), scratch));
    case kSetProperty:
        expectArgs(args, 3, 3);
        set(pidOf(args[0].get()), com::textOf(args[1].get(), scratch), args[2].get());
        return {};
    case kRemoveProperty:
        expectArgs(args, 2, 2);
        remove(pidOf(args[0].get()), com::textOf(args[1].get(), scratch));
        return {};
    }
    raiseMemberNotFound();
}

}  // namespace hostsys
