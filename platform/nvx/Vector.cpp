/*
 * Implements a list of variants whose storage is shared between clones until one of them changes.
 * Reading goes through itemOf, which looks for an object first and for an item of another kind
 * second. Appending goes through own(), which makes sure no other holder sees the change, while
 * RemoveAll lets go of a shared list instead of copying it. Late-bound calls enter at invoke,
 * which checks their arguments and counts places from 1, where the C++ side counts from 0.
 */
#include "nvx/Vector.h"

#include <algorithm>
#include <stdexcept>

#include "com/AutomationError.h"

namespace nvx {

namespace {
// These ids tie the names in kMembers to the cases in invoke: a new member needs an id, an entry
// in the table and a case. Automation reserves id 0 for the default member of an object, here
// Item.
enum : com::DispId { kItem = 0, kAdd = 1, kCount = 2, kClone = 3, kRemoveAll = 4 };
constexpr com::Member kMembers[] = {
    {"Item", kItem}, {"Add", kAdd}, {"Count", kCount}, {"Clone", kClone}, {"RemoveAll", kRemoveAll}};
}  // namespace

// The caller guarantees i < list.objects.size(); nothing is checked here. With objects {A, none,
// none, B} and others {(1, 5)}, place 0 gives A, place 1 gives 5 and place 2 gives nothing.
com::Variant Vector::itemOf(const List& list, std::size_t i) {
    if (const com::ObjectPtr& o = list.objects[i]) return com::Variant(o);
    auto it =
        std::lower_bound(list.others.begin(), list.others.end(), i,
                         [](const std::pair<std::size_t, com::Variant>& e, std::size_t at) { return e.first < at; });
    // The search stops at the first place not below i, which may belong to a later item, so the
    // place has to be compared too.
    if (it != list.others.end() && it->first == i) return it->second;
    // Reached for an object reference to none: Add records it in objects only.
    return com::Variant::nothing();
}

// A Vector without a list has size 0, so the range check also keeps list_ from being dereferenced
// while null.
com::Variant Vector::at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("NVX.Vector: no such item");
    return itemOf(*list_, i);
}

// Reads the list this view holds, so items added to the Vector after the view was taken don't
// appear. With no list the size is 0 and the loop never touches list_.
std::vector<com::Variant> Vector::Items::toVector() const {
    std::vector<com::Variant> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back(itemOf(*list_, i));
    return out;
}

// Call this before changing items in place. Clones and Items views both hold the list, so either
// one raises the use count and causes a copy; they keep the old list. The copy duplicates
// references to objects, not the objects. If making it throws, list_ is still the old one.
Vector::List& Vector::own() {
    if (!list_)
        list_ = std::make_shared<List>();
    else if (list_.use_count() > 1)
        list_ = std::make_shared<List>(*list_);
    return *list_;
}

std::int32_t Vector::Add(com::Variant item) {
    List& list = own();
    // An item of another kind is kept apart, by its place; an object reference to none
    // is none in both.
    list.objects.push_back(item.isObject() ? item.object() : nullptr);
    // The place is taken after the push, and places only grow, so others stays ascending as the
    // binary search in itemOf requires. Adding 7 after two objects leaves a none at place 2 in
    // objects and appends (2, 7) to others.
    if (!item.isObject()) {
        try {
            list.others.emplace_back(list.objects.size() - 1, std::move(item));
        } catch (...) {
            // Without this, a failed append would leave an extra item that reads as nothing, and
            // Count() would be one too high.
            list.objects.pop_back();
            throw;
        }
    }
    return Count();
}

void Vector::RemoveAll() {
    // Clearing in place is allowed only for a sole holder; otherwise the items would vanish from
    // clones and from Items views still being read.
    if (list_ && list_.use_count() == 1) {
        list_->objects.clear();  // keeps its room
        list_->others.clear();
    } else {
        // Drops this Vector's hold only. The next Add finds no list and makes a new one.
        list_.reset();
    }
}

// Copies one pointer, whatever the number of items. The use count then exceeds 1, so the first Add
// on either Vector makes own() copy the list. Cloning a Vector that has no list shares nothing,
// and each makes its own later.
std::shared_ptr<Vector> Vector::Clone() const {
    auto v = create();
    v->list_ = list_;
    return v;
}

std::span<const com::Member> Vector::members() const { return kMembers; }

// The invoke kind is ignored, so a member answers alike whether it is called or read as a
// property. Each case checks the argument count before it touches args.
com::Variant Vector::invoke(com::DispId id, com::InvokeKind, com::Args args) {
    switch (id) {
    case kItem: {  // Item(i), from 1
        expectArgs(args, 1, 1);
        auto i = com::toInt32(args[0].get());
        // With three items, 1 to 3 pass and become places 0 to 2, while 0 and 4 raise the
        // Automation error instead of the std::out_of_range of at(). An empty Vector refuses every
        // index, so list_ is not null below.
        if (i < 1 || i > Count()) throw com::AutomationError(com::err::SubscriptOutOfRange, std::string(className()));
        return itemOf(*list_, static_cast<std::size_t>(i - 1));
    }
    case kAdd: expectArgs(args, 1, 1); return Add(args[0].get());
    case kCount: expectArgs(args, 0, 0); return Count();
    case kClone: expectArgs(args, 0, 0); return com::Variant(Clone());
    case kRemoveAll:
        expectArgs(args, 0, 0);
        RemoveAll();
        return {};
    }
    // Every case above returns, so only an id without a case gets here.
    raiseMemberNotFound();
}

}  // namespace nvx
