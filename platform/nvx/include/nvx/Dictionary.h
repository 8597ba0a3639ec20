#pragma once
// Dictionary: text key to variant value, keys kept in insertion order.
// Also reachable late-bound (SetValue, Value, Count, Clone, RemoveAll, Exists, Key).
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "com/Object.h"
#include "nvx/Key.h"

namespace nvx {

class Dictionary final : public com::Object {
public:
    static std::shared_ptr<Dictionary> create() { return std::make_shared<Dictionary>(); }

    // Inserts the key or replaces its value; an empty value is stored and counts.
    void SetValue(const Key& key, com::Variant value);
    void SetValue(std::string_view key, com::Variant value) { SetValue(Key(key), std::move(value)); }
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    // A new, independent Dictionary with the same entries.
    std::shared_ptr<Dictionary> Clone() const;
    void RemoveAll() {
        entries_.clear();
        next_ = 0;
        seen_ = 0;
    }
    // Clone followed by RemoveAll, in one step: the entries move to the new Dictionary
    // instead of being copied, and this one keeps room for as many again.
    std::shared_ptr<Dictionary> CloneAndRemoveAll();

    bool Exists(std::string_view key) const { return find(key) != nullptr; }
    // The value of a key; nullptr when absent.
    const com::Variant* find(std::string_view key) const;
    const com::Variant* find(const Key& key) const;
    // Entries in insertion order.
    const std::vector<std::pair<Key, com::Variant>>& entries() const { return entries_; }

    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "NVX.Dictionary"; }

protected:
    std::span<const com::Member> members() const override;

private:
    std::vector<std::pair<Key, com::Variant>> entries_;
    std::uint32_t next_ = 0;  // where SetValue looks first: after the entry it set last
    std::uint32_t seen_ = 0;  // Key::bit of every key held
};

using DictionaryPtr = std::shared_ptr<Dictionary>;

}  // namespace nvx
