#pragma once
// Vector: an ordered list of variants (here: Dictionary references).
// Also reachable late-bound (Add, Item, Count, Clone, RemoveAll).
#include <memory>
#include <vector>

#include "com/Object.h"

namespace nvx {

class Vector final : public com::Object {
public:
    static std::shared_ptr<Vector> create() { return std::make_shared<Vector>(); }

    // Appends at the end; returns the new count.
    std::int32_t Add(com::Variant item);
    std::int32_t Count() const { return static_cast<std::int32_t>(items().size()); }
    // A new Vector with the same items in the same order. The items themselves are
    // shared: records are never changed once appended. So is the list, until one of the
    // two is changed: a clone costs no copy of it.
    std::shared_ptr<Vector> Clone() const;
    void RemoveAll();
    void reserve(std::size_t n) { own().reserve(n); }

    const com::Variant& at(std::size_t i) const { return items().at(i); }
    const std::vector<com::Variant>& items() const { return items_ ? *items_ : none(); }

    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "NVX.Vector"; }

protected:
    std::span<const com::Member> members() const override;

private:
    static const std::vector<com::Variant>& none();
    // The list, this Vector's own (copied first when a clone shares it).
    std::vector<com::Variant>& own();

    std::shared_ptr<std::vector<com::Variant>> items_;  // none until the first item
};

using VectorPtr = std::shared_ptr<Vector>;

}  // namespace nvx
