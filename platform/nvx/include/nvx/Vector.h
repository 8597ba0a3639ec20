#pragma once
// Vector: an ordered list of variants (here: Dictionary references).
// Also reachable late-bound (Add, Item, Count, Clone, RemoveAll).
//
// Items are held compactly: an object reference per item (the records), and the items
// of other kinds apart, by their place. Items are handed out by value.
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "com/Object.h"

namespace nvx {

class Vector final : public com::Object {
    struct List {
        std::vector<com::ObjectPtr> objects;  // per item: its object, none for an item of another kind
        std::vector<std::pair<std::size_t, com::Variant>> others;  // those items, by place, ascending
    };

public:
    class Items;

    static std::shared_ptr<Vector> create() { return std::make_shared<Vector>(); }

    // Appends at the end; returns the new count.
    std::int32_t Add(com::Variant item);
    std::int32_t Count() const { return static_cast<std::int32_t>(size()); }
    // A new Vector with the same items in the same order. The items themselves are
    // shared: records are never changed once appended. So is the list, until one of the
    // two is changed: a clone costs no copy of it.
    std::shared_ptr<Vector> Clone() const;
    void RemoveAll();
    void reserve(std::size_t n) { own().objects.reserve(n); }

    // The i-th item, from 0; raises std::out_of_range beyond the end.
    com::Variant at(std::size_t i) const;
    // The items in order, each a Variant made on the way.
    Items items() const;

    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "NVX.Vector"; }

protected:
    std::span<const com::Member> members() const override;

private:
    std::size_t size() const { return list_ ? list_->objects.size() : 0; }
    static com::Variant itemOf(const List& list, std::size_t i);
    // The list, this Vector's own (copied first when a clone shares it).
    List& own();

    std::shared_ptr<List> list_;  // none until the first item
};

class Vector::Items {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = com::Variant;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = com::Variant;
        iterator(const List* list, std::size_t i) : list_(list), i_(i) {}
        com::Variant operator*() const { return itemOf(*list_, i_); }
        iterator& operator++() {
            ++i_;
            return *this;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }

    private:
        const List* list_;
        std::size_t i_;
    };

    explicit Items(std::shared_ptr<const List> list) : list_(std::move(list)) {}
    std::size_t size() const { return list_ ? list_->objects.size() : 0; }
    bool empty() const { return size() == 0; }
    com::Variant operator[](std::size_t i) const { return itemOf(*list_, i); }
    iterator begin() const { return {list_.get(), 0}; }
    iterator end() const { return {list_.get(), size()}; }
    std::vector<com::Variant> toVector() const;

private:
    std::shared_ptr<const List> list_;  // kept: the view outlives a change of the Vector
};

inline Vector::Items Vector::items() const { return Items(list_); }

using VectorPtr = std::shared_ptr<Vector>;

}  // namespace nvx
