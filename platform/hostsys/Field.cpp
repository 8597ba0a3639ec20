/*
 * Presents one column of a recordset as an object with a read-only Value and Name. It keeps no
 * value of its own: each read goes to the shared recordset data and takes the row current at that
 * moment, so one Field follows the recordset as its position moves.
 */
#include "hostsys/Field.h"

#include "com/AutomationError.h"
#include "hostsys/HostErrors.h"

namespace hostsys {

namespace {
enum : com::DispId { kValue = 0, kName = 1 };
constexpr com::Member kMembers[] = {{"Value", kValue}, {"Name", kName}};
}  // namespace

std::span<const com::Member> Field::members() const { return kMembers; }

com::DispId Field::getIdsOfNames(std::string_view name) const {
    if (name == "Value") return kValue;  // the member the edition flag reads, spelt as it is
    return Object::getIdsOfNames(name);
}

// Returns a reference into the result's rows, good only while those rows stay in place. The
// position may index them only after both checks have passed.
const com::Variant& Field::value() const {
    if (!data_->open)
        throw com::AutomationError(err::ObjectClosed, std::string(className()), std::string(kTextObjectClosed));
    if (!data_->atRow())
        throw com::AutomationError(err::NoCurrentRecord, std::string(className()), std::string(kTextNoCurrentRecord));
    return data_->result.rows[static_cast<std::size_t>(data_->position)][column_];
}

com::Variant Field::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    if (kind == com::InvokeKind::PropertyPut || kind == com::InvokeKind::PropertyPutRef)
        throw com::AutomationError(com::err::InvalidCall, std::string(className()));  // read-only recordset
    switch (id) {
    case kValue: expectArgs(args, 0, 0); return value();
    case kName: expectArgs(args, 0, 0); return name();
    }
    raiseMemberNotFound();
}

}  // namespace hostsys
