#include "nvx/Vector.h"

#include "com/AutomationError.h"

namespace nvx {

namespace {
enum : com::DispId { kItem = 0, kAdd = 1, kCount = 2, kClone = 3, kRemoveAll = 4 };
constexpr com::Member kMembers[] = {
    {"Item", kItem}, {"Add", kAdd}, {"Count", kCount}, {"Clone", kClone}, {"RemoveAll", kRemoveAll}};
}  // namespace

const std::vector<com::Variant>& Vector::none() {
    static const std::vector<com::Variant> empty;
    return empty;
}

std::vector<com::Variant>& Vector::own() {
    if (!items_)
        items_ = std::make_shared<std::vector<com::Variant>>();
    else if (items_.use_count() > 1)
        items_ = std::make_shared<std::vector<com::Variant>>(*items_);
    return *items_;
}

std::int32_t Vector::Add(com::Variant item) {
    own().push_back(std::move(item));
    return Count();
}

void Vector::RemoveAll() {
    if (items_ && items_.use_count() == 1)
        items_->clear();  // keeps its room
    else
        items_.reset();
}

std::shared_ptr<Vector> Vector::Clone() const {
    auto v = create();
    v->items_ = items_;
    return v;
}

std::span<const com::Member> Vector::members() const { return kMembers; }

com::Variant Vector::invoke(com::DispId id, com::InvokeKind, com::Args args) {
    switch (id) {
    case kItem: {  // Item(i), from 1
        expectArgs(args, 1, 1);
        auto i = com::toInt32(args[0].get());
        if (i < 1 || i > Count()) throw com::AutomationError(com::err::SubscriptOutOfRange, std::string(className()));
        return items()[static_cast<std::size_t>(i - 1)];
    }
    case kAdd: expectArgs(args, 1, 1); return Add(args[0].get());
    case kCount: expectArgs(args, 0, 0); return Count();
    case kClone: expectArgs(args, 0, 0); return com::Variant(Clone());
    case kRemoveAll:
        expectArgs(args, 0, 0);
        RemoveAll();
        return {};
    }
    raiseMemberNotFound();
}

}  // namespace nvx
