/*
 * Serves a query result, already held in memory, to late-bound callers as a forward-moving cursor.
 * The rows, the position and the open flag sit in one data block shared with the Fields
 * collection, so a move or a close is made there once for both. close() only clears the flag;
 * until rewind() sets it again, the members other than State raise ObjectClosed.
 */
#include "hostsys/Recordset.h"

#include <algorithm>

#include "com/AutomationError.h"
#include "hostsys/HostErrors.h"

namespace hostsys {

namespace {
enum : com::DispId {
    // 0 is COM's id for the default member, which is what lets rs(i) reach Fields.
    kFields = 0,
    kEof = 1,
    kBof = 2,
    kMoveNext = 3,
    kMoveFirst = 4,
    kRecordCount = 5,
    kClose = 6,
    kState = 7,
};
constexpr com::Member kMembers[] = {{"Fields", kFields},
                                    {"EOF", kEof},
                                    {"BOF", kBof},
                                    {"MoveNext", kMoveNext},
                                    {"MoveFirst", kMoveFirst},
                                    {"RecordCount", kRecordCount},
                                    {"Close", kClose},
                                    {"State", kState}};
}  // namespace

// fields_ is built from data_, so the class has to declare data_ first.
Recordset::Recordset(sql::ResultSet result)
    : data_(std::make_shared<RecordsetData>(RecordsetData{std::move(result), 0, true})),
      fields_(std::make_shared<Fields>(data_)) {}

std::span<const com::Member> Recordset::members() const { return kMembers; }

com::DispId Recordset::getIdsOfNames(std::string_view name) const {
    if (name == "Fields") return kFields;  // the member the edition flag reads, spelt as it is
    return Object::getIdsOfNames(name);
}

// Takes the pointer by reference because a copy would itself raise the count. A caller still
// holding the Fields collection also counts as a holder.
bool Recordset::heldOnlyBy(const std::shared_ptr<Recordset>& self) const {
    return self.get() == this && self.use_count() == 1 && fields_.use_count() == 1 && fields_->heldOnlyHere();
}

// Reopens even a closed recordset at its first row. The Fields collection is kept as long as its
// size matches the result's columns.
void Recordset::rewind() {
    data_->position = 0;
    data_->open = true;
    if (static_cast<std::size_t>(fields_->count()) != data_->result.columnNames.size())
        fields_ = std::make_shared<Fields>(data_);
}

void Recordset::requireOpen() const {
    if (!data_->open)
        throw com::AutomationError(err::ObjectClosed, std::string(className()), std::string(kTextObjectClosed));
}

bool Recordset::eof() const {
    requireOpen();
    // A position before the first row is clamped to 0, as a negative one cast to unsigned would
    // pass for the end. With no rows, eof() and bof() are both true.
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(data_->position, 0)) >= data_->result.rows.size();
}

bool Recordset::bof() const {
    requireOpen();
    return data_->position < 0 || data_->result.rows.empty();
}

// With 3 rows, the move from position 2 to 3 is allowed and reaches EOF; the next one raises.
void Recordset::moveNext() {
    requireOpen();
    if (eof())
        throw com::AutomationError(err::NoCurrentRecord, std::string(className()), std::string(kTextNoCurrentRecord));
    ++data_->position;
}

void Recordset::moveFirst() {
    requireOpen();
    data_->position = 0;
}

std::int32_t Recordset::recordCount() const {
    requireOpen();
    return static_cast<std::int32_t>(data_->result.rows.size());
}

void Recordset::close() {
    requireOpen();
    data_->open = false;
}

const std::shared_ptr<Fields>& Recordset::fields() const {
    requireOpen();
    return fields_;
}

com::Variant Recordset::invoke(com::DispId id, com::InvokeKind kind, com::Args args) {
    if (kind == com::InvokeKind::PropertyPut || kind == com::InvokeKind::PropertyPutRef)
        throw com::AutomationError(com::err::InvalidCall, std::string(className()));
    switch (id) {
    case kFields:
        // rs.Fields gives the collection; rs.Fields(i) and rs(i) give the field.
        expectArgs(args, 0, 1);
        if (args.empty()) return com::Variant(fields());
        return com::Variant(fields()->item(args[0].get()));
    case kEof: expectArgs(args, 0, 0); return com::Variant::boolean(eof());
    case kBof: expectArgs(args, 0, 0); return com::Variant::boolean(bof());
    case kMoveNext:
        expectArgs(args, 0, 0);
        moveNext();
        return {};
    case kMoveFirst:
        expectArgs(args, 0, 0);
        moveFirst();
        return {};
    case kRecordCount: expectArgs(args, 0, 0); return recordCount();
    case kClose:
        expectArgs(args, 0, 0);
        close();
        return {};
    case kState:  // 1: open, 0: closed
        expectArgs(args, 0, 0);
        // Reads the flag directly, since State has to answer on a closed recordset too.
        return com::Variant(static_cast<std::int32_t>(data_->open ? 1 : 0));
    }
    raiseMemberNotFound();
}

}  // namespace hostsys
