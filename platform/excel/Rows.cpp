/*
 * Answers Count, the one member of Rows, with the stored count_; the number comes from whoever
 * builds the object, and a put is refused as an unknown member.
 */
#include "excel/Rows.h"

#include "com/AutomationError.h"

namespace excel {

namespace {
const com::Member kMembers[] = {{"Count", Rows::idCount}};
}

std::span<const com::Member> Rows::members() const { return kMembers; }

com::Variant Rows::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    requireRunning(*state_);
    if (id != idCount || kind == com::InvokeKind::PropertyPut || kind == com::InvokeKind::PropertyPutRef)
        raiseMemberNotFound();
    expectArgs(args, 0, 0);
    return com::Variant(count_);
}

}  // namespace excel
