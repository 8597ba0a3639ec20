/*
 * Exposes an error's number, source and description, and Clear, to late-bound callers. Member
 * names map to ids, and invoke switches on the id, converting a value that is put to the field's
 * type.
 */
#include "com/ErrObject.h"

namespace com {

namespace {
enum : DispId { kNumber = 0, kSource = 1, kDescription = 2, kClear = 3 };
constexpr Member kMembers[] = {
    {"Number", kNumber}, {"Source", kSource}, {"Description", kDescription}, {"Clear", kClear}};
}  // namespace

std::span<const Member> ErrObject::members() const { return kMembers; }

Variant ErrObject::invoke(DispId id, InvokeKind kind, Args args) {
    // Any kind other than PropertyPut reads the property, so a method-style call also returns the
    // value.
    bool put = kind == InvokeKind::PropertyPut;
    switch (id) {
    case kNumber:
        if (put) {
            expectArgs(args, 1, 1);
            number_ = toInt32(args[0].get());
            return {};
        }
        return number_;
    case kSource:
        if (put) {
            expectArgs(args, 1, 1);
            source_ = toText(args[0].get());
            return {};
        }
        return source_;
    case kDescription:
        if (put) {
            expectArgs(args, 1, 1);
            description_ = toText(args[0].get());
            return {};
        }
        return description_;
    case kClear: Clear(); return {};
    }
    // Reached only by an id outside the table.
    raiseMemberNotFound();
}

}  // namespace com
