#pragma once
// The host's shared-property manager, ProgID "Dovrin.Tallyset": named properties per
// client process. The host client publishes its context string as "PropsString" under
// its own process id; the component reads it back with GetProperty.
//
//   GetProperty(pid, name)          the value, or empty when it was never set
//   SetProperty(pid, name, value)   stores the value (an object reference is kept as is)
//   RemoveProperty(pid, name)
//
// The store belongs to the process, not to a manager object: every manager created in
// the process sees the same properties. Names compare exactly.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "com/Object.h"

namespace hostsys {

class SharedPropertyManager final : public com::Object {
public:
    static constexpr std::string_view kProgId = "Dovrin.Tallyset";

    // What the class registry hands out for the ProgID. Managers hold no state of their
    // own, so a thread is given the same one every time.
    static std::shared_ptr<SharedPropertyManager> create();

    static com::Variant get(std::int32_t pid, std::string_view name);
    static void set(std::int32_t pid, std::string_view name, com::Variant value);
    static void remove(std::int32_t pid, std::string_view name);

    com::DispId getIdsOfNames(std::string_view name) const override;
    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return kProgId; }

protected:
    std::span<const com::Member> members() const override;
};

}  // namespace hostsys
