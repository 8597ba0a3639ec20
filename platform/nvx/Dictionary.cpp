#include "nvx/Dictionary.h"

#include "com/AutomationError.h"

namespace nvx {

namespace {
enum : com::DispId { kValue = 0, kSetValue = 1, kCount = 2, kClone = 3, kRemoveAll = 4, kExists = 5, kKey = 6 };
constexpr com::Member kMembers[] = {{"Value", kValue},   {"Item", kValue},  {"SetValue", kSetValue},
                                    {"Count", kCount},   {"Clone", kClone}, {"RemoveAll", kRemoveAll},
                                    {"Exists", kExists}, {"Key", kKey}};
}  // namespace

void Dictionary::SetValue(const Key& key, com::Variant value) {
    const std::size_t n = entries_.size();
    const std::uint32_t bit = key.bit();
    if (seen_ & bit) {
        // Records are filled key after key in their own order: the search starts after
        // the entry set last and wraps round, so refilling a record costs one compare per key.
        const std::size_t start = next_ < n ? next_ : 0;
        auto set = [&](std::size_t i) {
            entries_[i].second = std::move(value);
            next_ = static_cast<std::uint32_t>(i + 1);
        };
        for (std::size_t i = start; i < n; ++i)
            if (entries_[i].first == key) return set(i);
        for (std::size_t i = 0; i < start; ++i)
            if (entries_[i].first == key) return set(i);
    }
    // A key whose bit is not among those of the keys held is not held: filling a new
    // record looks nothing up.
    entries_.emplace_back(key, std::move(value));
    seen_ |= bit;
    next_ = static_cast<std::uint32_t>(n + 1);
}

std::shared_ptr<Dictionary> Dictionary::Clone() const {
    auto d = create();
    d->entries_ = entries_;
    d->next_ = next_;
    d->seen_ = seen_;
    return d;
}

std::shared_ptr<Dictionary> Dictionary::CloneAndRemoveAll() {
    auto d = create();
    const std::size_t count = entries_.size();
    d->entries_ = std::move(entries_);
    d->seen_ = seen_;
    entries_.clear();
    next_ = 0;
    seen_ = 0;
    // Room for as many entries as this record had, not for the room it grew to: the next
    // record is made here and handed on the same way, so it keeps exactly its size.
    entries_.reserve(count);
    return d;
}

const com::Variant* Dictionary::find(const Key& key) const {
    for (const auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

const com::Variant* Dictionary::find(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.first.text() == key) return &e.second;
    return nullptr;
}

std::span<const com::Member> Dictionary::members() const { return kMembers; }

com::Variant Dictionary::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    switch (id) {
    case kValue:
        if (kind == com::InvokeKind::PropertyPut || kind == com::InvokeKind::PropertyPutRef) {
            expectArgs(args, 2, 2);
            SetValue(com::toText(args[0].get()), args[1].get());
            return {};
        } else {
            expectArgs(args, 1, 1);
            const com::Variant* v = find(com::toText(args[0].get()));
            if (!v) throw com::AutomationError(com::err::SubscriptOutOfRange, std::string(className()));
            return *v;
        }
    case kSetValue:
        expectArgs(args, 2, 2);
        SetValue(com::toText(args[0].get()), args[1].get());
        return {};
    case kCount: expectArgs(args, 0, 0); return Count();
    case kClone: expectArgs(args, 0, 0); return com::Variant(Clone());
    case kRemoveAll:
        expectArgs(args, 0, 0);
        RemoveAll();
        return {};
    case kExists: expectArgs(args, 1, 1); return com::Variant::boolean(Exists(com::toText(args[0].get())));
    case kKey: {  // Key(i): the i-th key, from 1, in insertion order
        expectArgs(args, 1, 1);
        auto i = com::toInt32(args[0].get());
        if (i < 1 || i > Count()) throw com::AutomationError(com::err::SubscriptOutOfRange, std::string(className()));
        return entries_[static_cast<std::size_t>(i - 1)].first.text();
    }
    }
    raiseMemberNotFound();
}

}  // namespace nvx
