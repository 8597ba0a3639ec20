#include "hostsys/SharedPropertyManager.h"

#include <map>
#include <mutex>
#include <utility>

namespace hostsys {

namespace {
enum : com::DispId { kGetProperty = 1, kSetProperty = 2, kRemoveProperty = 3 };
constexpr com::Member kMembers[] = {
    {"GetProperty", kGetProperty}, {"SetProperty", kSetProperty}, {"RemoveProperty", kRemoveProperty}};

struct Store {
    std::mutex mutex;
    std::map<std::pair<std::int32_t, std::string>, com::Variant, std::less<>> values;
};

Store& store() {
    static Store s;
    return s;
}
}  // namespace

std::span<const com::Member> SharedPropertyManager::members() const { return kMembers; }

com::Variant SharedPropertyManager::get(std::int32_t pid, std::string_view name) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(std::make_pair(pid, std::string(name)));
    return it == s.values.end() ? com::Variant() : it->second;
}

void SharedPropertyManager::set(std::int32_t pid, std::string_view name, com::Variant value) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.values[std::make_pair(pid, std::string(name))] = std::move(value);
}

void SharedPropertyManager::remove(std::int32_t pid, std::string_view name) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.values.erase(std::make_pair(pid, std::string(name)));
}

com::Variant SharedPropertyManager::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    (void)kind;
    switch (id) {
    case kGetProperty: expectArgs(args, 2, 2); return get(com::toInt32(args[0].get()), com::toText(args[1].get()));
    case kSetProperty:
        expectArgs(args, 3, 3);
        set(com::toInt32(args[0].get()), com::toText(args[1].get()), args[2].get());
        return {};
    case kRemoveProperty:
        expectArgs(args, 2, 2);
        remove(com::toInt32(args[0].get()), com::toText(args[1].get()));
        return {};
    }
    raiseMemberNotFound();
}

}  // namespace hostsys
