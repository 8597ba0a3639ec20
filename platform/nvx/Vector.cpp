#include "nvx/Vector.h"

#include "com/AutomationError.h"

namespace nvx {

namespace {
enum : com::DispId { kItem = 0, kAdd = 1, kCount = 2, kClone = 3, kRemoveAll = 4 };
constexpr com::Member kMembers[] = {
    {"Item", kItem}, {"Add", kAdd}, {"Count", kCount}, {"Clone", kClone}, {"RemoveAll", kRemoveAll}};
}  // namespace

std::int32_t Vector::Add(com::Variant item) {
    items_.push_back(std::move(item));
    return Count();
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
        return items_[static_cast<std::size_t>(i - 1)];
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
